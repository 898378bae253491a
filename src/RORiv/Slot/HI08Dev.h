// The DSP host-interface slot device: four DSPs, each reached through a mailbox (a status
// word and a 2,048-byte buffer). The mailboxes are emulated in memory, and what is written to
// a DSP's mailbox is read back from the same DSP, so a message sent to a DSP returns here.
#pragma once

#include "RORiv/Slot/Slot.h"

#include <cstdint>

inline constexpr int HI08_DSP_COUNT = 4;
inline constexpr int HI08_MAILBOX_SIZE = 2048;
inline constexpr int HI08_RING_ENTRIES = 2;
inline constexpr int HI08_METER_BUFFER_SIZE = 32;
inline constexpr uint32_t HI08_STATUS_MESSAGE = 0xA50000;
inline constexpr int HI08_DSP_IDS[HI08_DSP_COUNT] = {0, 8, 16, 24};

// Emulated mailbox operations, by DSP id (0, 8, 16, 24).
int HI08Emu_Index(int id);  // -1 for another id
void HI08Emu_ReadStatus(int id, uint32_t* status, int* present);
int HI08Emu_Read(int id, uint8_t* destination, int length);
int HI08Emu_Discard(int id, int length);
int HI08Emu_Write(int id, const uint8_t* source, int length);
int HI08Emu_Ready(int id);
void HI08Emu_Reset();

// Meter data of a DSP (at most 32 bytes); nothing installs one in this system.
using HI08_MeterCallback = void (*)(int dspIndex, const uint8_t* data, int length);

struct HI08Entry {
    int length = 0;  // 0 = free
    uint8_t bytes[HI08_MAILBOX_SIZE];
};

struct HI08Ring {
    HI08Entry entries[HI08_RING_ENTRIES];
    int writeIndex = 0;
    int readIndex = 0;
};

struct HI08Dsp {
    VQM_NodeInfo info;
    int ready = 0;
    HI08Ring tx;
    HI08Ring rx;
    bool meterRequest = false;
};

struct HI08Device {
    VQM_SlotDevice device;  // port = number of DSPs (4)
    HI08_MeterCallback meterCallback = nullptr;
    uint8_t meterBuffer[HI08_METER_BUFFER_SIZE];
    HI08Dsp dsp[HI08_DSP_COUNT];
};

int HI08Dev_Operate(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t arg2);
int HI08Dev_Open(HI08Device* device);
int HI08Dev_Read(VQM_SlotDevice* device, uint8_t* buffer, int size, VQM_Block* address);
int HI08Dev_Write(VQM_SlotDevice* device, const uint8_t* frame, int length, const VQM_Block* address);
void HI08Dev_Poll(VQM_SlotDevice* device);
// True while a frame waits in a ready DSP's rings or mailbox: the device has work for its polls.
bool HI08Dev_HasFrames(const HI08Device* device);

// The one DSP host-interface device record.
HI08Device* HI08Dev_Device();
// Puts the device record and the emulated mailboxes back to their state before open.
void HI08Dev_Reset();

// Slot nodes and slot devices: a slot node turns messages into frames and frames into
// messages; its device (its only child) moves frames over a medium and reports the peers it
// sees. A device plugs in by filling a VQM_SlotDevice record (first member the head, then the
// functions below) and answering the device operations through its operate function.
#pragma once

#include "RORiv/Node/Node.h"
#include "RORiv/Node/PathFind.h"

#include <cstdint>

inline constexpr int VQM_SLOT_FRAME_SIZE = 2048;
inline constexpr int VQM_SLOT_ADDRESS_CAPACITY = 32;
inline constexpr int VQM_SLOT_DEVICE_TABLE_SIZE = 10;
// Capacity of the list buffer a device gets for enVQM_oprDevInfoGet (frame buffer after the
// 4-byte command slot).
inline constexpr int VQM_SLOT_NODE_LIST_CAPACITY = VQM_SLOT_FRAME_SIZE - VQM_NODE_LIST_COUNT_OFFSET;

inline constexpr uint8_t VQM_FRAME_MESSAGE = 'Q';
inline constexpr uint8_t VQM_FRAME_RESPONSE = 'R';
inline constexpr uint8_t VQM_FRAME_MIDI = '2';
inline constexpr uint8_t VQM_FRAME_TEXT = '3';

enum VQM_SlotKind : int {
    enVQM_slotHI08 = 1,
    enVQM_slotSPI = 2,
    enVQM_slotMIDI = 3,
    enVQM_slotSerial = 4,
    enVQM_slotSocket = 5,
    enVQM_slot1394 = 6,
};
// "Slot HI08", "Slot SPI", ... ; "" for another kind.
const char* Slot_KindName(int kind);

struct VQM_SlotDevice;
// Reads one frame: returns its length (> 0), 0 when nothing is waiting, negative on error.
// address arrives with length = capacity (32) and gets the frame's source address.
using VQM_SlotReadFn = int (*)(VQM_SlotDevice* device, uint8_t* buffer, int size, VQM_Block* address);
// Writes one frame to the slot part of an address; returns the bytes written.
using VQM_SlotWriteFn = int (*)(VQM_SlotDevice* device, const uint8_t* frame, int length, const VQM_Block* address);
// Called by the main task before every idle tick while the device's flag bit 0 is set.
using VQM_SlotPollFn = void (*)(VQM_SlotDevice* device);
// LocalNode_GetInfo or a test stand-in: (64-byte name buffer or null, serial or null).
using VQM_LocalInfoFn = void (*)(char* name, uint32_t* serial);

inline constexpr int VQM_ADDRESS_FORMAT_SIZE = 8;

struct VQM_SlotDevice {
    VQM_Node head;  // operate answers the device operations 128..134
    VQM_SlotReadFn read = nullptr;
    VQM_SlotWriteFn write = nullptr;
    VQM_SlotPollFn poll = nullptr;
    VQM_LocalInfoFn localInfo = nullptr;
    int kind = 0;
    int maxFrame = 0;
    // One character per field of the slot part of an address: 0x6_ unsigned, 0x8_ signed.
    char addressFormat[VQM_ADDRESS_FORMAT_SIZE] = {};
    uint32_t port = 0;  // COM number, number of DSPs, or UDP service port
    uint32_t rate = 0;  // baud rate (serial) or local serial number (UDP)
};

struct VQM_SlotNode {
    VQM_Node head;  // first child = its device
    int frameLength = 0;
    uint8_t frame[VQM_SLOT_FRAME_SIZE];
    VQM_Block sourceAddress;
    uint8_t sourceAddressBytes[VQM_SLOT_ADDRESS_CAPACITY];
    VQM_Block sendAddress;
    uint8_t sendAddressBytes[VQM_SLOT_ADDRESS_CAPACITY];
    int nodeListState = 0;  // 0 idle, 1 requested, 2 list ready
    int requesterEndpoint = 0;
    // Outgoing frames are built here, never over the received frame they may be relaying.
    uint8_t txFrame[VQM_SLOT_FRAME_SIZE];
};

int VQM_Slot(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t arg2);
void Slot_Poll(VQM_SlotNode* slot);
// Frames the slots have taken from their devices so far. The main task compares it across a pass
// to learn whether more frames may be waiting.
uint32_t Slot_FramesTaken();
int Slot_WriteFrame(VQM_SlotNode* slot, VQM_Message* message, const VQM_Block* address, uint8_t type);
// Prints a frame; never reads past length bytes.
int Slot_TraceFrame(VQM_SlotNode* slot, int length, int direction, const uint8_t* frame);

// The three slot nodes: SlotSerial (endpoint 2), SlotHI08 (3), SlotSocket (4).
VQM_SlotNode* Slot_Serial();
VQM_SlotNode* Slot_HI08();
VQM_SlotNode* Slot_Socket();
// Makes device the slot's only child (null leaves the slot without a device: it stays not
// ready, as when a device fails to open).
void Slot_AttachDevice(VQM_SlotNode* slot, VQM_SlotDevice* device);
VQM_SlotDevice* Slot_Device(VQM_SlotNode* slot);
// Calls a device operation through the device's operate function.
int SlotDevice_Operate(VQM_SlotDevice* device, int operation, uintptr_t arg1 = 0, uintptr_t arg2 = 0);

// SlotDeviceTable: up to 10 devices, ending at the first null entry.
int SlotDeviceTable_Add(VQM_SlotDevice* device);  // position, or -1 when full
VQM_SlotDevice* SlotDeviceTable_At(int index);    // null past the end
void SlotDeviceTable_Clear();

// Puts the three slot records and the device table back to their state before assembly.
void Slot_ResetAll();

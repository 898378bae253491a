// The serial slot device: one peer on a COM port, slot frames COBS-framed with a 16-bit sum,
// and the peer's identity learnt by the 'n' request and its 's' answer. Everything runs on the
// main task; the only call from another thread is the COM-port switch request, which the main
// task carries out at its next poll, so no read ever meets a port being closed; other threads
// read the port's state as the main task publishes it (SerlWin_PortState). The port's own
// watching thread reads nothing: it only wakes the main task when bytes arrive, and the close
// stops it before the port goes.
#pragma once

#include "RORiv/Node/PathFind.h"
#include "RORiv/Slot/Cobs.h"
#include "RORiv/Slot/Slot.h"
#include "platform/SerialPort.h"

#include <atomic>
#include <cstdint>
#include <string>

inline constexpr uint32_t SERLWIN_DEFAULT_COM = 1;
inline constexpr int SERLWIN_NO_SWITCH = -1;
inline constexpr int SERLWIN_NOT_OPENED = 1;

struct SerlWinDevice {
    VQM_SlotDevice device;  // port = COM number (default 1), rate = baud rate 38400
    uint32_t localSerial = 0;
    char localName[SERIAL_NAME_SIZE] = {};
    std::atomic<uint32_t> productId{0};
    VQM_NodeInfo peerInfo;
    SerialNodeQuery query;
    uint32_t queryStartMs = 0;  // when the latest 'n' went out (the millisecond clock)
    plat::SerialPort port;
    SerialReceiver receiver;
    uint8_t sendBuffer[SERIAL_SEND_BUFFER_SIZE] = {};
    // Whether the port has been opened (or tried) since the record was reset. Main task only.
    bool triedOpen = false;
};

int SerlWin_Operate(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t arg2);
// Operation 128: resets the link state and opens the COM port of the port field; 0 or -1. The
// port's state (SerlWin_PortState) changes when the open is done.
int SerlWin_Init(SerlWinDevice* device);
// Operation 132: closes the port.
int SerlWin_Close(SerlWinDevice* device);
// Operation 130: forgets the peer and sends 'n'.
int SerlWin_RequestNodeInfo(SerlWinDevice* device);
// Operation 131: the 100-try rule; 0 with a list of one or none, -1 while still waiting.
int SerlWin_GetNodeInfo(SerlWinDevice* device, uint8_t* list, size_t capacity);
int SerlWin_Read(VQM_SlotDevice* device, uint8_t* buffer, int size, VQM_Block* address);
int SerlWin_Write(VQM_SlotDevice* device, const uint8_t* frame, int length, const VQM_Block* address);
// The main task's poll: a pending COM-port switch first, then everything the port holds.
void SerlWin_Poll(VQM_SlotDevice* device);

// Asks for the serial slot to move to COM port com (0..255) from any thread; the main task
// closes the old port and opens the new one before its next poll. -1 (nothing asked) for a
// number outside 0..255.
int SerlWin_RequestComPort(int com);
// True from a request until the main task has carried out the last switch asked for: once it
// is false, SerlWin_PortState shows that switch's port and its open's result.
bool SerlWin_SwitchPending();
// The COM port the device opens at its next init, before the main task runs (start-up). The
// port's state shows this number, not opened yet.
void SerlWin_SetStartPort(uint32_t com);

// The one serial device record (for AppHost_TreeParts::serialDevice: &SerlWin_Device()->device).
SerlWinDevice* SerlWin_Device();
// The port as a start-up report shows it: its COM number, the device path that number stands
// for, and the latest open's result (0 open, a negative errno, SERLWIN_NOT_OPENED). Any thread:
// the number and the result are published together when an open is done, so they always
// belong to the same open.
struct SerlWinPortState {
    int com = 0;
    std::string path;
    int openResult = SERLWIN_NOT_OPENED;
};
SerlWinPortState SerlWin_PortState();
// The ProductId sent in the 's' answer (the settings load).
void SerlWin_SetProductId(uint32_t productId);
// Puts the record back to its state before init (closing the port). Tests.
void SerlWin_Reset();

// The serial link's framing: consistent-overhead byte stuffing of the payload followed by its
// 16-bit byte sum (high byte first), and a 0x00 that ends the frame. Also the two identity
// payloads ('n' asks the peer who it is, 's' answers) and the receiver that turns the bytes of
// a port, in whatever pieces they arrive, into checked frames held in a ring of eight.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace plat {
class SerialPort;
}

inline constexpr size_t SERIAL_MAX_PAYLOAD = 2048;
inline constexpr size_t SERIAL_SUM_SIZE = 2;
inline constexpr size_t SERIAL_COLLECTOR_SIZE = 4096;
inline constexpr size_t SERIAL_SEND_BUFFER_SIZE = 4096;
inline constexpr int SERIAL_RING_ENTRIES = 8;
inline constexpr size_t SERIAL_READ_CHUNK = 512;
inline constexpr uint8_t SERIAL_NODE_REQUEST = 'n';
inline constexpr uint8_t SERIAL_NODE_INFO = 's';
inline constexpr size_t SERIAL_NODE_INFO_CAPACITY = 255;
inline constexpr size_t SERIAL_NAME_SIZE = 64;

// ---- COBS -----------------------------------------------------------------------------------

// The most bytes Cobs_Encode writes for length input bytes, the final 0x00 included.
constexpr size_t Cobs_MaxEncodedSize(size_t length) { return length + length / 254 + 2; }

// Encodes source and appends the 0x00 delimiter. A block of 254 data bytes (code 0xFF) is always
// followed by a new block, so an input ending in such a run ends in 0x01 0x00; an empty input is
// 0x01 0x00. Returns the bytes written, or 0 when destination is too small.
size_t Cobs_Encode(std::span<uint8_t> destination, std::span<const uint8_t> source);

// Decodes source (without the delimiter). A code byte of 0 counts as 1; a block cut short by
// the end of the input yields what is there. Returns the decoded length, or -1 when destination
// is too small. The decoded length never exceeds source.size(). Bytes of destination after the
// decoded length, up to source.size() - 1, may be overwritten (the frame is copied whole before
// its zeros are placed); nothing outside destination is. source and destination do not overlap.
int Cobs_Decode(std::span<uint8_t> destination, std::span<const uint8_t> source);

// ---- Frames ---------------------------------------------------------------------------------

// Sum of the bytes as unsigned values, modulo 65536.
uint16_t SerialFrame_Sum(std::span<const uint8_t> payload);

// COBS(payload, sum high, sum low) and 0x00 into destination. Returns the bytes written, or 0
// when the payload is above SERIAL_MAX_PAYLOAD or destination is too small.
size_t SerialFrame_Encode(std::span<uint8_t> destination, std::span<const uint8_t> payload);

// The payload of a decoded frame (payload and sum), or an empty span when the frame is too short
// (under 3 bytes), longer than SERIAL_MAX_PAYLOAD + 2, or its sum does not match.
std::span<const uint8_t> SerialFrame_CheckDecoded(std::span<const uint8_t> decoded);

// ---- Identity payloads ----------------------------------------------------------------------

struct SerialPeerInfo {
    uint32_t serial = 0;
    char name[SERIAL_NAME_SIZE] = {};
    uint32_t productId = 0;
};

// 's', serial, name (cut to 63 characters), ProductId in the serialiser's format. Returns the
// payload length, or a negative completion code when destination is too small.
int SerialIdentity_EncodeInfo(std::span<uint8_t> destination, uint32_t serial, const char* name, uint32_t productId);

// Reads an 's' payload. *out changes only when all three fields were read.
bool SerialIdentity_ParseInfo(std::span<const uint8_t> payload, SerialPeerInfo* out);

// ---- Receiver -------------------------------------------------------------------------------

struct SerialRxEntry {
    uint32_t length = 0;  // 0: free
    uint8_t frame[SERIAL_MAX_PAYLOAD] = {};
};

// Collects bytes up to each 0x00, decodes the frame into a scratch buffer of its own, checks it,
// and keeps a valid frame in the ring. The ring holds eight frames; when all eight are unread
// the newest is replaced. Single-threaded: the main task feeds and reads it.
struct SerialReceiver {
    uint8_t collector[SERIAL_COLLECTOR_SIZE] = {};
    size_t collected = 0;
    bool overflowed = false;  // the frame being collected outgrew the collector
    // The decoder reads the collector just ahead of where it writes the scratch; half a page
    // between them keeps those loads from waiting on stores to the same place within a page.
    uint8_t pageOffset[SERIAL_COLLECTOR_SIZE / 2] = {};
    uint8_t scratch[SERIAL_COLLECTOR_SIZE] = {};
    SerialRxEntry ring[SERIAL_RING_ENTRIES];
    int writeIndex = 0;
    int readIndex = 0;
};

// Called for every valid 'n' or 's' frame; these never reach the ring.
using SerialControlHandler = void (*)(void* context, std::span<const uint8_t> payload);

void SerialReceiver_Reset(SerialReceiver* receiver);

// Takes bytes as they came from the port; frames may be split anywhere.
void SerialReceiver_Feed(SerialReceiver* receiver, std::span<const uint8_t> bytes, SerialControlHandler control,
                         void* context);

// Copies the frame at the read position (cut to buffer.size()) and frees its entry. Returns the
// length copied, or 0 when no frame waits.
int SerialReceiver_Read(SerialReceiver* receiver, std::span<uint8_t> buffer);

// Frames waiting in the ring.
int SerialReceiver_Pending(const SerialReceiver* receiver);

// Reads the port in pieces of SERIAL_READ_CHUNK until a piece comes back short, feeding each
// to the receiver. A read error prints the location line and "Could not read from port".
// Returns the bytes read.
size_t SerialReceiver_Poll(SerialReceiver* receiver, plat::SerialPort* port, SerialControlHandler control,
                           void* context);

// Frames payload into sendBuffer and writes it to the port. Returns payload.size() when every
// encoded byte went out, else 0; write failures print the location line and "Could not write
// to port" or "Not all data written to port". A closed port gives 0 without a line.
int SerialFrame_Send(plat::SerialPort* port, std::span<uint8_t> sendBuffer, std::span<const uint8_t> payload);

// ---- Port and peer --------------------------------------------------------------------------

// Opens COM port comNumber raw at 38400 8N1. With trace prints "Serial: [COMn]"; a failure prints
// the location line ("enVQM_ccError", -1) and "COMn did not exist", "Could not get state COMn" or
// "Could not set state COMn", and leaves the port closed. 0, or -1. outcome (may be null)
// receives 0 or the negative errno of the failed step. Without sayMissing a port that does not
// exist prints nothing (the caller reports it another way, as the start-up report does).
int SerialLink_OpenPort(plat::SerialPort* port, int comNumber, bool trace, int* outcome = nullptr,
                        bool sayMissing = true);

// The peer's identity as the 'n' / 's' exchange learns it, and the tries of the node-list rule.
struct SerialNodeQuery {
    SerialPeerInfo peer;  // serial 0: not known
    int tries = 0;
};

inline constexpr int SERIAL_NODE_QUERY_TRIES = 100;

// A new request: tries and peer serial back to 0 (the caller sends 'n').
void SerialNodeQuery_Start(SerialNodeQuery* query);

// Takes an 's' payload; the peer changes only when all three fields were read.
bool SerialNodeQuery_Store(SerialNodeQuery* query, std::span<const uint8_t> payload);

// One node-list call: counts a try. 1 when the peer is known (a list of one), 0 from the 100th
// try on without a peer (an empty list), -1 before that.
int SerialNodeQuery_Poll(SerialNodeQuery* query);

// What the UDP slot puts on the wire and takes from it: data datagrams (one slot frame each),
// the receive ring the receive thread fills, and service discovery (the search request that is
// broadcast to every adapter, the reply each station sends back, and collecting those replies
// into node information). All multi-byte wire fields are big-endian.
//
// Functions that fail print the location line ("nSocketErr", -1) and the device's message,
// and store the device error code in a SocketErrorState, which the UDP device owns and the
// console shows.
#pragma once

#include "RORiv/Node/NodeTypes.h"
#include "platform/UdpSocket.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

// ---- Constants ------------------------------------------------------------------------------

inline constexpr uint32_t SOCKET_DATAGRAM_MAGIC = 0x87516342;
inline constexpr size_t SOCKET_HEADER_SIZE = 8;
inline constexpr size_t SOCKET_MAX_FRAME = 2048;
inline constexpr size_t SOCKET_MAX_DATAGRAM = SOCKET_HEADER_SIZE + SOCKET_MAX_FRAME;
inline constexpr int SOCKET_BUFFER_BYTES = 4096;

inline constexpr uint32_t SOCKET_SEARCH_MAGIC = 0x12345678;
inline constexpr size_t SOCKET_REQUEST_SIZE = 76;
inline constexpr size_t SOCKET_REPLY_SIZE = 156;
inline constexpr uint16_t SOCKET_SEARCH_COMMAND = 0x8005;
inline constexpr uint32_t SOCKET_SLOT_KIND = 5;
inline constexpr const char* SOCKET_SERVICE_TYPE = "SLOT";
inline constexpr uint32_t SOCKET_VERSION_MAJOR = 0;
inline constexpr uint32_t SOCKET_VERSION_MINOR = 1;
inline constexpr uint16_t SOCKET_SERVICE_PORT = 17;
inline constexpr uint32_t SOCKET_SEARCH_WINDOW_MS = 1500;
inline constexpr int SOCKET_MAX_RESULTS = 200;
inline constexpr size_t SOCKET_TEXT_SIZE = 64;
inline constexpr size_t SOCKET_ADDRESS_CAPACITY = 32;
inline constexpr uint32_t SOCKET_RESPONDER_ERROR_PAUSE_MS = 500;

// The receive ring holds a burst of several hundred frames, since the main task reads one frame
// per slot and pass.
inline constexpr int SOCKET_RING_ENTRIES = 512;
// The data socket's receive buffer holds a burst while the receive thread catches up.
inline constexpr int SOCKET_RECEIVE_BUFFER_BYTES = 256 * 1024;

// Device error codes, shown by the console.
enum SocketDevError : int {
    SocketErr_None = 0,
    SocketErr_Startup = 1,
    SocketErr_Create = 2,
    SocketErr_Bind = 3,
    SocketErr_Send = 4,
    SocketErr_Closed = 9,
    SocketErr_BadMagic = 10,
    SocketErr_Receive = 11,
    SocketErr_BadSize = 13,
    SocketErr_NonBlocking = 14,
    SocketErr_Broadcast = 15,
    SocketErr_LocalAddress = 16,
};

// The device error code and the last socket error (a positive errno). Written by the main task
// and both threads.
struct SocketErrorState {
    std::atomic<int> code{SocketErr_None};
    std::atomic<int> lastSocketError{0};
};

void SocketErrorState_Reset(SocketErrorState* errors);

// ---- Slot addresses -------------------------------------------------------------------------

// [unsigned IPv4 address][unsigned port] in the serialiser's format. Byte counts or a negative
// serialiser code, as the serialiser gives them.
int Socket_PutAddress(SrlzCursor* cursor, plat::UdpEndpoint endpoint);
int Socket_GetAddress(SrlzCursor* cursor, plat::UdpEndpoint* endpoint);

// ---- Data datagrams -------------------------------------------------------------------------

enum class SocketDatagramCheck {
    Ok,
    BadMagic,  // "Illegal message format"
    BadSize,   // "Illegal message size": under 8 bytes, cut by the receive, length field not
               // the bytes after the header, or above 2048
};

// Header: magic, then the frame length.
void SocketDatagram_PutHeader(std::span<uint8_t, SOCKET_HEADER_SIZE> header, uint32_t frameLength);

// Checks a received datagram: received are the bytes in hand, size its real size (larger when
// the receive cut it). Taken only with at least 8 bytes, the magic, and a length field equal to
// the bytes after the header and at most 2048.
SocketDatagramCheck SocketDatagram_Check(std::span<const uint8_t> received, size_t size);

// Sends header and frame (cut to 2048) to the address. Returns the frame bytes sent; a send that
// fails or falls short prints "Could not send message", stores error 4 and returns -1.
int SocketDatagram_Send(plat::UdpSocket* socket, std::span<const uint8_t> frame, plat::UdpEndpoint to,
                        SocketErrorState* errors);

// ---- Receive ring ---------------------------------------------------------------------------

struct SocketRxEntry {
    uint32_t ip = 0;
    uint16_t port = 0;
    uint32_t size = 0;
    uint8_t datagram[SOCKET_MAX_DATAGRAM] = {};
};

// One writer (the receive thread) and one reader (the main task). The writer fills the entry at
// the write index and then publishes it by moving the index (release); the reader copies the
// entry at the read index and then frees it by moving its index (release). One entry always
// stays free, so SOCKET_RING_ENTRIES - 1 datagrams fit.
struct SocketRxRing {
    SocketRxEntry entries[SOCKET_RING_ENTRIES];
    std::atomic<uint32_t> writeIndex{0};
    std::atomic<uint32_t> readIndex{0};
};

void SocketRxRing_Reset(SocketRxRing* ring);
int SocketRxRing_Count(const SocketRxRing* ring);

// Writer side: the entry to receive into, and its publication. Publish prints "Rx buffer full"
// and returns false when the ring is full; the entry is then reused by the next datagram.
SocketRxEntry* SocketRxRing_WriteEntry(SocketRxRing* ring);
bool SocketRxRing_Publish(SocketRxRing* ring);

// Reader side: copies the oldest frame (cut to buffer.size()) and its source. Returns the bytes
// copied, or -1 when the ring is empty.
int SocketRxRing_Read(SocketRxRing* ring, std::span<uint8_t> buffer, plat::UdpEndpoint* from);

enum class SocketRxStep {
    Stored,
    Dropped,  // bad magic or size; the entry is reused
    Full,     // "Rx buffer full"
    Error,    // a receive error, stored in errors; the caller receives again after a pause
    Closed,   // the socket was shut down or closed: the receive thread ends
    Stopped,  // the calling task was asked to stop: the receive thread ends
};

// One turn of the receive thread: blocks for one datagram, checks it and stores it, printing
// the thread's lines (location line and "Socket_ReceiveThread - ...") on every failure.
SocketRxStep SocketRxRing_ReceiveOne(SocketRxRing* ring, plat::UdpSocket* socket, SocketErrorState* errors);

inline constexpr uint32_t SOCKET_RX_ERROR_PAUSE_MS = 10;

// The receive thread's body: with trace "Socket_ReceiveThread - started", then ReceiveOne until
// the socket is closed or the task is stopped. After a receive error it pauses briefly, so a
// failing socket cannot keep a core busy. trace may be null (off).
void SocketRxRing_Run(SocketRxRing* ring, plat::UdpSocket* socket, SocketErrorState* errors,
                      const std::atomic<bool>* trace);

// ---- Sockets of the device ------------------------------------------------------------------

// The data socket: bound to any address and an ephemeral port, a send buffer of 4096 bytes and
// a receive buffer of SOCKET_RECEIVE_BUFFER_BYTES. *dataPort
// gets the port. 0, or -1 after printing "Socket_CreateService - ..." and storing 2, 3 or 16.
int Socket_CreateService(plat::UdpSocket* socket, uint16_t* dataPort, SocketErrorState* errors);

// The search socket: broadcast, bound to any address and an ephemeral port, non-blocking.
// 0, or -1 after printing "Socket_CreateBroadcastService - ..." and storing 2, 15, 3 or 14.
int Socket_CreateBroadcastService(plat::UdpSocket* socket, SocketErrorState* errors);

// The responder's socket: broadcast, bound to any address at port, which it shares with no
// other socket (a second station there would answer only some searches). 0, or -1 after printing
// "VQM_Socket_EquireTask - Unable to ...". outcome (may be null) receives 0 or the negative errno
// of the failed step (a refused bind of a privileged port: -EACCES; a port taken: -EADDRINUSE).
// share lets it share the port with other sockets that share it too: only for test programs that
// put several responders in one network on purpose.
int Socket_CreateResponderService(plat::UdpSocket* socket, uint16_t port, int* outcome = nullptr, bool share = false);
// Whether the responder could bind port now: 0, or the bind's negative errno. Binds and lets go.
int Socket_ProbeResponderPort(uint16_t port);

// ---- Search request -------------------------------------------------------------------------

struct SocketSearchRequest {
    uint32_t magic = 0;
    char name[SOCKET_TEXT_SIZE] = {};  // always zero-terminated
    uint32_t serial = 0;
    uint16_t command = 0;
};

// The 76-byte request (name cut to 63 characters). Returns 76, or 0 when out is too small.
size_t SocketSearch_EncodeRequest(std::span<uint8_t> out, const char* name, uint32_t serial);

// Exactly 76 bytes with the magic; false otherwise.
bool SocketSearch_ParseRequest(std::span<const uint8_t> bytes, SocketSearchRequest* out);

enum class SocketRequestVerdict {
    Answer,
    Malformed,   // not exactly 76 bytes, or a wrong magic
    NotForMe,    // command with bit 15 set and a low byte other than 5
    FromMyself,  // carries this station's serial number
};

SocketRequestVerdict SocketSearch_JudgeRequest(std::span<const uint8_t> bytes, uint32_t ownSerial,
                                               SocketSearchRequest* parsed);

// ---- Search reply ---------------------------------------------------------------------------

// What this station tells a searcher about itself. The device keeps it under a lock and hands the
// responder a copy, so a reply never carries a half-written name.
struct SocketIdentity {
    uint32_t serial = 0;
    char name[SOCKET_TEXT_SIZE] = {};
    uint32_t productId = 0;
    uint16_t dataPort = 0;
    // The service text of the reply; empty: "%i_%s_%s" with the serial number, the name and
    // "SLOT".
    char serviceText[SOCKET_TEXT_SIZE] = {};
};

// The identity under a lock: the main task and the settings load write it, the responder reads
// a whole copy for each reply.
struct SocketIdentityStore {
    std::mutex mutex;
    SocketIdentity identity;
    // Set once the station has advertised a service text of its own: the default text no
    // longer replaces it.
    bool advertised = false;
};

void SocketIdentityStore_SetNode(SocketIdentityStore* store, uint32_t serial, const char* name);
void SocketIdentityStore_SetProductId(SocketIdentityStore* store, uint32_t productId);
void SocketIdentityStore_SetDataPort(SocketIdentityStore* store, uint16_t dataPort);
// The advertised service text (cut to 63 characters); it stays until ForgetServiceText.
void SocketIdentityStore_AdvertiseServiceText(SocketIdentityStore* store, const char* text);
// The default service text, taken only while nothing was advertised.
void SocketIdentityStore_SetDefaultServiceText(SocketIdentityStore* store, const char* text);
// Back to the default text: empty until SetDefaultServiceText.
void SocketIdentityStore_ForgetServiceText(SocketIdentityStore* store);
SocketIdentity SocketIdentityStore_Get(SocketIdentityStore* store);

// "%i_%s_%s" with the serial number, the name and "SLOT", cut to 63 characters.
void SocketSearch_FormatServiceText(char (&out)[SOCKET_TEXT_SIZE], uint32_t serial, const char* name);

// The 156-byte reply. Returns 156, or 0 when out is too small.
size_t SocketSearch_EncodeReply(std::span<uint8_t> out, const SocketIdentity& identity);

// A station found by a search: the reply's fields and the node information it yields.
struct SocketSearchResult {
    uint32_t slotKind = 0;
    uint32_t sourceIp = 0;
    uint16_t dataPort = 0;
    // Node information: address [source IP][data port] in slot-address bytes, serial, name,
    // ProductId.
    int addressLength = 0;
    uint8_t address[SOCKET_ADDRESS_CAPACITY] = {};
    uint32_t serial = 0;
    char name[SOCKET_TEXT_SIZE] = {};
    uint32_t productId = 0;
    char serviceText[SOCKET_TEXT_SIZE] = {};
    uint32_t versionMajor = 0;
    uint32_t versionMinor = 0;
};

enum class SocketReplyCheck {
    Ok,
    Malformed,  // not exactly 156 bytes, or a wrong magic: "Service::Unrecognized message format"
    OtherKind,  // a slot kind other than 5: dropped without a line
};

// Parses a reply received from sourceIp; size is the datagram's real size. Texts are cut to 63
// characters and always zero-terminated.
SocketReplyCheck SocketSearch_ParseReply(std::span<const uint8_t> bytes, size_t size, uint32_t sourceIp,
                                         SocketSearchResult* out);

// The pause before a reply, so that the stations of a network answer one after another.
constexpr uint32_t SocketSearch_ReplyDelayMs(uint32_t serial) { return serial % 100; }

// ---- Search and collection ------------------------------------------------------------------

struct SocketSearchResults {
    int count = 0;
    uint32_t startMs = 0;
    SocketSearchResult results[SOCKET_MAX_RESULTS];
};

// Empties the results and starts the collection window at nowMs.
void SocketSearch_Begin(SocketSearchResults* results, uint32_t nowMs);

// Sends the request from the search socket to the broadcast address of every adapter (those with
// an unusable mask were left out of the list) at port. A send that fails prints "Could not send
// message" and stores error 4; the other adapters are still searched. Returns 0, 1 when a send
// failed, or -1 when the adapters could not be listed.
int SocketSearch_SendRequests(plat::UdpSocket* socket, uint16_t port, const char* name, uint32_t serial,
                              SocketErrorState* errors);

// Reads every reply waiting on the search socket until none is left or 200 results exist;
// malformed replies are dropped (with trace, "Service::Unrecognized message format") and do not
// end the reading. With trace every result is listed ("SLOT service found" ...). Returns the
// number of results added.
int SocketSearch_Drain(plat::UdpSocket* socket, SocketSearchResults* results, bool trace);

// One collect call of the device: reads what has arrived; -1 while the 1500 ms window since
// SocketSearch_Begin is open, 0 once it has passed (the results are then complete).
int SocketSearch_Collect(plat::UdpSocket* socket, SocketSearchResults* results, uint32_t nowMs, bool trace);

// ---- Responder ------------------------------------------------------------------------------

// Fills *out with this station's identity at the moment a request is answered.
using SocketIdentitySource = void (*)(void* context, SocketIdentity* out);

enum class SocketServeStep {
    Answered,
    Ignored,  // not a request, not for this station, or from this station
    Error,    // a receive or send error (the responder has paused 500 ms after a receive error)
    Closed,   // the socket was shut down or closed: the responder ends
    Stopped,  // the calling task was asked to stop: the responder ends
};

// One turn of the responder: blocks for one datagram; answers a request meant for this station
// after SocketSearch_ReplyDelayMs(own serial), with the responder's trace lines.
SocketServeStep SocketResponder_ServeOne(plat::UdpSocket* socket, SocketIdentitySource identity, void* context,
                                         bool trace);

// A SocketIdentitySource over a SocketIdentityStore (context).
void SocketIdentityStore_Source(void* store, SocketIdentity* out);

// The responder's body on a socket made by Socket_CreateResponderService: with trace
// "VQM_Socket_EquireTask wait for message...", then ServeOne until the socket is closed or the
// task is stopped. trace may be null (off).
//
// Make the socket before the task runs (on the main task, in the device's open): a close that
// came while the task was still making it could not reach it.
void SocketResponder_Run(plat::UdpSocket* socket, SocketIdentitySource identity, void* context,
                         const std::atomic<bool>* trace);

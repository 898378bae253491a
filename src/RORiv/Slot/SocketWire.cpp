/*
 * Puts the slot's UDP traffic on the wire and takes it off again, in two separate streams. Data
 * frames leave behind a header of magic and length; arriving ones are received straight into a
 * ring entry, checked, and published by the receive task for one reader to take. Discovery
 * broadcasts a request through the adapters, and a responder that hears it answers the sender with
 * its identity, copied whole under a lock. A search needs its order kept: begin, send the
 * requests, then collect repeatedly until the time window has passed. Both task loops end when a
 * stop is requested or their socket is shut down.
 */
#include "RORiv/Slot/SocketWire.h"

#include "RORiv/Node/ByteOrder.h"
#include "RORiv/Node/NodeSrlz.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTasking.h"
#include "VQKernel/VQWake.h"
#include "VQKernel/VQTime.h"
#include "platform/Adapters.h"
#include "platform/Thread.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Field offsets of the search request and reply.
constexpr size_t kReqMagic = 0;
constexpr size_t kReqName = 4;
constexpr size_t kReqSerial = 68;
constexpr size_t kReqCommand = 72;
constexpr size_t kReqReserved = 74;
// The request is 76 bytes: magic 0 to 3, name 4 to 67, serial number 68 to 71, command 72 to 73,
// reserved 74 to 75. Another text size stops the build here instead of shifting the fields that
// other stations read.
static_assert(kReqReserved + 2 == SOCKET_REQUEST_SIZE);
static_assert(kReqName + SOCKET_TEXT_SIZE == kReqSerial);

constexpr size_t kRepMagic = 0;
constexpr size_t kRepSerial = 4;
constexpr size_t kRepDataPort = 8;
constexpr size_t kRepReserved = 10;
constexpr size_t kRepProductId = 12;
constexpr size_t kRepSlotKind = 16;
constexpr size_t kRepService = 20;
constexpr size_t kRepName = 84;
constexpr size_t kRepMajor = 148;
constexpr size_t kRepMinor = 152;
// The reply's fields also follow one another without gaps, up to 156 bytes: the service text fills
// 20 to 83, the name 84 to 147, and the two version numbers take the last eight bytes.
static_assert(kRepReserved + 2 == kRepProductId);
static_assert(kRepService + SOCKET_TEXT_SIZE == kRepName);
static_assert(kRepName + SOCKET_TEXT_SIZE == kRepMajor);
static_assert(kRepMinor + 4 == SOCKET_REPLY_SIZE);

// Traces the failure and keeps its code for the device. Nothing in the send or receive paths
// clears the code after a success; it stands until another failure replaces it or
// SocketErrorState_Reset runs. With null errors or SocketErr_None the failure is traced only.
void Fail(SocketErrorState* errors, int code, const char* message, int line)
{
    Trace_Printf("%s(%d):[%s(%d)] ", __FILE__, line, "nSocketErr", -1);
    Trace_Printf("%s", message);
    if (errors != nullptr && code != SocketErr_None) {
        errors->code.store(code);
    }
}

// A macro, because __LINE__ has to expand where the failure is found and not inside Fail.
#define SOCKET_FAIL(errors, code, message) Fail((errors), (code), (message), __LINE__)

// A failure that a peer can cause with every datagram: one line a second, the rest counted.
void FailLimited(TraceLimit* limit, SocketErrorState* errors, int code, const char* message, int line)
{
    Trace_Limited(limit, "%s(%d):[%s(%d)] %s", __FILE__, line, "nSocketErr", -1, message);
    // The code is stored even when the trace line was held back, so the latest failure shows
    // however fast they come.
    if (errors != nullptr && code != SocketErr_None) {
        errors->code.store(code);
    }
}

// The static limit belongs to the place of use: a flood of datagrams with a bad magic does not use
// up the line for those with a bad size.
#define SOCKET_FAIL_LIMITED(errors, code, message)                  \
    do {                                                            \
        static TraceLimit limit;                                    \
        FailLimited(&limit, (errors), (code), (message), __LINE__); \
    } while (false)

#define TRACE_LIMITED(...)                  \
    do {                                    \
        static TraceLimit limit;            \
        Trace_Limited(&limit, __VA_ARGS__); \
    } while (false)

// Keeps the errno as a positive number: a call that returned -101 leaves 101.
void StoreSocketError(SocketErrorState* errors, int negativeErrno)
{
    if (errors != nullptr) {
        errors->lastSocketError.store(-negativeErrno);
    }
}

// Copies a fixed-size wire text, cut to 63 characters and always terminated.
void CopyWireText(char (&out)[SOCKET_TEXT_SIZE], const uint8_t* field)
{
    size_t n = 0;
    // The bound is tested before the byte, so a field that a peer filled without a terminator is
    // read for 63 characters and no further.
    while (n < SOCKET_TEXT_SIZE - 1 && field[n] != 0) {
        out[n] = static_cast<char>(field[n]);
        ++n;
    }
    // Clears the whole rest and not just one byte, because callers pass uninitialised arrays:
    // after 5 characters 59 bytes are zeroed, after 63 the last one.
    std::memset(out + n, 0, SOCKET_TEXT_SIZE - n);
}

// A null text gives an empty field. The field is zeroed first, so the last byte stays zero even
// for a cut text and nothing left over in the buffer goes out.
void PutWireText(uint8_t* field, const char* text)
{
    std::memset(field, 0, SOCKET_TEXT_SIZE);
    if (text != nullptr) {
        const size_t n = strnlen(text, SOCKET_TEXT_SIZE - 1);
        std::memcpy(field, text, n);
    }
}

bool StopRequested() { return plat::Thread_StopRequested(); }

}  // namespace

void SocketErrorState_Reset(SocketErrorState* errors)
{
    errors->code.store(SocketErr_None);
    errors->lastSocketError.store(0);
}

// ---- Slot addresses -------------------------------------------------------------------------

int Socket_PutAddress(SrlzCursor* cursor, plat::UdpEndpoint endpoint)
{
    const int a = Srlz_PutUInt(cursor, endpoint.ip);
    if (a < 0) {
        return a;
    }
    const int b = Srlz_PutUInt(cursor, endpoint.port);
    if (b < 0) {
        return b;
    }
    // The sum of both parts is the length of the whole address; SocketSearch_ParseReply keeps it
    // beside the address bytes.
    return a + b;
}

int Socket_GetAddress(SrlzCursor* cursor, plat::UdpEndpoint* endpoint)
{
    uint32_t ip = 0;
    uint16_t port = 0;
    const int a = Srlz_GetUInt(cursor, &ip);
    if (a < 0) {
        return a;
    }
    const int b = Srlz_GetUShort(cursor, &port);
    if (b < 0) {
        return b;
    }
    // Written only once both parts have been read, so a failure leaves the caller's endpoint as it
    // was. With null the address is still read and its length returned.
    if (endpoint != nullptr) {
        *endpoint = plat::UdpEndpoint{ip, port};
    }
    return a + b;
}

// ---- Data datagrams -------------------------------------------------------------------------

void SocketDatagram_PutHeader(std::span<uint8_t, SOCKET_HEADER_SIZE> header, uint32_t frameLength)
{
    // Both fields are big-endian: a frame of 258 bytes gets the length bytes 00 00 01 02. The
    // length leaves out the header itself.
    Be_PutU32(header.data(), SOCKET_DATAGRAM_MAGIC);
    Be_PutU32(header.data() + 4, frameLength);
}

SocketDatagramCheck SocketDatagram_Check(std::span<const uint8_t> received, size_t size)
{
    // A short datagram must not be judged by bytes an earlier one left in the buffer, and the
    // length is compared in size_t so a length field near 2^32 cannot wrap into a match.
    if (size < SOCKET_HEADER_SIZE || received.size() < SOCKET_HEADER_SIZE || size > received.size()) {
        return SocketDatagramCheck::BadSize;
    }
    if (Be_GetU32(received.data()) != SOCKET_DATAGRAM_MAGIC) {
        return SocketDatagramCheck::BadMagic;
    }
    const size_t length = Be_GetU32(received.data() + 4);
    // The length must match exactly, so a datagram with bytes missing or added is refused. A
    // header alone with length 0 passes as an empty frame.
    if (length > SOCKET_MAX_FRAME || length != size - SOCKET_HEADER_SIZE) {
        return SocketDatagramCheck::BadSize;
    }
    return SocketDatagramCheck::Ok;
}

int SocketDatagram_Send(plat::UdpSocket* socket, std::span<const uint8_t> frame, plat::UdpEndpoint to,
                        SocketErrorState* errors)
{
    // A frame that is too long is cut and still sent. The caller can tell by the return value,
    // which counts the bytes of the shortened frame.
    if (frame.size() > SOCKET_MAX_FRAME) {
        frame = frame.first(SOCKET_MAX_FRAME);
    }
    std::array<uint8_t, SOCKET_HEADER_SIZE> header;
    SocketDatagram_PutHeader(header, static_cast<uint32_t>(frame.size()));
    const ssize_t sent = socket->SendTo(header, frame, to);
    // A partial send counts as a failure too, but only a negative result carries an errno to
    // store.
    if (sent != static_cast<ssize_t>(frame.size() + SOCKET_HEADER_SIZE)) {
        if (sent < 0) {
            StoreSocketError(errors, static_cast<int>(sent));
        }
        SOCKET_FAIL(errors, SocketErr_Send, "Could not send message\r\n");
        return -1;
    }
    return static_cast<int>(sent - SOCKET_HEADER_SIZE);
}

// ---- Receive ring ---------------------------------------------------------------------------

void SocketRxRing_Reset(SocketRxRing* ring)
{
    // The entries' sizes are plain fields, so neither the receive task nor a reader may be using
    // the ring during a reset.
    ring->writeIndex.store(0);
    ring->readIndex.store(0);
    for (SocketRxEntry& entry : ring->entries) {
        entry.size = 0;
    }
}

int SocketRxRing_Count(const SocketRxRing* ring)
{
    const uint32_t w = ring->writeIndex.load(std::memory_order_acquire);
    const uint32_t r = ring->readIndex.load(std::memory_order_acquire);
    // Adding the ring size before subtracting keeps the unsigned value from wrapping below zero.
    // In a ring of 8 with w = 1 and r = 6 it gives (1 + 8 - 6) % 8 = 3 waiting entries.
    return static_cast<int>((w + SOCKET_RING_ENTRIES - r) % SOCKET_RING_ENTRIES);
}

SocketRxEntry* SocketRxRing_WriteEntry(SocketRxRing* ring)
{
    // Only the writer changes this index, so a relaxed load is enough. The entry is out of the
    // reader's sight until SocketRxRing_Publish, and may be filled again and again before that.
    return &ring->entries[ring->writeIndex.load(std::memory_order_relaxed)];
}

bool SocketRxRing_Publish(SocketRxRing* ring)
{
    const uint32_t w = ring->writeIndex.load(std::memory_order_relaxed);
    const uint32_t next = (w + 1) % SOCKET_RING_ENTRIES;
    // One entry stays unused, since equal indices already mean empty. When the ring is full the
    // index does not move: the new datagram is lost, the older ones are kept, and the next receive
    // overwrites the same entry.
    if (next == ring->readIndex.load(std::memory_order_acquire)) {
        TRACE_LIMITED("Rx buffer full\r\n");
        return false;
    }
    // The release pairs with the acquire in SocketRxRing_Read: a reader that sees the new index
    // also sees the bytes, size and sender written before it.
    ring->writeIndex.store(next, std::memory_order_release);
    return true;
}

int SocketRxRing_Read(SocketRxRing* ring, std::span<uint8_t> buffer, plat::UdpEndpoint* from)
{
    const uint32_t r = ring->readIndex.load(std::memory_order_relaxed);
    // An empty ring gives -1, which keeps it apart from an empty frame, whose length is 0.
    if (r == ring->writeIndex.load(std::memory_order_acquire)) {
        return -1;
    }
    const SocketRxEntry& entry = ring->entries[r];
    // Entries are checked before they are published; the bound is kept anyway so a reader never
    // trusts a size it did not check itself.
    size_t length = entry.size >= SOCKET_HEADER_SIZE ? entry.size - SOCKET_HEADER_SIZE : 0;
    if (length > SOCKET_MAX_FRAME) {
        length = SOCKET_MAX_FRAME;
    }
    // A buffer smaller than the frame gets its beginning; the rest is lost, because the entry is
    // given back whole.
    if (length > buffer.size()) {
        length = buffer.size();
    }
    std::memcpy(buffer.data(), entry.datagram + SOCKET_HEADER_SIZE, length);
    if (from != nullptr) {
        *from = plat::UdpEndpoint{entry.ip, entry.port};
    }
    // Must come after the copy and the sender's address: from this store on the writer may reuse
    // the entry, and an earlier one would let a new datagram overwrite what is being read.
    ring->readIndex.store((r + 1) % SOCKET_RING_ENTRIES, std::memory_order_release);
    return static_cast<int>(length);
}

// Handles one datagram, blocking until it comes. It is received directly into the free ring entry,
// and a refused one needs no clean-up because the index has not moved.
SocketRxStep SocketRxRing_ReceiveOne(SocketRxRing* ring, plat::UdpSocket* socket, SocketErrorState* errors)
{
    SocketRxEntry* entry = SocketRxRing_WriteEntry(ring);
    plat::UdpDatagram datagram;
    const int rc = socket->Receive(entry->datagram, &datagram, plat::UdpWait::Block);
    if (rc < 0) {
        // Asked before the error is looked at, so a receive that fails during a stop is not
        // recorded as a device error.
        if (StopRequested()) {
            return SocketRxStep::Stopped;
        }
        if (rc == -ESHUTDOWN) {
            SOCKET_FAIL(errors, SocketErr_Closed, "Socket_ReceiveThread - Socket closed\r\n");
            return SocketRxStep::Closed;
        }
        StoreSocketError(errors, rc);
        SOCKET_FAIL(errors, SocketErr_Receive, "Socket_ReceiveThread - Error receive from socket WSA Error\r\n");
        return SocketRxStep::Error;
    }
    // Anyone on the network can send these, so both refusals use the limited trace and the loop
    // goes on without a pause.
    switch (SocketDatagram_Check(std::span<const uint8_t>(entry->datagram, datagram.copied), datagram.size)) {
    case SocketDatagramCheck::BadMagic:
        SOCKET_FAIL_LIMITED(errors, SocketErr_BadMagic, "Socket_ReceiveThread - Illegal message format\r\n");
        return SocketRxStep::Dropped;
    case SocketDatagramCheck::BadSize:
        SOCKET_FAIL_LIMITED(errors, SocketErr_BadSize, "Socket_ReceiveThread - Illegal message size\r\n");
        return SocketRxStep::Dropped;
    case SocketDatagramCheck::Ok: break;
    }
    entry->size = static_cast<uint32_t>(datagram.size);
    entry->ip = datagram.from.ip;
    entry->port = datagram.from.port;
    // A datagram that passed the checks can still be lost here, when the reader has fallen behind.
    return SocketRxRing_Publish(ring) ? SocketRxStep::Stored : SocketRxStep::Full;
}

namespace {

bool TraceOn(const std::atomic<bool>* trace) { return trace != nullptr && trace->load(std::memory_order_relaxed); }

}  // namespace

void SocketRxRing_Run(SocketRxRing* ring, plat::UdpSocket* socket, SocketErrorState* errors,
                      const std::atomic<bool>* trace)
{
    // The trace flag is looked at once here, so switching it on later does not bring this line.
    if (TraceOn(trace)) {
        Trace_Printf("Socket_ReceiveThread - started\r\n");
    }
    while (!StopRequested()) {
        switch (SocketRxRing_ReceiveOne(ring, socket, errors)) {
        case SocketRxStep::Closed:
        case SocketRxStep::Stopped: return;
        // An error that persists would return at once every time; the pause keeps the loop from
        // taking the processor and filling the trace.
        case SocketRxStep::Error: Task_Sleep(SOCKET_RX_ERROR_PAUSE_MS); break;
        case SocketRxStep::Stored: Wake_Signal(); break;  // the main task takes it from the ring
        default: break;
        }
    }
}

// ---- Sockets of the device ------------------------------------------------------------------

int Socket_CreateService(plat::UdpSocket* socket, uint16_t* dataPort, SocketErrorState* errors)
{
    int rc = socket->Open();
    if (rc < 0) {
        StoreSocketError(errors, rc);
        SOCKET_FAIL(errors, SocketErr_Create, "Socket_CreateService - Unable to create socket\r\n");
        return -1;
    }
    // Port 0 lets the kernel choose a free port. The number is known only after the bind, which is
    // why the local endpoint is asked for next; searchers learn it from the reply.
    rc = socket->Bind(plat::UDP_ANY_ADDRESS, 0);
    if (rc < 0) {
        StoreSocketError(errors, rc);
        SOCKET_FAIL(errors, SocketErr_Bind, "Socket_CreateService - Unable to bind socket\r\n");
        // A failed set-up closes the socket again, and dataPort is left unwritten.
        socket->Close();
        return -1;
    }
    plat::UdpEndpoint local;
    rc = socket->LocalEndpoint(&local);
    if (rc < 0) {
        StoreSocketError(errors, rc);
        SOCKET_FAIL(errors, SocketErr_LocalAddress, "Socket_CreateService - Unable to get socket name\r\n");
        socket->Close();
        return -1;
    }
    *dataPort = local.port;
    // Buffer sizes are a wish the system may round; a refusal does not stop the slot.
    socket->SetBufferSizes(SOCKET_BUFFER_BYTES, SOCKET_RECEIVE_BUFFER_BYTES);
    return 0;
}

int Socket_CreateBroadcastService(plat::UdpSocket* socket, SocketErrorState* errors)
{
    int rc = socket->Open();
    if (rc < 0) {
        StoreSocketError(errors, rc);
        SOCKET_FAIL(errors, SocketErr_Create, "Socket_CreateBroadcastService - Unable to create socket\r\n");
        return -1;
    }
    const char* message = nullptr;
    int code = SocketErr_None;
    // The chain ends at the first step that fails, with rc holding its errno and message marking
    // the failure. Without the broadcast option Linux refuses to send to a broadcast address.
    if ((rc = socket->SetBroadcast(true)) < 0) {
        message = "Socket_CreateBroadcastService - Unable to set broadcast\r\n";
        code = SocketErr_Broadcast;
    } else if ((rc = socket->Bind(plat::UDP_ANY_ADDRESS, 0)) < 0) {
        message = "Socket_CreateBroadcastService - Unable to bind socket\r\n";
        code = SocketErr_Bind;
    } else if ((rc = socket->SetNonBlocking(true)) < 0) {
        message = "Socket_CreateBroadcastService - Unable to set non blocking\r\n";
        code = SocketErr_NonBlocking;
    }
    if (message != nullptr) {
        StoreSocketError(errors, rc);
        SOCKET_FAIL(errors, code, message);
        socket->Close();
        return -1;
    }
    return 0;
}

// Finds out whether the port can be had by binding it for a moment: 0, or a negative errno such as
// -EADDRINUSE. The port is free again on return, so the answer does not reserve it and another
// program may take it before the real bind.
int Socket_ProbeResponderPort(uint16_t port)
{
    plat::UdpSocket probe;
    const int opened = probe.Open();
    if (opened < 0) {
        return opened;
    }
    const int bound = probe.Bind(plat::UDP_ANY_ADDRESS, port);
    probe.Close();
    return bound < 0 ? bound : 0;
}

// The return value tells only success or failure; the negative errno goes to outcome, if given.
// The device's error code is left alone, because the failures are reported with null errors.
int Socket_CreateResponderService(plat::UdpSocket* socket, uint16_t port, int* outcome, bool share)
{
    int error = socket->Open();
    if (error < 0) {
        if (outcome != nullptr) {
            *outcome = error;
        }
        SOCKET_FAIL(nullptr, SocketErr_None, "VQM_Socket_EquireTask - Unable to create socket\r\n");
        return -1;
    }
    const char* message = nullptr;
    // Address reuse has to be set before the bind to have an effect on it. Without share the step
    // counts as passed.
    if ((error = socket->SetBroadcast(true)) < 0) {
        message = "VQM_Socket_EquireTask - Unable to set broadcast\r\n";
    } else if ((error = share ? socket->SetReuseAddress(true) : 0) < 0) {
        message = "VQM_Socket_EquireTask - Unable to set address reuse\r\n";
    } else if ((error = socket->Bind(plat::UDP_ANY_ADDRESS, port)) < 0) {
        // No address reuse: of two stations in one network, the kernel lets exactly one have
        // the port, even when both start at the same moment.
        message = "VQM_Socket_EquireTask - Unable to bind socket\r\n";
    }
    if (outcome != nullptr) {
        *outcome = message != nullptr ? error : 0;
    }
    if (message != nullptr) {
        SOCKET_FAIL(nullptr, SocketErr_None, message);
        socket->Close();
        return -1;
    }
    return 0;
}

// ---- Search request -------------------------------------------------------------------------

size_t SocketSearch_EncodeRequest(std::span<uint8_t> out, const char* name, uint32_t serial)
{
    if (out.size() < SOCKET_REQUEST_SIZE) {
        return 0;
    }
    uint8_t* p = out.data();
    // Also zeroes the reserved half-word, which no later line writes.
    std::memset(p, 0, SOCKET_REQUEST_SIZE);
    Be_PutU32(p + kReqMagic, SOCKET_SEARCH_MAGIC);
    PutWireText(p + kReqName, name);
    Be_PutU32(p + kReqSerial, serial);
    Be_PutU16(p + kReqCommand, SOCKET_SEARCH_COMMAND);
    return SOCKET_REQUEST_SIZE;
}

bool SocketSearch_ParseRequest(std::span<const uint8_t> bytes, SocketSearchRequest* out)
{
    // The size is tested first, so the magic is not read from a span too short to hold it. A
    // refused request leaves out untouched, and the command is left for SocketSearch_JudgeRequest.
    if (bytes.size() != SOCKET_REQUEST_SIZE || Be_GetU32(bytes.data() + kReqMagic) != SOCKET_SEARCH_MAGIC) {
        return false;
    }
    SocketSearchRequest request;
    request.magic = SOCKET_SEARCH_MAGIC;
    CopyWireText(request.name, bytes.data() + kReqName);
    request.serial = Be_GetU32(bytes.data() + kReqSerial);
    request.command = Be_GetU16(bytes.data() + kReqCommand);
    *out = request;
    return true;
}

SocketRequestVerdict SocketSearch_JudgeRequest(std::span<const uint8_t> bytes, uint32_t ownSerial,
                                               SocketSearchRequest* parsed)
{
    SocketSearchRequest request;
    if (!SocketSearch_ParseRequest(bytes, &request)) {
        return SocketRequestVerdict::Malformed;
    }
    // Filled for every well-formed request, also for one that then gets no answer.
    if (parsed != nullptr) {
        *parsed = request;
    }
    // With the top bit clear any command is accepted; with it set only a low byte of 5 is. So
    // 0x0001 and 0x8005 pass, and 0x8001 does not.
    const bool forMe = (request.command & 0x8000) == 0 || (request.command & 0xFF) == 5;
    if (!forMe) {
        return SocketRequestVerdict::NotForMe;
    }
    // A station can hear its own broadcast and knows it by the serial number alone. Stations
    // therefore need different serial numbers to find each other.
    if (request.serial == ownSerial) {
        return SocketRequestVerdict::FromMyself;
    }
    return SocketRequestVerdict::Answer;
}

// ---- Search reply ---------------------------------------------------------------------------

void SocketIdentityStore_SetNode(SocketIdentityStore* store, uint32_t serial, const char* name)
{
    // Serial number and name change under one lock, so a reply cannot pair the new number with the
    // old name.
    std::lock_guard lock(store->mutex);
    store->identity.serial = serial;
    std::memset(store->identity.name, 0, sizeof store->identity.name);
    if (name != nullptr) {
        std::memcpy(store->identity.name, name, strnlen(name, SOCKET_TEXT_SIZE - 1));
    }
}

void SocketIdentityStore_SetProductId(SocketIdentityStore* store, uint32_t productId)
{
    std::lock_guard lock(store->mutex);
    store->identity.productId = productId;
}

void SocketIdentityStore_SetDataPort(SocketIdentityStore* store, uint16_t dataPort)
{
    std::lock_guard lock(store->mutex);
    store->identity.dataPort = dataPort;
}

namespace {
void CopyServiceText(char (&out)[SOCKET_TEXT_SIZE], const char* text)
{
    std::memset(out, 0, sizeof out);
    if (text != nullptr) {
        std::memcpy(out, text, strnlen(text, SOCKET_TEXT_SIZE - 1));
    }
}
}  // namespace

void SocketIdentityStore_AdvertiseServiceText(SocketIdentityStore* store, const char* text)
{
    std::lock_guard lock(store->mutex);
    CopyServiceText(store->identity.serviceText, text);
    // Set even for a null or empty text: later defaults are then ignored, and the reply falls back
    // to the text that SocketSearch_EncodeReply builds.
    store->advertised = true;
}

void SocketIdentityStore_SetDefaultServiceText(SocketIdentityStore* store, const char* text)
{
    std::lock_guard lock(store->mutex);
    // Tested under the same lock as the copy, so a default cannot overwrite a text advertised in
    // between.
    if (!store->advertised) {
        CopyServiceText(store->identity.serviceText, text);
    }
}

void SocketIdentityStore_ForgetServiceText(SocketIdentityStore* store)
{
    std::lock_guard lock(store->mutex);
    // Text and flag go together: with the flag left set, the next default would be refused and the
    // text would stay empty.
    std::memset(store->identity.serviceText, 0, sizeof store->identity.serviceText);
    store->advertised = false;
}

SocketIdentity SocketIdentityStore_Get(SocketIdentityStore* store)
{
    std::lock_guard lock(store->mutex);
    // The copy is made before the guard releases the mutex, so the caller works on a consistent
    // identity without holding the lock.
    return store->identity;
}

// Fits the store to the responder's callback; the context given to SocketResponder_Run must then
// be a SocketIdentityStore.
void SocketIdentityStore_Source(void* store, SocketIdentity* out)
{
    *out = SocketIdentityStore_Get(static_cast<SocketIdentityStore*>(store));
}

void SocketSearch_FormatServiceText(char (&out)[SOCKET_TEXT_SIZE], uint32_t serial, const char* name)
{
    // Serial number 1234 and name "A" give "1234_A_SLOT". The number is printed signed, so
    // 4294967295 appears as -1, and a result over 63 characters loses its end.
    std::snprintf(out, sizeof out, "%i_%s_%s", static_cast<int>(serial), name != nullptr ? name : "",
                  SOCKET_SERVICE_TYPE);
}

size_t SocketSearch_EncodeReply(std::span<uint8_t> out, const SocketIdentity& identity)
{
    if (out.size() < SOCKET_REPLY_SIZE) {
        return 0;
    }
    char name[SOCKET_TEXT_SIZE];
    CopyWireText(name, reinterpret_cast<const uint8_t*>(identity.name));
    char service[SOCKET_TEXT_SIZE];
    // An advertised or default text wins; an empty one is replaced by a text made from this same
    // identity, so number and name agree with the reply's other fields.
    if (identity.serviceText[0] != '\0') {
        CopyWireText(service, reinterpret_cast<const uint8_t*>(identity.serviceText));
    } else {
        SocketSearch_FormatServiceText(service, identity.serial, name);
    }

    uint8_t* p = out.data();
    std::memset(p, 0, SOCKET_REPLY_SIZE);
    Be_PutU32(p + kRepMagic, SOCKET_SEARCH_MAGIC);
    Be_PutU32(p + kRepSerial, identity.serial);
    Be_PutU16(p + kRepDataPort, identity.dataPort);
    Be_PutU32(p + kRepProductId, identity.productId);
    Be_PutU32(p + kRepSlotKind, SOCKET_SLOT_KIND);
    PutWireText(p + kRepService, service);
    PutWireText(p + kRepName, name);
    Be_PutU32(p + kRepMajor, SOCKET_VERSION_MAJOR);
    Be_PutU32(p + kRepMinor, SOCKET_VERSION_MINOR);
    return SOCKET_REPLY_SIZE;
}

SocketReplyCheck SocketSearch_ParseReply(std::span<const uint8_t> bytes, size_t size, uint32_t sourceIp,
                                         SocketSearchResult* out)
{
    // Both sizes must be 156: the real one and the number of bytes copied. The magic is read only
    // after that.
    if (size != SOCKET_REPLY_SIZE || bytes.size() != SOCKET_REPLY_SIZE ||
        Be_GetU32(bytes.data() + kRepMagic) != SOCKET_SEARCH_MAGIC) {
        return SocketReplyCheck::Malformed;
    }
    const uint8_t* p = bytes.data();
    // Kept apart from a malformed reply, so that the collector can pass over other kinds of
    // service without a trace line.
    if (Be_GetU32(p + kRepSlotKind) != SOCKET_SLOT_KIND) {
        return SocketReplyCheck::OtherKind;
    }
    SocketSearchResult result;
    result.slotKind = SOCKET_SLOT_KIND;
    result.sourceIp = sourceIp;
    result.dataPort = Be_GetU16(p + kRepDataPort);
    result.serial = Be_GetU32(p + kRepSerial);
    result.productId = Be_GetU32(p + kRepProductId);
    CopyWireText(result.serviceText, p + kRepService);
    CopyWireText(result.name, p + kRepName);
    result.versionMajor = Be_GetU32(p + kRepMajor);
    result.versionMinor = Be_GetU32(p + kRepMinor);
    SrlzCursor cursor{static_cast<int>(SOCKET_ADDRESS_CAPACITY), result.address};
    // The address joins the sender's IP, taken from the datagram, with the data port named in the
    // reply. The port the reply came from is not used for frames.
    const int n = Socket_PutAddress(&cursor, plat::UdpEndpoint{sourceIp, result.dataPort});
    if (n < 0) {
        return SocketReplyCheck::Malformed;
    }
    result.addressLength = n;
    *out = result;
    return SocketReplyCheck::Ok;
}

// ---- Search and collection ------------------------------------------------------------------

void SocketSearch_Begin(SocketSearchResults* results, uint32_t nowMs)
{
    // Only the count is reset; old entries stay until new ones overwrite them. The start time must
    // come from the same clock that SocketSearch_Collect is given.
    results->count = 0;
    results->startMs = nowMs;
}

// Gives -1 when the adapters cannot be listed, 1 when at least one send failed, and otherwise 0,
// even if no adapter had a broadcast address.
int SocketSearch_SendRequests(plat::UdpSocket* socket, uint16_t port, const char* name, uint32_t serial,
                              SocketErrorState* errors)
{
    plat::AdapterList list;
    if (plat::Adapters_List(&list) < 0) {
        return -1;
    }
    std::array<uint8_t, SOCKET_REQUEST_SIZE> request;
    SocketSearch_EncodeRequest(request, name, serial);
    int result = 0;
    for (const plat::Adapter& adapter : list.adapters) {
        if (adapter.broadcast == 0) {
            continue;
        }
        // Sends to the adapter's own broadcast address, so that every network with one is searched
        // and not just the one a default route leads to.
        const ssize_t sent = socket->SendTo(request, plat::UdpEndpoint{adapter.broadcast, port});
        if (sent != static_cast<ssize_t>(SOCKET_REQUEST_SIZE)) {
            if (sent < 0) {
                StoreSocketError(errors, static_cast<int>(sent));
            }
            SOCKET_FAIL(errors, SocketErr_Send, "Could not send message\r\n");
            // One adapter that cannot send must not hide the networks of the others.
            result = 1;
        }
    }
    return result;
}

namespace {

void TraceResult(const SocketSearchResult& r)
{
    Trace_Printf("SLOT service found\r\n");
    // Both texts come from another station, so they are escaped before they reach the console.
    Trace_Printf("  InfoStr     : %s\r\n", Text_EscapedField(r.serviceText, sizeof r.serviceText).c_str());
    Trace_Printf("  ProductName : %s\r\n", Text_EscapedField(r.name, sizeof r.name).c_str());
    // The IP is held with its first number in the top byte: 0xC0A80001 prints as 192.168.0.1.
    Trace_Printf("  IpAddress   : %u.%u.%u.%u:%u\r\n", (r.sourceIp >> 24) & 0xFFu, (r.sourceIp >> 16) & 0xFFu,
                 (r.sourceIp >> 8) & 0xFFu, r.sourceIp & 0xFFu, static_cast<unsigned>(r.dataPort));
    Trace_Printf("  Serial No.  : %i\r\n", static_cast<int>(r.serial));
    Trace_Printf("  ProductId   : 0x%8x\r\n", r.productId);
    Trace_Printf("  Version     : %i.%i\r\n", static_cast<int>(r.versionMajor), static_cast<int>(r.versionMinor));
}

}  // namespace

int SocketSearch_Drain(plat::UdpSocket* socket, SocketSearchResults* results, bool trace)
{
    int added = 0;
    // One byte more than a reply, so a longer datagram is seen as longer even without the
    // real size.
    std::array<uint8_t, SOCKET_REPLY_SIZE + 1> buffer;
    // Linux tells only the next datagram's size, so the socket is read until it has nothing
    // left rather than while enough bytes seem to wait.
    while (results->count < SOCKET_MAX_RESULTS) {
        plat::UdpDatagram datagram;
        // Any failure ends the round, not only an empty socket; the next collect call tries again.
        if (socket->Receive(buffer, &datagram, plat::UdpWait::DontWait) < 0) {
            break;
        }
        // Parsed straight into the next free entry. The count moves only for a good reply, so the
        // entry is used again after a refused one.
        SocketSearchResult& slot = results->results[results->count];
        const auto bytes = std::span<const uint8_t>(buffer.data(), datagram.copied);
        switch (SocketSearch_ParseReply(bytes, datagram.size, datagram.from.ip, &slot)) {
        case SocketReplyCheck::Malformed:
            if (trace) {
                Trace_Printf("Service::Unrecognized message format\r\n");
            }
            break;
        case SocketReplyCheck::OtherKind: break;
        case SocketReplyCheck::Ok:
            // Replies are not compared: a station reached through two adapters can answer twice
            // and then takes two entries.
            ++results->count;
            ++added;
            if (trace) {
                TraceResult(slot);
            }
            break;
        }
    }
    return added;
}

int SocketSearch_Collect(plat::UdpSocket* socket, SocketSearchResults* results, uint32_t nowMs, bool trace)
{
    // Read first even at the end of the window: replies that came in since the last call
    // arrived in time.
    SocketSearch_Drain(socket, results, trace);
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFF00 to 0x00000100 it
    // gives 0x200, which is 512 ms.
    const uint32_t elapsed = nowMs - results->startMs;
    // With the window of 1,500 ms, 1,499 gives -1 (ask again) and 1,500 gives 0. A full result
    // list does not end the window sooner.
    return elapsed < SOCKET_SEARCH_WINDOW_MS ? -1 : 0;
}

// ---- Responder ------------------------------------------------------------------------------

SocketServeStep SocketResponder_ServeOne(plat::UdpSocket* socket, SocketIdentitySource identitySource, void* context,
                                         bool trace)
{
    std::array<uint8_t, SOCKET_REQUEST_SIZE> buffer;
    plat::UdpDatagram datagram;
    const int rc = socket->Receive(buffer, &datagram, plat::UdpWait::Block);
    if (rc < 0) {
        if (StopRequested()) {
            return SocketServeStep::Stopped;
        }
        if (rc == -ESHUTDOWN) {
            return SocketServeStep::Closed;
        }
        SOCKET_FAIL(nullptr, SocketErr_None, "VQM_Socket_EquireTask - Bad message size\r\n");
        // Keeps an error that persists from turning the responder's loop into a busy one.
        Task_Sleep(SOCKET_RESPONDER_ERROR_PAUSE_MS);
        return SocketServeStep::Error;
    }

    SocketIdentity identity;
    // Fetched anew for each request, so changed settings show in the next reply. The test for the
    // station's own request and the reply use this one copy.
    identitySource(context, &identity);
    SocketSearchRequest request;
    // A datagram of the wrong size becomes an empty span, which is judged malformed. Otherwise the
    // first 76 bytes of a longer one could pass as a request.
    const auto bytes =
        std::span<const uint8_t>(buffer.data(), datagram.size == SOCKET_REQUEST_SIZE ? datagram.copied : 0);
    switch (SocketSearch_JudgeRequest(bytes, identity.serial, &request)) {
    case SocketRequestVerdict::Malformed: return SocketServeStep::Ignored;
    case SocketRequestVerdict::NotForMe:
        if (trace) {
            Trace_Printf("Service::Message not for me\r\n");
        }
        return SocketServeStep::Ignored;
    case SocketRequestVerdict::FromMyself:
        if (trace) {
            Trace_Printf("Service::Message from my self\r\n");
        }
        return SocketServeStep::Ignored;
    case SocketRequestVerdict::Answer: break;
    }

    // The answer goes to the address and port the request came from, so the searcher receives it
    // on the socket it searched with.
    const plat::UdpEndpoint to = datagram.from;
    if (trace) {
        Trace_Printf("Request received\r\n");
        Trace_Printf("  Magic   : 0x%08lX\r\n", static_cast<unsigned long>(request.magic));
        Trace_Printf("  Name    : %s\r\n", Text_EscapedField(request.name, sizeof request.name).c_str());
        Trace_Printf("  Serial  : %li\r\n", static_cast<long>(request.serial));
        Trace_Printf("  Command : 0x%04x\r\n", static_cast<unsigned>(request.command));
        Trace_Printf("  Sendto %u.%u.%u.%u:%u\r\n", (to.ip >> 24) & 0xFFu, (to.ip >> 16) & 0xFFu, (to.ip >> 8) & 0xFFu,
                     to.ip & 0xFFu, static_cast<unsigned>(to.port));
    }

    std::array<uint8_t, SOCKET_REPLY_SIZE> reply;
    SocketSearch_EncodeReply(reply, identity);
    // The delay follows from the serial number, so stations that heard the same broadcast need not
    // all reply at once. Further requests wait in the socket meanwhile.
    Task_Sleep(SocketSearch_ReplyDelayMs(identity.serial));
    // A stop may have come during the sleep; nothing is sent after it.
    if (StopRequested()) {
        return SocketServeStep::Stopped;
    }
    const ssize_t sent = socket->SendTo(reply, to);
    if (sent != static_cast<ssize_t>(SOCKET_REPLY_SIZE)) {
        // A shutdown has to be told apart, because it ends the loop; after another send error the
        // responder goes on with the next request.
        return sent == -ESHUTDOWN ? SocketServeStep::Closed : SocketServeStep::Error;
    }
    if (trace) {
        Trace_Printf("Service::Message sent\r\n");
    }
    return SocketServeStep::Answered;
}

void SocketResponder_Run(plat::UdpSocket* socket, SocketIdentitySource identity, void* context,
                         const std::atomic<bool>* trace)
{
    if (TraceOn(trace)) {
        Trace_Printf("VQM_Socket_EquireTask wait for message...\r\n");
    }
    while (!StopRequested()) {
        // The trace flag is read before the wait, so a change made while waiting shows from the
        // following request on.
        const SocketServeStep step = SocketResponder_ServeOne(socket, identity, context, TraceOn(trace));
        if (step == SocketServeStep::Closed || step == SocketServeStep::Stopped) {
            return;
        }
    }
}

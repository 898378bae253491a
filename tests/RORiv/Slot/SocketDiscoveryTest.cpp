/*
 * Runs the station search over real loopback UDP sockets. A search socket sends a 76-byte request,
 * and a responder on its own thread ignores it or sends back a 156-byte reply built from its
 * current identity. The collecting side parses replies into a result list, inside a window that
 * runs on clock values the tests pass in, so a window can be ended without waiting for it.
 * SocketSearch_Begin has to come before SocketSearch_Collect. Responder threads end when their
 * socket is closed or their task is stopped.
 */
#include "RORiv/Slot/SocketWire.h"
#include "platform/Adapters.h"
#include "platform/Thread.h"
#include "support/SearchFrames.h"
#include "support/TextCount.h"
#include "support/TraceCapture.h"
#include "support/UdpTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using plat::UDP_LOOPBACK_ADDRESS;
using plat::UdpEndpoint;

// A station's identity as the responder reads it when a request comes in.
struct Station {
    // Guards identity once the serving thread runs; a test that changes the identity must hold it
    // too, or the responder could copy a half-written name.
    std::mutex mutex;
    SocketIdentity identity;
    // Matches the callback form the responder takes, so the object travels as an untyped context
    // pointer. The whole identity is copied under the lock, and the reply is then built from one
    // consistent snapshot without holding it.
    static void Source(void* context, SocketIdentity* out)
    {
        auto* self = static_cast<Station*>(context);
        std::lock_guard lock(self->mutex);
        *out = self->identity;
    }
};

// A responder serving on an ephemeral loopback port in a thread of its own, like the station's
// responder task.
struct Responder {
    plat::UdpSocket socket;
    uint16_t port = 0;
    Station station;
    std::thread thread;
    // The counters and the last step are atomic because the serving thread writes them while the
    // test thread reads them.
    std::atomic<int> answered{0};
    std::atomic<int> ignored{0};
    std::atomic<int> lastStep{-1};

    explicit Responder(uint32_t serial, const char* name = "Responder", uint16_t dataPort = 40000)
    {
        station.identity.serial = serial;
        station.identity.dataPort = dataPort;
        station.identity.productId = 0xCAFE;
        std::strncpy(station.identity.name, name, sizeof station.identity.name - 1);
        // Port 0 lets the system pick a free port, which is read back below. These are EXPECT
        // checks because the ASSERT forms return from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(Socket_CreateResponderService(&socket, 0), 0);
        UdpEndpoint at;
        EXPECT_EQ(socket.LocalEndpoint(&at), 0);
        port = at.port;
        // Started last, when identity and port are already filled in, so the constructor needs no
        // lock. The lambda keeps a pointer to this object, which must therefore stay in place
        // until the thread is joined.
        thread = std::thread([this] {
            for (;;) {
                const SocketServeStep step = SocketResponder_ServeOne(&socket, &Station::Source, &station, true);
                // Recorded before the step is acted on, so after a join it holds the step that
                // ended the loop.
                lastStep = static_cast<int>(step);
                if (step == SocketServeStep::Answered) {
                    ++answered;
                } else if (step == SocketServeStep::Ignored) {
                    ++ignored;
                } else if (step == SocketServeStep::Closed || step == SocketServeStep::Stopped) {
                    return;
                }
            }
        });
    }
    ~Responder()
    {
        // Closing comes first because it is what gets the thread out of its blocking receive;
        // joining before it would wait forever.
        socket.Close();
        thread.join();
    }
};

struct DiscoveryFixture : ::testing::Test {
    plat::UdpSocket search;
    UdpEndpoint searchAt;
    SocketErrorState errors;
    std::unique_ptr<SocketSearchResults> results = std::make_unique<SocketSearchResults>();

    void SetUp() override
    {
        ASSERT_EQ(Socket_CreateBroadcastService(&search, &errors), 0);
        ASSERT_EQ(search.LocalEndpoint(&searchAt), 0);
        // Tests that play the station send straight to this endpoint, so the address is set to
        // loopback and only the port is taken from the socket.
        searchAt.ip = UDP_LOOPBACK_ADDRESS;
    }
    // Drops any adapter list a test installed, so it cannot carry over into the next one.
    void TearDown() override { plat::Adapters_ResetForTest(); }
};

}  // namespace

TEST_F(DiscoveryFixture, ResponderAnswersOnlyRequestsMeantForIt)
{
    TraceCapture trace;
    Responder responder(4242, "Front");
    const UdpEndpoint to{UDP_LOOPBACK_ADDRESS, responder.port};
    // Ignored, in order: own serial, a command for someone else, a short and a long datagram,
    // a wrong magic. Then one that is answered.
    ASSERT_EQ(search.SendTo(Request(4242), to), 76);
    // The serial differs from the responder's, so this one has to be turned away for its command
    // and not as the responder's own message.
    ASSERT_EQ(search.SendTo(Request(1, 0x8006), to), 76);
    ASSERT_EQ(search.SendTo(Bytes(75, 1), to), 75);
    ASSERT_EQ(search.SendTo(Bytes(500, 1), to), 500);
    Bytes badMagic = Request(1);
    badMagic[0] = 0;
    ASSERT_EQ(search.SendTo(badMagic, to), 76);
    ASSERT_EQ(search.SendTo(Request(77, 0x0001), to), 76);

    // The good request was sent last and a single thread serves them in order, so its reply also
    // shows that the five before it have been handled.
    Bytes reply;
    UdpEndpoint from;
    ASSERT_TRUE(ReceiveWithin(search, &reply, &from, 10000));
    EXPECT_EQ(reply, Reply(4242, 40000, "Front", 0xCAFE));
    EXPECT_EQ(from.port, responder.port);
    // Nothing else comes: the five before were ignored.
    EXPECT_FALSE(ReceiveWithin(search, &reply, &from, 300));
    // The responder counts an answer only after the serve step returns, which can be later than
    // the reply's arrival. The silent 300 ms above also give it time to do so.
    EXPECT_EQ(responder.answered.load(), 1);
    EXPECT_EQ(responder.ignored.load(), 5);

    const std::string text = trace.Take();
    // Each of these two reasons for ignoring a request has its own trace line, expected once.
    EXPECT_EQ(Count(text, "Service::Message from my self\r\n"), 1u) << text;
    EXPECT_EQ(Count(text, "Service::Message not for me\r\n"), 1u) << text;
    EXPECT_NE(text.find("Request received\r\n  Magic   : 0x12345678\r\n  Name    : Searcher\r\n  Serial  : 77\r\n"
                        "  Command : 0x0001\r\n"),
              std::string::npos)
        << text;
    char sendto[64];
    // The reply goes back to the port the request came from, so the trace has to name the search
    // socket's own port.
    std::snprintf(sendto, sizeof sendto, "  Sendto 127.0.0.1:%u\r\n", static_cast<unsigned>(searchAt.port));
    EXPECT_NE(text.find(sendto), std::string::npos) << text;
    EXPECT_NE(text.find("Service::Message sent\r\n"), std::string::npos) << text;
}

TEST_F(DiscoveryFixture, ResponderReadsTheIdentityAtEachRequest)
{
    Responder responder(3);
    const UdpEndpoint to{UDP_LOOPBACK_ADDRESS, responder.port};
    {
        // The responder is already serving here, so the change is made under the station's lock.
        // The reply must carry the new values, which fails if the identity was read once at start.
        std::lock_guard lock(responder.station.mutex);
        std::strcpy(responder.station.identity.name, "Renamed");
        responder.station.identity.productId = 0x77;
    }
    ASSERT_EQ(search.SendTo(Request(9), to), 76);
    Bytes reply;
    ASSERT_TRUE(ReceiveWithin(search, &reply, nullptr, 10000));
    SocketSearchResult r;
    ASSERT_EQ(SocketSearch_ParseReply(reply, reply.size(), UDP_LOOPBACK_ADDRESS, &r), SocketReplyCheck::Ok);
    EXPECT_STREQ(r.name, "Renamed");
    // The service text is made from the serial and the name: 3 and Renamed give 3_Renamed_SLOT.
    EXPECT_STREQ(r.serviceText, "3_Renamed_SLOT");
    EXPECT_EQ(r.productId, 0x77u);
}

TEST_F(DiscoveryFixture, ClosingTheResponderSocketEndsIt)
{
    auto responder = std::make_unique<Responder>(5);
    responder->socket.Close();
    // After the join the thread can no longer write lastStep, so the value checked next is final.
    responder->thread.join();
    EXPECT_EQ(responder->lastStep.load(), static_cast<int>(SocketServeStep::Closed));
    // The destructor joins this member again, and joining a thread that is not joinable throws. An
    // empty thread gives it something to join.
    responder->thread = std::thread([] {});
}

TEST_F(DiscoveryFixture, ResponderPortInUseIsOneClearFailure)
{
    plat::UdpSocket holder;
    ASSERT_EQ(holder.Open(), 0);
    // Holds a port chosen by the system for the whole test, so the responder's bind to the same
    // number has to fail.
    ASSERT_EQ(holder.Bind(plat::UDP_ANY_ADDRESS, 0), 0);
    UdpEndpoint held;
    ASSERT_EQ(holder.LocalEndpoint(&held), 0);
    TraceCapture trace;
    plat::UdpSocket responder;
    EXPECT_EQ(Socket_CreateResponderService(&responder, held.port), -1);
    // A failed create must not leave a half-made socket open.
    EXPECT_FALSE(responder.IsOpen());
    const std::string text = trace.Take();
    // Counting line ends proves that the failure produced exactly one trace line, whatever its
    // text.
    EXPECT_EQ(Count(text, "\n"), 1u) << text;
    EXPECT_NE(text.find("[nSocketErr(-1)] VQM_Socket_EquireTask - Unable to bind socket\r\n"), std::string::npos)
        << text;
}

TEST_F(DiscoveryFixture, CollectionSkipsJunkAndKeepsReading)
{
    TraceCapture trace;
    plat::UdpSocket station;
    ASSERT_EQ(station.Open(), 0);
    ASSERT_EQ(station.Bind(UDP_LOOPBACK_ADDRESS, 0), 0);
    SocketSearch_Begin(results.get(), 1000);

    Bytes longer = Reply(1, 50001);
    longer.push_back(0);
    Bytes otherKind = Reply(2, 50002);
    // Keeps the right length of 156 and changes one byte, so the reply can only be rejected by its
    // content; the one above is a good reply with one byte too many.
    otherKind[19] = 4;
    ASSERT_EQ(station.SendTo(Bytes(10, 0xAA), searchAt), 10);
    ASSERT_EQ(station.SendTo(Reply(11, 50011, "First"), searchAt), 156);
    ASSERT_EQ(station.SendTo(longer, searchAt), 157);
    ASSERT_EQ(station.SendTo(otherKind, searchAt), 156);
    ASSERT_EQ(station.SendTo(Reply(12, 50012, "Second", 0xAB), searchAt), 156);
    ASSERT_EQ(station.SendTo(Bytes{}, searchAt), 0);
    ASSERT_EQ(station.SendTo(Reply(13, 65535, "Third"), searchAt), 156);

    // Loopback delivers at once; wait for the window's end all the same before judging.
    int rc = -1;
    // The clock passed in cycles from 1000 to 1000 + 20 * 69 = 2380, so the window begun at 1000
    // stays open however long delivery takes. The loop ends at three results or after 500 turns.
    for (int tick = 0; tick < 500 && results->count < 3; ++tick) {
        rc = SocketSearch_Collect(&search, results.get(), 1000 + 20 * static_cast<uint32_t>(tick % 70), true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // -1 means the window is still open, even though all three replies are in; the result count
    // has to be read separately. At 2500, 1500 ms after the start, the call returns 0.
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(SocketSearch_Collect(&search, results.get(), 2500, true), 0);
    ASSERT_EQ(results->count, 3);
    EXPECT_STREQ(results->results[0].name, "First");
    EXPECT_STREQ(results->results[1].name, "Second");
    EXPECT_EQ(results->results[1].productId, 0xABu);
    const SocketSearchResult& third = results->results[2];
    EXPECT_EQ(third.serial, 13u);
    EXPECT_EQ(third.sourceIp, UDP_LOOPBACK_ADDRESS);
    // The last two bytes are the data port. 65535 is 0xFFFF, the top of the range, so both are
    // 0xFF.
    EXPECT_EQ(Bytes(third.address, third.address + third.addressLength),
              (Bytes{0x64, 0x01, 0x00, 0x00, 0x7F, 0x62, 0xFF, 0xFF}));

    const std::string text = trace.Take();
    // Four datagrams were bad, but only three of them are expected to give this line.
    EXPECT_EQ(Count(text, "Service::Unrecognized message format\r\n"), 3u) << text;
    EXPECT_EQ(Count(text, "SLOT service found\r\n"), 3u) << text;
    EXPECT_NE(text.find("SLOT service found\r\n  InfoStr     : 13_Third_SLOT\r\n  ProductName : Third\r\n"
                        "  IpAddress   : 127.0.0.1:65535\r\n  Serial No.  : 13\r\n  ProductId   : 0x      10\r\n"
                        "  Version     : 0.1\r\n"),
              std::string::npos)
        << text;
}

TEST_F(DiscoveryFixture, CollectionStopsAt200)
{
    plat::UdpSocket station;
    ASSERT_EQ(station.Open(), 0);
    ASSERT_EQ(station.Bind(UDP_LOOPBACK_ADDRESS, 0), 0);
    // The window is timed by the clock readings passed in; start just before the 32-bit wrap.
    SocketSearch_Begin(results.get(), 0xFFFFFF00u);
    int sent = 0;
    // In batches, so the search socket's buffer never overflows and every reply is offered.
    while (sent < 201) {
        for (int k = 0; k < 25 && sent < 201; ++k, ++sent) {
            ASSERT_EQ(station.SendTo(Reply(1000 + static_cast<uint32_t>(sent), 50000), searchAt), 156);
        }
        for (int tries = 0; tries < 200; ++tries) {
            EXPECT_EQ(SocketSearch_Collect(&search, results.get(), 0x00000100u, false), -1);
            // The target is capped at 200 because the count must never reach 201. The last batch
            // is the 201st reply alone: the list is already full, yet one more collect runs with
            // that reply on offer. The reading 0x100 used for collecting is 512 ms after
            // 0xFFFFFF00 once the counter has wrapped.
            if (results->count >= std::min(sent, 200)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The sum wraps to 1244, smaller than the start value, so this passes only if the elapsed time
    // is taken by unsigned subtraction and not by comparing the two readings.
    EXPECT_EQ(SocketSearch_Collect(&search, results.get(), 0xFFFFFF00u + 1500, false), 0);
    EXPECT_EQ(results->count, 200);
    // Serials start at 1000, so the 200th reply has 1199: the first 200 are kept in arrival order.
    EXPECT_EQ(results->results[199].serial, 1199u);
    // The 201st was left unread rather than taken past the end.
    Bytes left;
    EXPECT_TRUE(ReceiveWithin(search, &left, nullptr, 1000));

    // Starting a new window also empties the list of the previous one.
    SocketSearch_Begin(results.get(), 5);
    EXPECT_EQ(results->count, 0);
}

TEST_F(DiscoveryFixture, SearchGoesToEveryUsableAdapterAndFindsTheResponder)
{
    Responder responder(31337, "Rack", 45678);
    // The broadcast address is the adapter's address with the bits outside the mask set:
    // 0x7F000001 with mask 0xFF000000 gives 0x7FFFFFFF. The middle entry's mask has a gap in its
    // one bits, which makes it unusable.
    plat::Adapters_InstallForTest({
        {"lo-a", 0x7F000001, 0xFF000000},  // broadcast 127.255.255.255
        {"odd", 0x0A000001, 0xFFFF00FF},   // unusable mask: skipped
        {"lo-b", 0x7F000001, 0xFFFFFFFE},  // broadcast 127.0.0.1
    });
    TraceCapture trace;
    ASSERT_EQ(SocketSearch_SendRequests(&search, responder.port, "Searcher", 1, &errors), 0);
    EXPECT_EQ(errors.code.load(), 0);
    SocketSearch_Begin(results.get(), 0);
    // The clock reading stays at 10, so the window cannot run out while real time passes.
    for (int tick = 0; tick < 1000 && results->count < 2; ++tick) {
        SocketSearch_Collect(&search, results.get(), 10, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(SocketSearch_Collect(&search, results.get(), 1500, false), 0);
    // One answer per adapter the request went out on.
    ASSERT_EQ(results->count, 2);
    for (int i = 0; i < 2; ++i) {
        const SocketSearchResult& r = results->results[i];
        EXPECT_EQ(r.serial, 31337u);
        EXPECT_STREQ(r.name, "Rack");
        EXPECT_EQ(r.dataPort, 45678);
        EXPECT_EQ(r.productId, 0xCAFEu);
        // The port is stored low byte first: 45678 is 0xB26E, giving 0x6E and then 0xB2.
        EXPECT_EQ(Bytes(r.address, r.address + r.addressLength),
                  (Bytes{0x64, 0x01, 0x00, 0x00, 0x7F, 0x62, 0x6E, 0xB2}));
    }
}

TEST_F(DiscoveryFixture, ASearchFromTheResponderItselfFindsNothing)
{
    Responder responder(555);
    plat::Adapters_InstallForTest({{"lo", 0x7F000001, 0xFF000000}});
    ASSERT_EQ(SocketSearch_SendRequests(&search, responder.port, "Self", 555, &errors), 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Success means that no reply comes, so there is nothing to receive as a signal. Waiting for
    // the ignored count shows that the request arrived and was judged before the result list is
    // checked.
    while (responder.ignored.load() == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    SocketSearch_Begin(results.get(), 0);
    EXPECT_EQ(SocketSearch_Collect(&search, results.get(), 1500, false), 0);
    EXPECT_EQ(results->count, 0);
    EXPECT_EQ(responder.ignored.load(), 1);
}

namespace {

// True when this process sees no route but loopback (the test namespace), so a send to a
// non-loopback address cannot leave the machine.
bool OnlyLoopbackRoutes()
{
    std::FILE* routes = std::fopen("/proc/net/route", "r");
    // If the table cannot be read the answer is no, and the test that depends on it is skipped.
    if (routes == nullptr) {
        return false;
    }
    int lines = 0;
    char line[512];
    while (std::fgets(line, sizeof line, routes) != nullptr) {
        ++lines;
    }
    std::fclose(routes);
    plat::AdapterList system;
    // Removes any installed test list so that the real adapters are listed next. Call this
    // function before installing adapters, or they are lost.
    plat::Adapters_ResetForTest();
    // The first line of the route table is its heading, so one line or none means no routes.
    return lines <= 1 && plat::Adapters_List(&system) == 0 && system.adapters.empty();
}

}  // namespace

TEST_F(DiscoveryFixture, AFailedSendIsReportedAndTheOtherAdaptersStillSearched)
{
    if (!OnlyLoopbackRoutes()) {
        GTEST_SKIP() << "needs the test network namespace (scripts/netns)";
    }
    // A plain socket stands in for the responder here, so the request's bytes can be compared
    // directly.
    plat::UdpSocket listener;
    ASSERT_EQ(listener.Open(), 0);
    ASSERT_EQ(listener.Bind(plat::UDP_ANY_ADDRESS, 0), 0);
    UdpEndpoint at;
    ASSERT_EQ(listener.LocalEndpoint(&at), 0);
    // The adapter that fails comes first, so the request can reach the listener only if the search
    // goes on after an error.
    plat::Adapters_InstallForTest({
        {"unroutable", 0x7F000001, 0},   // mask 0 passes: broadcast 255.255.255.255, no route here
        {"lo", 0x7F000001, 0xFFFFFFFE},  // broadcast 127.0.0.1
    });
    TraceCapture trace;
    EXPECT_EQ(SocketSearch_SendRequests(&search, at.port, "Searcher", 1, &errors), 1);
    // The later send succeeds, and the error of the failed one must still be recorded afterwards.
    EXPECT_EQ(errors.code.load(), SocketErr_Send);
    EXPECT_EQ(errors.lastSocketError.load(), ENETUNREACH);
    EXPECT_NE(trace.Take().find("[nSocketErr(-1)] Could not send message\r\n"), std::string::npos);
    Bytes request;
    ASSERT_TRUE(ReceiveWithin(listener, &request, nullptr, 5000));
    EXPECT_EQ(request, Request(1));
}

namespace {

// The task function takes no arguments, so its socket and store reach it through these pointers.
// They must be set before the task is resumed, and what they point to must outlive it.
plat::UdpSocket* runSocket = nullptr;
SocketIdentityStore* runStore = nullptr;
std::atomic<bool> runTrace{true};

void RunResponderTask() { SocketResponder_Run(runSocket, &SocketIdentityStore_Source, runStore, &runTrace); }

}  // namespace

TEST_F(DiscoveryFixture, ResponderBodyServesTheStoreUntilItsTaskStops)
{
    TraceCapture trace;
    plat::UdpSocket socket;
    ASSERT_EQ(Socket_CreateResponderService(&socket, 0), 0);
    UdpEndpoint at;
    ASSERT_EQ(socket.LocalEndpoint(&at), 0);
    at.ip = UDP_LOOPBACK_ADDRESS;
    SocketIdentityStore store;
    SocketIdentityStore_SetNode(&store, 8800, "Store");
    SocketIdentityStore_SetDataPort(&store, 1234);
    runSocket = &socket;
    runStore = &store;
    plat::Thread* task = plat::Thread_Create(&RunResponderTask, "Equire");
    ASSERT_NE(task, nullptr);
    plat::Thread_Resume(task);

    // No wait for the task is needed: the socket is already bound, so the request queues there
    // until the task first receives.
    ASSERT_EQ(search.SendTo(Request(1), at), 76);
    Bytes reply;
    ASSERT_TRUE(ReceiveWithin(search, &reply, nullptr, 10000));
    // The product id was never set on the store, and the reply is expected to carry 0.
    EXPECT_EQ(reply, Reply(8800, 1234, "Store", 0));
    // Stopped before the trace is taken and before the socket and store go out of scope, since the
    // task uses both.
    plat::Thread_Stop(task);
    const std::string text = trace.Take();
    // A position of 0 means that the waiting line is the very first thing traced.
    EXPECT_EQ(text.find("VQM_Socket_EquireTask wait for message...\r\n"), 0u) << text;
    EXPECT_NE(text.find("Service::Message sent\r\n"), std::string::npos) << text;
}

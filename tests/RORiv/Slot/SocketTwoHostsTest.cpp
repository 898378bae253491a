// Two hosts on one wire: this process and a child, each in a network namespace of its own,
// joined by a veth pair. Each answers searches on the real service port and searches the other
// over its adapter's broadcast address; a data datagram sent to the found node comes back.
//
// The test first moves itself into a fresh namespace, so it never touches the network of the
// machine it runs on, even when started outside scripts/netns.
#include "RORiv/Slot/SocketWire.h"
#include "VQKernel/VQTime.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kNearIp = 0x0A630001;  // 10.99.0.1
constexpr uint32_t kFarIp = 0x0A630002;   // 10.99.0.2
constexpr uint32_t kNearSerial = 1111;
constexpr uint32_t kFarSerial = 2222;

bool WriteByte(int fd, char c) { return ::write(fd, &c, 1) == 1; }

// Reads one byte, waiting at most ms.
int ReadByte(int fd, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n == 1) {
            return static_cast<unsigned char>(c);
        }
        if (n == 0) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
}

// One station's wire-level services: a data socket whose frames are echoed back, and a
// responder on the service port.
struct StationServices {
    plat::UdpSocket data;
    uint16_t dataPort = 0;
    plat::UdpSocket responderSocket;
    SocketIdentityStore identity;
    SocketErrorState errors;
    std::unique_ptr<SocketRxRing> ring = std::make_unique<SocketRxRing>();
    std::thread responder;
    std::thread receiver;

    bool Start(uint32_t serial, const char* name)
    {
        if (Socket_CreateService(&data, &dataPort, &errors) != 0 ||
            Socket_CreateResponderService(&responderSocket, SOCKET_SERVICE_PORT) != 0) {
            return false;
        }
        SocketIdentityStore_SetNode(&identity, serial, name);
        SocketIdentityStore_SetDataPort(&identity, dataPort);
        SocketIdentityStore_SetProductId(&identity, 0x1234);
        responder = std::thread(
            [this] { SocketResponder_Run(&responderSocket, &SocketIdentityStore_Source, &identity, nullptr); });
        receiver = std::thread([this] { SocketRxRing_Run(ring.get(), &data, &errors, nullptr); });
        return true;
    }

    void Stop()
    {
        responderSocket.Close();
        data.Close();
        if (responder.joinable()) {
            responder.join();
        }
        if (receiver.joinable()) {
            receiver.join();
        }
    }
};

// Searches over the system's adapters and collects for the whole window.
int Search(uint32_t ownSerial, SocketSearchResults* results)
{
    plat::UdpSocket search;
    SocketErrorState errors;
    if (Socket_CreateBroadcastService(&search, &errors) != 0) {
        return -1;
    }
    SocketSearch_Begin(results, Time_GetMs());
    if (SocketSearch_SendRequests(&search, SOCKET_SERVICE_PORT, "Searcher", ownSerial, &errors) != 0) {
        return -1;
    }
    while (SocketSearch_Collect(&search, results, Time_GetMs(), false) != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return results->count;
}

// The child's side: its own namespace, its end of the wire, its services; it echoes data
// frames, answers searches, and on request searches the parent and reports what it found.
[[noreturn]] void ChildMain(int toParent, int fromParent)
{
    if (::unshare(CLONE_NEWNET) != 0) {
        _exit(2);
    }
    WriteByte(toParent, 'u');
    if (ReadByte(fromParent, 20000) != 'l') {
        _exit(3);
    }
    if (!Shell("ip link set lo up") || !Shell("ip addr add 10.99.0.2/24 brd + dev vB") || !Shell("ip link set vB up")) {
        _exit(4);
    }
    StationServices services;
    if (!services.Start(kFarSerial, "FarUnit")) {
        _exit(5);
    }
    std::atomic<bool> echoing{true};
    std::thread echo([&] {
        Bytes frame(SOCKET_MAX_FRAME);
        plat::UdpEndpoint from;
        while (echoing) {
            const int n = SocketRxRing_Read(services.ring.get(), frame, &from);
            if (n < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            frame[0] = 'R';
            SocketDatagram_Send(&services.data, std::span<const uint8_t>(frame.data(), static_cast<size_t>(n)), from,
                                &services.errors);
        }
    });
    WriteByte(toParent, 'r');
    if (ReadByte(fromParent, 30000) == 's') {
        auto results = std::make_unique<SocketSearchResults>();
        bool sawParent = false;
        for (int attempt = 0; attempt < 5 && !sawParent; ++attempt) {
            const int found = Search(kFarSerial, results.get());
            for (int i = 0; i < found; ++i) {
                sawParent =
                    sawParent || (results->results[i].serial == kNearSerial && results->results[i].sourceIp == kNearIp);
            }
        }
        WriteByte(toParent, sawParent ? 'y' : 'n');
    }
    ReadByte(fromParent, 30000);  // until the parent is done
    echoing = false;
    echo.join();
    services.Stop();
    _exit(0);
}

}  // namespace

TEST(SocketTwoHosts, EachDiscoversTheOtherAndADatagramComesBack)
{
    if (::unshare(CLONE_NEWNET) != 0) {
        GTEST_SKIP() << "cannot create a network namespace: " << std::strerror(errno);
    }
    ASSERT_TRUE(Shell("ip link set lo up"));
    int down[2];
    int up[2];
    ASSERT_EQ(::pipe(down), 0);
    ASSERT_EQ(::pipe(up), 0);
    ::fcntl(up[0], F_SETFL, O_NONBLOCK);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(up[0]);
        ::close(down[1]);
        ::fcntl(down[0], F_SETFL, O_NONBLOCK);
        ChildMain(up[1], down[0]);
    }
    ::close(up[1]);
    ::close(down[0]);
    struct Reaper {
        pid_t pid;
        int fd;
        ~Reaper()
        {
            ::close(fd);
            ReapChild(pid, 5000);
        }
    } reaper{child, down[1]};

    ASSERT_EQ(ReadByte(up[0], 20000), 'u');
    const std::string pid = std::to_string(child);
    if (!Shell("ip link add vA type veth peer name vB")) {
        GTEST_SKIP() << "cannot create a veth pair here";
    }
    ASSERT_TRUE(Shell("ip link set vB netns " + pid));
    ASSERT_TRUE(Shell("ip addr add 10.99.0.1/24 brd + dev vA"));
    ASSERT_TRUE(Shell("ip link set vA up"));
    StationServices near;
    ASSERT_TRUE(near.Start(kNearSerial, "NearUnit"));
    ASSERT_TRUE(WriteByte(down[1], 'l'));
    ASSERT_EQ(ReadByte(up[0], 20000), 'r');

    // A lost broadcast only shortens the list; a link that is still coming up may lose the
    // first, so a few searches are allowed.
    auto results = std::make_unique<SocketSearchResults>();
    const SocketSearchResult* far = nullptr;
    for (int attempt = 0; attempt < 5 && far == nullptr; ++attempt) {
        const int found = Search(kNearSerial, results.get());
        ASSERT_GE(found, 0);
        for (int i = 0; i < found; ++i) {
            if (results->results[i].serial == kFarSerial) {
                far = &results->results[i];
            }
        }
    }
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->sourceIp, kFarIp);
    EXPECT_STREQ(far->name, "FarUnit");
    EXPECT_STREQ(far->serviceText, "2222_FarUnit_SLOT");

    // A frame to the node's address (taken back out of its slot-address bytes) returns echoed.
    SrlzCursor cursor{far->addressLength, const_cast<uint8_t*>(far->address)};
    plat::UdpEndpoint to;
    ASSERT_EQ(Socket_GetAddress(&cursor, &to), far->addressLength);
    EXPECT_EQ(to.ip, kFarIp);
    const Bytes message{'Q', 0x21, 0x01, 0x05, 0x40, 0x02, 0xAB, 0xCD};
    Bytes frame(SOCKET_MAX_FRAME);
    plat::UdpEndpoint from;
    int n = -1;
    for (int attempt = 0; attempt < 5 && n < 0; ++attempt) {
        ASSERT_EQ(SocketDatagram_Send(&near.data, message, to, &near.errors), static_cast<int>(message.size()));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while ((n = SocketRxRing_Read(near.ring.get(), frame, &from)) < 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ASSERT_EQ(n, static_cast<int>(message.size()));
    EXPECT_EQ(frame[0], 'R');
    EXPECT_EQ(Bytes(frame.begin() + 1, frame.begin() + n), Bytes(message.begin() + 1, message.end()));
    EXPECT_EQ(from.ip, kFarIp);
    EXPECT_EQ(from.port, to.port);

    // And the other way round.
    ASSERT_TRUE(WriteByte(down[1], 's'));
    EXPECT_EQ(ReadByte(up[0], 20000), 'y');
    ASSERT_TRUE(WriteByte(down[1], 'e'));
    near.Stop();
}

// A running station (the real program) takes a burst of 300 sets from one peer as fast as the
// peer can send them and answers every one, each answer carrying its request's sequence number.
// Run inside scripts/netns: it opens UDP sockets on loopback.
#include "support/ChildProcess.h"
#include "support/SearchFrames.h"
#include "support/StationFrames.h"
#include "support/UdpTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

namespace {

struct Root {
    std::string path;
    Root()
    {
        char pattern[] = "/tmp/station-burst-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~Root() { std::filesystem::remove_all(path); }
};

// Asks the station at servicePort for its data port, as a searcher would.
uint16_t FindDataPort(plat::UdpSocket& peer, uint16_t servicePort, ChildProcess& station, std::string* output)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        peer.SendTo(Request(777), plat::UdpEndpoint{plat::UDP_LOOPBACK_ADDRESS, servicePort});
        std::vector<uint8_t> reply;
        plat::UdpEndpoint from;
        if (ReceiveWithin(peer, &reply, &from, 200)) {
            SocketSearchResult r;
            if (SocketSearch_ParseReply(reply, reply.size(), from.ip, &r) == SocketReplyCheck::Ok) {
                return r.dataPort;
            }
        }
        station.ReadSome(output, 0);
    }
    return 0;
}

TEST(StationBurst, ThreeHundredSetsSentAtOnceAreAllAnswered)
{
    Root root;
    const uint16_t servicePort = FreeUdpPort();
    ChildProcess station;
    ASSERT_TRUE(station.Spawn(
        {SONVALE_HEADLESS_PROGRAM, "--root", root.path, "--com", "0", "--udp-port", std::to_string(servicePort)},
        true));
    plat::UdpSocket peer;
    ASSERT_EQ(peer.Open(), 0);
    ASSERT_EQ(peer.Bind(plat::UDP_LOOPBACK_ADDRESS, 0), 0);
    std::string output;
    const uint16_t dataPort = FindDataPort(peer, servicePort, station, &output);
    ASSERT_NE(dataPort, 0) << output;

    constexpr int kBurst = 300;
    const plat::UdpEndpoint data{plat::UDP_LOOPBACK_ADDRESS, dataPort};
    std::vector<std::vector<uint8_t>> requests;
    for (int i = 0; i < kBurst; ++i) {
        requests.push_back(SetRequestDatagram(static_cast<uint16_t>(i), i % MODEL_CHANNELS, 0x502, i));
        ASSERT_FALSE(requests.back().empty());
    }
    // The answers are taken in while the burst goes out, and the peer's buffer holds a burst
    // of them too, so none is lost on this side.
    peer.SetBufferSizes(SOCKET_BUFFER_BYTES, SOCKET_RECEIVE_BUFFER_BYTES);
    std::set<uint16_t> answered;
    int duplicates = 0;
    std::thread reader([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (answered.size() < kBurst && std::chrono::steady_clock::now() < until) {
            std::vector<uint8_t> datagram;
            plat::UdpEndpoint from;
            if (!ReceiveWithin(peer, &datagram, &from, 100)) {
                continue;
            }
            if (const auto seq = AnswerSequence(datagram)) {
                duplicates += answered.insert(*seq).second ? 0 : 1;
            }
        }
    });
    int sent = 0;
    for (const auto& r : requests) {
        sent += peer.SendTo(r, data) == static_cast<int>(r.size()) ? 1 : 0;
    }
    reader.join();
    EXPECT_EQ(sent, kBurst);
    EXPECT_EQ(answered.size(), static_cast<size_t>(kBurst)) << output;
    EXPECT_EQ(duplicates, 0);
    station.ReadSome(&output, 0);
    EXPECT_EQ(output.find("Rx buffer full"), std::string::npos) << output;
}

}  // namespace

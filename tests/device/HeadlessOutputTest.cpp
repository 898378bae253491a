// The headless station while nobody reads its output: junk datagrams flood its data port and
// its standard output is a full pipe, yet a get on the data port is answered at once, and
// once the output is read again it tells what it could not print.
#include "RORiv/Node/ByteOrder.h"
#include "RORiv/Node/Messenger.h"
#include "RORiv/Node/NodeSrlz.h"
#include "RORiv/Slot/Slot.h"
#include "RORiv/Slot/SocketWire.h"
#include "device/services/VQMGlob.h"
#include "device/services/VQMGlobMsg.h"
#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"
#include "support/SearchFrames.h"
#include "support/UdpTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the child's output until the text appears or ms pass.
// A data-port datagram carrying one Global get of the system values (channel 64).
Bytes GetDatagram()
{
    uint8_t payload[64];
    const uint32_t ids[1] = {0xC00};
    const int n = GlobMsg_EncodeGetRequest(payload, -1, 64, 1, ids);
    EXPECT_GT(n, 0);
    uint8_t toBytes[8];
    SrlzCursor cursor{sizeof toBytes, toBytes};
    Srlz_PutInt(&cursor, GLOB_ENDPOINT);
    const VQM_Block to{static_cast<int>(cursor.pos - toBytes), toBytes};
    const VQM_Block body{n, payload};
    Bytes datagram(SOCKET_HEADER_SIZE + 128);
    uint8_t* frame = datagram.data() + SOCKET_HEADER_SIZE;
    frame[0] = VQM_FRAME_MESSAGE;
    uint8_t* at = frame + 1;
    int left = 127;
    EXPECT_GT(Node_PutTaggedBlock(&at, &to, SrlzTag_To, &left), 0);
    EXPECT_GT(Node_PutTaggedBlock(&at, &body, SrlzTag_Payload, &left), 0);
    const auto frameLength = static_cast<uint32_t>(at - frame);
    SocketDatagram_PutHeader(std::span<uint8_t, SOCKET_HEADER_SIZE>(datagram.data(), SOCKET_HEADER_SIZE), frameLength);
    datagram.resize(SOCKET_HEADER_SIZE + frameLength);
    return datagram;
}

// True when an answer frame to the get arrives within ms. A flood can fill the socket's
// receive buffer, where the kernel drops a datagram before the station sees it, so the get is
// sent again every quarter of a second, as a client would.
bool GetAnswered(plat::UdpSocket& socket, const Bytes& get, plat::UdpEndpoint dataAt, int ms)
{
    Bytes reply;
    while (ReceiveWithin(socket, &reply, nullptr, 0)) {
        // answers to an earlier get count for that one only
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            return false;
        }
        if (socket.SendTo(get, dataAt) != static_cast<ssize_t>(get.size())) {
            return false;
        }
        const auto resend = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::min<long>(left, 250));
        for (;;) {
            const auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(resend - std::chrono::steady_clock::now())
                    .count();
            if (wait <= 0 || !ReceiveWithin(socket, &reply, nullptr, static_cast<int>(wait))) {
                break;
            }
            if (reply.size() > SOCKET_HEADER_SIZE && reply[SOCKET_HEADER_SIZE] == VQM_FRAME_RESPONSE) {
                return true;
            }
        }
    }
}

TEST(HeadlessOutput, AFloodWhileNobodyReadsTheOutputNeverStopsTheDataPort)
{
    ScratchFolder folder("headless-output");
    ASSERT_FALSE(folder.Path().empty());
    const std::string root = folder.Path() + "/station";
    std::filesystem::create_directories(root);
    // Printed by "type", to fill the output pipe and the station's own reserve behind it.
    {
        std::ofstream big(root + "/big.txt");
        for (int i = 0; i < 4000; ++i) {
            big << "filler line " << i << " of text that nobody is reading right now\n";
        }
    }
    const uint16_t servicePort = FreeUdpPort();
    ChildProcess child;
    ASSERT_TRUE(child.Spawn(
        {SONVALE_HEADLESS_PROGRAM, "--root", root, "--com", "0", "--udp-port", std::to_string(servicePort)}));
    std::string out;
    ASSERT_TRUE(ReadUntil(child, "Meter Initialize\r\n", &out)) << out;

    // The data port, from the station's answer to a search.
    plat::UdpSocket peer;
    ASSERT_EQ(peer.Open(), 0);
    ASSERT_EQ(peer.Bind(plat::UDP_LOOPBACK_ADDRESS, 0), 0);
    plat::UdpEndpoint dataAt;
    ASSERT_TRUE(FindDataPort(peer, servicePort, &dataAt));
    const Bytes get = GetDatagram();
    ASSERT_TRUE(GetAnswered(peer, get, dataAt, 5000));

    // From here on nobody reads: the listings fill the pipe and what the station holds back.
    std::string typeLines;
    for (int i = 0; i < 4; ++i) {
        typeLines += "type big.txt\n";
    }
    ASSERT_TRUE(child.Write(typeLines));
    std::atomic<bool> flooding{true};
    std::atomic<long> junkSent{0};
    std::thread flood([&] {
        plat::UdpSocket junk;
        junk.Open();
        const Bytes bad = {0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 2, 'x', 'y'};
        while (flooding) {
            for (int i = 0; i < 100; ++i) {
                junk.SendTo(bad, dataAt);
            }
            junkSent += 100;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    int answered = 0;
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        // A station held up by its output would never answer, however long the wait: the limit
        // only ends the wait for a broken one, so it is sized for a loaded machine.
        answered += GetAnswered(peer, get, dataAt, 10000) ? 1 : 0;
    }
    flooding = false;
    flood.join();
    EXPECT_EQ(answered, 5) << junkSent.load() << " junk datagrams";
    EXPECT_GT(junkSent.load(), 10000);

    // Reading again: first what was held back, then the count of what was dropped.
    out.clear();
    ASSERT_TRUE(ReadUntil(child, " lines of output dropped: the output did not take them in time\r\n", &out))
        << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
    // A short burst once the output flows: its one line, then its count a second later.
    const Bytes bad = {0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 2, 'x', 'y'};
    for (int i = 0; i < 20; ++i) {
        peer.SendTo(bad, dataAt);
    }
    ASSERT_TRUE(ReadUntil(child, "Socket_ReceiveThread - Illegal message format ... (", &out))
        << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
    EXPECT_NE(out.find("more like this)\r\n"), std::string::npos);
    // Far fewer lines than datagrams reached the output.
    size_t lines = 0;
    for (size_t at = out.find("Illegal message format"); at != std::string::npos;
         at = out.find("Illegal message format", at + 1)) {
        ++lines;
    }
    EXPECT_LT(lines, 40u) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);

    ASSERT_TRUE(child.Write("exit\n"));
    const std::optional<int> status = child.WaitExit(20000);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

}  // namespace

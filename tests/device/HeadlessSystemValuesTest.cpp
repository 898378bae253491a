// The station's own system values as a peer on the network meets them in the headless station:
// a get answers the graph mode, the edit mode and the lock level like every other system value,
// never the lock key; a set of any of the four changes nothing, so no peer can lift the lock.
// Runs inside a network namespace (scripts/netns).
#include "RORiv/Node/ByteOrder.h"
#include "device/model/FsPort.h"
#include "device/model/Model.h"
#include "device/model/Setting.h"
#include "device/model/Sys.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/ScratchFolder.h"
#include "support/SearchFrames.h"
#include "support/StationFrames.h"
#include "support/UdpTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSystem[] = {0xC00 | SYS_SHOW_GRAPH, 0xC00 | SYS_GRAPH_WIDTH_MODE, 0xC00 | SYS_LOCK_KEY,
                                0xC00 | SYS_LOCK_LEVEL};

// The system values a get of the four ids is answered with, by index; empty when no answer came.
std::map<int, int32_t> Answered(plat::UdpSocket& peer, plat::UdpEndpoint station, uint16_t seq)
{
    uint8_t payload[64];
    const int n = GlobMsg_EncodeGetRequest(payload, -1, 64, 4, kSystem);
    const Bytes get = RequestDatagram(seq, std::span<const uint8_t>(payload, static_cast<size_t>(n)));
    std::map<int, int32_t> values;
    for (int attempt = 0; attempt < 20 && values.empty(); ++attempt) {
        peer.SendTo(get, station);
        Bytes reply;
        while (ReceiveWithin(peer, &reply, nullptr, 250)) {
            const std::optional<Bytes> body = DatagramPayload(reply);
            if (AnswerSequence(reply) != seq || !body || body->empty() || (*body)[0] != GLOB_CMD_GET) {
                continue;
            }
            SrlzCursor cursor{static_cast<int>(body->size()) - 1, const_cast<uint8_t*>(body->data()) + 1};
            int32_t counter = 0;
            std::vector<GlobItem> items;
            if (GlobMsg_ReadItems(&cursor, &counter, items) != 0) {
                continue;
            }
            values[-1] = 0;  // answered, even with no item
            for (const GlobItem& item : items) {
                values[static_cast<int>(item.address & 0xFF)] = item.value;
            }
            break;
        }
    }
    return values;
}

TEST(HeadlessSystemValues, APeerReadsTheModesAndTheLockLevelButNeitherReadsTheKeyNorSetsAny)
{
    ScratchFolder folder("headless-system");
    ASSERT_FALSE(folder.Path().empty());
    const std::string root = folder.Path() + "/station";
    std::filesystem::create_directories(root);
    // The station's own values in its settings file, as its front panel left them.
    ASSERT_EQ(FsPort_SetRoot(root), 0);
    Setting_FactoryDefaults();
    for (auto [index, value] :
         {std::pair{SYS_SHOW_GRAPH, 2}, {SYS_GRAPH_WIDTH_MODE, 3}, {SYS_LOCK_KEY, 4321}, {SYS_LOCK_LEVEL, 3}}) {
        ASSERT_EQ(Sys_SetC00(static_cast<uint32_t>(index), value), 0);
    }
    ASSERT_EQ(Setting_Write(), 1);
    FsPort_ResetForTest();
    Model_Clear();
    const uint16_t servicePort = FreeUdpPort();
    ChildProcess child;
    ASSERT_TRUE(child.Spawn(
        {SONVALE_HEADLESS_PROGRAM, "--root", root, "--com", "0", "--udp-port", std::to_string(servicePort)}));
    std::string out;
    ASSERT_TRUE(ReadUntil(child, "Meter Initialize\r\n", &out)) << out;

    plat::UdpSocket peer;
    ASSERT_EQ(peer.Open(), 0);
    ASSERT_EQ(peer.Bind(plat::UDP_LOOPBACK_ADDRESS, 0), 0);
    plat::UdpEndpoint station;
    ASSERT_TRUE(FindDataPort(peer, servicePort, &station));

    const std::map<int, int32_t> want{{-1, 0}, {SYS_SHOW_GRAPH, 2}, {SYS_GRAPH_WIDTH_MODE, 3}, {SYS_LOCK_LEVEL, 3}};
    std::map<int, int32_t> got;
    uint16_t seq = 1;
    EXPECT_TRUE(Eventually([&] { return (got = Answered(peer, station, seq++)) == want; }, 20000))
        << "answered " << got.size() - (got.count(-1) != 0 ? 1 : 0) << " values; lock level "
        << (got.count(SYS_LOCK_LEVEL) != 0 ? std::to_string(got[SYS_LOCK_LEVEL]) : "none") << "; key "
        << (got.count(SYS_LOCK_KEY) != 0 ? "answered" : "not answered");

    // A peer's sets of the four change nothing: the lock stays where the front panel put it.
    for (auto [index, value] : {std::pair{SYS_LOCK_LEVEL, 0}, {SYS_LOCK_KEY, 0}, {SYS_SHOW_GRAPH, 0}}) {
        const uint16_t setSeq = seq++;
        const Bytes set = SetRequestDatagram(setSeq, 64, 0xC00 | static_cast<uint32_t>(index), value);
        bool acknowledged = false;
        Bytes reply;
        for (int attempt = 0; attempt < 20 && !acknowledged; ++attempt) {
            peer.SendTo(set, station);
            while (!acknowledged && ReceiveWithin(peer, &reply, nullptr, 250)) {
                acknowledged = AnswerResult(reply, setSeq).has_value();
            }
        }
        EXPECT_TRUE(acknowledged) << index;
    }
    EXPECT_EQ(Answered(peer, station, seq++), want);

    ASSERT_TRUE(child.Write("exit\n"));
    const std::optional<int> status = child.WaitExit(20000);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

}  // namespace

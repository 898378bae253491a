// Two headless stations in two network namespaces joined by a veth pair, driven only through
// their consoles: they discover each other and become each other's observers, a change made on
// one reaches the other's model and its settings file, and both keep their settings across a
// restart. Other runs lose 30% of the datagrams each station receives (a filter preloaded into
// both processes): the stations still find each other, and every change still arrives or the
// sender reports the timeout line.
//
// The test first moves itself into a fresh namespace, so nothing reaches the network of the
// machine it runs on, even when started outside scripts/netns.
#include "RORiv/Node/ByteOrder.h"
#include "RORiv/Slot/SocketWire.h"
#include "device/model/SettingsImage.h"
#include "device/presets/GlobPresetMsg.h"
#include "support/ChildProcess.h"
#include "support/PtyPeer.h"
#include "support/SearchFrames.h"
#include "support/SerialFrames.h"
#include "support/StationProcess.h"
#include "support/StationFrames.h"
#include "support/UdpTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Folder {
    std::string path;
    Folder()
    {
        char pattern[] = "/tmp/stations-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

constexpr int kNetPeriodMs = 6000;
constexpr const char* kUdpPort = "4017";

std::vector<std::string> StationArgs(const std::vector<std::string>& prefix, const std::string& root,
                                     const std::string& serial, const std::string& name)
{
    std::vector<std::string> args = prefix;
    for (const std::string& a : {std::string(SONVALE_HEADLESS_PROGRAM), std::string("--root"), root,
                                 std::string("--com"), std::string("0"), std::string("--udp-port"),
                                 std::string(kUdpPort), std::string("--serial"), serial, std::string("--name"), name}) {
        args.push_back(a);
    }
    return args;
}

#ifdef SONVALE_DROP_FILTER
constexpr const char* kFilterLine = "drop filter: a datagram was lost";
// Each station draws its losses from a fixed sequence; with either seed the second datagram a
// station takes in is its first lost one.
constexpr const char* kSeedA = "2";
constexpr const char* kSeedB = "11";

// The environment of a station whose received datagrams are lost at 30%; with the service port
// spared, searches and replies pass and only the data traffic suffers.
std::vector<std::string> LossyLink(const char* seed, bool spareServicePort)
{
    // The sanitizer runtime accepts a preloaded library beside it.
    std::vector<std::string> env = {std::string("LD_PRELOAD=") + SONVALE_DROP_FILTER, "SONVALE_DROP_PERCENT=30",
                                    std::string("SONVALE_DROP_SEED=") + seed, "ASAN_OPTIONS=verify_asan_link_order=0"};
    if (spareServicePort) {
        env.push_back(std::string("SONVALE_DROP_SPARE_PORT=") + kUdpPort);
    }
    return env;
}

// Polls until the station has printed the text anywhere in its output (true) or the time is
// up; each round takes in what it printed meanwhile.
bool EventuallyPrinted(Station& station, const std::string& text, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (station.Output().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        station.Run("");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}
#endif

// Polls a console listing until it holds the text (true) or the time is up.
bool Eventually(Station& station, const std::string& command, const std::string& text, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (station.Run(command).find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return false;
}

// A value of a channel as the settings file holds it.
int16_t FileValue(const std::string& path, int channel, size_t offset)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t at = ImageLayout::Channels + static_cast<size_t>(channel) * ChannelLayout::Size + offset;
    if (bytes.size() != ImageLayout::Size) {
        return INT16_MIN;
    }
    return Le_GetI16(&bytes[at]);
}

std::string FileName(const std::string& path, int channel)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t at = ImageLayout::Channels + static_cast<size_t>(channel) * ChannelLayout::Size + ChannelLayout::Name;
    if (bytes.size() != ImageLayout::Size) {
        return "(no file)";
    }
    return std::string(&bytes[at], strnlen(&bytes[at], CHANNEL_NAME_SIZE));
}

// Every case runs in a namespace of its own, joined to B's by the link, with a scratch folder.
class StationsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = EnterOwnNamespaceJoinedBy(link); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }
    Link link;
    Folder folder;
};

}  // namespace

TEST_F(StationsEndToEnd, DiscoverObserveSetSaveAndRestart)
{
    const std::string rootA = folder.path + "/a";
    const std::string rootB = folder.path + "/b";
    Station a;
    Station b;
    ASSERT_TRUE(a.Spawn(StationArgs({}, rootA, "1001", "DeskA")));
    ASSERT_TRUE(b.Spawn(StationArgs(link.Enter(), rootB, "2002", "DeskB")));
    ASSERT_TRUE(a.WaitFor("Meter Initialize")) << a.Output();
    ASSERT_TRUE(b.WaitFor("Meter Initialize")) << b.Output();

    // Each lists the other as an observer within two Network periods (a loaded machine is
    // given one more).
    EXPECT_TRUE(Eventually(a, "net:observer", "DeskB    2002    Yes", 3 * kNetPeriodMs)) << a.Run("net:observer");
    EXPECT_TRUE(Eventually(b, "net:observer", "DeskA    1001    Yes", 3 * kNetPeriodMs)) << b.Run("net:observer");

    // A value and a name set on A reach B's model.
    a.Run("net:set 5 graph 10 7");
    a.Run("net:setName 5 Kick");
    EXPECT_TRUE(Eventually(b, "net:channel 5", " Kick ", 10000)) << b.Run("net:channel 5");
    EXPECT_TRUE(Eventually(b, "net:setting 5",
                           "GraphEq:    0    0    1    0   -1    0    0    0    0    0 \n\r"
                           "            7*",
                           10000))
        << b.Run("net:setting 5");

    // B's settings file holds them once B has saved (5 s after the last change).
    const std::string fileB = rootB + "/settings.svl";
    const size_t band = ChannelLayout::Geq + 2 * 10;
    for (int i = 0; i < 40 && FileValue(fileB, 4, band) != 7; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    EXPECT_EQ(FileValue(fileB, 4, band), 7);
    EXPECT_EQ(FileName(fileB, 4), "Kick");

    // A change just before exit is written by the stop; after a restart both keep theirs.
    b.Run("net:set 6 ch 0 25");
    a.Send("exit");
    b.Send("exit");
    EXPECT_EQ(a.WaitExit(), 0);
    EXPECT_EQ(b.WaitExit(), 0);
    EXPECT_EQ(FileValue(fileB, 5, ChannelLayout::Chan), 25);
    ASSERT_TRUE(a.Spawn(StationArgs({}, rootA, "1001", "DeskA")));
    ASSERT_TRUE(b.Spawn(StationArgs(link.Enter(), rootB, "2002", "DeskB")));
    ASSERT_TRUE(a.WaitFor("Setting::Settings loaded")) << a.Output();
    ASSERT_TRUE(b.WaitFor("Setting::Settings loaded")) << b.Output();
    for (Station* s : {&a, &b}) {
        EXPECT_NE(s->Run("net:channel 5").find(" Kick "), std::string::npos) << s->Output();
        EXPECT_NE(s->Run("net:setting 5").find("            7"), std::string::npos) << s->Output();
    }
    EXPECT_NE(b.Run("net:setting 6").find("Channel:   25"), std::string::npos) << b.Output();
    a.Send("exit");
    b.Send("exit");
    EXPECT_EQ(a.WaitExit(), 0);
    EXPECT_EQ(b.WaitExit(), 0);
}

TEST_F(StationsEndToEnd, ChangesArriveOrTimeOutWhenThirtyPercentOfDatagramsAreLost)
{
#ifndef SONVALE_DROP_FILTER
    GTEST_SKIP() << "the datagram-loss filter is not built";
#else
    // Searches and replies pass, so the stations find each other as on a clean link and stay
    // each other's observers: what is tested is the changes, not how soon a lossy search
    // succeeds (the next case) or whether a run of failed ones drops the peer meanwhile.
    Station a;
    Station b;
    ASSERT_TRUE(a.Spawn(StationArgs({}, folder.path + "/a", "1001", "DeskA"), LossyLink(kSeedA, true)));
    ASSERT_TRUE(b.Spawn(StationArgs(link.Enter(), folder.path + "/b", "2002", "DeskB"), LossyLink(kSeedB, true)));
    ASSERT_TRUE(a.WaitFor("Meter Initialize")) << a.Output();
    ASSERT_TRUE(b.WaitFor("Meter Initialize")) << b.Output();
    ASSERT_TRUE(Eventually(a, "net:observer", "DeskB    2002    Yes", 3 * kNetPeriodMs)) << a.Output();
    ASSERT_TRUE(Eventually(b, "net:observer", "DeskA    1001    Yes", 3 * kNetPeriodMs)) << b.Output();

    // Twenty changes, one update each: each arrives, or A reports that B did not acknowledge.
    constexpr int kChanges = 20;
    for (int i = 0; i < kChanges; ++i) {
        a.Run("net:set " + std::to_string(i + 1) + " graph 10 " + std::to_string(i + 3));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    // Each change arrives, or after five sends one second apart A prints the timeout line.
    int arrived = 0;
    std::string missing;
    bool timedOut = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
        arrived = 0;
        missing.clear();
        for (int i = 0; i < kChanges; ++i) {
            const std::string listing = b.Run("net:setting " + std::to_string(i + 1));
            char expected[32];
            std::snprintf(expected, sizeof expected, "\n\r         %4i*", i + 3);
            if (listing.find(expected) != std::string::npos) {
                ++arrived;
            } else {
                missing += std::to_string(i + 1) + " ";
            }
        }
        a.Run("");  // takes in what A has printed meanwhile
        timedOut = a.Output().find("Global::Timeout RmNode[SN2002]") != std::string::npos;
    } while (arrived < kChanges && !timedOut && std::chrono::steady_clock::now() < until);
    // Each station has taken in at least its seed's first lost datagram by now (B the changes,
    // A the acknowledgements); the line may still be on its way through the pipe.
    EXPECT_TRUE(EventuallyPrinted(a, kFilterLine, 3 * kNetPeriodMs)) << a.Output();
    EXPECT_TRUE(EventuallyPrinted(b, kFilterLine, 3 * kNetPeriodMs)) << b.Output();
    EXPECT_TRUE(arrived == kChanges || timedOut) << "missing on B: " << missing << "\n" << a.Output();
    a.Send("exit");
    b.Send("exit");
    EXPECT_EQ(a.WaitExit(), 0);
    EXPECT_EQ(b.WaitExit(), 0);
#endif
}

TEST_F(StationsEndToEnd, StationsFindEachOtherWhenThirtyPercentOfDatagramsAreLost)
{
#ifndef SONVALE_DROP_FILTER
    GTEST_SKIP() << "the datagram-loss filter is not built";
#else
    Station a;
    Station b;
    ASSERT_TRUE(a.Spawn(StationArgs({}, folder.path + "/a", "1001", "DeskA"), LossyLink(kSeedA, false)));
    ASSERT_TRUE(b.Spawn(StationArgs(link.Enter(), folder.path + "/b", "2002", "DeskB"), LossyLink(kSeedB, false)));
    ASSERT_TRUE(a.WaitFor("Meter Initialize")) << a.Output();
    ASSERT_TRUE(b.WaitFor("Meter Initialize")) << b.Output();
    // A station lists its peer one Network period after a search of its own that the peer's
    // responder took in (70%) and whose reply came back (70%): each period succeeds with at
    // least 49%, so a peer still unlisted after n periods has a chance of 0.51^n. 22 periods
    // make that below one in a million; both stations search at the same time, so one deadline
    // serves both, and a station that has found its peer ends the wait at once.
    constexpr int kSearchPeriods = 22;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSearchPeriods * kNetPeriodMs);
    const auto left = [&until] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        return std::max(1, static_cast<int>(ms.count()));
    };
    EXPECT_TRUE(Eventually(a, "net:observer", "DeskB    2002    Yes", left())) << a.Output();
    EXPECT_TRUE(Eventually(b, "net:observer", "DeskA    1001    Yes", left())) << b.Output();
    // Each station takes in its own and its peer's searches every period.
    EXPECT_TRUE(EventuallyPrinted(a, kFilterLine, 3 * kNetPeriodMs)) << a.Output();
    EXPECT_TRUE(EventuallyPrinted(b, kFilterLine, 3 * kNetPeriodMs)) << b.Output();
    a.Send("exit");
    b.Send("exit");
    EXPECT_EQ(a.WaitExit(), 0);
    EXPECT_EQ(b.WaitExit(), 0);
#endif
}

TEST_F(StationsEndToEnd, ChannelPresetStoredAtTheConsoleIsRecalledByAPeer)
{
#ifndef SONVALE_PRESET_PEER
    GTEST_SKIP() << "the preset peer is not built";
#else
    Station b;
    ASSERT_TRUE(b.Spawn(StationArgs(link.Enter(), folder.path + "/b", "2002", "DeskB")));
    ASSERT_TRUE(b.WaitFor("Meter Initialize")) << b.Output();
    // A preset of channel 9 with a gain of 33 in its parametric EQ, stored in "default"; then
    // channel 3 is left different.
    b.Run("net:set 9 par 4 33");
    b.Run("cd default");
    EXPECT_NE(b.Run("preset:channel store kick 9").find("Channel [9] preset [kick] stored"), std::string::npos)
        << b.Output();
    b.Run("cd ..");
    ASSERT_NE(b.Run("net:setting 3").find("ParamEq:    0    1  144   12    0"), std::string::npos) << b.Output();

    // The peer recalls it into channel 3 (op 1) with command 142.
    Station peer;
    ASSERT_TRUE(peer.Spawn(
        {SONVALE_PRESET_PEER, folder.path + "/peer", kUdpPort, "3003", "Peer", "2002", "1", "default", "kick", "2"}));
    EXPECT_TRUE(peer.WaitFor("sent 0", 60000)) << peer.Output();
    EXPECT_EQ(peer.WaitExit(), 0) << peer.Output();
    EXPECT_TRUE(Eventually(b, "net:setting 3", "ParamEq:    0    1  144   12   33", 10000)) << b.Output();
    EXPECT_TRUE(Eventually(b, "net:channel 3", "kick", 5000)) << b.Run("net:channel 3");
    b.Send("exit");
    EXPECT_EQ(b.WaitExit(), 0);
#endif
}

TEST_F(StationsEndToEnd, ARootMadeBeforehandTakesARemoteStoreIntoDefault)
{
#ifndef SONVALE_PRESET_PEER
    GTEST_SKIP() << "the preset peer is not built";
#else
    // An empty folder made before the first start, as a mounted volume would be.
    const std::string rootB = folder.path + "/b";
    ASSERT_TRUE(std::filesystem::create_directory(rootB));
    Station b;
    ASSERT_TRUE(b.Spawn(StationArgs(link.Enter(), rootB, "2002", "DeskB")));
    ASSERT_TRUE(b.WaitFor("Meter Initialize")) << b.Output();
    EXPECT_NE(b.Run("cd ^factory\npreset:list\ncd ..").find("Channel presets:\n\tempty\n"), std::string::npos)
        << b.Output();
    EXPECT_NE(b.Run("dir").find("dr-\t       ^factory\ndrw\t       default\n"), std::string::npos) << b.Output();

    // The peer stores B's channel 4 as "snare" in "default" (op 2).
    Station peer;
    ASSERT_TRUE(peer.Spawn(
        {SONVALE_PRESET_PEER, folder.path + "/peer", kUdpPort, "3003", "Peer", "2002", "2", "default", "snare", "4"}));
    EXPECT_TRUE(peer.WaitFor("sent 0", 60000)) << peer.Output();
    EXPECT_EQ(peer.WaitExit(), 0) << peer.Output();
    EXPECT_TRUE(Eventually(b, "cd default\npreset:list\ncd ..", "Channel presets:\n\tsnare\n", 10000)) << b.Output();
    EXPECT_EQ(std::filesystem::file_size(rootB + "/default/snare.pch"), ChannelLayout::Size);
    b.Send("exit");
    EXPECT_EQ(b.WaitExit(), 0);
#endif
}

namespace {

// A unit on A's side of the link as discovery sees it: it answers every search request that
// reaches its service port with a reply that names it and carries its service text, and it can
// search itself to read a station's reply.
class PeerUnit {
public:
    static constexpr uint32_t kSerial = 777;
    // A unit (kind 1) of family 1 in cluster A with all eight inputs in use.
    static constexpr uint32_t kProductId = 0x0101FF41;
    static constexpr const char* kServiceText = ">10_11_12_13_14_15_16_17_5_1_2_1_2_1_2_1_2_";

    bool Start()
    {
        if (service_.Open() != 0 || service_.SetBroadcast(true) != 0 ||
            service_.Bind(plat::UDP_ANY_ADDRESS, static_cast<uint16_t>(std::atoi(kUdpPort))) != 0 ||
            data_.Open() != 0 || data_.Bind(plat::UDP_ANY_ADDRESS, 0) != 0 || data_.LocalEndpoint(&dataAt_) != 0) {
            return false;
        }
        answerer_ = std::thread([this] { Answer(); });
        collector_ = std::thread([this] { Collect(); });
        return true;
    }
    ~PeerUnit()
    {
        stop_.store(true);
        for (std::thread* t : {&answerer_, &collector_}) {
            if (t->joinable()) {
                t->join();
            }
        }
    }
    int Answered() const { return answered_.load(); }

    // Sends from the unit's data socket, as the unit's own Global node would.
    bool SendData(const std::vector<uint8_t>& datagram, plat::UdpEndpoint to)
    {
        return !datagram.empty() && data_.SendTo(datagram, to) == static_cast<ssize_t>(datagram.size());
    }
    // Every datagram that reached the unit's data socket so far.
    std::vector<std::vector<uint8_t>> Received()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

private:
    void Answer()
    {
        while (!stop_.load()) {
            std::vector<uint8_t> request;
            plat::UdpEndpoint from;
            if (!ReceiveWithin(service_, &request, &from, 100)) {
                continue;
            }
            SocketSearchRequest parsed;
            if (SocketSearch_JudgeRequest(request, kSerial, &parsed) != SocketRequestVerdict::Answer) {
                continue;
            }
            const std::vector<uint8_t> reply = Reply(kSerial, dataAt_.port, "PeerUnit", kProductId, kServiceText);
            if (service_.SendTo(reply, from) == static_cast<ssize_t>(reply.size())) {
                answered_.fetch_add(1);
            }
        }
    }
    void Collect()
    {
        while (!stop_.load()) {
            std::vector<uint8_t> datagram;
            plat::UdpEndpoint from;
            if (!ReceiveWithin(data_, &datagram, &from, 100)) {
                continue;
            }
            // A get is answered as a unit that does not carry the channel answers: present 0.
            const std::optional<std::vector<uint8_t>> payload = DatagramPayload(datagram);
            GlobGetRequest get;
            if (datagram[SOCKET_HEADER_SIZE] == 'Q' && payload && !payload->empty() && (*payload)[0] == GLOB_CMD_GET &&
                GlobMsg_DecodeGetRequest(std::span<const uint8_t>(*payload).subspan(1), &get) == 0) {
                GlobItem item;
                item.address = ModelId_WireAddress(get.channel, MODEL_CLASS_PRESENT);
                item.value = 0;
                uint8_t answer[64];
                const int n = GlobMsg_EncodeItems(answer, GLOB_CMD_GET, 1, std::span<const GlobItem>(&item, 1));
                if (n > 0) {
                    SendData(AnswerDatagram(datagram, std::span<const uint8_t>(answer, static_cast<size_t>(n))), from);
                }
            }
            std::lock_guard<std::mutex> lock(mutex_);
            received_.push_back(std::move(datagram));
        }
    }
    plat::UdpSocket service_;
    plat::UdpSocket data_;
    plat::UdpEndpoint dataAt_;
    std::mutex mutex_;
    std::vector<std::vector<uint8_t>> received_;
    std::thread collector_;
    std::thread answerer_;
    std::atomic<bool> stop_{false};
    std::atomic<int> answered_{0};
};

constexpr uint32_t kStationB = 0x0A620002;  // 10.98.0.2

// The station's answer to a search sent to its service port, parsed; false when none came.
bool SearchStation(uint32_t ip, SocketSearchResult* result)
{
    plat::UdpSocket searcher;
    if (searcher.Open() != 0 || searcher.Bind(plat::UDP_ANY_ADDRESS, 0) != 0) {
        return false;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        searcher.SendTo(Request(4242), {ip, static_cast<uint16_t>(std::atoi(kUdpPort))});
        std::vector<uint8_t> reply;
        if (ReceiveWithin(searcher, &reply, nullptr, 2000)) {
            return SocketSearch_ParseReply(reply, reply.size(), ip, result) == SocketReplyCheck::Ok;
        }
    }
    return false;
}

std::string Row(int index, int deviceNumber, const char* name, uint32_t serial)
{
    char text[96];
    std::snprintf(text, sizeof text, "[%2i]  %2i  %15s %7i ", index, deviceNumber, name, static_cast<int>(serial));
    return text;
}

}  // namespace

TEST_F(StationsEndToEnd, UnitServiceTextsAreReadAndTheStationAdvertisesItsOwn)
{
    PeerUnit unit;
    ASSERT_TRUE(unit.Start());
    Station b;
    ASSERT_TRUE(b.Spawn(StationArgs(link.Enter(), folder.path + "/b", "2002", "DeskB")));
    ASSERT_TRUE(b.WaitFor("Meter Initialize")) << b.Output();

    // The station's own reply carries the text its settings build, and follows a new input map.
    SocketSearchResult own;
    ASSERT_TRUE(SearchStation(kStationB, &own));
    EXPECT_STREQ(own.serviceText, ">0_1_2_3_4_5_6_7_32_3_6_3_6_3_6_3_6_");
    b.Run("net:map 0 1 5");
    ASSERT_TRUE(SearchStation(kStationB, &own));
    EXPECT_STREQ(own.serviceText, ">4_1_2_3_4_5_6_7_32_3_6_3_6_3_6_3_6_");

    // The unit's map, device number and gains come from its text.
    const std::string row = Row(1, 6, "PeerUnit", PeerUnit::kSerial);
    EXPECT_TRUE(Eventually(b, "net:cluster", row + "  Yes               11 12 13 14 15 16 17 18\n", 3 * kNetPeriodMs))
        << b.Run("net:cluster") << "answered searches: " << unit.Answered();
    EXPECT_NE(b.Run("net:ada").find(row + "  Yes      27dBu     9dBu\n    27dBu     9dBu\n    27dBu     9dBu\n"
                                          "    27dBu     9dBu\n"),
              std::string::npos)
        << b.Output();
    b.Send("exit");
    EXPECT_EQ(b.WaitExit(), 0);
}

TEST_F(StationsEndToEnd, BadDatagramsShowTheirDeviceErrorCodes)
{
    Station b;
    ASSERT_TRUE(b.Spawn(StationArgs(link.Enter(), folder.path + "/b", "2002", "DeskB")));
    ASSERT_TRUE(b.WaitFor("Meter Initialize")) << b.Output();
    SocketSearchResult station;
    ASSERT_TRUE(SearchStation(kStationB, &station));
    ASSERT_NE(station.dataPort, 0);
    EXPECT_NE(b.Run("vqm:dev").find(" Com error      : 0\n\r"), std::string::npos) << b.Output();

    plat::UdpSocket sender;
    ASSERT_EQ(sender.Open(), 0);
    ASSERT_EQ(sender.Bind(plat::UDP_ANY_ADDRESS, 0), 0);
    const plat::UdpEndpoint to{kStationB, station.dataPort};
    // A wrong magic, then a length field that is not the bytes after the header.
    std::vector<uint8_t> datagram(12, 0);
    Be_PutU32(datagram.data(), 0x12345678);
    Be_PutU32(datagram.data() + 4, 4);
    sender.SendTo(datagram, to);
    EXPECT_TRUE(Eventually(b, "vqm:dev", " Com error      : 10\n\r", 5000)) << b.Output();
    Be_PutU32(datagram.data(), SOCKET_DATAGRAM_MAGIC);
    Be_PutU32(datagram.data() + 4, 10);
    sender.SendTo(datagram, to);
    EXPECT_TRUE(Eventually(b, "vqm:dev", " Com error      : 13\n\r", 5000)) << b.Output();
    b.Send("exit");
    EXPECT_EQ(b.WaitExit(), 0);
}

TEST_F(StationsEndToEnd, SerialIdentityAnswerCarriesTheProductIdOfTheSettingsLoad)
{
    // COM1 is /dev/ttyS0 to the program: in a mount namespace of its own a pseudo-terminal is
    // mounted over it, and the test is the peer on the other end.
    if (!std::filesystem::exists("/dev/ttyS0")) {
        GTEST_SKIP() << "no /dev/ttyS0 to stand the pseudo-terminal in for";
    }
    PtyPeer com;
    ASSERT_TRUE(com.Open(1));
    if (!Shell("unshare -m sh -c 'mount --bind " + com.path + " /dev/ttyS0'")) {
        GTEST_SKIP() << "cannot mount a pseudo-terminal over /dev/ttyS0 in a mount namespace here";
    }
    Station a;
    ASSERT_TRUE(a.Spawn({"unshare", "-m", "--", "sh", "-c", "mount --bind \"$0\" /dev/ttyS0 && exec \"$@\"", com.path,
                         SONVALE_HEADLESS_PROGRAM, "--root", folder.path + "/a", "--com", "1", "--udp-port", kUdpPort,
                         "--serial", "1001", "--name", "DeskA"}));
    ASSERT_TRUE(a.WaitFor("Meter Initialize")) << a.Output();
    ASSERT_EQ(a.Output().find("COM1 did not exist"), std::string::npos) << a.Output();
    std::vector<uint8_t> payload(SERIAL_MAX_PAYLOAD);
    const int n = SerialIdentity_EncodeInfo(payload, 1001, "DeskA", 0x01030041);
    ASSERT_GT(n, 0);
    payload.resize(static_cast<size_t>(n));
    const std::vector<uint8_t> answer = Wire(payload);
    std::vector<uint8_t> line;
    for (int attempt = 0;
         attempt < 5 && std::search(line.begin(), line.end(), answer.begin(), answer.end()) == line.end(); ++attempt) {
        com.Write(Wire({'n'}));
        const std::vector<uint8_t> more = com.Read();
        line.insert(line.end(), more.begin(), more.end());
    }
    EXPECT_NE(std::search(line.begin(), line.end(), answer.begin(), answer.end()), line.end()) << a.Output();
    a.Send("exit");
    EXPECT_EQ(a.WaitExit(), 0);
}

namespace {

// A remote preset operation (command 142) sent by the unit to the station's data port; the
// result the station answers with, or INT32_MIN when no answer came within 20 s.
int32_t RemotePreset(PeerUnit& unit, uint16_t dataPort, uint16_t seq, int32_t op, const char* folder, const char* name,
                     int32_t channel)
{
    GlobRemotePreset request;
    request.op = op;
    request.channel = channel;
    std::snprintf(request.folder, sizeof request.folder, "%s", folder);
    std::snprintf(request.name, sizeof request.name, "%s", name);
    uint8_t payload[256];
    const int length = GlobPreset_EncodeRemote(payload, request);
    if (length <= 0 ||
        !unit.SendData(RequestDatagram(seq, std::span<const uint8_t>(payload, static_cast<size_t>(length))),
                       {kStationB, dataPort})) {
        return INT32_MIN;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        for (const std::vector<uint8_t>& d : unit.Received()) {
            if (const std::optional<int32_t> result = AnswerResult(d, seq)) {
                return *result;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return INT32_MIN;
}

// Where among the received datagrams the first one carrying exactly this payload is (-1: none).
int IndexOfPayload(const std::vector<std::vector<uint8_t>>& received, const std::vector<uint8_t>& payload)
{
    for (size_t i = 0; i < received.size(); ++i) {
        if (DatagramPayload(received[i]) == payload) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::vector<uint8_t> SceneMark(int32_t b, int32_t length)
{
    uint8_t bytes[32];
    const int n = GlobMsg_EncodeCommand(bytes, Glob_CommandRecord{GLOB_CMD_SCENE, 2, b, length});
    return std::vector<uint8_t>(bytes, bytes + (n > 0 ? n : 0));
}

}  // namespace

TEST_F(StationsEndToEnd, RemotePresetsFollowTheConsolesNamesAndASceneRecallMarksTheUnits)
{
    PeerUnit unit;
    ASSERT_TRUE(unit.Start());
    const std::string rootB = folder.path + "/b";
    Station b;
    ASSERT_TRUE(b.Spawn(StationArgs(link.Enter(), rootB, "2002", "DeskB")));
    ASSERT_TRUE(b.WaitFor("Meter Initialize")) << b.Output();
    const std::string row = Row(1, 6, "PeerUnit", PeerUnit::kSerial);
    ASSERT_TRUE(Eventually(b, "net:cluster", row + "  Yes", 3 * kNetPeriodMs)) << b.Run("net:cluster");
    SocketSearchResult station;
    ASSERT_TRUE(SearchStation(kStationB, &station));

    // A name that holds the extension anywhere is used unchanged; one without it gets it, as
    // at the console. Hidden names and separators stay refused.
    EXPECT_EQ(RemotePreset(unit, station.dataPort, 1, 2, "default", "a.pch.b", 11), 0) << b.Output();
    EXPECT_EQ(RemotePreset(unit, station.dataPort, 2, 2, "default", "b.psc", 11), 0) << b.Output();
    EXPECT_EQ(std::filesystem::file_size(rootB + "/default/a.pch.b"), ChannelLayout::Size);
    EXPECT_EQ(std::filesystem::file_size(rootB + "/default/b.psc.pch"), ChannelLayout::Size);
    EXPECT_EQ(RemotePreset(unit, station.dataPort, 3, 2, "default", ".a.pch", 11), -1);
    EXPECT_EQ(RemotePreset(unit, station.dataPort, 4, 2, "default", "..", 11), -1);
    EXPECT_EQ(RemotePreset(unit, station.dataPort, 5, 2, "default", "x/a.pch", 11), -1);
    EXPECT_FALSE(std::filesystem::exists(rootB + "/default/.a.pch"));

    // A scene of the unit's channels, recalled by the peer: the unit hears the start mark
    // (3,000 per record) before the applies and the end mark after them.
    ASSERT_NE(b.Run("cd default\npreset:scene store two\ncd ..").find("Scene preset [two] stored"), std::string::npos)
        << b.Output();
    const auto records =
        static_cast<int32_t>(std::filesystem::file_size(rootB + "/default/two.psc") / ChannelLayout::Size);
    ASSERT_EQ(records, 8);  // the unit's eight inputs

    EXPECT_EQ(RemotePreset(unit, station.dataPort, 6, 3, "default", "two", 0), 0) << b.Output();
    int start = -1;
    int end = -1;
    for (int i = 0; i < 100 && end < 0; ++i) {
        const auto received = unit.Received();
        start = IndexOfPayload(received, SceneMark(0, 3000 * records));
        end = IndexOfPayload(received, SceneMark(1, 0));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GE(start, 0);
    EXPECT_GT(end, start);

    // The unit answers every refresh with "present 0": whether a channel is present is still
    // the station's own cluster table's word, so a later scene holds the same channels.
    EXPECT_NE(b.Run("preset:channel store x 12").find("Channel [12] preset [x] stored"), std::string::npos)
        << b.Output();
    EXPECT_EQ(RemotePreset(unit, station.dataPort, 7, 4, "", "three", 0), 0) << b.Output();
    std::error_code error;
    EXPECT_EQ(std::filesystem::file_size(rootB + "/three.psc", error),
              std::filesystem::file_size(rootB + "/default/two.psc"));
    b.Send("exit");
    EXPECT_EQ(b.WaitExit(), 0);
}

TEST_F(StationsEndToEnd, APresetThatIsAPipeIsRefusedAtOnceAndTheStationStopsWithItsChangesSaved)
{
    PeerUnit unit;  // only its data socket is used, to send requests
    ASSERT_TRUE(unit.Start());
    const std::string rootB = folder.path + "/b";
    Station b;
    ASSERT_TRUE(b.Spawn(StationArgs(link.Enter(), rootB, "2002", "DeskB")));
    ASSERT_TRUE(b.WaitFor("Meter Initialize")) << b.Output();
    ASSERT_EQ(::mkfifo((rootB + "/default/pipe.pch").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((rootB + "/default/pipe.psc").c_str(), 0600), 0);
    std::filesystem::create_symlink("pipe.pch", rootB + "/default/link.pch");
    SocketSearchResult station;
    ASSERT_TRUE(SearchStation(kStationB, &station));

    b.Run("net:set 2 par 4 21");
    EXPECT_EQ(RemotePreset(unit, station.dataPort, 1, 1, "default", "pipe", 0), -1) << b.Output();
    EXPECT_EQ(RemotePreset(unit, station.dataPort, 2, 1, "default", "link", 0), -1) << b.Output();
    EXPECT_EQ(RemotePreset(unit, station.dataPort, 3, 3, "default", "pipe", 0), -1) << b.Output();
    // The console's load names the reason and the console goes on.
    const std::string load = b.Run("cd default\npreset:channel load pipe 1\ncd ..");
    EXPECT_NE(load.find("Preset [pipe.pch] not read [not a regular file]"), std::string::npos) << load;
    const std::string missing = b.Run("preset:channel load nothere 1");
    EXPECT_NE(missing.find("Preset [nothere.pch] not read [No such file or directory]"), std::string::npos) << missing;
    EXPECT_NE(b.Run("net:setting 2").find("ParamEq:    0    1  144   12   21"), std::string::npos) << b.Output();

    // SIGTERM stops it at once, and the change is in the file.
    b.Signal(SIGTERM);
    EXPECT_EQ(b.WaitExit(), 0) << b.Output();
    EXPECT_EQ(FileValue(rootB + "/settings.svl", 1, ChannelLayout::Peq + 2 * 4), 21);
}

TEST_F(StationsEndToEnd, AFloodOfJunkFramesWritesAFewLinesASecond)
{
    Station b;
    ASSERT_TRUE(b.Spawn(StationArgs(link.Enter(), folder.path + "/b", "2002", "DeskB")));
    ASSERT_TRUE(b.WaitFor("Meter Initialize")) << b.Output();
    SocketSearchResult station;
    ASSERT_TRUE(SearchStation(kStationB, &station));
    b.Run("");
    const size_t before = b.Output().size();

    // Well-formed frames whose commands, channels and bodies vary in every one, for three
    // seconds, while the station's output is read as it comes.
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread flood([&] {
        plat::UdpSocket sender;
        if (sender.Open() != 0 || sender.Bind(plat::UDP_ANY_ADDRESS, 0) != 0) {
            return;
        }
        uint32_t seed = 12345;
        auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0xFF; };
        while (!stop.load()) {
            std::vector<uint8_t> payload(2 + next() % 24);
            for (uint8_t& byte : payload) {
                byte = static_cast<uint8_t>(next());
            }
            payload[0] = static_cast<uint8_t>(GLOB_CMD_SET + next() % 16);
            if (sender.SendTo(RequestDatagram(static_cast<uint16_t>(sent.load()), payload),
                              {kStationB, station.dataPort}) > 0) {
                sent.fetch_add(1);
            }
            if (sent.load() % 64 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
    b.WaitFor("\x01never", 3000);
    stop.store(true);
    flood.join();
    b.WaitFor("\x01never", 1500);
    const std::string during = b.Output().substr(before);
    EXPECT_GT(sent.load(), 5000);
    // Each place that reports such a frame writes one line a second and then a count.
    EXPECT_LT(during.size(), 20000u) << during.substr(0, 4000);
    EXPECT_NE(during.find("more like this"), std::string::npos) << during.substr(0, 4000);
    // And the station still answers.
    EXPECT_NE(b.Run("net:channel 1").find("CHANNEL STATE"), std::string::npos) << b.Output().substr(before, 2000);
    b.Send("exit");
    EXPECT_EQ(b.WaitExit(), 0);
}

TEST_F(StationsEndToEnd, APeersNameWithControlBytesIsListedEscaped)
{
    Station a;
    Station b;
    ASSERT_TRUE(a.Spawn(StationArgs({}, folder.path + "/a", "1001", "DeskA")));
    ASSERT_TRUE(b.Spawn(StationArgs(link.Enter(), folder.path + "/b", "2002", "\x1b[31mRed\x07")));
    ASSERT_TRUE(a.WaitFor("Meter Initialize")) << a.Output();
    ASSERT_TRUE(b.WaitFor("Meter Initialize")) << b.Output();
    EXPECT_TRUE(Eventually(a, "net:observer", "\\x1b[31mRed\\x07    2002", 3 * kNetPeriodMs)) << a.Run("net:observer");
    EXPECT_EQ(a.Output().find('\x1b'), std::string::npos);
    EXPECT_EQ(a.Output().find('\x07'), std::string::npos);
    a.Send("exit");
    b.Send("exit");
    EXPECT_EQ(a.WaitExit(), 0);
    EXPECT_EQ(b.WaitExit(), 0);
}

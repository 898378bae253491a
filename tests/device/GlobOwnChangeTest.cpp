// Changes made on this station, and the get answers that come back while they are on their way.
// Every path that changes a channel value here (encoder steps and the pages' fields through the
// bridge, drags, pastes, resets, recalls, the console) goes through the one door that notes the
// change as this station's own before it is queued to the other nodes: the station needs that
// note to read a crossed change back from the unit, and to keep a get answer from undoing it.
// A get answer tells what the unit ran when the request reached it, so it never writes a value
// written here after the request left, nor one whose update is still on its way to the unit.
#include "GlobUnitFixture.h"
#include "device/bridge/ParamBridge.h"
#include "device/console/NetCli.h"
#include "device/services/ChanApply.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;

constexpr int32_t kChannel = 3;
constexpr int32_t kSourceChannel = 9;
int32_t TargetChannel() { return kChannel; }

constexpr uint32_t GeqUiId(int32_t channel, int band)
{
    return 0x4000 + 36 * static_cast<uint32_t>(channel) + 5 + band;
}

class OwnChanges : public GlobFixture {
protected:
    void SetUp() override
    {
        GlobFixture::SetUp();
        ParamBridge_SetHooks({&TargetChannel});
    }
    void TearDown() override
    {
        ParamBridge_SetHooks({});
        GlobFixture::TearDown();
    }
};

TEST_F(OwnChanges, EveryPathThatEditsAChannelNotesTheChangeAsItsOwn)
{
    const struct {
        const char* name;
        std::function<void()> edit;
        std::vector<uint32_t> ids;  // of kChannel
        bool own = true;
    } paths[] = {
        {"a page's field or an encoder step", [] { ParamBridge_Set(GeqUiId(kChannel, 2), 7); }, {ModelId_GeqGain(2)}},
        {"a shift of a band range", [] { ParamBridge_AddDelta(GeqUiId(kChannel, 4), 3); }, {ModelId_GeqGain(4)}},
        {"a channel name typed in", [] { ParamBridge_SetString(0x1200 + kChannel, "Vox"); }, {MODEL_CLASS_NAME}},
        {"a drag on the graphic-EQ graph", [] { ParamBridge_SetGeqBand(6, -9); }, {ModelId_GeqGain(6)}},
        {"a drag on the parametric graph",
         [] { ParamBridge_SetPeqPoint(1, -5, 123); },
         {ModelId_PeqGain(1), ModelId_PeqFreq(1)}},
        {"a paste", [] { ParamBridge_CopyChannel(kChannel, kSourceChannel, 0x4000); }, {ModelId_GeqGain(8)}},
        {"a paste into all channels",
         [] { ParamBridge_CopyChannel(MODEL_ALL_CHANNELS, kSourceChannel, 0x4000); },
         {ModelId_GeqGain(8)}},
        {"a reset of all channels", [] { Chan_FlatGraph(MODEL_ALL_CHANNELS); }, {ModelId_GeqGain(10)}},
        {"a reset", [] { Chan_FlatGraph(kChannel); }, {ModelId_GeqGain(10)}},
        {"a recall",
         [] {
             ChannelRecord record;
             {
                 ModelLockGuard lock;
                 record = Model_Image().channels[kChannel];
             }
             record.geq[5 + 11] = 21;
             Chan_ApplyAndSend(&record, kChannel, 1);
         },
         {ModelId_GeqGain(11)}},
        {"the console's set",
         [] { NetCli_Set(kChannel + 1, 7, 5 + 12, static_cast<uintptr_t>(-4), 0); },
         {ModelId_GeqGain(12)}},
        {"the console's name",
         [] { NetCli_SetName(kChannel + 1, reinterpret_cast<uintptr_t>("Kick")); },
         {MODEL_CLASS_NAME}},
        {"the console's test run", [] { NetCli_Test(kChannel + 1, 0, 0); }, {ModelId_GeqGain(0)}},
        // Not a change made here: another node's update.
        {"another station's update",
         [this] {
             GlobItem item;
             item.address = ModelId_WireAddress(kChannel, ModelId_GeqGain(13));
             item.value = 30;
             Bytes payload(64);
             payload.resize(static_cast<size_t>(
                 GlobMsg_EncodeItems(payload, GLOB_CMD_UPDATE, 1, std::span<const GlobItem>(&item, 1))));
             Deliver(payload);
         },
         {ModelId_GeqGain(13)},
         false},
    };
    // What the paste copies, and what the reset and the recall change, differ from what the
    // channel holds.
    Glob_SetValue(kSourceChannel, ModelId_GeqGain(8), 17);
    Glob_SetValue(kChannel, ModelId_GeqGain(10), 12);
    for (const auto& path : paths) {
        SCOPED_TRACE(path.name);
        g_globNow += 10;
        const uint32_t before = g_globNow.load();
        path.edit();
        for (uint32_t id : path.ids) {
            int32_t value = 0;
            Glob_GetValue(kChannel, id, &value);
            EXPECT_EQ(Glob_ChangedHereSince(kChannel, id, before), path.own)
                << "id 0x" << std::hex << id << " now " << std::dec << value;
        }
    }
}

// The source text of the station without its comments.
std::string CodeOf(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    static const std::regex comments(R"(//[^\n]*|/\*[\s\S]*?\*/)");
    return std::regex_replace(text.str(), comments, "");
}

// Only the Global node's own files call its queue functions: the door of changes made here
// (which notes them, then queues), and the receive paths that pass on what other nodes changed.
// Every other writer reaches the queues through the door, which the programs install as the
// observer-queue hooks.
TEST(OwnChangeDoor, NothingElseQueuesAChangeToTheOtherNodes)
{
    static const std::regex queueCall(
        R"(\b(Glob_QueueToObservers|Glob_QueueToObserversExceptSlot|Glob_QueueToSerialObservers|)"
        R"(Glob_QueueStringToObservers|Glob_QueueToObserver|Glob_QueueOwnChange|Glob_QueueOwnString)\s*\()");
    static const std::regex hookInstall(R"(\bObserverQueue_SetHooks\s*\(\s*(\{[^;]*\})\s*\))");
    const fs::path root(SONVALE_SOURCE_DIR);
    std::vector<std::string> callers;
    std::vector<std::string> installs;
    for (const char* top : {"src", "tools"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) {
                continue;
            }
            const std::string file = fs::relative(entry.path(), root).generic_string();
            const std::string code = CodeOf(entry.path());
            if (std::regex_search(code, queueCall) && file.rfind("src/device/services/VQMGlob", 0) != 0) {
                callers.push_back(file);
            }
            for (std::sregex_iterator it(code.begin(), code.end(), hookInstall), end; it != end; ++it) {
                installs.push_back(file + ": " + (*it)[1].str());
            }
        }
    }
    EXPECT_EQ(callers, std::vector<std::string>{}) << "these queue changes past the door of changes made here";
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_EQ(installs[0], "src/device/host/AppHost.cpp: {&Glob_QueueOwnChange, &Glob_QueueOwnString}");
}

// A station with a unit that runs kChannel; the unit's answer to a get comes while changes made
// here, before and after the request, are on their way.
class GetAnswerAfterEdits : public GlobUnitFixture {
protected:
    GetAnswerAfterEdits() : GlobUnitFixture(kChannel) {}
    void Edit(int band, int32_t value)
    {
        ModelLockGuard lock;
        Glob_SetValue(kChannel, ModelId_GeqGain(band), value);
        ObserverQueue_Value(kChannel, ModelId_GeqGain(band), value);
    }
    void PeerUpdate(int band, int32_t value)
    {
        OtherStationUpdates(ModelId_GeqGain(band), value);
        Tick();
    }
    // Runs the clock; acknowledges updates when ack is set. The get requests it sent, kept.
    void Run(uint32_t ms, bool ack)
    {
        for (uint32_t t = 0; t < ms; t += 20) {
            g_globNow += 20;
            Tick();
            for (const Frame& f : Sent(socket)) {
                if (!f.payload.empty() && f.payload[0] == GLOB_CMD_UPDATE && ack) {
                    Ack(socket, f.address, 0);
                } else if (!f.payload.empty() && f.payload[0] == GLOB_CMD_GET) {
                    gets.push_back(f);
                }
            }
        }
    }
    // The unit's answer: the graphic-EQ class as the unit ran it, every band at unitGain.
    void Answer(int32_t unitGain)
    {
        std::vector<GlobItem> items;
        for (int band = 0; band < MODEL_GEQ_BANDS; ++band) {
            GlobItem item;
            item.address = ModelId_WireAddress(kChannel, ModelId_GeqGain(band));
            item.value = unitGain;
            items.push_back(item);
        }
        Bytes out(2048);
        out.resize(static_cast<size_t>(GlobMsg_EncodeItems(out, GLOB_CMD_GET, 5, items)));
        Respond(socket, kUnit, out);
        Run(40, false);
    }
    int32_t Shown(int band)
    {
        int32_t v = 0;
        Glob_GetValue(kChannel, ModelId_GeqGain(band), &v);
        return v;
    }
    std::vector<Frame> gets;
};

TEST_F(GetAnswerAfterEdits, ValuesWrittenHereAfterTheRequestOrStillOnTheirWayKeepThem)
{
    // Band 1: changed here and acknowledged long before the request: the answer applies.
    Edit(1, 9);
    Run(3000, true);
    // Band 2: changed here just before the request; its update has not left yet.
    Edit(2, 11);
    uint32_t ids[] = {MODEL_CLASS_GEQ};
    ASSERT_EQ(Glob_GetChannelNoWait(kChannel, 1, ids, 1), 0);
    Run(40, false);
    ASSERT_EQ(gets.size(), 1u) << "the channel's values were asked for";
    // Band 3: changed here after the request left; band 4: another station's update after it.
    Edit(3, 13);
    PeerUpdate(4, 15);
    Answer(-30);
    EXPECT_EQ(Shown(0), -30) << "untouched: the answer applies";
    EXPECT_EQ(Shown(1), -30) << "changed and acknowledged before the request: the answer applies";
    EXPECT_EQ(Shown(2), 11) << "its update was still to reach the unit";
    EXPECT_EQ(Shown(3), 13) << "changed after the request left";
    EXPECT_EQ(Shown(4), 15) << "another station's update after the request left";

    // Once everything has reached the unit, a new answer applies to every value.
    Run(3000, true);
    ASSERT_EQ(Glob_GetChannelNoWait(kChannel, 1, ids, 1), 0);
    Run(40, false);
    Answer(-31);
    for (int band = 0; band < 5; ++band) {
        EXPECT_EQ(Shown(band), -31) << "band " << band;
    }
}

// The unit takes an update of a change made here only after the get request left, and its answer
// says what it ran before: the station keeps its own value, which the unit now runs.
TEST_F(GetAnswerAfterEdits, AnOwnUpdateTheUnitTookOnlyAfterTheRequestLeftKeepsItsValue)
{
    Edit(5, 7);
    std::vector<Frame> updates;
    for (int t = 0; t < 200; t += 20) {
        g_globNow += 20;
        Tick();
        for (const Frame& f : Sent(socket)) {
            if (!f.payload.empty() && f.payload[0] == GLOB_CMD_UPDATE) {
                updates.push_back(f);
            }
        }
    }
    ASSERT_FALSE(updates.empty()) << "the update left";
    uint32_t ids[] = {MODEL_CLASS_GEQ};
    ASSERT_EQ(Glob_GetChannelNoWait(kChannel, 1, ids, 1), 0);
    Run(40, false);
    ASSERT_EQ(gets.size(), 1u) << "the channel's values were asked for";
    for (const Frame& f : updates) {
        if (f.address == kUnit) {
            Ack(socket, f.address, 0);
        }
    }
    Run(20, false);
    Answer(-30);
    EXPECT_EQ(Shown(5), 7) << "the unit took the update after it answered";
    EXPECT_EQ(Shown(6), -30) << "untouched: the answer applies";
}

}  // namespace

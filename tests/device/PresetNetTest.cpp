// Presets with a second unit in the cluster: a recall on the window thread or on the main task
// (a remote operation) brackets the scene with the start and end marks, a remote operation
// waits for nothing, and the preset commands reach their handler through the Global node.
#include "GlobFixture.h"

#include "device/services/ChanApply.h"
#include "device/presets/GlobPresetMsg.h"
#include "device/presets/Preset.h"
#include "device/services/VQMeter.h"
#include "support/Eventually.h"
#include "support/ThreadState.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

const Bytes kUnit{0x64, 0x02, 0x00, 0x00, 0x0A, 0x62, 0x10, 0x27};

class PresetNet : public GlobFixture {
protected:
    void SetUp() override
    {
        GlobFixture::SetUp();
        Preset_ResetForTest();
        Meter_Reset();
        GlobHooks hooks;
        hooks.meterEnable = &Meter_Enable;
        hooks.presetCommand = &GlobPreset_OnCommand;
        Glob_SetHooks(hooks);
        AddUnit(1, "unit", 77, 0x01, 1, kUnit);
        ModelLockGuard lock;
        Model_Image().devices[1].inputMap[0] = 0;  // the unit feeds channel 0
        Model_Image().devices[0].inputMask = 0;
        Model_Image().channels[0].present = 1;
    }
    void TearDown() override
    {
        Preset_ResetForTest();
        Meter_Reset();
        GlobFixture::TearDown();
    }
    void WriteScene(const std::string& name)
    {
        ChannelRecord r;
        {
            ModelLockGuard lock;
            r = Model_Image().channels[0];
        }
        r.counter = 4;
        r.inputIndex = 0;
        std::vector<uint8_t> bytes(ChannelLayout::Size);
        ChannelRecord_Encode(r, ChannelBytes(bytes.data(), bytes.size()));
        std::ofstream(folder + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 246);
    }
    static Bytes Remote(int32_t op, const char* name, const char* folder = "")
    {
        GlobRemotePreset r;
        r.op = op;
        std::snprintf(r.name, sizeof r.name, "%s", name);
        std::snprintf(r.folder, sizeof r.folder, "%s", folder);
        Bytes out(200);
        out.resize(static_cast<size_t>(GlobPreset_EncodeRemote(out, r)));
        return out;
    }
};

TEST_F(PresetNet, WindowThreadSceneRecallSendsStartAndEndMarks)
{
    WriteScene("s.psc");
    std::vector<Bytes> payloads;
    const int r =
        RunClient([] { return Preset_RecallScene("s"); }, [&](const Frame& f) { payloads.push_back(f.payload); });
    EXPECT_EQ(r, 0);
    Advance(100);  // the end mark goes out with the next tick
    for (const Frame& f : Sent(socket)) {
        payloads.push_back(f.payload);
    }
    std::vector<std::vector<int32_t>> marks;
    for (const Bytes& p : payloads) {
        if (!p.empty() && p[0] == GLOB_CMD_SCENE) {
            int32_t a = 0, b = 0, c = 0;
            ASSERT_EQ(GlobMsg_DecodeTriple(std::span<const uint8_t>(p).subspan(1), &a, &b, &c), 0);
            marks.push_back({a, b, c});
        }
    }
    EXPECT_EQ(marks, (std::vector<std::vector<int32_t>>{{2, 0, 3000}, {2, 1, 0}}));
    EXPECT_TRUE(Meter_Enabled());
}

TEST_F(PresetNet, RemoteOperationsOnTheMainTaskSendTheSceneMarksAndWaitForNothing)
{
    WriteScene("s.psc");
    trace.Take();
    Bytes answer;
    EXPECT_EQ(Deliver(Remote(3, "s")), 0);
    EXPECT_EQ(Deliver(Remote(2, "stored")), 0);
    EXPECT_EQ(Deliver(Remote(4, "scene")), 0);
    Advance(200);
    // Both marks of the recall reach the unit; the stores ask it nothing they could not await.
    std::vector<std::vector<int32_t>> marks;
    for (const Frame& f : Sent(socket)) {
        ASSERT_FALSE(f.payload.empty());
        ASSERT_EQ(f.payload[0], GLOB_CMD_SCENE);
        int32_t a = 0, b = 0, c = 0;
        ASSERT_EQ(GlobMsg_DecodeTriple(std::span<const uint8_t>(f.payload).subspan(1), &a, &b, &c), 0);
        marks.push_back({a, b, c});
    }
    EXPECT_EQ(marks, (std::vector<std::vector<int32_t>>{{2, 0, 3000}, {2, 1, 0}}));
    EXPECT_EQ(trace.Take().find("timeout"), std::string::npos);
    std::ifstream in(folder + "/stored.pch", std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<int>(in.tellg()), 246);
    EXPECT_FALSE(Chan_InMainTaskScope());
}

// A peer's store into a folder that someone exchanges for a link after the store has checked the
// folder: the store takes the channel's record under the model's lock, so with the lock held here
// the exchange happens in that very window. Nothing lands outside the root, nor in the real folder
// under the link's old name.
TEST_F(PresetNet, ARemoteStoreIntoAFolderExchangedForALinkWritesNothingOutsideTheRoot)
{
    namespace fs = std::filesystem;
    const std::string outside = folder + ".outside";
    fs::create_directory(outside);
    fs::create_directory(folder + "/live");
    fs::create_directory_symlink(outside, folder + "/elsewhere");
    for (const int32_t op : {2, 4}) {
        SCOPED_TRACE(op);
        std::atomic<pid_t> tid{0};
        std::thread peer;
        {
            ModelLockGuard lock;
            peer = std::thread([&] {
                tid = ThisThreadId();
                Deliver(Remote(op, "stored", "live"));
            });
            ASSERT_TRUE(Eventually([&] { return ThreadAsleep(tid); }));
            ASSERT_EQ(::renameat2(AT_FDCWD, (folder + "/live").c_str(), AT_FDCWD, (folder + "/elsewhere").c_str(),
                                  RENAME_EXCHANGE),
                      0);
        }
        peer.join();
        EXPECT_TRUE(fs::is_empty(outside));
        EXPECT_TRUE(fs::is_empty(folder + "/elsewhere"));
        EXPECT_NE(trace.Take().find("not stored [a link stands in a folder's place]"), std::string::npos);
        ASSERT_EQ(::renameat2(AT_FDCWD, (folder + "/live").c_str(), AT_FDCWD, (folder + "/elsewhere").c_str(),
                              RENAME_EXCHANGE),
                  0);
    }
    std::error_code ignored;
    fs::remove_all(outside, ignored);
}

TEST_F(PresetNet, ListCommandsReachTheirHandlerThroughTheNode)
{
    WriteScene("a.psc");
    Bytes answer;
    EXPECT_EQ(Deliver(Bytes{138, 0xC0, 0x00}, 5, &answer), enVQM_ccDoneResponseSet);
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(answer[0], 141);
}

}  // namespace

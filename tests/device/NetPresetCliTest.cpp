// The console groups "net" and "preset" called as the console calls them: argument ranges,
// what each tool changes and what its listings mark.
#include "DeviceFixture.h"

#include "device/services/ChanApply.h"
#include "device/console/FileCli.h"
#include "device/console/NetCli.h"
#include "device/presets/Preset.h"
#include "device/console/PresetCli.h"
#include "device/services/VQMGlobNode.h"

#include <filesystem>
#include <string>

namespace {

// Console arguments travel as uintptr_t. Going through intptr_t lets a test pass -1 and also a
// number past INT32_MAX, which the tools below must refuse rather than cut to 32 bits.
uintptr_t Arg(intptr_t value) { return static_cast<uintptr_t>(value); }
// Passes the address itself, so the text must outlive the call; a literal does.
uintptr_t Text(const char* text) { return reinterpret_cast<uintptr_t>(text); }

// INT32_MIN comes back when the read fails, because Glob_GetValue then leaves its output alone.
int32_t Value(int32_t channel, uint32_t id)
{
    int32_t value = INT32_MIN;
    Glob_GetValue(channel, id, &value);
    return value;
}

// Starts each test with reset observers and console state and connects the observer queue hooks to
// the Glob functions. The hooks are taken out before the observers are reset, and the base fixture
// is torn down last, the reverse of its place in SetUp.
class ConsoleGroups : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        Glob_Reset();
        ObserverQueue_SetHooks({&Glob_QueueToObservers, &Glob_QueueStringToObservers});
        FileCli_Reset();
    }
    void TearDown() override
    {
        ObserverQueue_SetHooks({});
        Glob_Reset();
        FileCli_Reset();
        DeviceFixture::TearDown();
    }
    // Channel writes wait for the observers' queues; there is no main task here.
    Chan_MainTaskScope noWait;
};

// The calls run in list order, and results, trace and image are checked after the last one, so one
// check covers the silence of the whole list. Many entries sit next to a limit: NetCli_Map refuses
// 0 and 9 in its second argument and 0 and 65 in its third.
TEST_F(ConsoleGroups, ArgumentsOutsideTheirRangesAreRefusedSilently)
{
    const SettingsImage before = Model_Image();
    // Discards text from the setup, so the empty trace expected below speaks for the tools.
    trace.Take();
    const uint32_t results[] = {
        NetCli_Channel(Arg(-1)),
        NetCli_Setting(Arg(65)),
        NetCli_Preset(Arg(-3)),
        NetCli_Map(Arg(-1), Arg(1), Arg(1)),
        NetCli_Map(Arg(0), Arg(0), Arg(1)),
        NetCli_Map(Arg(0), Arg(9), Arg(1)),
        NetCli_Map(Arg(0), Arg(1), Arg(0)),
        NetCli_Map(Arg(0), Arg(1), Arg(65)),
        NetCli_Map(Arg(1), Arg(1), Arg(1)),  // index at the device count
        NetCli_Copy(Arg(0), Arg(2), Arg(0)),
        NetCli_Copy(Arg(1), Arg(65), Arg(0)),
        NetCli_Copy(Arg(1), Arg(2), Arg(5)),
        NetCli_SetCluster(Text("a")),
        NetCli_SetCluster(Text("")),
        NetCli_SetCluster(0),
        NetCli_Refresh(Arg(0), Arg(0), Arg(0)),
        NetCli_Refresh(Arg(1), Arg(0), Arg(2)),
        NetCli_Refresh(Arg(1), Arg(16), Arg(0)),
        NetCli_Clear(Arg(1), Arg(65)),
        NetCli_Clear(Arg(0), Arg(-1)),  // refused before the cluster is cleared
        NetCli_Set(Arg(0), Arg(7), Arg(10), Arg(0), Arg(0)),
        NetCli_Set(Arg(66), Arg(7), Arg(10), Arg(0), Arg(0)),
        NetCli_Set(Arg(1), Arg(7), Arg(256), Arg(0), Arg(0)),
        NetCli_SetName(Arg(66), Text("x")),
        NetCli_Test(Arg(0), Arg(0), Arg(0)),
        NetCli_Test(Arg(1), Arg(-1), Arg(0)),
        NetCli_Test(Arg(1), Arg(intptr_t{INT32_MAX} + 1), Arg(0)),
        NetCli_Test(Arg(1), Arg(0), Arg(-1)),
        PresetCli_Channel(Arg(2), Text("a"), Arg(1)),
        PresetCli_Channel(Arg(1), Text("a"), Arg(0)),
        PresetCli_Channel(Arg(1), Text("a"), Arg(65)),
        PresetCli_Channel(Arg(1), Text(""), Arg(1)),
        PresetCli_Scene(Arg(4), Text("a")),
        PresetCli_Scene(Arg(0), Text("")),
        PresetCli_Scene(Arg(0), 0),
        PresetCli_Default(Arg(65)),
        PresetCli_Default(Arg(-1)),
        PresetCli_Flat(Arg(2), Arg(1)),
        PresetCli_Flat(Arg(0), Arg(-1)),
        PresetCli_Toggle(Text("a"), Text("b"), Arg(1), Arg(0), Arg(0)),
        PresetCli_Toggle(Text("a"), Text("b"), Arg(0), Arg(0), Arg(1)),
        PresetCli_Toggle(Text("a"), Text("b"), Arg(1), Arg(-5), Arg(1)),
        PresetCli_Toggle(Text("a"), Text("b"), Arg(1), Arg(intptr_t{INT32_MAX} + 1), Arg(1)),
        PresetCli_Toggle(Text("a"), Text(""), Arg(1), Arg(0), Arg(1)),
    };
    for (size_t i = 0; i < std::size(results); ++i) {
        EXPECT_EQ(results[i], E_TOOL_FAIL) << "case " << i;
    }
    EXPECT_EQ(trace.Take(), "");
    EXPECT_TRUE(Model_Image() == before);
    // A parameter the model does not have: the model reports it, the tool fails.
    EXPECT_EQ(NetCli_Set(Arg(1), Arg(7), Arg(200), Arg(0), Arg(0)), E_TOOL_FAIL);
    // 200 is 0xC8, which with class 7 gives the id 0x07C8. It passes the tool's own check, unlike
    // 256 in the list, and is turned down by the model.
    EXPECT_NE(trace.Take().find("Error ModelId [0x07c8]"), std::string::npos);
    EXPECT_TRUE(Model_Image() == before);
    // A channel above 64 lists nothing and is no failure.
    EXPECT_EQ(NetCli_Channel(Arg(70)), NO_ERROR);
    EXPECT_EQ(trace.Take(), "");
}

// The console counts channels from 1 and the model from 0, so NetCli_Set on 2 shows up in Value(1,
// ...).
TEST_F(ConsoleGroups, SetOnChannel65ReachesEveryChannelAndDeltaAdds)
{
    // graph 10 is band 6 of the graphic EQ.
    ASSERT_EQ(NetCli_Set(Arg(1), Arg(7), Arg(10), Arg(5), Arg(0)), NO_ERROR);
    // Channel 1 holds 5 by now, so the write through 65 has something to change there.
    ASSERT_EQ(NetCli_Set(Arg(65), Arg(7), Arg(10), Arg(0), Arg(0)), NO_ERROR);
    for (int c = 0; c < MODEL_CHANNELS; ++c) {
        EXPECT_EQ(Value(c, 0x70A), 0) << c;
    }
    // A last argument of 1 adds instead of setting: 0 + 4 - 1 leaves 3.
    ASSERT_EQ(NetCli_Set(Arg(2), Arg(7), Arg(10), Arg(4), Arg(1)), NO_ERROR);
    ASSERT_EQ(NetCli_Set(Arg(2), Arg(7), Arg(10), Arg(-1), Arg(1)), NO_ERROR);
    EXPECT_EQ(Value(1, 0x70A), 3);
    ASSERT_EQ(NetCli_SetName(Arg(3), Text("Kick")), NO_ERROR);
    char name[32] = {};
    Glob_GetString(2, 0xA00, name, sizeof name);
    EXPECT_STREQ(name, "Kick");
}

// Sections are named by the class digit: 6 copies class 0x600 and leaves 0x70A at 0, while 0
// copies both words.
TEST_F(ConsoleGroups, CopyTakesOneSectionOrAll)
{
    ASSERT_EQ(Glob_SetValue(0, 0x604, 40), 0);  // parametric EQ band 0 gain
    ASSERT_EQ(Glob_SetValue(0, 0x70A, 12), 0);  // graphic EQ band 6
    ASSERT_EQ(NetCli_Copy(Arg(1), Arg(2), Arg(6)), NO_ERROR);
    EXPECT_EQ(Value(1, 0x604), 40);
    EXPECT_EQ(Value(1, 0x70A), 0);
    ASSERT_EQ(NetCli_Copy(Arg(1), Arg(3), Arg(0)), NO_ERROR);
    EXPECT_EQ(Value(2, 0x604), 40);
    EXPECT_EQ(Value(2, 0x70A), 12);
}

// A star follows the 100 because the preset still holds 0; the other columns agree in both
// listings and carry none.
TEST_F(ConsoleGroups, SettingListingMarksValuesThatDifferFromThePreset)
{
    ASSERT_EQ(Glob_SetValue(2, 0x500, 100), 0);  // delay of channel 3, live only
    trace.Take();
    ASSERT_EQ(NetCli_Setting(Arg(3)), NO_ERROR);
    const std::string out = trace.Take();
    // Compares just the part before the equalizer lines, so their layout is not fixed here.
    EXPECT_EQ(out.substr(0, out.find("ParamEq")),
              "CHANNEL [3] Present [No]\n\r"
              "----------------------------------------------------------\n\r"
              "Channel:  100*   0  720  720  250    9 \n\r");
    ASSERT_EQ(NetCli_Preset(Arg(3)), NO_ERROR);
    const std::string preset = trace.Take();
    EXPECT_EQ(preset.substr(0, preset.find("\n\rParamEq")),
              "PRESET CH[3] \n\r"
              "----------------------------------------------------------\n\r"
              "Channel:    0    0  720  720  250    9 ");
}

// First argument 0 clears the cluster and the observers, 1 resets one channel. Entry 0, the device
// itself, stays, so the count falls from 3 to 1.
TEST_F(ConsoleGroups, ClearEmptiesTheClusterAndObserversOrResetsAChannel)
{
    {
        ModelLockGuard lock;
        Model_Image().deviceCount = 3;
        Model_Image().devices[2].present = CLUSTER_PRESENT;
        Model_Image().devices[2].inputMap[0] = 40;
        Model_Image().devices[2].adGain[0] = 5;
        Model_Image().devices[2].daGain[3] = 5;
        Glob_Observer(4)->state = OBSERVER_PRESENT;
    }
    ASSERT_EQ(NetCli_Clear(Arg(0), Arg(0)), NO_ERROR);
    {
        ModelLockGuard lock;
        EXPECT_EQ(Model_Image().deviceCount, 1);
        EXPECT_EQ(Model_Image().devices[2].present, 0);
        EXPECT_EQ(Model_Image().devices[2].inputMap[0], 0);
        // Clearing sets a map slot to its own index: slot 0 goes from 40 to 0, and slot 7 holds 7.
        EXPECT_EQ(Model_Image().devices[2].inputMap[7], 7);
        // Cleared entries keep no gains, where a new cluster letter gives them the middle ones.
        EXPECT_EQ(Model_Image().devices[2].adGain[0], 0);
        EXPECT_EQ(Model_Image().devices[2].daGain[3], 0);
        EXPECT_EQ(Glob_Observer(4)->state, OBSERVER_FREE);
    }
    EXPECT_TRUE(Setting_IsDirty());
    // Model channel 4 is console channel 5, the one cleared next.
    ASSERT_EQ(Glob_SetValue(4, 0x70A, 9), 0);
    ASSERT_EQ(NetCli_Clear(Arg(1), Arg(5)), NO_ERROR);
    EXPECT_EQ(Value(4, 0x70A), 0);
}

// A first argument of 1 stores a channel preset and 0 recalls it. The file gets .pch appended, and
// the listing shows the name without it.
TEST_F(ConsoleGroups, PresetToolsWorkInTheConsoleFolder)
{
    namespace fs = std::filesystem;
    fs::create_directory(folder + "/live");
    ASSERT_EQ(FileCli_Cd(Text("live")), NO_ERROR);
    ASSERT_EQ(Glob_SetValue(0, 0x604, 24), 0);
    trace.Take();
    ASSERT_EQ(PresetCli_Channel(Arg(1), Text("kick"), Arg(1)), NO_ERROR);
    EXPECT_TRUE(fs::exists(folder + "/live/kick.pch"));
    trace.Take();
    ASSERT_EQ(PresetCli_List(), NO_ERROR);
    EXPECT_EQ(trace.Take(), "Scene presets empty\n\nChannel presets:\n\tkick\n");

    // Recalled into channel 2; toggling between it and a flat one ends on the second.
    ASSERT_EQ(PresetCli_Channel(Arg(0), Text("kick"), Arg(2)), NO_ERROR);
    EXPECT_EQ(Value(1, 0x604), 24);
    // Flattens the live band, so saving it next gives a preset that differs from kick: 0 against
    // 24.
    ASSERT_EQ(PresetCli_Flat(Arg(1), Arg(2)), NO_ERROR);
    EXPECT_EQ(Value(1, 0x604), 0);
    ASSERT_EQ(PresetCli_Channel(Arg(1), Text("flat"), Arg(2)), NO_ERROR);
    // The toggle names flat first and kick second, on channel 3, so 24 in model channel 2 shows
    // that kick came last.
    ASSERT_EQ(PresetCli_Toggle(Text("flat"), Text("kick"), Arg(3), Arg(0), Arg(2)), NO_ERROR);
    EXPECT_EQ(Value(2, 0x604), 24);
    EXPECT_EQ(PresetCli_Channel(Arg(0), Text("missing"), Arg(2)), E_TOOL_FAIL);
    ASSERT_EQ(PresetCli_Default(Arg(3)), NO_ERROR);
    EXPECT_EQ(Value(2, 0x604), 0);
    // The root holds no preset: everything went to the console's folder.
    EXPECT_FALSE(fs::exists(folder + "/kick.pch"));
}

}  // namespace

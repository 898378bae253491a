// The whole-channel, cluster and preset services of the bridge and the shell's helpers.
#include "DeviceFixture.h"

#include "device/bridge/ParamBridge.h"
#include "device/services/VQMGlobCluster.h"
#include "device/services/VQMGlob.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Channel that Target() reports to the bridge as the one being edited. Tests set it just before a
// call, and SetUp puts it back to 0.
int32_t target = 0;
int32_t Target() { return target; }

// Codes passed to Route, in order of arrival, so a test can check both which channel was announced
// and how often.
std::vector<int> notified;
int Route(int code)
{
    notified.push_back(code);
    return 0;
}

class BridgeServices : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        notified.clear();
        target = 0;
        ParamBridge_SetHooks({&Target});
        UiNotify_SetHooks({&Route});
    }
    // The hooks are withdrawn before the base fixture goes down, so no later test reaches this
    // file's functions through them.
    void TearDown() override
    {
        ParamBridge_SetHooks({});
        UiNotify_SetHooks({});
        DeviceFixture::TearDown();
    }
    // Writes a device entry straight into the model, past the services. The whole input map is
    // filled whatever the mask says: with firstChannel 10, input 2 maps to channel 12, and the
    // mask alone decides whether that input is in use.
    static void Unit(int entry, const std::string& name, int16_t number, uint32_t kind, uint8_t mask,
                     int16_t firstChannel)
    {
        ModelLockGuard lock;
        SettingsImage& image = Model_Image();
        ClusterDeviceEntry& e = image.devices[static_cast<size_t>(entry)];
        e = ClusterDeviceEntry{};
        e.present = CLUSTER_PRESENT;
        e.inputMask = mask;
        e.deviceNumber = number;
        for (int i = 0; i < CLUSTER_INPUTS; ++i) {
            e.inputMap[static_cast<size_t>(i)] = static_cast<int16_t>(firstChannel + i);
        }
        e.node.serial = 1000u + static_cast<uint32_t>(entry);
        // At most size - 1 bytes are copied. The entry was zeroed above, so the last byte stays
        // zero and a longer name is cut but still terminated.
        std::memcpy(e.node.name.data(), name.data(), std::min(name.size(), e.node.name.size() - 1));
        // The kind sits in the upper 16 bits, so kind 1 gives 0x10000.
        e.node.productId = kind << 16;
        // The count only grows and covers lower entries too: writing entry 1 first gives a count
        // of 2.
        if (image.deviceCount <= entry) {
            image.deviceCount = static_cast<int16_t>(entry + 1);
        }
    }
};

TEST_F(BridgeServices, DeviceRowsAreSortedUnitsWithTerminatedNames)
{
    const std::string longName(40, 'u');
    Unit(1, longName, 3, 1, 0x0F, 0);
    Unit(2, "remote", 0, 2, 0, 0);  // a remote: not listed
    Unit(3, "first", 1, 1, 0xF0, 8);
    ParamBridgeDeviceRow rows[PARAMBRIDGE_DEVICE_ROWS];
    // A non-zero fill makes a missing terminator or an unwritten field show up, where zeroed
    // memory could let it pass.
    std::memset(rows, 0x55, sizeof rows);
    int32_t count = -1;
    EXPECT_EQ(ParamBridge_ListDevices(&count, rows), 0);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(rows[0].name, "first");
    EXPECT_EQ(rows[0].deviceNumber, 1);
    EXPECT_EQ(rows[0].inputMask, 0xF0);
    // Serial 1003 belongs to entry 3, which proves the rows follow the device number and not the
    // position in the table.
    EXPECT_EQ(rows[0].serial, 1003u);
    EXPECT_EQ(rows[1].present, 1);
    EXPECT_EQ(std::string(rows[1].name), longName.substr(0, 31));
}

TEST_F(BridgeServices, FindInputAndNetworkIndicator)
{
    EXPECT_EQ(ParamBridge_AnyDeviceActive(), 0);
    const std::string longName(63, 'n');
    Unit(1, longName, 0, 1, 0x04, 10);  // only input 2 in use: channel 12
    char name[64];
    int32_t input = -1;
    // Input 0 maps to channel 10, but its mask bit is clear, so the mapping does not count.
    EXPECT_EQ(ParamBridge_FindInput(10, name, &input), -1);
    ASSERT_EQ(ParamBridge_FindInput(12, name, &input), 0);
    EXPECT_EQ(std::string(name), longName);
    EXPECT_EQ(input, 2);
    EXPECT_EQ(ParamBridge_AnyDeviceActive(), 1);
}

TEST_F(BridgeServices, MapInputOutsideTheEightInputsDoesNothing)
{
    Unit(1, "unit", 0, 1, 0xFF, 0);
    // The call answers 0 even when it does nothing, so only a comparison of the whole image can
    // prove that the model was left alone.
    const SettingsImage before = Model_Image();
    EXPECT_EQ(ParamBridge_MapInput(5, "unit", 8), 0);
    EXPECT_EQ(ParamBridge_MapInput(5, "unit", -1), 0);
    EXPECT_TRUE(Model_Image() == before);
}

TEST_F(BridgeServices, BypassStatesOfAbsentAndAllChannelsAreZero)
{
    // Nines show whether each output is really written, since an untouched one would not read 0.
    int32_t states[4] = {9, 9, 9, 9};
    target = 3;  // on, but no unit feeds it
    ParamBridge_GetBypassStates(&states[0], &states[1], &states[2], &states[3]);
    EXPECT_EQ(std::vector<int32_t>(states, states + 4), (std::vector<int32_t>{0, 0, 0, 0}));
    target = MODEL_ALL_CHANNELS;
    std::fill(states, states + 4, 9);
    ParamBridge_GetBypassStates(&states[0], &states[1], &states[2], &states[3]);
    EXPECT_EQ(std::vector<int32_t>(states, states + 4), (std::vector<int32_t>{0, 0, 0, 0}));

    Unit(1, "unit", 0, 1, 0x01, 3);
    // Unit fills only the device table, so presence is brought up to date before the states are
    // read.
    Glob_UpdatePresence();
    ASSERT_EQ(Glob_SetValue(3, 0x702, 0), 0);
    target = 3;
    ParamBridge_GetBypassStates(&states[0], &states[1], &states[2], &states[3]);
    // The single 0 among the 1s fixes the place of the third output.
    EXPECT_EQ(std::vector<int32_t>(states, states + 4), (std::vector<int32_t>{1, 1, 0, 1}));
}

TEST_F(BridgeServices, CurveEditingSetsOnlyChangedValuesAndNotifiesOnce)
{
    target = 5;
    ParamBridge_SetGeqBand(6, 12);
    int32_t value = 0;
    // Band 6 is id 0x705 + 6 = 0x70B. Band 29 would be 0x722, one past the block's last id, 0x721.
    ASSERT_EQ(Glob_GetValue(5, 0x70B, &value), 0);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(notified, (std::vector<int>{5}));
    ParamBridge_SetGeqBand(6, 12);   // unchanged: no notice
    ParamBridge_SetGeqBand(29, 12);  // no such band
    EXPECT_EQ(notified.size(), 1u);

    ParamBridge_SetPeqPoint(2, 20, 300);
    int32_t gain = 0;
    int32_t frequency = 0;
    ParamBridge_GetPeqPoint(2, &gain, &frequency);
    EXPECT_EQ(gain, 20);
    EXPECT_EQ(frequency, 300);
    // Gain and frequency both changed in one call, yet only one more notice was sent.
    EXPECT_EQ(notified, (std::vector<int>{5, 5}));
    ParamBridge_SetPeqPoint(2, 20, 300);
    EXPECT_EQ(notified.size(), 2u);
}

TEST_F(BridgeServices, RemotePresetOperationsStayInsideTheRoot)
{
    namespace fs = std::filesystem;
    // The folder has to exist first: a store into "gone" is refused below.
    fs::create_directory(folder + "/live");
    EXPECT_EQ(ParamBridge_RemotePresetOp(2, "live", "kick", 3), 0);
    EXPECT_TRUE(fs::exists(folder + "/live/kick.pch"));
    struct Case {
        int32_t op;
        const char* folder;
        const char* name;
        int32_t channel;
    };
    // Each row is refused for its operation, folder, name or channel. Channel 64 is one past the
    // last channel, 63.
    const Case refused[] = {
        {5, "live", "a", 0},    {0, "live", "a", 0},          {2, "..", "a", 0},    {2, "live/..", "a", 0},
        {2, "live", "../a", 0}, {2, "live", "/tmp/a.pch", 0}, {2, "live", ".a", 0}, {2, "live", "a\\b", 0},
        {2, "live", "", 0},     {2, "live", "a", 64},         {2, "live", "a", -1}, {2, "live", nullptr, 0},
        {2, nullptr, "a", 0},   {2, "gone", "a", 0},          {1, "live", "a", 99},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(ParamBridge_RemotePresetOp(c.op, c.folder, c.name, c.channel), -1)
            << c.op << " " << (c.folder ? c.folder : "null") << " " << (c.name ? c.name : "null") << " " << c.channel;
    }
    // Nothing was written anywhere but the one store.
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // The conditional binds more loosely than &&, so a file counts as 1 only when both tests
        // hold.
        files += entry.is_regular_file() && entry.path().filename() != "settings.svl" ? 1 : 0;
    }
    EXPECT_EQ(files, 1u);
    // Joining an absolute name to a path replaces the root, and the walk above would not find a
    // file written that way.
    EXPECT_FALSE(fs::exists("/tmp/a.pch"));
}

TEST_F(BridgeServices, TargetChannelIsAllChannelsWithoutAUi)
{
    ParamBridge_SetHooks({});
    EXPECT_EQ(ParamBridge_TargetChannel(), MODEL_ALL_CHANNELS);
}

}  // namespace

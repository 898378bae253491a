/*
 * Checks how the settings image gets from the model to its file and back. Loading is tested with
 * missing, damaged and extreme files, which must end in defaults or in values within range; saving
 * is tested for its timing, its failure reports and its behaviour when the process is killed. Most
 * tests build an image, encode it to bytes, write the file, clear the model and load, then read
 * values through Glob_GetValue or directly under the model lock. The model, the trace, the clock
 * source and the fault hook are shared state: Take empties the trace, and a test that sets the
 * fault hook takes it out again.
 */
#include "DeviceFixture.h"
#include "RORiv/Node/ByteOrder.h"
#include "platform/Files.h"
#include "support/TemporaryFiles.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates an existing file in place, so its inode and mode stay as they were, unlike a save,
// which puts a new file there.
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The result has the fixed size ImageLayout::Size, whatever the image holds.
std::vector<uint8_t> Encode(const SettingsImage& image)
{
    std::vector<uint8_t> bytes(ImageLayout::Size);
    SettingsImage_Encode(image, ImageBytes(bytes.data(), bytes.size()));
    return bytes;
}

// The image as the next save would write it.
std::vector<uint8_t> CurrentFileBytes()
{
    // The image is large, so the copy lives on the heap. The lock is held just for copying; the
    // encoding then works on a stable snapshot.
    auto copy = std::make_unique<SettingsImage>();
    {
        ModelLockGuard lock;
        *copy = Model_Image();
    }
    // A saved file carries a cleared dirty flag even though the model is dirty at the moment of
    // saving.
    copy->dirty = 0;
    return Encode(*copy);
}

// Overwrites the live model on the way, so callers that want to see the effect of a load clear the
// model again first. The copy can then be changed freely without touching the model.
std::unique_ptr<SettingsImage> FactoryImage()
{
    auto image = std::make_unique<SettingsImage>();
    Model_Clear();
    Setting_FactoryDefaults();
    ModelLockGuard lock;
    *image = Model_Image();
    return image;
}

int32_t Value(int channel, uint32_t id)
{
    // Starts from a value that the tests do not expect anywhere, so a read that leaves it alone
    // cannot pass for a real result.
    int32_t v = -9999;
    EXPECT_EQ(Glob_GetValue(channel, id, &v), 0);
    return v;
}

// The time in milliseconds that FakeClock returns. Tests set it before installing the clock and
// move it by hand, so waiting costs no real time.
uint32_t fakeNow = 0;
uint32_t FakeClock() { return fakeNow; }

}  // namespace

using SettingTest = DeviceFixture;

// Runs four unusable cases through the same load. Each has to give the full defaults and a clean
// model, and a file that was present must be kept byte for byte under another name.
TEST_F(SettingTest, UnusableFilesGiveFactoryDefaultsWithBothLines)
{
    auto good = FactoryImage();
    // A value that is not the default 720. If one of the refused files were loaded after all,
    // channel 5 would show 100.
    good->channels[5].chan[2] = 100;
    const std::vector<uint8_t> valid = Encode(*good);
    // One byte short of the full 39356, the closest case to a valid length.
    std::vector<uint8_t> shortFile(valid.begin(), valid.end() - 1);
    std::vector<uint8_t> version15 = valid;
    // The version sits in the first two bytes of the file, low byte first.
    Le_PutU16(version15.data(), 15);
    std::vector<uint8_t> badMagic = valid;
    // Flips a single bit, so the rest of the file remains valid.
    badMagic[ImageLayout::Magic] ^= 1;
    const struct {
        const char* what;
        const std::vector<uint8_t>* bytes;  // null: no file
    } cases[] = {
        {"missing", nullptr}, {"39,355 bytes", &shortFile}, {"version 15", &version15}, {"bad magic", &badMagic}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the previous round may have left, so the case without a file really has
        // none.
        unlink(SettingsPath().c_str());
        if (c.bytes != nullptr) {
            WriteAll(SettingsPath(), *c.bytes);
        }
        Model_Clear();
        trace.Take();
        Setting_Load();
        // A file that was there is kept aside, whole, for the user to recover.
        const std::string kept = SettingsPath() + SETTINGS_KEPT_SUFFIX;
        EXPECT_EQ(trace.Take(),
                  std::string("Setting::Default settings used\n") +
                      (c.bytes != nullptr ? "Setting::Unusable settings file kept as [" + kept + "]\n" : ""));
        EXPECT_EQ(Setting_KeptAside(), c.bytes != nullptr ? kept : std::string());
        if (c.bytes != nullptr) {
            EXPECT_EQ(ReadAll(kept), *c.bytes);
        }
        // Ids are made of a class and an index: 0x502 is chan[2]. Most defaults are the same for
        // each channel, but 0x100 holds the channel's own number, which is why channel 5 is read
        // here.
        EXPECT_EQ(Value(5, 0x502), 720);
        EXPECT_EQ(Value(5, 0x100), 5);
        EXPECT_EQ(Value(0, 0x603), 12);
        EXPECT_EQ(Value(0, 0x60A), 256);
        EXPECT_EQ(Value(0, 0x704), -1);
        EXPECT_EQ(Value(0, 0x803), -52);
        EXPECT_EQ(Value(0, 0x903), -42);
        EXPECT_EQ(Value(0, 0x505), 9);
        // Channel 64 addresses the values that belong to the station as a whole.
        EXPECT_EQ(Value(64, 0xC00), 'A');
        EXPECT_EQ(Value(64, 0xC1A), 7);
        EXPECT_EQ(Value(64, 0xB09), 32);
        EXPECT_EQ(Value(64, 0xB0C), 3);
        EXPECT_EQ(Value(64, 0xB10), 6);
        EXPECT_FALSE(Setting_IsDirty());  // defaults are written only after the next change
        ModelLockGuard lock;
        EXPECT_EQ(Model_Image().deviceCount, 1);
        // The defaults also fill table entries beyond the device count of 1, down to the last one,
        // number 39.
        EXPECT_EQ(Model_Image().devices[39].inputMap[7], 7);
        EXPECT_EQ(Model_PresetImage()[5], Model_Image().channels[5]);
    }
}

// A valid file goes into the live image and the preset image alike, together with the preset names
// and the lock key.
TEST_F(SettingTest, AGoodFileLoadsIntoTheImageAndThePresetImage)
{
    auto good = FactoryImage();
    good->channels[5].chan[2] = 100;
    good->presetNames[5].kind = PRESET_KIND_CHANNEL;
    std::strcpy(good->presetNames[5].text.data(), "x.pch");
    good->c00[SYS_LOCK_KEY] = 1234;
    // The flag in the file must not survive the load, or a fresh start would count as changed and
    // be saved again.
    good->dirty = 1;
    std::vector<uint8_t> bytes = Encode(*good);
    bytes[ImageLayout::Reserved + 10] = 0x55;  // reserved bytes are cleared, not refused
    WriteAll(SettingsPath(), bytes);
    Model_Clear();
    trace.Take();
    Setting_Load();
    EXPECT_EQ(trace.Take(), "Setting::Settings loaded\n");
    EXPECT_EQ(Value(5, 0x502), 100);
    // The same value, addressed in the preset image instead of the live one.
    EXPECT_EQ(Value(5, ModelId_Make(0x500, 2, 0, MODEL_TARGET_PRESET)), 100);
    EXPECT_EQ(Value(64, 0xC33), 1234);
    EXPECT_FALSE(Setting_IsDirty());
    char text[256] = {};
    EXPECT_EQ(Glob_GetString(5, 0xE00, text, sizeof text), 0);
    EXPECT_STREQ(text, "x.pch");
}

TEST_F(SettingTest, LoadPacksPresentUnitsBehindThisStation)
{
    ModelHooks hooks;
    // Supplies this station's name and serial. Either pointer may be null when the caller wants
    // just the other value.
    hooks.localInfo = [](char* name, uint32_t* serial) {
        if (name != nullptr)
            std::strcpy(name, "Curve_Desk2");
        if (serial != nullptr)
            *serial = 0x11201F;
    };
    static int rebuilt = 0;
    // The counter is static so that the lambda can reach it without a capture; it is set back
    // because a static keeps its value if the test is repeated in one process.
    rebuilt = 0;
    hooks.identityChanged = [] { ++rebuilt; };
    Model_SetHooks(hooks);

    auto image = FactoryImage();
    image->deviceCount = 7;
    for (int i = 0; i < 7; ++i) {
        ClusterDeviceEntry& e = image->devices[i];
        // Units 0, 3 and 5 are in use and the others are absent. Unit 5 is then changed to
        // unconfirmed, which counts as in use for the packing. Expected result: entry 0 is this
        // station, unit 3 moves to entry 1, unit 5 to entry 2.
        e.present = (i == 0 || i == 3 || i == 5) ? CLUSTER_PRESENT : CLUSTER_ABSENT;
        std::snprintf(e.node.name.data(), e.node.name.size(), "unit%d", i);
        e.node.serial = 1000 + i;
        e.deviceNumber = static_cast<int16_t>(i + 1);
        e.slotEndpoint = 4;
        e.inputMask = 0x0F;
    }
    image->devices[5].present = CLUSTER_UNCONFIRMED;
    WriteAll(SettingsPath(), Encode(*image));
    Model_Clear();
    Setting_Load();
    // The hooks come out before the checks begin, so an ASSERT that ends the test early does not
    // leave them installed.
    Model_SetHooks({});

    EXPECT_EQ(rebuilt, 1);
    ModelLockGuard lock;
    const SettingsImage& loaded = Model_Image();
    ASSERT_EQ(loaded.deviceCount, 3);
    const ClusterDeviceEntry& self = loaded.devices[0];
    EXPECT_EQ(self.present, CLUSTER_PRESENT);
    // Entry 0 is rewritten from the station itself: the mask 0x0F, endpoint 4, name "unit0" and
    // serial 1000 from the file are all replaced.
    EXPECT_EQ(self.inputMask, 0);
    EXPECT_STREQ(self.node.name.data(), "Curve_Desk2");
    EXPECT_EQ(self.node.serial, 0x11201Fu);
    EXPECT_EQ(self.slotEndpoint, -1);
    EXPECT_EQ(self.node.productId, STATION_PRODUCT_ID);
    EXPECT_EQ(self.deviceNumber, 1);
    EXPECT_STREQ(loaded.devices[1].node.name.data(), "unit3");
    // Units kept from the file start as absent, whether the file had them as present or
    // unconfirmed.
    EXPECT_EQ(loaded.devices[1].present, CLUSTER_ABSENT);
    // The device number moves along with its unit: unit 3 was given 3 + 1 = 4 and keeps it at
    // table position 1.
    EXPECT_EQ(loaded.devices[1].deviceNumber, 4);
    EXPECT_STREQ(loaded.devices[2].node.name.data(), "unit5");
    EXPECT_EQ(loaded.devices[2].present, CLUSTER_ABSENT);
    // The entry behind the last kept unit is reset, so no stale copy of a moved unit remains
    // there.
    EXPECT_EQ(loaded.devices[3], ClusterDeviceEntry{});
}

// Fills the file with extreme values but leaves it formally valid, so that the load accepts it and
// has to correct the fields one by one.
TEST_F(SettingTest, HostileFilesAreBroughtIntoRange)
{
    // Bytes of 0xFF read as -1 in each signed field, and they leave the texts without a
    // terminating zero. Version and magic are then put right, otherwise the file would be refused
    // as a whole.
    std::vector<uint8_t> bytes(ImageLayout::Size, 0xFF);
    Le_PutU16(bytes.data() + ImageLayout::Version, SETTINGS_VERSION);
    Le_PutU32(bytes.data() + ImageLayout::Magic, SETTINGS_MAGIC);
    const struct {
        int16_t count;
        // An upper bound for the count after loading, not the exact result, since packing may
        // reduce it further.
        int16_t expected;
    } counts[] = {{-1, 1}, {0, 1}, {41, 40}, {32767, 40}, {7, 7}};
    for (const auto& c : counts) {
        SCOPED_TRACE(c.count);
        Le_PutU16(bytes.data() + ImageLayout::DeviceCount, static_cast<uint16_t>(c.count));
        for (int e = 0; e < CLUSTER_ENTRIES; ++e) {
            uint8_t* entry = bytes.data() + ImageLayout::Cluster + e * ClusterLayout::Size;
            // Odd entries get the largest positive length and even entries the most negative one,
            // so both ends of the range are tried.
            Le_PutU32(entry + ClusterLayout::AddressLength, e % 2 ? 0x7FFFFFFF : 0x80000000);
            entry[ClusterLayout::Present] = 0;
        }
        WriteAll(SettingsPath(), bytes);
        Model_Clear();
        trace.Take();
        Setting_Load();
        EXPECT_EQ(trace.Take(), "Setting::Settings loaded\n");
        // The guard ends with the round, so the next load does not run while this thread holds the
        // model lock.
        ModelLockGuard lock;
        const SettingsImage& image = Model_Image();
        // Absent units are dropped by the compaction; what stays is within the table.
        EXPECT_GE(image.deviceCount, 1);
        EXPECT_LE(image.deviceCount, c.expected);
        // Goes over the whole table and not just up to deviceCount: entries that are not in use
        // must be within range too.
        for (const ClusterDeviceEntry& e : image.devices) {
            EXPECT_GE(e.node.addressLength, 0);
            EXPECT_LE(e.node.addressLength, NODE_ADDRESS_SIZE);
            EXPECT_LT(strnlen(e.node.name.data(), e.node.name.size()), e.node.name.size());
            for (int16_t g : e.adGain)
                EXPECT_TRUE(g >= 0 && g <= 9);
            for (int16_t g : e.daGain)
                EXPECT_TRUE(g >= 0 && g <= 7);
        }
        for (const ChannelRecord& r : image.channels) {
            EXPECT_EQ(r.name.back(), '\0');
            EXPECT_EQ(r.link, 0);  // -1 pulled into 0..1
            // For this field -1 is a legal value and must come through unchanged. The correction
            // follows the range of each field and does not simply remove negative numbers.
            EXPECT_EQ(r.geq[10], -1);
        }
        for (const PresetNameRecord& p : image.presetNames) {
            EXPECT_EQ(p.text.back(), '\0');
            EXPECT_LE(p.kind, PRESET_KIND_SCENE);
        }
        // The file had -1 in each of these. They do not all become 0: the cluster id ends as 'A'
        // and SYS_INTENSE_LCD as 2.
        EXPECT_EQ(image.c00[SYS_CLUSTER_ID], 'A');
        EXPECT_EQ(image.c00[SYS_ACTIVE_CHANNEL], 0);
        EXPECT_EQ(image.c00[SYS_INTENSE_LCD], 2);
        EXPECT_EQ(image.c00[SYS_LOCK_KEY], 0);
        EXPECT_EQ(image.c00[SYS_LOCK_LEVEL], 0);
        EXPECT_EQ(image.dirty, 0);
    }
    // Large values too.
    for (int i = 0; i < SYSTEM_VALUES; ++i) {
        // The system values are 16 bits wide and lie one after another, so value i is at offset 2
        // * i.
        Le_PutI16(bytes.data() + ImageLayout::C00 + 2 * i, 32000);
    }
    WriteAll(SettingsPath(), bytes);
    Setting_Load();
    ModelLockGuard lock;
    const SettingsImage& image = Model_Image();
    // The other end: 32000 is pulled down to the largest value of each field, such as 63 for the
    // active channel and 9999 for the lock key. For the sample rate 32000 is itself allowed and
    // stays.
    EXPECT_EQ(image.c00[SYS_CLUSTER_ID], 'F');
    EXPECT_EQ(image.c00[SYS_ACTIVE_CHANNEL], 63);
    EXPECT_EQ(image.c00[SYS_SHOW_GRAPH], 2);
    EXPECT_EQ(image.c00[SYS_FRAMERATE], 4);
    EXPECT_EQ(image.c00[SYS_LOCK_KEY], 9999);
    EXPECT_EQ(image.c00[SYS_LOCK_LEVEL], 4);
    EXPECT_EQ(image.c00[SYS_SAMPLE_RATE], 32000);
}

// Calls the save every 20 ms of fake time from 100000 to 130000, with changes at 100000 and
// 103000. Each change restarts the waiting period, so nothing may be written at 105000.
TEST_F(SettingTest, TwoChangesThreeSecondsApartGiveOneWriteFiveSecondsAfterTheSecond)
{
    fakeNow = 100000;
    Time_SetSourceForTest(&FakeClock);
    ASSERT_EQ(Glob_SetValue(0, 0x502, 1), 0);
    struct stat st {};
    int writes = 0;
    uint32_t writtenAt = 0;
    ino_t inode = 0;
    for (; fakeNow <= 130000; fakeNow += 20) {
        if (fakeNow == 103000) {
            // The change is made before the save call of the same tick, so that call already sees
            // the period restarted.
            ASSERT_EQ(Glob_SetValue(0, 0x502, 2), 0);
        }
        const int r = Setting_SaveIfIdle(fakeNow);
        ASSERT_NE(r, SETTING_SAVE_FAILED);
        if (r == SETTING_SAVE_WRITTEN) {
            ++writes;
            writtenAt = fakeNow;
            ASSERT_EQ(stat(SettingsPath().c_str(), &st), 0);
            // Remembers which file this was. A later save would put another file in its place, so
            // an equal inode at the end confirms that the file was not replaced.
            inode = st.st_ino;
        } else if (writes == 0) {
            ASSERT_NE(stat(SettingsPath().c_str(), &st), 0) << "written early at " << fakeNow;
        }
    }
    EXPECT_EQ(writes, 1);
    // The wait has to exceed 5000 ms: at 108000 exactly 5000 have passed since 103000 and nothing
    // is written; the next tick, 108020, may write.
    EXPECT_GT(writtenAt, 108000u);
    EXPECT_LE(writtenAt, 108040u);
    ASSERT_EQ(stat(SettingsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 39356);
    const std::vector<uint8_t> bytes = ReadAll(SettingsPath());
    EXPECT_EQ(Le_GetU16(bytes.data() + ImageLayout::Dirty), 0);
    // Values in chan are two bytes wide, so chan[2] lies 4 bytes into the field. It holds 2, the
    // later of the two changes.
    EXPECT_EQ(Le_GetI16(bytes.data() + ImageLayout::Channels + ChannelLayout::Chan + 4), 2);
    EXPECT_FALSE(Setting_IsDirty());
}

TEST_F(SettingTest, TheSaveWaitsAcrossTheClockWrap)
{
    // 4096 ms before the 32-bit counter runs over, so the five-second wait reaches across that
    // point.
    fakeNow = 0xFFFFF000u;
    Time_SetSourceForTest(&FakeClock);
    ASSERT_EQ(Glob_SetValue(0, 0x502, 1), 0);
    fakeNow += 4000;  // wrapped, 4 s later
    EXPECT_EQ(Setting_SaveIfIdle(fakeNow), SETTING_SAVE_NOTHING);
    // The counter now reads 924. In unsigned 32-bit arithmetic 924 - 0xFFFFF000 is 5020, which is
    // more than 5000. A plain comparison of the two times would take the change for one in the
    // future.
    fakeNow += 1020;
    EXPECT_EQ(Setting_SaveIfIdle(fakeNow), SETTING_SAVE_WRITTEN);
}

// Follows a save through failure, a quiet second failure, success and a new failure. The failure
// is caused by a root folder that does not exist yet, and making the folder lets a later attempt
// succeed.
TEST_F(SettingTest, AFailedWriteStaysDirtyIsReportedOnceAndIsRetried)
{
    const std::string missing = folder + "/later";
    ASSERT_EQ(FsPort_SetRoot(missing), 0);
    fakeNow = 5000;
    Time_SetSourceForTest(&FakeClock);
    ASSERT_EQ(Glob_SetValue(0, 0x502, 33), 0);
    fakeNow += 5001;
    EXPECT_EQ(Setting_SaveIfIdle(fakeNow), SETTING_SAVE_FAILED);
    // The flag has to stay set, since it is what makes the change be tried again.
    EXPECT_TRUE(Setting_IsDirty());
    EXPECT_EQ(trace.Take(), "Setting::Settings not saved [No such file or directory]\n");
    fakeNow += 5001;
    EXPECT_EQ(Setting_SaveIfIdle(fakeNow), SETTING_SAVE_FAILED);
    EXPECT_EQ(trace.Take(), "");  // one message per run of failures
    ASSERT_EQ(mkdir(missing.c_str(), 0700), 0);
    fakeNow += 100;
    EXPECT_EQ(Setting_SaveIfIdle(fakeNow), SETTING_SAVE_NOTHING);  // waits its period again
    // Now 5100 ms after the last failed attempt. The period runs from that attempt, which keeps a
    // broken disk from being tried at each tick.
    fakeNow += 5000;
    EXPECT_EQ(Setting_SaveIfIdle(fakeNow), SETTING_SAVE_WRITTEN);
    EXPECT_FALSE(Setting_IsDirty());
    EXPECT_EQ(Le_GetI16(ReadAll(missing + "/settings.svl").data() + ImageLayout::Channels + ChannelLayout::Chan + 4),
              33);
    // A later failure is reported again.
    ASSERT_EQ(FsPort_SetRoot(folder + "/gone"), 0);
    ASSERT_EQ(Glob_SetValue(0, 0x502, 34), 0);
    // This call does not wait for the idle period. The success in between ended the earlier run of
    // failures, so the message appears again.
    EXPECT_EQ(Setting_SaveIfDirty(), SETTING_SAVE_FAILED);
    EXPECT_NE(trace.Take().find("Setting::Settings not saved"), std::string::npos);
}

// Compares the two ways to save: the tick waits until changes have settled, while the save at stop
// writes at once if anything is dirty.
TEST_F(SettingTest, AChangeJustBeforeStopIsOnDiskAfterStop)
{
    EXPECT_EQ(Setting_SaveIfDirty(), SETTING_SAVE_NOTHING);  // nothing changed: nothing written
    struct stat st {};
    EXPECT_NE(stat(SettingsPath().c_str(), &st), 0);
    ASSERT_EQ(Glob_SetString(3, 0xA00, "Stage left"), 0);
    EXPECT_EQ(Setting_SaveIfIdle(Time_GetMs()), SETTING_SAVE_NOTHING);  // too recent for the tick
    EXPECT_EQ(Setting_SaveIfDirty(), SETTING_SAVE_WRITTEN);             // the host's stop
    // Clearing the model makes sure that the name read afterwards came from the file.
    Model_Clear();
    Setting_Load();
    char name[32] = {};
    ASSERT_EQ(Glob_GetString(3, 0xA00, name, sizeof name), 0);
    EXPECT_STREQ(name, "Stage left");
}

TEST_F(SettingTest, ReplacingKeepsMode0600AndLeavesNoTemporaryFile)
{
    WriteAll(SettingsPath(), std::vector<uint8_t>(10, 1));
    // Gives the old file a wider mode, so the 0600 found afterwards cannot simply have been kept
    // from a file with the right mode.
    ASSERT_EQ(chmod(SettingsPath().c_str(), 0644), 0);
    // A file at the old fixed temporary name (another program's, or left by a crash) is
    // neither used nor touched.
    const std::string stale = SettingsPath() + ".tmp";
    WriteAll(stale, std::vector<uint8_t>(50000, 2));
    ASSERT_EQ(chmod(stale.c_str(), 0666), 0);
    // No value was changed before this call, so it writes regardless of the dirty flag.
    EXPECT_EQ(Setting_Write(), 1);
    struct stat st {};
    ASSERT_EQ(stat(SettingsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 39356);
    ASSERT_EQ(stat(stale.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 50000);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    // The listing shows the foreign file alone: the save has removed or renamed its own temporary
    // file.
    EXPECT_EQ(TemporaryFilesIn(folder), std::vector<std::string>{"settings.svl.tmp"});
}

TEST_F(SettingTest, SectionDefaultsResetOneSectionOrTheWholeRecord)
{
    for (int ch = 0; ch < MODEL_CHANNELS; ++ch) {
        ASSERT_EQ(Glob_SetValue(ch, 0x100, 7), 0);
        ASSERT_EQ(Glob_SetValue(ch, 0x502, 1), 0);
        ASSERT_EQ(Glob_SetValue(ch, 0x70A, 5), 0);
    }
    // 0x300 is the channel link. It is set after the values above, and the section reset has to
    // clear it again although it belongs to another class.
    ASSERT_EQ(Glob_SetValue(2, 0x300, 1), 0);
    ASSERT_EQ(Glob_SetString(2, 0xA00, "keep"), 0);
    // Channel 64 stands for all channels here. Resetting section 0x500 also resets 0x100 and the
    // link, but leaves 0x70A alone.
    EXPECT_EQ(Setting_SectionDefaults(64, 0x500), 0);
    for (int ch = 0; ch < MODEL_CHANNELS; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(Value(ch, 0x100), ch);
        EXPECT_EQ(Value(ch, 0x502), 720);
        EXPECT_EQ(Value(ch, 0x300), 0);
        EXPECT_EQ(Value(ch, 0x70A), 5);  // another section stays
        ModelLockGuard lock;
        EXPECT_EQ(Model_Image().channels[ch].counter, 0);
    }
    // For a single channel the neighbour must stay unchanged, which is why channel 5 is read as
    // well.
    EXPECT_EQ(Setting_SectionDefaults(4, 0x700), 0);
    EXPECT_EQ(Value(4, 0x70A), 0);
    EXPECT_EQ(Value(4, 0x704), -1);
    EXPECT_EQ(Value(5, 0x70A), 5);
    ASSERT_EQ(Glob_SetValue(6, 0x70A, 9), 0);
    EXPECT_EQ(Setting_SectionDefaults(6, 0), 0);  // any other value: the whole record
    EXPECT_EQ(Value(6, 0x70A), 0);
    char name[32] = {};
    ASSERT_EQ(Glob_GetString(2, 0xA00, name, sizeof name), 0);
    // The name was set before the reset of section 0x500 on all channels and is not part of it.
    EXPECT_STREQ(name, "keep");
    // Accepted numbers end at 64, so 65 and -1 are refused.
    EXPECT_EQ(Setting_SectionDefaults(65, 0x500), -1);
    EXPECT_EQ(Setting_SectionDefaults(-1, 0x500), -1);
}

// A save killed at any step leaves the old settings or the new ones, never a file that loads
// as defaults.
namespace {
// The step at which the probe ends the process; -1 matches none. It is a global because the probe
// is a plain function that receives nothing but the step number.
int killAtStep = -1;
void KillAtStep(int step)
{
    if (step == killAtStep) {
        // SIGKILL cannot be caught, so no destructor or cleanup code runs, as in a real crash.
        raise(SIGKILL);
    }
}
}  // namespace

// Each save runs in a forked child that kills itself at one chosen step, and the parent then
// inspects the file. The second part kills children at arbitrary moments instead and checks that
// the file still loads.
TEST_F(SettingTest, ASaveKilledAtAnyStepLeavesTheOldOrTheNewFile)
{
    ASSERT_EQ(Glob_SetValue(0, 0x502, 111), 0);
    ASSERT_EQ(Setting_SaveIfDirty(), SETTING_SAVE_WRITTEN);
    const std::vector<uint8_t> oldBytes = ReadAll(SettingsPath());
    ASSERT_EQ(oldBytes.size(), ImageLayout::Size);

    ASSERT_EQ(Glob_SetValue(0, 0x502, 222), 0);
    ASSERT_EQ(Glob_SetString(1, 0xA00, "new"), 0);
    // Taken before any save, while the model holds the new values. This is what a completed save
    // must leave on disk.
    const std::vector<uint8_t> newBytes = CurrentFileBytes();
    ASSERT_NE(oldBytes, newBytes);

    std::vector<int> steps = {FS_PROBE_OPENED};
    // One step for each block written, rounded up so that a partly filled last block counts too.
    // If a block had 4096 bytes, (39356 + 4095) / 4096 would give 10 steps.
    for (int block = 1; block <= static_cast<int>((ImageLayout::Size + FS_WRITE_BLOCK - 1) / FS_WRITE_BLOCK); ++block) {
        steps.push_back(block);
    }
    steps.insert(steps.end(), {FS_PROBE_FLUSHED, FS_PROBE_RENAMED, FS_PROBE_DONE});
    for (int step : steps) {
        SCOPED_TRACE(step);
        WriteAll(SettingsPath(), oldBytes);
        killAtStep = step;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Set in the child, so the parent's process keeps running without a probe. The child
            // inherits the changed and still dirty model; since the save happens in the child's
            // copy, the parent stays dirty for the next step as well.
            Setting_SetSaveProbeForTest(&KillAtStep);
            Setting_SaveIfDirty();
            // Leaves without running the test framework's exit code a second time in the child.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Shows that the step was really reached. A child that got through the save would exit
        // normally and the file check would prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::vector<uint8_t> now = ReadAll(SettingsPath());
        // The new file becomes visible with the rename, so this is the dividing line. The
        // comparison relies on the numbering of the steps: blocks, opened and flushed lie below
        // FS_PROBE_RENAMED.
        if (step >= FS_PROBE_RENAMED) {
            EXPECT_EQ(now, newBytes);
        } else {
            EXPECT_EQ(now, oldBytes);
        }
    }

    // Killed at unplanned moments while saving over and over.
    std::mt19937 random(11);
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) {
                // Alternates between 300 and 301, so there is a change to save in each pass. The
                // loop has no end; the parent's signal stops it.
                Glob_SetValue(0, 0x502, 300 + i % 2);
                Setting_SaveIfDirty();
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is gone, so nothing writes to the file while it is being loaded.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        Model_Clear();
        trace.Take();
        Setting_Load();
        EXPECT_EQ(trace.Take(), "Setting::Settings loaded\n");
        const int32_t v = Value(0, 0x502);
        // 222 is what the last step of the first part left on disk. It remains possible until a
        // child lives long enough to complete a save.
        EXPECT_TRUE(v == 222 || v == 300 || v == 301) << v;
    }
}

// The image is copied under the model lock: a save never catches a linked pair half written
// while another thread keeps changing it.
TEST_F(SettingTest, SavesNeverCatchALinkedPairHalfWritten)
{
    // Links channels 0 and 1, so a value set on one is carried over to the other. The writer sets
    // the value on channel 1 and the name on channel 0, which covers both directions.
    ASSERT_EQ(Glob_SetValue(0, 0x300, 1), 0);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i) {
            Glob_SetValue(1, 0x502, i % 700);
            Glob_SetString(0, 0xA00, (i % 2) != 0 ? "odd name" : "even");
        }
    });
    int saves = 0;
    for (int round = 0; round < 100; ++round) {
        // If the writer made no change since the last save, there is nothing new to check in this
        // round.
        if (Setting_SaveIfDirty() != SETTING_SAVE_WRITTEN) {
            continue;
        }
        ++saves;
        const std::vector<uint8_t> bytes = ReadAll(SettingsPath());
        ASSERT_EQ(bytes.size(), ImageLayout::Size);
        const uint8_t* ch0 = bytes.data() + ImageLayout::Channels;
        const uint8_t* ch1 = ch0 + ChannelLayout::Size;
        // Both halves of the pair must be equal in any saved file. A copy taken between the two
        // writes would show the new value in one channel and the old one in the other.
        ASSERT_EQ(Le_GetI16(ch0 + ChannelLayout::Chan + 4), Le_GetI16(ch1 + ChannelLayout::Chan + 4));
        ASSERT_EQ(std::memcmp(ch0 + ChannelLayout::Name, ch1 + ChannelLayout::Name, CHANNEL_NAME_SIZE), 0);
    }
    stop = true;
    writer.join();
    // Guards against a run in which no save took place and the comparisons were never reached.
    EXPECT_GT(saves, 0);
}

namespace {
// Kept outside the test so that the hook, a lambda without captures, can read the current value at
// each write.
int g_saveError = 0;  // what the next settings write fails with; 0 lets it through
}

// Every run of failures is reported with its reason: a success ends a run and another reason
// starts a new one. The stop, after which nothing tries again, always says that changes are lost.
// The latest failure's reason stays at hand until a save succeeds.
TEST_F(SettingTest, EveryRunOfFailedSavesAndAFailedStopAreReportedWithTheirReason)
{
    plat::File_SetFaultHook([](plat::FileFaultStep step, const std::string&) {
        return step == plat::FileFaultStep::Write ? g_saveError : 0;
    });
    // One save attempt: the error to inject, the save function to call, the expected result and
    // the exact trace, where an empty line means that nothing may be reported.
    struct Step {
        int error;
        int (*save)();
        int result;
        const char* line;
    };
    // The order matters, since each row depends on the run of failures that the earlier rows left.
    // The second row is silent because it repeats the first; the fourth speaks again because the
    // third had another reason. The two stop rows in a row both speak, as the stop reports without
    // regard to the run.
    const Step steps[] = {
        {-ENOSPC, &Setting_SaveIfDirty, SETTING_SAVE_FAILED, "Setting::Settings not saved [No space left on device]\n"},
        {-ENOSPC, &Setting_SaveIfDirty, SETTING_SAVE_FAILED, ""},
        {-EROFS, &Setting_SaveIfDirty, SETTING_SAVE_FAILED, "Setting::Settings not saved [Read-only file system]\n"},
        {-ENOSPC, &Setting_SaveIfDirty, SETTING_SAVE_FAILED, "Setting::Settings not saved [No space left on device]\n"},
        {-ENOSPC, &Setting_SaveAtStop, SETTING_SAVE_FAILED,
         "Setting::Settings not saved at stop, changes lost [No space left on device]\n"},
        {-ENOSPC, &Setting_SaveAtStop, SETTING_SAVE_FAILED,
         "Setting::Settings not saved at stop, changes lost [No space left on device]\n"},
        {0, &Setting_SaveIfDirty, SETTING_SAVE_WRITTEN, ""},
        {-ENOSPC, &Setting_SaveIfDirty, SETTING_SAVE_FAILED, "Setting::Settings not saved [No space left on device]\n"},
        {0, &Setting_SaveAtStop, SETTING_SAVE_WRITTEN, ""},
        {-EIO, &Setting_SaveAtStop, SETTING_SAVE_FAILED,
         "Setting::Settings not saved at stop, changes lost [Input/output error]\n"},
    };
    int value = 40;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line);
        // A failed save leaves the model dirty, so a new change is needed just at the start and
        // after a success. That gives the values 41, 42 and 43 over the ten rows.
        if (!Setting_IsDirty()) {
            ASSERT_EQ(Glob_SetValue(0, 0x502, ++value), 0);
        }
        g_saveError = step.error;
        EXPECT_EQ(step.save(), step.result);
        EXPECT_EQ(trace.Take(), step.line);
        EXPECT_EQ(Setting_IsDirty(), step.result == SETTING_SAVE_FAILED);
        // What the window shows until a save succeeds.
        EXPECT_EQ(Setting_SaveError(), step.result == SETTING_SAVE_FAILED ? step.error : 0);
    }
    plat::File_SetFaultHook(nullptr);
    EXPECT_EQ(TemporaryFilesIn(folder), std::vector<std::string>{});
}

// A crash during a save leaves its temporary file; the next start removes it once it is old,
// and leaves a young one, which may belong to a save still in progress elsewhere.
TEST_F(SettingTest, ALoadRemovesTemporariesThatACrashLeft)
{
    // Both names have the form of a save's temporary file. They differ only in age, which is what
    // the load must decide on.
    for (const char* name : {"settings.svl.Crash1.tmp", "settings.svl.Young1.tmp"}) {
        WriteAll(folder + "/" + name, std::vector<uint8_t>(100, 1));
    }
    // Access and modification time are both set to one hour ago; the other file keeps the time at
    // which it was just written.
    const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder + "/settings.svl.Crash1.tmp").c_str(), old, 0), 0);
    Setting_Load();
    EXPECT_EQ(TemporaryFilesIn(folder), std::vector<std::string>{"settings.svl.Young1.tmp"});
}

// The Setup and Utility pages through the real program: panel-drive starts the station's device
// software on a preset root, plays the front-panel keys and stops it (which saves settings.svl).
// The backup goes to the preset root whatever folder the program was started in, outlives the
// program, and brings the stored values back, while the window goes on answering keys; "Delete all presets." empties the root but for the
// settings file, the running station's root lock and the default folders. Runs inside a network namespace (scripts/netns).
#include "device/bridge/ParamBridge.h"
#include "device/model/FsPort.h"
#include "device/model/Model.h"
#include "device/model/Setting.h"
#include "device/model/SettingsImage.h"
#include "device/model/Sys.h"
#include "support/ChildProcess.h"
#include "support/Golden.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class SetupStation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.Path().empty());
        root = scratch.Path() + "/root";
        elsewhere = scratch.Path() + "/elsewhere";
        fs::create_directories(elsewhere);
    }
    void TearDown() override
    {
        FsPort_ResetForTest();
        Model_Clear();
        std::error_code ignored;
        fs::permissions(root + "/^factory", fs::perms::owner_all, fs::perm_options::add, ignored);
    }

    // Plays the keys in a program started in another folder; true when every step ran.
    bool Play(const std::string& steps)
    {
        const std::string script = scratch.Path() + "/steps.panel";
        std::ofstream(script) << steps << "\n";
        return Shell("cd " + elsewhere + " && timeout 60 " + PANEL_DRIVE_PATH + " --com 99 --root " + root + " --out " +
                     scratch.Path() + " --script " + script);
    }
    // The I/O mode as the settings file holds it.
    int32_t SavedIoMode()
    {
        Model_Clear();
        EXPECT_EQ(FsPort_SetRoot(root), 0);
        Setting_Load();
        EXPECT_EQ(Setting_LastLoad(), SettingLoadOutcome::Loaded) << Setting_LoadOutcomeText(Setting_LastLoad());
        int32_t mode = -1;
        ParamBridge_Get(0x9002, &mode);
        return mode;
    }
    // A system value as the settings file holds it.
    int32_t SavedSystem(int index)
    {
        Model_Clear();
        EXPECT_EQ(FsPort_SetRoot(root), 0);
        Setting_Load();
        int32_t v = -1;
        Sys_GetC00(ModelId_Make(MODEL_CLASS_SYSTEM, static_cast<uint32_t>(index)), &v);
        return v;
    }

    // Channel 1's name as the settings file holds it.
    std::string SavedChannel1Name()
    {
        std::ifstream in(root + "/settings.svl", std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() != ImageLayout::Size) {
            return "(no whole settings file)";
        }
        const char* name = &bytes[ImageLayout::Channels + ChannelLayout::Name];
        return std::string(name, ::strnlen(name, CHANNEL_NAME_SIZE));
    }
    GoldenPicture Snap(const std::string& name)
    {
        GoldenPicture picture;
        EXPECT_TRUE(Golden_ReadPng(scratch.Path() + "/" + name + ".png", &picture)) << name;
        return picture;
    }

    ScratchFolder scratch{"setup-station"};
    std::string root;
    std::string elsewhere;
};

// From the top of the Setup page: I/O configuration > I/O mode > "I/O mode:".
constexpr char kToIoMode[] = "key page8 key right key down key down key right key down\n";

TEST_F(SetupStation, ABackupStoredOnTheSetupPageBringsItsValuesBackAfterAChange)
{
    ASSERT_TRUE(Play(std::string(kToIoMode) +
                     "turn value 1\n"
                     "key up key up key up key left\n"                  // back to I/O configuration, closed
                     "key down key down key down key right key down\n"  // System backup > Store
                     // None yet: stored without a question, its notice up while the work runs
                     // beside the window.
                     "key ok expect modal open await work idle 30000 expect modal closed\n"
                     // One now: asked first.
                     "key ok expect modal open key ok expect work running expect modal open\n"
                     "await work idle 30000 expect modal closed\n"));
    EXPECT_TRUE(fs::exists(root + "/Setup.pss"));
    EXPECT_FALSE(fs::exists(elsewhere + "/Setup.pss"));
    EXPECT_EQ(SavedIoMode(), 1);

    ASSERT_TRUE(Play(std::string(kToIoMode) + "turn value -1\n"));
    EXPECT_EQ(SavedIoMode(), 0);

    ASSERT_TRUE(
        Play("key page8 key down key down key down key right key down key down\n"  // Recall
             // The window answers while the backup loads and pauses: another page is shown, and
             // the backup ends there without drawing over it.
             "key ok expect modal open key ok expect work running key page1 expect page 1 expect work running\n"
             "await work idle 30000 key page8 expect modal closed\n"));
    EXPECT_EQ(SavedIoMode(), 1);
}

// A backup that cannot be written (a folder holds its name) says so until OK.
TEST_F(SetupStation, AFailedBackupIsSaidUntilOk)
{
    fs::create_directories(root + "/Setup.pss/taken");
    ASSERT_TRUE(
        Play("key page8 key down key down key down key right key down\n"  // System backup > Store
             "key ok expect modal open key right key ok\n"                // overwrite: yes
             // The store runs beside the window; its failure then waits for OK.
             "await work idle 30000 expect modal open key ok expect modal closed\n"));
    EXPECT_TRUE(fs::is_directory(root + "/Setup.pss/taken"));
}

TEST_F(SetupStation, DeleteAllPresetsLeavesOnlyTheSettingsFileAndTheDefaultFolders)
{
    ASSERT_TRUE(Play(std::string(kToIoMode) + "turn value 1\n"));  // a settings file with a value in it
    fs::create_directories(root + "/Tour/2026");
    for (const char* file : {"/Tour/kick.pch", "/Tour/2026/show.psc", "/default/vox.pch", "/Setup.pss"}) {
        std::ofstream(root + file) << "preset";
    }
    ASSERT_TRUE(
        Play("key page9 key down key down key down key down key down key down key down key down\n"
             "key ok expect modal open key right key ok expect modal closed\n"));
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        left.push_back(fs::relative(e.path(), root).string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{".station.lock", "^factory", "^factory/empty.pch", "default", "settings.svl"}));
    EXPECT_EQ(SavedIoMode(), 1);
}

// The four digits of a key on the open key panel, then OK on its right-hand button.
std::string KeySteps(const char* digits)
{
    std::string steps;
    for (int i = 0; i < 4; ++i) {
        steps += std::string("turn value ") + digits[i] + " key right ";
    }
    return steps + "key down key ok\n";
}

TEST_F(SetupStation, OneAcceptedKeyLetsTheLockLevelWalkUntilTheFocusLeavesTheLockRows)
{
    // The key 2026 is set on the "Lock key:" row (four zeros are the old key while none is set).
    ASSERT_TRUE(
        Play("key page9 key down key down key down key down key down key down\n"
             "key ok " +
             KeySteps("0000") + KeySteps("2026") + "key ok expect modal closed\n"));
    ASSERT_EQ(SavedSystem(SYS_LOCK_KEY), 2026);
    // One key entry on "Lock level:", then four single steps to "Lock unit" with no box asking again.
    ASSERT_TRUE(
        Play("key page9 key down key down key down key down key down\n"
             "key ok " +
             KeySteps("2026") +
             "expect modal closed\n"
             "turn value 1 expect modal closed turn value 1 turn value 1 turn value 1 expect modal closed\n"
             // Over to the key row and back keeps the key; off the lock rows gives it up.
             "key down key up turn value -1 key ok expect modal closed\n"
             "key up key down turn value -3\n"));
    EXPECT_EQ(SavedSystem(SYS_LOCK_LEVEL), 3);
    // A new visit of the page asks for the key again.
    ASSERT_TRUE(
        Play("key page9 key down key down key down key down key down turn value -3\n"
             "key ok expect modal open\n"));
    EXPECT_EQ(SavedSystem(SYS_LOCK_LEVEL), 3);
}

// Each page that names something on the on-screen keyboard gets what is typed on it, whichever
// page used the keyboard before: the Setup page's device name, the Store page's new preset, the
// channel config page's channel name, each after another page's Done.
TEST_F(SetupStation, EachPageGetsTheNameTypedOnTheKeyboardAfterAnotherPageUsedIt)
{
    const std::string setupName = "key page8 key down key down key right key down key down key down key down key ok";
    const std::string storeNew = "key page7 key ok turn value 1 key ok expect keyboard shown";
    const std::string channelName = "key page2 turn value 1 key ok key down key down key down key down key ok";
    ASSERT_TRUE(Play(setupName + " type Dev click 100 167 expect keyboard hidden snap setup\n" +  //
                     storeNew + " type kick click 100 167 expect keyboard hidden\n" +             //
                     channelName + " expect keyboard shown type Kick click 100 167\n" +           //
                     "expect page 2 expect keyboard hidden snap config\n" +                       //
                     "key page8 snap setupagain\n" +                                              //
                     storeNew + " type snare click 100 167 expect keyboard hidden\n" +            //
                     channelName + " click 100 167 expect keyboard hidden snap configagain\n" +   //
                     "key page8 key ok type X click 100 167 expect page 8 snap setuplast\n"));    // still on its name
    EXPECT_EQ(SavedChannel1Name(), "Kick");
    EXPECT_TRUE(fs::is_regular_file(root + "/default/kick.pch"));
    // The second name typed after the one the keyboard proposes ("kick001").
    EXPECT_TRUE(fs::is_regular_file(root + "/default/kick001snare.pch"));
    // The channel's name left the Setup page as it was, and the page is drawn only where it is shown.
    EXPECT_EQ(Snap("setup").rgb, Snap("setupagain").rgb);
    EXPECT_EQ(Snap("config").rgb, Snap("configagain").rgb);
    EXPECT_NE(Snap("setup").rgb, Snap("setuplast").rgb) << "the Setup page takes its own name again";
}

}  // namespace

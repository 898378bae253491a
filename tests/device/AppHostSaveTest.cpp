/*
 * Checks what AppHost_Stop does with changed settings: it saves them, writes no file when nothing
 * changed, and leaves them dirty when the write fails. The fixture assembles a tree with no parts
 * and starts no main task, so each case calls the stop straight from the test's thread. A stat on
 * the settings path shows whether a file exists.
 */
#include "DeviceFixture.h"
#include "device/host/AppHost.h"
#include "platform/Files.h"

#include <sys/stat.h>

namespace {
class AppHostSave : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        AppHost_Reset();
        AppHost_AssembleTree({});
    }
    void TearDown() override
    {
        AppHost_Reset();
        DeviceFixture::TearDown();
    }
};
}  // namespace

TEST_F(AppHostSave, AChangeJustBeforeStopIsOnDiskAfterIt)
{
    ASSERT_EQ(Glob_SetValue(3, 0x0201, 1), 0);  // change something: the image is now dirty
    ASSERT_TRUE(Setting_IsDirty());
    struct stat st {};
    ASSERT_NE(stat(SettingsPath().c_str(), &st), 0);  // nothing saved yet: the change is fresh
    AppHost_Stop();
    ASSERT_EQ(stat(SettingsPath().c_str(), &st), 0);
    EXPECT_FALSE(Setting_IsDirty());
    // Model and settings are wiped in memory first, so the 1 read back below can only come from
    // the file.
    Model_Clear();
    Model_SetHooks({});
    Setting_ResetForTest();
    ASSERT_EQ(Setting_Load(), 0);
    int32_t value = 0;
    ASSERT_EQ(Glob_GetValue(3, 0x0201, &value), 0);
    EXPECT_EQ(value, 1);
}

TEST_F(AppHostSave, StopWithNothingChangedWritesNoFile)
{
    AppHost_Stop();
    struct stat st {};
    EXPECT_NE(stat(SettingsPath().c_str(), &st), 0);
}

// A stop that cannot write the changes says so, with the reason, and tells the program.
TEST_F(AppHostSave, AStopThatCannotSaveReportsItAndAnswersNotSaved)
{
    ASSERT_EQ(Glob_SetValue(3, 0x0201, 1), 0);
    plat::File_SetFaultHook(
        [](plat::FileFaultStep step, const std::string&) { return step == plat::FileFaultStep::Write ? -ENOSPC : 0; });
    trace.Take();
    EXPECT_EQ(AppHost_Stop(), APPHOST_STOP_NOT_SAVED);
    // Cleared before the expectations, so no later file write meets the fault.
    plat::File_SetFaultHook(nullptr);
    EXPECT_NE(trace.Take().find("Setting::Settings not saved at stop, changes lost [No space left on device]\n"),
              std::string::npos);
    EXPECT_TRUE(Setting_IsDirty());
    struct stat st {};
    EXPECT_NE(stat(SettingsPath().c_str(), &st), 0);
}

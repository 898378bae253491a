// The unit lock across a restart of the whole station in this process, started by the function
// the programs use: a key is set and the unit locked from the front panel, the station stops
// (writing settings.svl) and starts again, and the rebuilt panel finds the lock and the key kept.
// Runs inside a network namespace (scripts/netns): the station opens its UDP device.
#include "RORiv/Slot/SerlWin.h"
#include "RORiv/Slot/SocketDev.h"
#include "VQCli/cli.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTasking.h"
#include "device/host/AppHost.h"
#include "device/model/FsPort.h"
#include "device/model/Model.h"
#include "device/presets/Preset.h"
#include "pages/PagesBuild.h"
#include "pages/channel/MeterBars.h"
#include "pages/views/LockKeyPanel.h"
#include "pages/channel/UiSettings.h"
#include "pages/views/UtilityPage.h"
#include "pages/PagesProgram.h"
#include "pages/PagesFixture.h"
#include "platform/ConsoleInput.h"
#include "platform/SerialPort.h"
#include "panel/object/NotifyHub.h"
#include "panel/object/UiHooks.h"
#include "panel/object/UiState.h"
#include "panel/root/UiBuild.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"
#include "support/AppHostRun.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr int kMissingCom = 9;

void NoSelect(int32_t, int32_t) {}

class LockStation : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::filesystem::temp_directory_path() / ("lock-station-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        ASSERT_EQ(Preset_InitFolders(root.string()), 0u);
        ASSERT_EQ(FsPort_SetRoot(root.string()), 0);
        Cli_ResetForTest();
        AppHost_Reset();
        SerlWin_Reset();
        SocketDev_Reset();
        SocketDev_SetServicePort(FreeUdpPort());
        plat::SerialPort_ConfigurePath(kMissingCom, "/nonexistent/sonvale-tty");
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        consoleRead = fds[0];
        consoleWrite = fds[1];
        plat::ConsoleInput_SetFdForTest(consoleRead);
        MeterUi_SetSelectForTest(&NoSelect);
    }
    void TearDown() override
    {
        AppHost_Stop();
        Task_StopAll();
        ResetPanel();
        plat::ConsoleInput_SetFdForTest(-1);
        ::close(consoleWrite);
        ::close(consoleRead);
        SerlWin_Reset();
        SocketDev_Reset();
        plat::SerialPort_ResetPaths();
        AppHost_Reset();
        FsPort_ResetForTest();
        MeterUi_SetSelectForTest(nullptr);
        std::filesystem::remove_all(root);
    }

    static void ResetPanel()
    {
        UiBuild_ResetForTest();
        UiSettings_ResetForTest();
        UiHooks_Reset();
        NotifyHub_ResetForTest();
        ScreenPainter_ResetForTest();
        pagestest::ResetPages();
        MeterUi_SetSelectForTest(&NoSelect);
    }

    // The station started as the programs start it, and the front panel built over it.
    static void StartStationAndPanel()
    {
        ASSERT_EQ(AppHost_Start(kMissingCom, 0x11201F, "Curve_Desk2"), NO_ERROR);
        ASSERT_TRUE(Eventually([] { return AppHost_TickCount() > 2; }));
        ResetPanel();
        UiBuildHooks hooks;
        Pages_FillBuildHooks(&hooks);
        PagesProgram_FillViewPages(&hooks);
        UiBuild_SetHooks(hooks);
        Ui_Send(UiRoot_Object(), UiMsg_Build, 0, 0, 0);
        Ui_Send(UiRoot_Object(), UiMsg_Activate, 0, 0, 0);
        Key(PanelKey_Page6 + 3);
    }

    static void Key(int code) { Ui_Send(UiRoot_Object(), UiMsg_Key, code, 0, 0); }
    static void Turn(intptr_t steps) { Ui_Send(UiRoot_Object(), UiMsg_Encoder, PanelEncoder_Value, steps, 0); }
    static void Row(int row)
    {
        for (int i = 0; i < kUtilityMenuRows; ++i) {
            Key(PanelKey_Up);
        }
        for (int i = 0; i < row; ++i) {
            Key(PanelKey_Down);
        }
    }
    static void EnterKey(const std::array<int, 4>& digits)
    {
        for (int i = 0; i < 4; ++i) {
            Turn(digits[static_cast<size_t>(i)]);
            Key(PanelKey_Right);
        }
        Key(PanelKey_Down);
        Key(PanelKey_Ok);
    }

    std::filesystem::path root;
    int consoleRead = -1;
    int consoleWrite = -1;
};

TEST_F(LockStation, TheLockAndItsKeyOutliveARestartOfTheStation)
{
    StartStationAndPanel();
    Row(6);
    Key(PanelKey_Ok);
    EnterKey({0, 0, 0, 0});
    EnterKey({2, 0, 2, 6});
    Key(PanelKey_Ok);
    Row(5);
    Key(PanelKey_Ok);
    EnterKey({2, 0, 2, 6});
    Turn(4);
    ASSERT_EQ(UiState_LockLevel(), 4);
    ASSERT_EQ(AppHost_Stop(), 0);
    Task_StopAll();
    ASSERT_TRUE(std::filesystem::exists(root / "settings.svl"));
    Model_Clear();  // nothing of the first run is left but the file

    StartStationAndPanel();
    EXPECT_EQ(UiState_LockLevel(), 4);
    EXPECT_EQ(UiSettings_LockKey(), 2026);
    Row(5);
    Turn(-4);  // no key entered: the lock holds
    EXPECT_EQ(UiState_LockLevel(), 4);
    Key(PanelKey_Ok);
    EnterKey({1, 1, 1, 1});
    EXPECT_STREQ(LockKeyPanelObject.lines[0], "Key not accepted");
    Key(PanelKey_Ok);
    Key(PanelKey_Ok);
    EnterKey({2, 0, 2, 6});
    Turn(-4);
    EXPECT_EQ(UiState_LockLevel(), 0);
}

}  // namespace

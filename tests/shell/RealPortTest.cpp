// The real port's guards on the channel the panel targets: the Setup and All pages target all
// channels (64) and the Local view's pair section none (-1); neither has bypass states. And the
// window's clicks reach the rows of the Setup page and the preset pages through the port, on a
// panel built as the program builds it; a drag of a parametric band passes the unit lock.
#include "shell/PanelPort.h"

#include "device/bridge/ParamBridge.h"
#include "device/model/FsPort.h"
#include "device/presets/Preset.h"
#include "pages/PagesBuild.h"
#include "pages/channel/MeterBars.h"
#include "pages/presets/PresetLib.h"
#include "pages/presets/PresetPagesBuild.h"
#include "pages/setup/SetupPage.h"
#include "pages/PagesProgram.h"
#include "panel/draw/Lcd.h"
#include "panel/root/UiBuild.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/WidgetSupport.h"

#include <fstream>
#include "panel/object/UiHooks.h"

#include <QtTest>

namespace {
int32_t g_target = 0;
int32_t Target() { return g_target; }
void NoSelect(int32_t, int32_t) {}
int32_t g_lockLevel = 0;
int32_t LockLevel() { return g_lockLevel; }
}  // namespace

class RealPortTest : public QObject {
    Q_OBJECT
private slots:
    void bypassStatesOutsideTheChannelsAreZero();
    void aClickOnTheSetupPageSelectsTheRowUnderIt();
    void clicksReachTheRecallAndStorePages();
    void aDragPassesTheUnitLock();
};

void RealPortTest::bypassStatesOutsideTheChannelsAreZero()
{
    ParamBridgeHooks hooks;
    hooks.targetChannel = &Target;
    ParamBridge_SetHooks(hooks);
    for (int32_t target : {64, -1, 65, 1000, -2}) {
        g_target = target;
        int32_t states[4] = {7, 7, 7, 7};
        PanelPort_Real()->bypassStates(states);
        QCOMPARE(states[0] + states[1] + states[2] + states[3], 0);
        PanelPort_Real()->refreshCurrent();  // asks nothing (nor reads past the channels)
    }
    ParamBridge_SetHooks(ParamBridgeHooks{});
}

void RealPortTest::aClickOnTheSetupPageSelectsTheRowUnderIt()
{
    Lcd_Init(nullptr);
    MeterUi_SetSelectForTest(&NoSelect);
    UiBuildHooks hooks;
    Pages_FillBuildHooks(&hooks);
    PagesProgram_FillViewPages(&hooks);
    UiBuild_SetHooks(hooks);
    Ui_Send(UiRoot_Object(), UiMsg_Build);
    Ui_Send(UiRoot_Object(), UiMsg_Activate);
    PanelPort_Real()->key(kPageSetup);
    QCOMPARE(Ui_ShownPage(UiRoot_Object(), nullptr), static_cast<int>(UiPage_Setup));
    // The third row of the closed tree: "Network and device".
    QCOMPARE(PanelPort_Real()->pageHitTest(kPageSetup, 100, 22 + 2 * 18 + 5), 1);
    QCOMPARE(SetupPage_FocusedId(), 0);
    QCOMPARE(QString(SetupItemTable[SetupPage_SelectedIndex()].label), QString("Network and device"));
    QCOMPARE(PanelPort_Real()->pageHitTest(kPageSetup, 100, 236), 0);
    UiBuild_ResetForTest();
    MeterUi_SetSelectForTest(nullptr);
}

void RealPortTest::clicksReachTheRecallAndStorePages()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::string root = folder.path().toStdString() + "/Presets";
    QCOMPARE(Preset_InitFolders(root), 0u);
    QCOMPARE(FsPort_SetRoot(root), 0);
    for (const char* name : {"P00", "P01", "P02"}) {
        std::ofstream(root + "/default/" + name + ".pch") << "x";
    }
    UiBuildHooks build;
    Pages_FillBuildHooks(&build);
    PresetPages_FillBuildHooks(&build);
    UiBuild_SetHooks(build);
    Ui_Send(UiRoot_Object(), UiMsg_Build);
    Lcd_Init(nullptr);
    Ui_Send(UiRoot_Object(), UiMsg_Activate);
    PanelPort* port = PanelPort_Real();
    const int row2 = 60 + 18 * 2 + 5;
    port->key(kPageRecall);
    QCOMPARE(port->pageHitTest(kPageRecall, 200, row2), 1);
    QCOMPARE(QString(PresetLib_State().preset), QString("P02"));
    port->key(kPageStore);
    QCOMPARE(port->pageHitTest(kPageStore, 200, 60 + 5), 1);
    QCOMPARE(QString(PresetLib_State().preset), QString("P00"));
    QCOMPARE(port->pageHitTest(kPageStore, 5, 230), 0);
    UiBuild_ResetForTest();
}

void RealPortTest::aDragPassesTheUnitLock()
{
    ParamBridgeHooks hooks;
    hooks.targetChannel = &Target;
    ParamBridge_SetHooks(hooks);
    g_target = 3;
    UiStateHooks state;
    state.lockLevel = &LockLevel;
    UiState_SetHooks(state);
    int32_t gain = -1;
    int32_t frequency = -1;
    PanelPort_Real()->peqPoint(2, &gain, &frequency);
    const int32_t gainBefore = gain;
    const int32_t frequencyBefore = frequency;
    g_lockLevel = 1;  // channel and EQ edits locked
    PanelPort_Real()->setPeqPoint(2, gainBefore + 20, frequencyBefore + 30);
    PanelPort_Real()->peqPoint(2, &gain, &frequency);
    QCOMPARE(gain, gainBefore);
    QCOMPARE(frequency, frequencyBefore);
    g_lockLevel = 0;
    PanelPort_Real()->setPeqPoint(2, gainBefore + 20, frequencyBefore + 30);
    PanelPort_Real()->peqPoint(2, &gain, &frequency);
    QCOMPARE(gain, gainBefore + 20);
    QCOMPARE(frequency, frequencyBefore + 30);
    UiState_SetHooks(UiStateHooks{});
    ParamBridge_SetHooks(ParamBridgeHooks{});
}

QTEST_MAIN(RealPortTest)
#include "RealPortTest.moc"

// The real port's guards on the channel the panel targets: the Setup and All pages target all
// channels (64) and the Local view's pair section none (-1); neither has bypass states. And the
// unit lock on a drag of a parametric band, which goes straight to the device.
#include "shell/PanelPort.h"

#include "device/bridge/ParamBridge.h"
#include "panel/object/UiHooks.h"

#include <QtTest>

namespace {
int32_t g_target = 0;
int32_t Target() { return g_target; }
int32_t g_lockLevel = 0;
int32_t LockLevel() { return g_lockLevel; }
} // namespace

class RealPortTest : public QObject {
    Q_OBJECT
private slots:
    void bypassStatesOutsideTheChannelsAreZero();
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
        PanelPort_Real()->refreshCurrent(); // asks nothing (nor reads past the channels)
    }
    ParamBridge_SetHooks(ParamBridgeHooks{});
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
    g_lockLevel = 1;   // channel and EQ edits locked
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

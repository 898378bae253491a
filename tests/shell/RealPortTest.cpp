// The real port's guards on the channel the panel targets: the Setup and All pages target all
// channels (64) and the Local view's pair section none (-1); neither has bypass states.
#include "shell/PanelPort.h"

#include "device/bridge/ParamBridge.h"

#include <QtTest>

namespace {
int32_t g_target = 0;
int32_t Target() { return g_target; }
} // namespace

class RealPortTest : public QObject {
    Q_OBJECT
private slots:
    void bypassStatesOutsideTheChannelsAreZero();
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

QTEST_MAIN(RealPortTest)
#include "RealPortTest.moc"

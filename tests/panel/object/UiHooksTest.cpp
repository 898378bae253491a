/*
 * Covers the hook points through which upper layers supply a painter and settings, and what
 * callers get while a hook is absent or declines to answer. One test resets everything first, one
 * swaps a settings hook in and out, and the last relies on the painter that is already in place
 * before its body runs.
 */
#include "ObjectProbe.h"

#include "panel/object/UiState.h"

using namespace objtest;

namespace {

class UiHooksTest : public ObjectTest {};

TEST_F(UiHooksTest, DefaultsAreSafeUntilTheLayersAboveFillThem)
{
    UiHooks_Reset();
    EXPECT_EQ(UiPainter_Send(UiMsg_Flush, 0, 0, 0), 0) << "no painter yet";
    EXPECT_EQ(UiState_LockLevel(), 0);
    EXPECT_EQ(UiState_Setting(0xA005, 2), 2);
    EXPECT_EQ(UiHooks_MeterHubProc(), nullptr) << "the meter hub works as a plain notify hub";
    // A notification before the painter exists still reaches its listeners.
    Probe p;
    Probe_Init(&p);
    UiObject_Send(&ParamNotifyHub.head, UiMsg_Subscribe, 1, 0, W(&p.head));
    EXPECT_EQ(UiObject_Send(&ParamNotifyHub.head, UiMsg_Notify, kUiNotifyAll, 0, 0), 1);
    EXPECT_EQ(Receivers(UiMsg_Notify).size(), 1u);
}

TEST_F(UiHooksTest, SettingsComeFromTheHookWhenItAnswers)
{
    UiStateHooks settings;
    settings.setting = [](uint32_t id, int32_t* value) -> int32_t {
        if (id != 0xA009) {
            *value = 99;  // written but not answered: the fallback holds
            return 0;
        }
        *value = 3;
        return 1;
    };
    UiState_SetHooks(settings);
    EXPECT_EQ(UiState_Setting(0xA009, 0), 3);
    EXPECT_EQ(UiState_Setting(0xA005, 1), 1);
    // Empty hooks drop the lambda, so 0xA009 goes from the hook's 3 back to the caller's fallback
    // 0.
    UiState_SetHooks({});
    EXPECT_EQ(UiState_Setting(0xA009, 0), 0);
}

TEST_F(UiHooksTest, PainterRequestsReachTheInstalledPainter)
{
    EXPECT_EQ(UiPainter_Send(UiMsg_Flush, 1, 2, 3), 1);
    EXPECT_EQ(PainterLog(), (std::vector<Call>{{nullptr, UiMsg_Flush, 1, 2, 3}}));
}

}  // namespace

// The UI root: key and encoder tables, page switching, section in/out keys with their refusals,
// the wheel on each page, encoder speed and acceleration, and the routing of channel
// notifications, over a built panel whose pages record what reaches them.
#include "RootFixture.h"

#include "panel/object/ParamModel.h"
#include "panel/object/UiHooks.h"
#include "panel/root/Keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace roottest;

namespace {

// ---- Keys -------------------------------------------------------------------------------------

struct KeyCase {
    // One key and the single message it must turn into, with the two arguments that message
    // carries.
    int key;
    int msg;
    intptr_t a;
    intptr_t b;
};

class KeyTableTest : public RootTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTableTest, KeyReachesTheShownPageAsItsMessage)
{
    const KeyCase k = GetParam();
    Show(UiPage_ParEq);
    Key(k.key);
    // The count of exactly one depends on Show leaving the log empty, since showing a page also
    // sends it messages.
    ASSERT_EQ(Received(UiPage_ParEq).size(), 1u);
    const Event e = Received(UiPage_ParEq)[0];
    EXPECT_EQ(e.msg, k.msg);
    EXPECT_EQ(e.a, k.a);
    EXPECT_EQ(e.b, k.b);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTableTest,
    ::testing::Values(KeyCase{PanelKey_Ok, UiMsg_Ok, 0, 0}, KeyCase{PanelKey_Up, UiMsg_Adjust, UiProp_FocusRow, -1},
                      KeyCase{PanelKey_Right, UiMsg_Adjust, UiProp_FocusColumn, 1},
                      KeyCase{PanelKey_Down, UiMsg_Adjust, UiProp_FocusRow, 1},
                      KeyCase{PanelKey_Left, UiMsg_Adjust, UiProp_FocusColumn, -1},
                      KeyCase{PanelKey_Copy, UiMsg_Copy, 0, 0}, KeyCase{PanelKey_Paste, UiMsg_Paste, 0, 0},
                      KeyCase{PanelKey_Reset, UiMsg_Reset, 0, 0}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return "Key" + std::to_string(info.param.key); });

// The copy, paste and reset messages carry the key code in the word c points to.
intptr_t g_copyWord = 0;
// Stands in for the page's procedure and reads the word during the call, because the pointer need
// not stay valid afterwards. The value -1 marks a message that came without a pointer, and 0 means
// that no such message came at all. Everything is then passed on to the usual page procedure.
intptr_t CopyProbe(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Copy || msg == UiMsg_Paste || msg == UiMsg_Reset) {
        g_copyWord = c != 0 ? *reinterpret_cast<intptr_t*>(c) : -1;
    }
    return PageProc(o, msg, a, b, c);
}

TEST_F(RootTest, CopyPasteAndResetCarryTheirKeyCode)
{
    // The channel page is the one shown after the build, so the keys reach this probe without a
    // page switch.
    g_pages[UiPage_Channel].head.proc = &CopyProbe;
    for (int key : {PanelKey_Copy, PanelKey_Paste, PanelKey_Reset}) {
        g_copyWord = 0;
        Key(key);
        EXPECT_EQ(g_copyWord, key);
    }
}

TEST_F(RootTest, KeysWithoutEffectAnswerZeroAndReachNoPage)
{
    for (int key : {0x533, 0x534, 0x535, 0x536, 0x537, 0x538, 0x51F, 0x53E, 0, -1}) {
        EXPECT_EQ(Key(key), 0) << key;
    }
    EXPECT_TRUE(Log().empty());
    // Beyond sending nothing to a page, such a key must not switch pages either.
    EXPECT_EQ(Ui_ShownPage(Root(), nullptr), UiPage_Channel);
}

TEST_F(RootTest, PageKeysShowTheirPages)
{
    // The page keys form three separate runs of codes, so an index cannot be had by subtracting
    // one base: 0x524 + 5 is page 5, but page 6 has 0x52F and not 0x52A.
    const std::pair<int, int> keys[] = {{0x524, 0}, {0x525, 1}, {0x526, 2}, {0x527, 3}, {0x528, 4},  {0x529, 5},
                                        {0x52F, 6}, {0x530, 7}, {0x531, 8}, {0x532, 9}, {0x539, 10}, {0x53A, 11}};
    for (const auto& [key, index] : keys) {
        Log().clear();
        Key(key);
        UiObject* page = nullptr;
        EXPECT_EQ(Ui_ShownPage(Root(), &page), index) << std::hex << key;
        // The shown page (for a group its sub-page) is activated, then painted.
        EXPECT_EQ(page, &g_pages[index].head);
        const auto got = Received(index);
        // More messages may follow; what is fixed is that the activation comes first and the paint
        // directly after it.
        ASSERT_GE(got.size(), 2u) << index;
        EXPECT_EQ(got[0].msg, UiMsg_Activate);
        EXPECT_EQ(got[1].msg, UiMsg_Paint);
    }
}

TEST_F(RootTest, PageKeyWhileTheKeyboardIsShownHidesItFirst)
{
    UiObject* keyboard = UiBuild_Keyboard();
    // Setting Hidden to 0 shows the keyboard. The assertion after it makes sure there is something
    // for the page key to hide.
    Ui_Send(keyboard, UiMsg_Set, UiProp_Hidden, 0, 0);
    ASSERT_EQ(Ui_Send(keyboard, UiMsg_Get, UiProp_Hidden), 0);
    Key(PanelKey_Page0 + UiPage_GraEq);
    EXPECT_NE(Ui_Send(keyboard, UiMsg_Get, UiProp_Hidden), 0);
    EXPECT_EQ(Ui_ShownPage(Root(), nullptr), UiPage_GraEq);
}

TEST_F(RootTest, BuildAppendsPagesInKeyOrderThenTheKeyboard)
{
    Switcher* root = UiRoot_Instance();
    // The extra child is the keyboard. Being appended last, it has the index UiPage_Count, and the
    // page indices stay equal to the child indices.
    ASSERT_EQ(ChildList_Count(&root->children), UiPage_Count + 1);
    for (int i = 0; i < UiPage_Count; ++i) {
        // For a group the child is the enclosing switcher and the page lies inside it, which is
        // why Ui_ShownPage answers the inner page for the same index.
        UiObject* expected = UiPage_IsGroup(i) ? &g_groups[i].head : &g_pages[i].head;
        EXPECT_EQ(ChildList_At(&root->children, i), expected) << i;
    }
    EXPECT_EQ(ChildList_At(&root->children, UiPage_Count), UiBuild_Keyboard());
    EXPECT_TRUE(UiChain_Contains(ParamNotifyHub.head.next, &MeterNotifyHub.head));
    EXPECT_EQ(ParamBridge_TargetChannel(), Ui_TargetChannel());
}

// ---- Section in/out keys ----------------------------------------------------------------------

TEST_F(RootTest, ChannelKeyTogglesTheTargetChannelInTheDevice)
{
    // Channel in/out switches have consecutive ids, one per channel, so adding the channel number
    // selects the switch.
    ParamBridge_Set(kUiIdChannelInOut + 0, 1);
    Key(PanelKey_ChannelInOut);
    EXPECT_EQ(Device(kUiIdChannelInOut + 0), 0);
    Key(PanelKey_ChannelInOut);
    EXPECT_EQ(Device(kUiIdChannelInOut + 0), 1);
}

TEST_F(RootTest, ChannelKeyOnTheLocalViewTogglesTheChannelItNames)
{
    // Both channels start in, so the two checks at the end tell which of them the key changed. The
    // current channel stays 0 while the local view page answers 5.
    ParamBridge_Set(kUiIdChannelInOut + 5, 1);
    ParamBridge_Set(kUiIdChannelInOut + 0, 1);
    g_pageChannel = 5;
    Show(UiPage_LocalView);
    Key(PanelKey_ChannelInOut);
    EXPECT_EQ(Device(kUiIdChannelInOut + 5), 0);
    EXPECT_EQ(Device(kUiIdChannelInOut + 0), 1);
}

TEST_F(RootTest, SectionKeysRefuseWhileTheChannelIsOut)
{
    ParamBridge_Set(kUiIdChannelInOut + 0, 0);
    // The section is on while its channel is out. The refused key answers 1 and leaves it on; once
    // the channel is in, the same key turns it off.
    ParamBridge_Set(kUiIdParEqOn, 1);
    EXPECT_EQ(Key(PanelKey_ParEqInOut), 1);
    EXPECT_EQ(Device(kUiIdParEqOn), 1);
    ParamBridge_Set(kUiIdChannelInOut + 0, 1);
    Key(PanelKey_ParEqInOut);
    EXPECT_EQ(Device(kUiIdParEqOn), 0);
}

TEST_F(RootTest, SectionKeysToggleTheirOwnSwitchOfTheCurrentChannel)
{
    // The device's value is read afresh first, so a change made elsewhere is what gets toggled.
    ParamBridge_Set(kUiIdChannelInOut + 3, 1);
    UiObject* current = UiRoot_Model(kUiIdCurrentChannel);
    Ui_Send(current, UiMsg_Set, UiProp_Value, 3, 0);
    // Each section has its own distance between channels: 26, 36 and 15 ids. For channel 3 the
    // switches therefore lie 78, 108 and 45 above those of channel 0.
    const std::pair<int, uint32_t> keys[] = {{PanelKey_ParEqInOut, kUiIdParEqOn + 26 * 3},
                                             {PanelKey_GraEqInOut, kUiIdGraEqOn + 36 * 3},
                                             {PanelKey_DynEqInOut, kUiIdDynEqOnOff + 15 * 3}};
    for (const auto& [key, id] : keys) {
        // The first press is checked against whatever the device holds. The value is then forced
        // to 1 in the device, so the second press has a known start and must give 0.
        const int32_t before = Device(id);
        Key(key);
        EXPECT_EQ(Device(id), before == 0 ? 1 : 0) << std::hex << id;
        ParamBridge_Set(id, 1);
        Key(key);
        EXPECT_EQ(Device(id), 0) << std::hex << id;
    }
}

TEST_F(RootTest, SectionKeysRefuseOnSetupAllAndGroupPages)
{
    ParamBridge_Set(kUiIdChannelInOut + 0, 1);
    for (int page : {UiPage_Setup, UiPage_AllChannels, UiPage_Group}) {
        Show(page);
        for (int key : {PanelKey_ChannelInOut, PanelKey_ParEqInOut, PanelKey_GraEqInOut, PanelKey_DynEqInOut}) {
            // An answer of 1 means that the key was handled, not that it changed anything; the
            // device values below show the refusal.
            EXPECT_EQ(Key(key), 1);
        }
        // The channel is in, so the refusal comes from the page and not from a channel that is
        // out.
        EXPECT_EQ(Device(kUiIdChannelInOut + 0), 1) << page;
        EXPECT_EQ(Device(kUiIdParEqOn), 0) << page;
    }
}

TEST_F(RootTest, LockLevelsRefuseTheSectionKeysByTheirLockBit)
{
    ParamBridge_Set(kUiIdChannelInOut + 0, 1);
    // Level 1 locks channel edits (bit 1) but not graphic-EQ edits (bit 2); level 3 locks both.
    g_lockLevel = 1;
    Key(PanelKey_ChannelInOut);
    Key(PanelKey_ParEqInOut);
    Key(PanelKey_GraEqInOut);
    EXPECT_EQ(Device(kUiIdChannelInOut), 1);
    EXPECT_EQ(Device(kUiIdParEqOn), 0);
    // The graphic EQ switch starts at 0, so the 1 shows that level 1 let its key through. At level
    // 3 a further press must leave it at 1.
    EXPECT_EQ(Device(kUiIdGraEqOn), 1);
    g_lockLevel = 3;
    Key(PanelKey_GraEqInOut);
    Key(PanelKey_DynEqInOut);
    EXPECT_EQ(Device(kUiIdGraEqOn), 1);
    EXPECT_EQ(Device(kUiIdDynEqOnOff), 0);
}

TEST_F(RootTest, ATargetChannelOutsideTheChannelsRefuses)
{
    // Channels run from 0 to 63, so -1 and 64 are the nearest values outside. The local view is
    // used because it takes its channel from the page, which lets the test supply such a value.
    g_pageChannel = -1;
    Show(UiPage_LocalView);
    EXPECT_EQ(Key(PanelKey_ChannelInOut), 1);
    // No page is shown again after this change, so the key has to ask the page for its channel at
    // each press.
    g_pageChannel = 64;
    EXPECT_EQ(Key(PanelKey_ChannelInOut), 1);
}

TEST_F(RootTest, GetOfTheChannelWordsGivesInOutAndTheSectionsOnlyWhileIn)
{
    ParamBridge_Set(kUiIdParEqOn, 1);
    ParamBridge_Set(kUiIdDynEqOnOff, 1);
    // The three models are refreshed after the device was written, since the answer is built from
    // the models.
    Ui_Send(UiRoot_Model(kUiIdChannelInOut), UiMsg_Update, 1, 0, 0);
    Ui_Send(UiRoot_Model(kUiIdParEqOn), UiMsg_Update, 1, 0, 0);
    Ui_Send(UiRoot_Model(kUiIdDynEqOnOff), UiMsg_Update, 1, 0, 0);
    // The words start at 9, a value no switch has, so a word that was not written shows up in the
    // checks.
    intptr_t words[4] = {9, 9, 9, 9};
    EXPECT_EQ(Ui_Send(Root(), UiMsg_Get, kUiIdChannelInOut, 0, reinterpret_cast<intptr_t>(words)), 1);
    // Both sections are on, but the channel is out, so their words must read 0.
    EXPECT_EQ(words[0], 0);
    EXPECT_EQ(words[1], 0);
    EXPECT_EQ(words[3], 0);
    // Nothing but the channel's own model changes here. The section words turn to 1 at once, so
    // their state was kept and merely masked while the channel was out.
    Ui_Send(UiRoot_Model(kUiIdChannelInOut), UiMsg_Set, UiProp_Value, 1, 0);
    Ui_Send(Root(), UiMsg_Get, kUiIdChannelInOut, 0, reinterpret_cast<intptr_t>(words));
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[1], 1);
    EXPECT_EQ(words[2], 0);
    EXPECT_EQ(words[3], 1);
}

// ---- Target channel ---------------------------------------------------------------------------

TEST_F(RootTest, TargetChannelFollowsTheShownPage)
{
    Ui_Send(UiRoot_Model(kUiIdCurrentChannel), UiMsg_Set, UiProp_Value, 7, 0);
    g_pageChannel = 12;
    // The current channel is 7 and the pages would name 12. The targets show who decides: pages 1
    // and 11 use their own channel, pages 8 and 10 give 64, one past the last channel, and the
    // others follow the current channel.
    const std::pair<int, int32_t> cases[] = {{0, 7}, {1, 12}, {2, 7},  {3, 7}, {4, 7},   {5, 7},
                                             {6, 7}, {7, 7},  {8, 64}, {9, 7}, {10, 64}, {11, 12}};
    for (const auto& [page, target] : cases) {
        Show(page);
        EXPECT_EQ(Ui_TargetChannel(), target) << page;
    }
}

// A page or a page group without an answer of its own edits the current channel; with the hooks
// cleared (no root to ask) it answers channel 0.
TEST_F(RootTest, APageWithoutAnAnswerOfItsOwnEditsTheCurrentChannel)
{
    Ui_Send(UiRoot_Model(kUiIdCurrentChannel), UiMsg_Set, UiProp_Value, 37, 0);
    PageRecord page;
    // The null procedure leaves the page with the default behaviour, which is what has to supply
    // the answer. The group below is set up the same way and holds the page as its child.
    PageRecord_InitStatic(&page, nullptr, Root(), 0);
    Switcher group;
    Switcher_InitStatic(&group, nullptr, Root());
    Ui_Append(&group.head, &page.head);
    EXPECT_EQ(Ui_Send(&page.head, UiMsg_Get, UiProp_PageChannel, 0, 0), 37);
    EXPECT_EQ(Ui_Send(&group.head, UiMsg_Get, UiProp_PageChannel, 0, 0), 37);
    // Without the hooks the default can no longer reach the current channel, so the answer falls
    // from 37 to 0.
    UiHooks_Reset();
    EXPECT_EQ(Ui_Send(&page.head, UiMsg_Get, UiProp_PageChannel, 0, 0), 0);
}

// ---- Wheel ------------------------------------------------------------------------------------

TEST_F(RootTest, WheelStepsTheCurrentChannelAndUpdatesThePage)
{
    Show(UiPage_ParEq);
    Turn(PanelEncoder_Wheel, 2);
    EXPECT_EQ(Ui_CurrentChannel(), 2);
    const auto got = Received(UiPage_ParEq);
    ASSERT_FALSE(got.empty());
    // The last message is the one that counts: it must carry the channel after the step, not the
    // one before.
    EXPECT_EQ(got.back(), (Event{UiPage_ParEq, UiMsg_Update, 2, 0}));
}

TEST_F(RootTest, WheelOnLocalViewAndGroupGoesToThePage)
{
    for (int page : {UiPage_LocalView, UiPage_Group}) {
        Show(page);
        Turn(PanelEncoder_Wheel, -3);
        // The steps arrive as one message with their count and sign intact, and the current
        // channel is not touched.
        EXPECT_EQ(Received(page), (std::vector<Event>{{page, UiMsg_Adjust, UiProp_CurrentChannelStep, -3}})) << page;
        EXPECT_EQ(Ui_CurrentChannel(), 0);
    }
}

TEST_F(RootTest, WheelOnTheGlobalViewStepsWithoutSkippingAndRestoresTheSkipFlag)
{
    UiObject* skip = UiRoot_Model(kUiIdSkipAbsent);
    // The flag is on beforehand, so the check after the turn can tell a restored flag from one
    // left cleared.
    Ui_Send(skip, UiMsg_Set, UiProp_Value, 1, 0);
    Show(UiPage_GlobalView);
    Turn(PanelEncoder_Wheel, 1);
    EXPECT_EQ(Ui_CurrentChannel(), 1);
    EXPECT_EQ(Ui_Send(skip, UiMsg_Get, UiProp_Value), 1);
    EXPECT_EQ(Received(UiPage_GlobalView).back(), (Event{UiPage_GlobalView, UiMsg_Update, 1, 0}));
}

TEST_F(RootTest, WheelDoesNothingOnSetupAndAllPagesOrWhileTheKeyboardIsShown)
{
    for (int page : {UiPage_Setup, UiPage_AllChannels}) {
        Show(page);
        EXPECT_EQ(Turn(PanelEncoder_Wheel, 1), 0);
        EXPECT_EQ(Ui_CurrentChannel(), 0);
        EXPECT_TRUE(Received(page).empty());
    }
    Show(UiPage_Channel);
    // The channel page would accept the wheel, so the refusal here is due to the keyboard alone.
    Ui_Send(UiBuild_Keyboard(), UiMsg_Set, UiProp_Hidden, 0, 0);
    EXPECT_EQ(Turn(PanelEncoder_Wheel, 1), 0);
    EXPECT_EQ(Ui_CurrentChannel(), 0);
}

// A channel field that reports itself hidden.
UiObject g_hiddenField;
intptr_t HiddenFieldProc(UiObject*, int msg, intptr_t a, intptr_t, intptr_t)
{
    return msg == UiMsg_Get && a == UiProp_Hidden ? 1 : 0;
}

TEST_F(RootTest, WheelDoesNothingWhileTheChannelFieldIsHidden)
{
    UiObject_Init(&g_hiddenField, &HiddenFieldProc, nullptr, nullptr);
    UiRootBindings b{nullptr, nullptr, &g_hiddenField};
    // The model has to be fetched before the bindings are replaced, because the lookup goes
    // through them.
    UiObject* current = UiRoot_Model(kUiIdCurrentChannel);
    ASSERT_NE(current, nullptr);
    // The lambda captures nothing, so it reaches the model through a static. The initialiser runs
    // once per process; the assignment after it keeps the pointer current when the test is run
    // again.
    static UiObject* s_current = current;
    s_current = current;
    b.model = [](int32_t id) -> UiObject* { return id == kUiIdCurrentChannel ? s_current : nullptr; };
    UiRoot_SetBindings(b);
    EXPECT_EQ(Turn(PanelEncoder_Wheel, 1), 0);
    EXPECT_EQ(Ui_CurrentChannel(), 0);
}

// A modal box that records what reaches it.
PageRecord g_box;
std::vector<Event> g_boxLog;
// Records each message under page -1, which is no page index, and then lets the default procedure
// act on it so that the box still opens and closes normally.
intptr_t BoxProc(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    g_boxLog.push_back({-1, msg, a, b});
    return UiObject_DefaultProc(o, msg, a, b, c);
}

TEST_F(RootTest, WheelGoesToAnOpenModalChild)
{
    PageRecord_InitStatic(&g_box, &BoxProc, nullptr, 0);
    g_boxLog.clear();
    Show(UiPage_ParEq);
    Ui_Send(&g_pages[UiPage_ParEq].head, UiMsg_Set, UiProp_Modal, 0, reinterpret_cast<intptr_t>(&g_box.head));
    EXPECT_TRUE(Ui_IsModalOpen());
    // Messages that belong to opening the box are dropped, so the count below covers the wheel
    // turn alone.
    g_boxLog.clear();
    Turn(PanelEncoder_Wheel, 4);
    ASSERT_EQ(g_boxLog.size(), 1u);
    EXPECT_EQ(g_boxLog[0], (Event{-1, UiMsg_Adjust, UiProp_CurrentChannelStep, 4}));
    EXPECT_EQ(Ui_CurrentChannel(), 0);
    // Showing another page must also close the box, or it would go on taking the wheel.
    Show(UiPage_GraEq);
    EXPECT_FALSE(Ui_IsModalOpen());
}

// ---- Encoders ---------------------------------------------------------------------------------

TEST_F(RootTest, EncodersReachTheShownPageAsAdjusts)
{
    Show(UiPage_DynEq);
    Turn(PanelEncoder_Value, 2);
    Turn(PanelEncoder_2, -1);
    Turn(PanelEncoder_3, 5);
    Turn(PanelEncoder_4, -6);
    // The code 0x545 belongs to no encoder here. The exact list below also proves that it left no
    // message with the page.
    EXPECT_EQ(Turn(0x545, 1), 0);
    EXPECT_EQ(Received(UiPage_DynEq), (std::vector<Event>{{UiPage_DynEq, UiMsg_Adjust, UiProp_Value, 2},
                                                          {UiPage_DynEq, UiMsg_Adjust, UiProp_Encoder2, -1},
                                                          {UiPage_DynEq, UiMsg_Adjust, UiProp_Encoder3, 5},
                                                          {UiPage_DynEq, UiMsg_Adjust, UiProp_Encoder4, -6}}));
}

// Milliseconds of the fake clock. Tests set it by hand, so speeds do not depend on how fast the
// test runs.
uint32_t g_now = 0;
uint32_t FakeClock() { return g_now; }

TEST_F(RootTest, EncoderSpeedRisesWithQuickStepsAndResetsAfterAPause)
{
    EncoderSpeed_SetClockForTest(&FakeClock);
    g_now = 5000;
    Turn(PanelEncoder_Value, 1);
    EXPECT_EQ(EncoderSpeed_Get(UiProp_Value), 0);  // the first step finds the last time 0
    // The values follow a decaying sum in whole numbers: the old speed loses a sixteenth and 480
    // is added. That gives 480, then 480 - 30 + 480 = 930, then 930 - 58 + 480 = 1352.
    const int32_t expected[] = {480, 930, 1352};
    for (int32_t speed : expected) {
        g_now += 10;
        Turn(PanelEncoder_Value, 1);
        EXPECT_EQ(EncoderSpeed_Get(UiProp_Value), speed);
    }
    EXPECT_EQ(EncoderSpeed_Get(UiProp_Encoder2), 0);
    // A pause of two seconds drops the speed straight to 0 instead of letting it decay.
    g_now += 2000;
    Turn(PanelEncoder_Value, 1);
    EXPECT_EQ(EncoderSpeed_Get(UiProp_Value), 0);
    EXPECT_EQ(EncoderSpeed_Get(UiProp_Encoder3), 0);
}

TEST_F(RootTest, SecondEncoderKeepsItsOwnSpeed)
{
    EncoderSpeed_SetClockForTest(&FakeClock);
    g_now = 100000;
    Turn(PanelEncoder_2, -1);
    g_now += 20;
    // Two steps count double, so the result is 960 where one step gives 480. The speed is positive
    // though the encoder turns backwards, since it measures the size of the movement and not its
    // direction.
    Turn(PanelEncoder_2, -2);  // one tick, v = 60
    EXPECT_EQ(EncoderSpeed_Get(UiProp_Encoder2), 960);
    EXPECT_EQ(EncoderSpeed_Get(UiProp_Value), 0);
}

TEST_F(RootTest, EncoderSpeedSurvivesAClockWrapAndHugeStepCounts)
{
    EncoderSpeed_SetClockForTest(&FakeClock);
    g_now = 0xFFFFFFF0u;
    Turn(PanelEncoder_Value, 1);
    g_now = 6;  // 22 ms later across the wrap: one tick
    // A separate record holding the time before the wrap and speed 0, so the update can be checked
    // without the encoders' own records. The elapsed time comes out right as an unsigned
    // difference: 16 ms up to the wrap and 6 after it.
    EncoderSpeed speed{0xFFFFFFF0u, 0};
    EncoderSpeed_Update(1, &speed);
    EXPECT_EQ(speed.speed, 480);
    // The clock has not moved since the last update, so this tests a huge count together with no
    // elapsed time. The speed must stay positive instead of overflowing.
    EncoderSpeed_Update(INTPTR_MAX, &speed);
    EXPECT_GT(speed.speed, 0);
    // This count has no positive counterpart, so taking its size by plain negation would overflow.
    EncoderSpeed_Update(INTPTR_MIN, &speed);
    EXPECT_GT(speed.speed, 0);
}

// A value object with the acceleration procedure over a recording base.
UiObject g_accelerated;
intptr_t g_lastStep = 0;
// Keeps the step of an adjust as it arrives after acceleration. The answer 7 is arbitrary and lets
// the test see that the acceleration procedure hands back its base's answer.
intptr_t StepBase(UiObject*, int msg, intptr_t, intptr_t b, intptr_t)
{
    if (msg == UiMsg_Adjust) {
        g_lastStep = b;
    }
    return 7;
}

TEST_F(RootTest, AccelerationMultipliesByThreeAboveOneThousandAndBySevenAboveFourThousand)
{
    // The acceleration procedure comes first and StepBase is the base it forwards to, so
    // g_lastStep holds the multiplied step.
    UiObject_Init(&g_accelerated, &EncoderAccel_Proc, &StepBase, nullptr);
    // The limits themselves belong to the slower side: 1000 still gives factor 1 and 4000 still
    // gives 3. With the step of -2, a speed of 4001 gives -14. A negative speed counts as slow.
    const std::pair<int32_t, intptr_t> cases[] = {{0, 1},    {999, 1},  {1000, 1}, {1001, 3},
                                                  {4000, 3}, {4001, 7}, {7680, 7}, {-5000, 1}};
    for (const auto& [speed, factor] : cases) {
        EncoderSpeed_SetForTest(UiProp_Value, speed);
        g_lastStep = 0;
        EXPECT_EQ(Ui_Send(&g_accelerated, UiMsg_Adjust, UiProp_Value, -2, 0), 7);
        EXPECT_EQ(g_lastStep, -2 * factor) << speed;
    }
    // Only the value encoder's speed counts.
    EncoderSpeed_SetForTest(UiProp_Value, 0);
    // This speed is well above both limits, but the adjust of the second encoder must still arrive
    // as 1.
    EncoderSpeed_SetForTest(UiProp_Encoder2, 9000);
    Ui_Send(&g_accelerated, UiMsg_Adjust, UiProp_Encoder2, 1, 0);
    EXPECT_EQ(g_lastStep, 1);
}

TEST_F(RootTest, TheThirdQuickStepReachesAnAcceleratedValueTripled)
{
    UiObject_Init(&g_accelerated, &EncoderAccel_Proc, &StepBase, nullptr);
    EncoderSpeed_SetClockForTest(&FakeClock);
    g_now = 5000;
    // Speeds are measured directly because this object belongs to no page. The first measurement
    // yields speed 0 and merely sets the time, so the quick steps are counted from the next one.
    EncoderSpeed_Measure(UiProp_Value, 1);
    g_now += 10;
    EncoderSpeed_Measure(UiProp_Value, 1);  // 480
    g_now += 10;
    EncoderSpeed_Measure(UiProp_Value, 1);  // 930
    Ui_Send(&g_accelerated, UiMsg_Adjust, UiProp_Value, 1, 0);
    EXPECT_EQ(g_lastStep, 1);
    g_now += 10;
    EncoderSpeed_Measure(UiProp_Value, 1);  // 1352: measured before the adjust is sent
    Ui_Send(&g_accelerated, UiMsg_Adjust, UiProp_Value, 1, 0);
    EXPECT_EQ(g_lastStep, 3);
    // Messages other than adjust pass unchanged.
    g_lastStep = 0;
    // StepBase records adjusts alone, so the step stays 0 unless the set was turned into one.
    Ui_Send(&g_accelerated, UiMsg_Set, UiProp_Value, 1, 0);
    EXPECT_EQ(g_lastStep, 0);
}

// ---- Notification routing ---------------------------------------------------------------------

// Whether the shown page of index `shown` receives (9, code) when the current channel is 4.
bool Routed(int shown, int code)
{
    // Codes 0 to 63 are channel numbers. 64 and 65 lie above them and reach whichever page is
    // shown.
    if (code == 64 || code == 65) {
        return true;
    }
    // Has to be decided before the channel rule, because 66 must not reach the pages that hear of
    // every channel.
    if (code == 66) {
        return shown == UiPage_Recall || shown == UiPage_Store || shown == UiPage_Utility;
    }
    // The pages that show something of every channel hear of every channel.
    const bool everyChannel = shown == UiPage_LocalView || shown == UiPage_AllChannels || shown == UiPage_Group;
    return everyChannel || code == 4;
}

TEST_F(RootTest, NotificationsReachTheShownPageByTheRoutingTable)
{
    Ui_Send(UiRoot_Model(kUiIdCurrentChannel), UiMsg_Set, UiProp_Value, 4, 0);
    for (int shown = 0; shown < UiPage_Count; ++shown) {
        Show(shown);
        for (int code = 0; code <= 66; ++code) {
            Log().clear();
            EXPECT_EQ(Ui_RouteChannelNotify(code), 1);
            const auto got = Received(shown);
            if (Routed(shown, code)) {
                EXPECT_EQ(got, (std::vector<Event>{{shown, UiMsg_Update, code, 0}})) << shown << " " << code;
            } else {
                EXPECT_TRUE(got.empty()) << shown << " " << code;
            }
            for (const Event& e : Log()) {
                EXPECT_EQ(e.page, shown) << "only the shown page is told";
            }
        }
        // Codes outside 0 to 66 are answered with 1 like the others but must reach nobody.
        for (int code : {-1, 67, 1000}) {
            Log().clear();
            EXPECT_EQ(Ui_RouteChannelNotify(code), 1);
            EXPECT_TRUE(Log().empty());
        }
    }
}

// A device list that records what reaches it, ahead of the page.
UiObject g_deviceList;
// Logs under 100, which is no page index, so its entries can be told apart from those of the pages
// in the shared log.
intptr_t DeviceListProc(UiObject*, int msg, intptr_t a, intptr_t b, intptr_t)
{
    Log().push_back({100, msg, a, b});
    return 1;
}

class RootWithDeviceListTest : public RootTest {
protected:
    // The replaced hook runs during the build and binds the device list alone. With no model
    // lookup bound, the root has to manage without status models.
    void Customise(UiBuildHooks& hooks) override
    {
        hooks.statusModel = [](UiObject*) {
            UiObject_Init(&g_deviceList, &DeviceListProc, nullptr, nullptr);
            const UiRootBindings b{nullptr, &g_deviceList, nullptr};
            UiRoot_SetBindings(b);
        };
    }
};

TEST_F(RootWithDeviceListTest, SystemValuesReachTheDeviceListFirstAndTheBuildRefreshesIt)
{
    // The fixture has already built the panel once. It is reset and built again by hand so that
    // the log starts empty and shows what the build itself sends.
    UiBuild_ResetForTest();
    Log().clear();
    UiBuildHooks hooks;
    Customise(hooks);
    UiBuild_SetHooks(hooks);
    Ui_Send(Root(), UiMsg_Build, 0, 0, 0);
    ASSERT_FALSE(Log().empty());
    // The refresh has to be the last entry, after everything else the build sent to the list.
    EXPECT_EQ(Log().back(), (Event{100, UiMsg_Update, 65, 0}));
    Show(UiPage_Channel);
    Ui_RouteChannelNotify(65);
    // The plain page of this build does not log; the device list does, once.
    EXPECT_EQ(Log(), (std::vector<Event>{{100, UiMsg_Update, 65, 0}}));
    // Without a status model, channel 0 is current and no section key finds a switch.
    EXPECT_EQ(Ui_CurrentChannel(), 0);
    EXPECT_EQ(Key(PanelKey_ChannelInOut), 1);
}

// A link status array that records the pairs it is asked to re-read.
UiObject g_pairLinks;
// Logs under 101, apart from the page indices and from the device list's 100.
intptr_t PairLinksProc(UiObject*, int msg, intptr_t a, intptr_t b, intptr_t)
{
    Log().push_back({101, msg, a, b});
    return 1;
}

class RootWithPairLinksTest : public RootTest {
protected:
    void Customise(UiBuildHooks& hooks) override
    {
        hooks.statusModel = [](UiObject*) {
            UiObject_Init(&g_pairLinks, &PairLinksProc, nullptr, nullptr);
            // Every other binding keeps its default; the pair links are the one thing this fixture
            // adds.
            UiRootBindings b;
            b.pairLinks = &g_pairLinks;
            UiRoot_SetBindings(b);
        };
    }
};

TEST_F(RootWithPairLinksTest, EveryChannelNotificationReReadsItsPairsLinkBeforeThePageHears)
{
    for (int shown : {UiPage_Channel, UiPage_AllChannels, UiPage_Setup}) {
        Show(shown);
        Log().clear();
        Ui_RouteChannelNotify(9);
        ASSERT_FALSE(Log().empty());
        // The message carries the channel as notified, 9, and not the first of its pair, 8. Setup
        // is among the pages tried although it is not told of channel 9, so the links are read
        // again even when the page hears nothing.
        EXPECT_EQ(Log().front(), (Event{101, UiMsg_Update, 1, 9})) << shown;
        EXPECT_EQ(std::count_if(Log().begin(), Log().end(), [](const Event& e) { return e.page == 101; }), 1);
    }
    Log().clear();
    Ui_RouteChannelNotify(64);
    std::vector<Event> pairs;
    // One entry for each of the 32 pairs, named by its even channel from 0 to 62.
    for (int ch = 0; ch < 64; ch += 2) {
        pairs.push_back({101, UiMsg_Update, 1, ch});
    }
    // Taking the smaller size keeps the range inside the log if too few entries arrived; the
    // comparison then fails cleanly instead of reading past the end.
    const std::vector<Event> links(Log().begin(), Log().begin() + std::min<size_t>(Log().size(), pairs.size()));
    EXPECT_EQ(links, pairs) << "an all-channels notification re-reads every pair";
    for (int code : {65, 66, -1, 67}) {
        Log().clear();
        Ui_RouteChannelNotify(code);
        EXPECT_TRUE(std::none_of(Log().begin(), Log().end(), [](const Event& e) { return e.page == 101; })) << code;
    }
}

// Uses no fixture, since RootTest would already have built the panel.
TEST(RootBeforeBuildTest, RoutingDoesNothingBeforeTheBuild)
{
    // As a program starts: the frame buffer made, nothing built on it yet.
    Lcd_Init(nullptr);
    UiBuild_ResetForTest();
    Log().clear();
    for (int code = 0; code <= 66; ++code) {
        EXPECT_EQ(Ui_RouteChannelNotify(code), 1);
    }
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(Ui_ShownPage(UiRoot_Object(), nullptr), -1);
    EXPECT_FALSE(Ui_IsModalOpen());
    // The frame buffer is usable and the routing gave it nothing to show.
    EXPECT_LT(Lcd_Get()->update.x1, 0);
    EXPECT_NE(Lcd_Get()->pixels, nullptr);
}

TEST_F(RootTest, ASecondBuildChangesNothing)
{
    // The fixture has built the panel already. A repeated build message must not append the pages
    // and the keyboard a second time.
    Ui_Send(Root(), UiMsg_Build, 0, 0, 0);
    EXPECT_EQ(ChildList_Count(&UiRoot_Instance()->children), UiPage_Count + 1);
}

}  // namespace

namespace {

// What the painter receives around a key: the status item's repaint, then one flush.
struct PainterLog {
    // Must stay the first member, because LogPainter casts the object's address back to the whole
    // record.
    UiObject head;
    std::vector<std::pair<int, int>> requests;  // message, request code
};
PainterLog g_painterLog;
// Keeps paints, focus paints and flushes in the order they arrive. A flush is stored with code 0,
// since its argument is no request code. Queries are answered with 0 and everything else with 1.
intptr_t LogPainter(UiObject* o, int msg, intptr_t a, intptr_t, intptr_t)
{
    if (msg == UiMsg_Paint || msg == UiMsg_PaintFocus || msg == UiMsg_Flush) {
        reinterpret_cast<PainterLog*>(o)->requests.emplace_back(msg, msg == UiMsg_Flush ? 0 : static_cast<int>(a));
    }
    return msg == UiMsg_Get ? 0 : 1;
}

TEST_F(RootTest, AKeyWithoutEffectOnlyRepaintsTheStatusItemAndFlushes)
{
    UiObject_Init(&g_painterLog.head, &LogPainter, nullptr, nullptr);
    g_painterLog.requests.clear();
    // The recording painter is in place just for the key. The real one is put back before the
    // checks, so whatever runs later, the fixture's cleanup included, does not draw into the log.
    ScreenPainter_SetPointer(&g_painterLog.head);
    EXPECT_EQ(Key(0x535), 0);
    ScreenPainter_SetPointer(&ScreenPainter_Instance()->base.head);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(g_painterLog.requests,
              (std::vector<std::pair<int, int>>{{UiMsg_Paint, PaintReq_RestoreBackground}, {UiMsg_Flush, 0}}));
}

TEST_F(RootTest, AnEncoderTurnFlushesOnce)
{
    UiObject_Init(&g_painterLog.head, &LogPainter, nullptr, nullptr);
    g_painterLog.requests.clear();
    ScreenPainter_SetPointer(&g_painterLog.head);
    Turn(PanelEncoder_3, 1);
    ScreenPainter_SetPointer(&ScreenPainter_Instance()->base.head);
    // The recording pages draw nothing, so the flush stands alone. Unlike a key, an encoder turn
    // does not repaint the status item.
    EXPECT_EQ(g_painterLog.requests, (std::vector<std::pair<int, int>>{{UiMsg_Flush, 0}}));
}

}  // namespace

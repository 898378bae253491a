// The Utility page: its rows, hints and lock classes, where its settings are kept, and the unit
// lock played through the keys as a user would (set a key, lock, try a locked value, unlock with
// a wrong and the right key, restart the model and find the lock kept).
#include "ViewsFixture.h"

#include "device/notify/ObserverQueue.h"
#include "device/bridge/ParamBridge.h"
#include "device/model/FsPort.h"
#include "device/model/Setting.h"
#include "panel/object/UiState.h"
#include "device/presets/Preset.h"
#include "pages/channel/ChannelBar.h"
#include "pages/channel/ChannelStatus.h"
#include "pages/setup/SetupProxy.h"
#include "support/ScratchFolder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace viewstest {
namespace {

using UtilityTest = ViewsTest;

// The observer hooks are plain function pointers without a context argument, so both recorders
// share this list. It lives for the whole process, and a test that uses it has to clear it first.
std::vector<uint32_t>& Queued()
{
    static std::vector<uint32_t> queued;
    return queued;
}
// Keeps the id alone, since the tests ask whether something was queued and not with what value.
// Returns 0, as does the recorder for strings.
int32_t RecordQueue(int32_t, uint32_t id, int32_t)
{
    Queued().push_back(id);
    return 0;
}
int32_t RecordQueueString(int32_t, uint32_t id, std::string_view)
{
    Queued().push_back(id);
    return 0;
}

// Reads the buffer of the hint widget directly. It holds the text from the last refresh, which can
// lag behind a changed lock level until the row is focused again.
const char* HintShown() { return UtilityPage.hint.text.text; }

// Enters a four-digit key into the open key panel and presses OK on the right-hand button.
void EnterKey(const std::array<int, 4>& digits)
{
    // Encoder steps are relative, so this gives the wanted digits only when the panel has just
    // opened with zeros. The step right is left out after the fourth digit, the last one.
    for (int i = 0; i < 4; ++i) {
        Ui_Send(UiRoot_Object(), UiMsg_Encoder, PanelEncoder_Value, digits[static_cast<size_t>(i)], 0);
        if (i < 3) {
            Ui_Send(UiRoot_Object(), UiMsg_Key, PanelKey_Right, 0, 0);
        }
    }
    // Down moves from the digits to the buttons and lands on the right-hand one, so OK submits the
    // key.
    Ui_Send(UiRoot_Object(), UiMsg_Key, PanelKey_Down, 0, 0);
    Ui_Send(UiRoot_Object(), UiMsg_Key, PanelKey_Ok, 0, 0);
}

// Pins the row order, which the other tests rely on when they focus a row by number. The ids are
// not in ascending order, so the table has to follow the screen.
TEST_F(UtilityTest, ListsTheNineRowsInOrderWithEmptyHintsOnTheFirstFive)
{
    ShowUtility();
    ASSERT_EQ(TreeView_VisibleCount(&UtilityPage.list), kUtilityMenuRows);
    const char* captions[] = {
        "UI channel sync.:", "Show preset name:", "GraphEQ graph:", "Framerate:",        "GraphEQ edit:",
        "Lock level:",       "Lock key:",         "Clear settings", "Delete all presets"};
    const int32_t ids[] = {0x1001, 0xA004, 0xA005, 0xA008, 0xA009, 0xA11E, 0xA00A, 0xA006, 0xA007};
    for (int row = 0; row < kUtilityMenuRows; ++row) {
        // The hint and the focused id follow the focus, so it has to move before either is read.
        FocusRow(row);
        EXPECT_EQ(UtilityPage_FocusedId(), ids[row]) << row;
        EXPECT_STREQ(UtilityPage.items[row].label, captions[row]);
        if (row < 5) {
            EXPECT_STREQ(HintShown(), "") << row;
        }
    }
    FocusRow(5);
    EXPECT_STREQ(HintShown(), "No constraints.");
    FocusRow(6);
    EXPECT_STREQ(HintShown(), "Press OK to change key");
    FocusRow(7);
    EXPECT_STREQ(HintShown(), "Press OK to clear current settings");
    FocusRow(8);
    EXPECT_STREQ(HintShown(), "Press OK to delete all presets");
}

// Turns each row by one step and looks at whether the value moved. The frame rate freezes from
// level 1, the two graphic EQ rows are still free at 1 but frozen at 3, and channel sync moves
// even at 4.
TEST_F(UtilityTest, LockClassesDecideWhichRowsALockLevelFreezes)
{
    ShowUtility();
    struct Case {
        int32_t level;
        int row;
        bool changes;
    };
    // Rows: 0 channel sync (class 0), 2 graph mode (graphic EQ), 3 frame rate (channel edits),
    // 4 edit mode (graphic EQ).
    const Case cases[] = {
        {0, 0, true},  {0, 2, true},  {0, 3, true}, {0, 4, true},  {1, 0, true},
        {1, 2, true},  {1, 3, false}, {1, 4, true}, {3, 0, true},  {3, 2, false},
        {3, 3, false}, {3, 4, false}, {4, 0, true}, {4, 2, false}, {4, 3, false},
    };
    for (const Case& c : cases) {
        SetLockLevel(c.level);
        FocusRow(c.row);
        ParamModel* m = &UtilityPage.models[c.row];
        const int32_t before = m->value;
        Turn(1);
        EXPECT_EQ(m->value != before, c.changes) << "level " << c.level << " row " << c.row;
        // Puts the row back to zero so that the next case on it again starts where a step up is
        // possible.
        m->value = 0;
    }
}

// Four rows are changed in one go and then looked up in the stored settings, the panel's own
// settings and the queue to other stations. The queue must stay empty for all four.
TEST_F(UtilityTest, SettingsReachTheirStorageAndTheLockRowsAreNeverQueuedToOtherStations)
{
    Queued().clear();
    const ObserverQueueHooks hooks{&RecordQueue, &RecordQueueString};
    ObserverQueue_SetHooks(hooks);
    ShowUtility();
    FocusRow(2);
    Turn(1);  // graph mode "Curve"
    FocusRow(3);
    Turn(2);  // frame rate "29.97": only for the run
    FocusRow(4);
    Turn(3);  // edit mode "Curve"
    FocusRow(5);
    Turn(4);  // no key: the lock level changes freely
    EXPECT_EQ(Stored(SYS_SHOW_GRAPH), 1);
    // The frame rate is the exception: the panel holds 2, but the stored value stays 0, so it is
    // gone after a restart.
    EXPECT_EQ(Stored(SYS_FRAMERATE), 0);
    EXPECT_EQ(UiSettings_Get(kUiIdFramerate), 2);
    EXPECT_EQ(Stored(SYS_GRAPH_WIDTH_MODE), 3);
    EXPECT_EQ(Stored(SYS_LOCK_LEVEL), 4);
    EXPECT_EQ(UiState_LockLevel(), 4);
    EXPECT_EQ(UiState_Setting(0xA009, -1), 3);
    EXPECT_EQ(UiState_Setting(0xA005, -1), 1);
    EXPECT_TRUE(Queued().empty());
    // The recorders are taken out again, so later tests do not write to the shared list.
    ObserverQueue_SetHooks({});
}

// The encoder must not alter the key on its row, or it could be changed without knowing the old
// one. OK is the way in, and it starts by asking for the old key even when none is set.
TEST_F(UtilityTest, ValueStepsOnTheKeyRowAreDroppedAndOkOpensTheKeyChange)
{
    ShowUtility();
    FocusRow(6);
    Turn(5);
    EXPECT_EQ(UiSettings_LockKey(), 0);
    Key(PanelKey_Ok);
    ASSERT_EQ(ShownModal(), &LockKeyPanelObject.head);
    EXPECT_EQ(LockKeyPanelObject.mode, LockKeyMode_Old);
    EXPECT_STREQ(LockKeyPanelObject.lines[0], "Enter old lock key:");
}

TEST_F(UtilityTest, TheLockIsRealFromSettingTheKeyToARestart)
{
    Setting_FactoryDefaults();  // a whole image, as a running station holds it
    ShowUtility();
    // Set the key 1234: four zero digits are the old key while none is set.
    FocusRow(6);
    Key(PanelKey_Ok);
    // The old key is accepted and the same panel goes on to ask for the new one, without closing
    // in between.
    EnterKey({0, 0, 0, 0});
    EXPECT_EQ(LockKeyPanelObject.mode, LockKeyMode_New);
    EXPECT_STREQ(LockKeyPanelObject.lines[0], "Enter new lock key:");
    EnterKey({1, 2, 3, 4});
    EXPECT_STREQ(LockKeyPanelObject.lines[0], "New key set");
    EXPECT_EQ(ShownModal(), &LockKeyPanelObject.head);  // the outcome stays until OK
    Key(PanelKey_Ok);
    EXPECT_EQ(ShownModal(), nullptr);
    EXPECT_EQ(Stored(SYS_LOCK_KEY), 1234);

    // Without the key the lock level does not move.
    FocusRow(5);
    // From here on a key is set, so the level refuses to move until that key has been entered.
    Turn(4);
    EXPECT_EQ(UiState_LockLevel(), 0);

    // A wrong key: refused, shown until OK, nothing changes.
    Key(PanelKey_Ok);
    ASSERT_EQ(ShownModal(), &LockKeyPanelObject.head);
    EXPECT_EQ(LockKeyPanelObject.mode, LockKeyMode_Enter);
    EnterKey({4, 3, 2, 1});
    EXPECT_STREQ(LockKeyPanelObject.lines[0], "Key not accepted");
    EXPECT_EQ(ShownModal(), &LockKeyPanelObject.head);
    Key(PanelKey_Ok);
    EXPECT_EQ(ShownModal(), nullptr);
    Turn(4);
    EXPECT_EQ(UiState_LockLevel(), 0);

    // The right key opens the level while the focus stays on the row: lock the unit.
    Key(PanelKey_Ok);
    // An accepted key closes the panel at once, while a refused one above stayed as a notice and
    // needed one more OK.
    EnterKey({1, 2, 3, 4});
    EXPECT_EQ(ShownModal(), nullptr);
    Turn(4);
    EXPECT_EQ(UiState_LockLevel(), 4);
    // The acceptance lasts for more than one step: the level goes 4, 3, 4 without the key being
    // asked for again.
    Turn(-1);
    EXPECT_EQ(UiState_LockLevel(), 3);
    Turn(1);
    EXPECT_EQ(UiState_LockLevel(), 4);
    EXPECT_EQ(ShownModal(), nullptr);
    EXPECT_EQ(Stored(SYS_LOCK_LEVEL), 4);

    // A locked value: the graph mode is a graphic-EQ edit.
    FocusRow(2);
    // At level 4 even the graphic EQ rows are frozen, so the step is dropped and the value stays
    // 0.
    Turn(1);
    EXPECT_EQ(UtilityPage.models[2].value, 0);

    // Restart: settings.svl written, the model cleared and loaded from the file, the panel rebuilt.
    char folder[] = "/tmp/sonvale-lock-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ASSERT_EQ(FsPort_SetRoot(folder), 0);
    ASSERT_EQ(Setting_Write(), 1);
    Model_Clear();
    // Shows that clearing really emptied the model. Without it, the values after loading could be
    // leftovers from memory instead of the file.
    EXPECT_EQ(Stored(SYS_LOCK_LEVEL), 0);
    Setting_Load();
    // The folder can go as soon as the file has been loaded; what follows works from the model.
    std::filesystem::remove_all(folder);
    EXPECT_EQ(Stored(SYS_LOCK_LEVEL), 4);
    EXPECT_EQ(Stored(SYS_LOCK_KEY), 1234);
    // The panel's state is static and has to be reset before building again. Otherwise the level
    // and the acceptance of the first run would still be there and the checks would prove nothing
    // about the restart.
    UiBuild_ResetForTest();
    UiSettings_ResetForTest();
    NotifyHub_ResetForTest();
    pagestest::ResetPages();
    Build();
    Ui_Send(Root(), UiMsg_Activate, 0, 0, 0);
    EXPECT_EQ(UiState_LockLevel(), 4);
    EXPECT_EQ(UiSettings_LockKey(), 1234);
    ShowUtility();
    FocusRow(5);
    // The acceptance does not outlive the restart: the level is still 4 after this turn, and the
    // key has to be entered once more.
    Turn(-4);
    EXPECT_EQ(UiState_LockLevel(), 4);
    Key(PanelKey_Ok);
    EnterKey({1, 2, 3, 4});
    Turn(-4);
    EXPECT_EQ(UiState_LockLevel(), 0);
}

// The acceptance ends when the focus leaves the row. Going up and coming straight back is enough,
// and both turns that follow are refused although the correct key 0007 was entered before.
TEST_F(UtilityTest, AnAcceptedKeyCountsOnlyForTheLockLevelRow)
{
    Sys_SetC00(ModelId_Make(MODEL_CLASS_SYSTEM, SYS_LOCK_KEY), 7);
    ShowUtility();
    FocusRow(5);
    Key(PanelKey_Ok);
    EnterKey({0, 0, 0, 7});
    EXPECT_EQ(ShownModal(), nullptr);
    EXPECT_STREQ(HintShown(), "No constraints.");
    Key(PanelKey_Up);
    Key(PanelKey_Down);
    Turn(2);
    EXPECT_EQ(UiState_LockLevel(), 0);
    Turn(3);
    EXPECT_EQ(UiState_LockLevel(), 0);
    // Sets the level directly, not through the locked row, to show when the hint is refreshed: the
    // old text stays until the row is focused again.
    SetLockLevel(2);
    EXPECT_STREQ(HintShown(), "No constraints.");  // shown until the next paint of the hint
    Key(PanelKey_Up);
    Key(PanelKey_Down);
    EXPECT_STREQ(HintShown(), "Access to graph EQ only.");
}

// Zero means that no key is set. After 0042 is replaced by 0000 the level moves again without the
// key panel.
TEST_F(UtilityTest, ANewKeyOfZerosClearsTheKey)
{
    Sys_SetC00(ModelId_Make(MODEL_CLASS_SYSTEM, SYS_LOCK_KEY), 42);
    ShowUtility();
    FocusRow(6);
    Key(PanelKey_Ok);
    EnterKey({0, 0, 4, 2});
    EnterKey({0, 0, 0, 0});
    EXPECT_STREQ(LockKeyPanelObject.lines[0], "New key set");
    Key(PanelKey_Ok);
    EXPECT_EQ(Stored(SYS_LOCK_KEY), 0);
    FocusRow(5);
    Turn(3);
    EXPECT_EQ(UiState_LockLevel(), 3);
}

TEST_F(UtilityTest, AClickOnTheThirdRowFocusesItsItem)
{
    ShowUtility();
    // The list starts at y 22 with rows 18 high, so y is 63 and (63 - 22) / 18 gives row 2, the
    // third. Nine rows end at 22 + 9 * 18 = 184, which puts the click at 230 below the list.
    EXPECT_TRUE(UtilityPage_HitTest(100, 22 + 2 * 18 + 5));
    EXPECT_EQ(UtilityPage_FocusedId(), kUiIdGeqGraphMode);
    EXPECT_FALSE(UtilityPage_HitTest(100, 230));
}

// Channel index 4 is shown as "Ch. 5". The title is fetched with a message that fills the caller's
// buffer, so its size is passed along with it.
TEST_F(UtilityTest, TheHintLineCarriesTheChannelTitle)
{
    SetCurrentChannel(4);
    ShowUtility();
    char title[32] = {};
    Ui_Send(&UtilityPage.title.head, UiMsg_Get, UiProp_Text, sizeof title, Ui_Word(title));
    EXPECT_STREQ(title, "Ch. 5");
    EXPECT_EQ(UtilityPage.title.frame.x, 262);
    EXPECT_EQ(UtilityPage.hint.frame.width, 253);
}

TEST_F(UtilityTest, ClearCurrentSettingsAsksFirstAndThenResetsEveryChannel)
{
    ASSERT_EQ(ParamBridge_Set(0x2001, 1), 0);           // channel 1 muted
    // Each channel takes six ids here, so the mute of the last of 64 channels is 6 * 63 = 378 past
    // that of the first. Testing both ends shows that the reset covers the range.
    ASSERT_EQ(ParamBridge_Set(0x2001 + 6 * 63, 1), 0);  // channel 64 muted
    ShowUtility();
    FocusRow(7);
    Key(PanelKey_Ok);
    ASSERT_EQ(ShownModal(), &UtilityPage.confirm.head);
    EXPECT_STREQ(UtilityPage.lines[0], "Please confirm");
    EXPECT_STREQ(UtilityPage.lines[1], "Clear current settings.");
    // The box opens on the left-hand button: OK there closes it and changes nothing.
    Key(PanelKey_Ok);
    EXPECT_EQ(ShownModal(), nullptr);
    int32_t mute = 0;
    ParamBridge_Get(0x2001, &mute);
    // Closing the box on the left button must leave the mute in place. This has to be read before
    // the second round, which clears it.
    EXPECT_EQ(mute, 1);
    Key(PanelKey_Ok);
    // One step right leads to the button that confirms, so clearing takes a deliberate move and
    // not just a second OK.
    Key(PanelKey_Right);
    Key(PanelKey_Ok);
    EXPECT_EQ(ShownModal(), nullptr);
    EXPECT_STREQ(UtilityPage.lines[0], "Clearing current");
    ParamBridge_Get(0x2001, &mute);
    EXPECT_EQ(mute, 0);
    ParamBridge_Get(0x2001 + 6 * 63, &mute);
    EXPECT_EQ(mute, 0);
}

// Builds a small tree with nested folders, files at several levels, a preset in the default folder
// and a link, and then compares everything that is left. The default folders are removed and made
// anew, which is why they are both counted as removed and found again.
TEST_F(UtilityTest, DeleteAllPresetsAsksFirstThenLeavesOnlyTheSettingsFileAndTheDefaultFolders)
{
    ScratchFolder scratch("utility-delete");
    const std::string root = scratch.Path() + "/root";
    ASSERT_EQ(Preset_InitFolders(root), 0u);
    // The root must point to the scratch folder before the action runs, as everything below the
    // root except the settings file is deleted.
    ASSERT_EQ(FsPort_SetRoot(root), 0);
    namespace fs = std::filesystem;
    fs::create_directories(root + "/Live/Sub");
    for (const char* file : {"/Live/a.pch", "/Live/Sub/b.psc", "/default/c.pch", "/Setup.pss", "/settings.svl"}) {
        std::FILE* f = std::fopen((root + file).c_str(), "w");
        ASSERT_NE(f, nullptr) << file;
        std::fputs("x", f);
        std::fclose(f);
    }
    fs::create_symlink(scratch.Path(), root + "/outside");  // a link is removed, not followed
    ShowUtility();
    FocusRow(8);
    Key(PanelKey_Ok);
    ASSERT_EQ(ShownModal(), &UtilityPage.confirm.head);
    EXPECT_STREQ(UtilityPage.lines[1], "Delete all presets.");
    Key(PanelKey_Ok);  // left-hand button: nothing goes
    EXPECT_TRUE(fs::exists(root + "/Live/a.pch"));
    Key(PanelKey_Ok);
    Key(PanelKey_Right);
    Key(PanelKey_Ok);
    EXPECT_EQ(ShownModal(), nullptr);
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        left.push_back(fs::relative(e.path(), root).string());
    }
    // A directory iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"^factory", "^factory/empty.pch", "default", "settings.svl"}));
    EXPECT_TRUE(fs::exists(scratch.Path() + "/root"));
    EXPECT_STREQ(UtilityPage.lines[0], "Presets deleted:");
    // Live, Live/Sub, their two files, default/c.pch, Setup.pss, the link, and the old default
    // folders with the empty preset.
    EXPECT_STREQ(UtilityPage.lines[1], "10 entries removed.");
    // Takes the port off the scratch folder, so a later test does not work on a path that is gone.
    FsPort_ResetForTest();
}

TEST_F(UtilityTest, CancelClosesAnActionBoxAndNothingHappens)
{
    ASSERT_EQ(ParamBridge_Set(0x2001, 1), 0);
    ShowUtility();
    FocusRow(7);
    Key(PanelKey_Ok);
    // The focus is put on the confirming button on purpose: cancel has to close the box without
    // running the action, whichever button is selected.
    Key(PanelKey_Right);  // on the button that would clear
    ASSERT_EQ(ShownModal(), &UtilityPage.confirm.head);
    Ui_Send(Root(), UiMsg_Cancel, 0, 0, 0);
    EXPECT_EQ(ShownModal(), nullptr);
    int32_t mute = 0;
    ParamBridge_Get(0x2001, &mute);
    EXPECT_EQ(mute, 1);
}

TEST_F(UtilityTest, ActivationOpensTheStatusLinkTheProxyAndTheHintSubscriptions)
{
    ShowUtility();
    // Searches the rows in use and needs id and listener to match in the same row, as one id can
    // have several listeners: the lock level, for one, is expected for the proxy as well as for
    // the hint.
    auto subscribed = [](int32_t id, UiObject* listener) {
        for (int32_t i = 0; i < ParamNotifyHub.count; ++i) {
            if (ParamNotifyHub.rows[i].id == id && ParamNotifyHub.rows[i].listener == listener) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(subscribed(kUiIdCurrentChannel, &ChannelStateLink));
    EXPECT_TRUE(subscribed(0x1200, &ChannelStateLink));  // the name of channel 1
    EXPECT_TRUE(subscribed(kUiIdChannelSync, &SetupProxy));
    EXPECT_TRUE(subscribed(0xA11D, &SetupProxy));
    EXPECT_TRUE(subscribed(kUiIdLockLevel, &SetupProxy));
    for (int32_t id : {0xA11E, 0xA00B, 0xA123, 0xA124, 0xA126}) {
        EXPECT_TRUE(subscribed(id, &UtilityPage.hint.head)) << id;
    }
    // Strictly less, because a hub filled to its capacity could not show whether a further
    // subscription had been wanted.
    EXPECT_LT(ParamNotifyHub.count, ParamNotifyHub.capacity);  // room left in the hub
}

// Level 1 is enough to refuse both actions. The refusal comes before the question, so OK on these
// rows does not even open the box.
TEST_F(UtilityTest, TheActionsAreRefusedWhileChannelEditsAreLocked)
{
    SetLockLevel(1);
    ShowUtility();
    for (int row : {7, 8}) {
        FocusRow(row);
        Key(PanelKey_Ok);
        EXPECT_EQ(ShownModal(), nullptr) << row;
    }
}

TEST_F(UtilityTest, TheCopyActionRunsAtOnceWithoutAsking)
{
    static int copies = 0;
    // A bare object whose procedure counts copy messages and answers 1. It is static, so the
    // pointer stored in the page stays valid after the test ends, and so is the counter, which the
    // captureless lambda could not reach otherwise.
    static UiObject target{[](UiObject*, int msg, intptr_t, intptr_t, intptr_t) -> intptr_t {
                               copies += msg == UiMsg_Copy ? 1 : 0;
                               return 1;
                           },
                           0,
                           nullptr,
                           nullptr,
                           0,
                           0,
                           {0, 0},
                           1,
                           nullptr,
                           nullptr};
    // Statics are initialised once, so a repeated run in the same process would go on counting
    // from the run before.
    copies = 0;
    ShowUtility();
    UtilityPage.copyTarget = &target;
    // The action id goes directly to the box. For this one the copy message is sent during
    // activation, so the count is already 1 without an OK and no modal is left on the page.
    Ui_Send(&UtilityPage.confirm.head, UiMsg_Activate, kUiIdCopy, 0, Ui_Word(&UtilityPage.page.head));
    EXPECT_EQ(copies, 1);
    EXPECT_STREQ(UtilityPage.lines[0], "Copying.");
    EXPECT_EQ(ShownModal(), nullptr);
}

}  // namespace
}  // namespace viewstest

// The Setup page: the tree and its hints, typed addresses and names, the greyed items, the lock,
// and the system backup stored and recalled under the preset root.
#include "pages/views/ViewsFixture.h"

#include "VQKernel/VQTasking.h"
#include "device/model/FsPort.h"
#include "device/presets/Preset.h"
#include "pages/setup/SetupPage.h"
#include "pages/setup/SetupProxy.h"
#include "panel/draw/Palette.h"
#include "platform/Files.h"
#include "support/ScratchFolder.h"

#include <cerrno>
#include <cstring>
#include <span>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace viewstest {
namespace {

struct Pause {
    uint32_t ms;
    std::string lines;
};
std::vector<Pause>& Pauses()
{
    static std::vector<Pause> pauses;
    return pauses;
}
// Each pause of the backup with what the box said at that moment.
void RecordSleep(uint32_t ms)
{
    const auto& l = SetupPage.backupLines;
    Pauses().push_back({ms, std::string(l[0]) + "|" + l[1] + "|" + l[2]});
}

class SetupPageTest : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        ASSERT_FALSE(scratch.Path().empty());
        root = scratch.Path() + "/root";
        ASSERT_EQ(Preset_InitFolders(root), 0u);
        ASSERT_EQ(FsPort_SetRoot(root), 0);
        Pauses().clear();
        Task_SetSleepHookForTest(&RecordSleep);
        Key(PanelKey_Page6 + 2);
    }
    void TearDown() override
    {
        Task_SetSleepHookForTest(nullptr);
        Preset_ResetForTest();
        FsPort_ResetForTest();
        SetupProxy_ResetForTest();
        std::filesystem::permissions(root + "/^factory", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
        ViewsTest::TearDown();
    }

    // Walks the tree with the keys, opening the folders on the way, until item `index` is selected.
    static void Select(int index)
    {
        for (int i = 0; i < 60; ++i) {
            Key(PanelKey_Up);
        }
        for (int guard = 0; guard < 200 && SetupPage_SelectedIndex() != index; ++guard) {
            const int at = SetupPage_SelectedIndex();
            bool ancestor = false;
            for (int p = SetupItemTable[index].parent; p >= 0; p = SetupItemTable[p].parent) {
                ancestor = ancestor || p == at;
            }
            if (ancestor && SetupPage.items[at].expanded == 0) {
                Key(PanelKey_Right);
            } else if (!ancestor && SetupPage.items[at].expanded != 0) {
                Key(PanelKey_Left);
            }
            Key(PanelKey_Down);
        }
        ASSERT_EQ(SetupPage_SelectedIndex(), index);
    }
    static int IndexOf(int32_t id)
    {
        for (int i = 0; i < kSetupItems; ++i) {
            if (SetupItemTable[i].id == id) {
                return i;
            }
        }
        return -1;
    }
    static std::string Shown(int index)
    {
        char text[64] = {};
        Ui_Send(&SetupPage.items[index].head, UiMsg_Get, UiProp_Text, sizeof text, Ui_Word(text));
        return text;
    }
    // The keyboard's buffer holds the text when Done is pressed.
    static void Enter(const char* text)
    {
        Ui_CopyText(SetupEditBuffer, sizeof SetupEditBuffer, text);
        Ui_Send(UiBuild_Keyboard(), UiMsg_Done);
    }
    static bool KeyboardShown() { return Ui_Send(UiBuild_Keyboard(), UiMsg_Get, UiProp_Hidden) == 0; }
    static UiObject* SetupPageObject() { return &SetupPage.page.head; }
    void Confirm() { Key(PanelKey_Ok); }
    static bool RowHasInk(ListRow* row, uint32_t ink)
    {
        const Frame& f = row->field.frame;
        for (int y = f.y; y < f.y + f.height; ++y) {
            for (int x = f.x; x < f.x + f.width && x < kLcdWidth; ++x) {
                if (Lcd_GetPixel(x, y) == ink) {
                    return true;
                }
            }
        }
        return false;
    }

    // The whole width of the row (label and value), not only the value column its field ends at.
    static bool WholeRowHasInk(ListRow* row, uint32_t ink)
    {
        const Frame& f = row->field.frame;
        for (int y = f.y; y < f.y + f.height; ++y) {
            for (int x = kBrowserRowsRect.x; x < kBrowserRowsRect.x + kBrowserRowsRect.w; ++x) {
                if (Lcd_GetPixel(x, y) == ink) {
                    return true;
                }
            }
        }
        return false;
    }

    static std::vector<uint32_t> RowPixels(ListRow* row)
    {
        std::vector<uint32_t> pixels;
        const Frame& f = row->field.frame;
        for (int y = f.y; y < f.y + f.height; ++y) {
            for (int x = kBrowserRowsRect.x; x < kBrowserRowsRect.x + kBrowserRowsRect.w; ++x) {
                pixels.push_back(Lcd_GetPixel(x, y));
            }
        }
        return pixels;
    }

    ScratchFolder scratch{"setup-page"};
    std::string root;
};

TEST_F(SetupPageTest, EachItemShowsTheHintOfWhatItAccepts)
{
    struct Case {
        int index;
        const char* hint;
    };
    const Case cases[] = {
        {0, ""},
        {2, "Not available"},         // input select
        {7, "Use adjust to change"},  // I/O mode
        {9, "Not available"},         // maximum AD level
        {17, "Not available"},        // DA output
        {32, "Not available"},        // clock source
        {33, "Not available"},        // rate
        {34, "Not available"},        // error handling
        {36, "Read only"},
        {37, "Read only"},
        {38, "Use adjust to change"},
        {39, "Press OK to rename"},
        {40, "Use adjust to change"},
        {41, "Press OK to change"},
        {42, "Press OK to change"},
        {43, "Use adjust to change"},
        {44, ""},
        {45, "Press OK to store"},
        {46, "Press OK to recall"},
    };
    for (const Case& c : cases) {
        Select(c.index);
        EXPECT_STREQ(SetupPage_HintText(), c.hint) << SetupItemTable[c.index].label;
    }
}

TEST_F(SetupPageTest, AddressTextsParseByGroupsAndAnythingElseIsRefused)
{
    struct Case {
        const char* text;
        int result;
        uint32_t value;
    };
    const Case cases[] = {
        {"192.168.1.10", 0, 0xC0A8010A},
        {"10.0.0", 0, 0x0A000000},
        {"256.1.1.1", 0, 0x00010101},
        {"10.300.1.1", 0, 0x0A2C0101},
        {"7", 0, 0x07000000},
        {"", -1, 0},
        {"abc", -1, 0},
        {"1.2.3.4.5", -1, 0},
        {"1234.1.1.1", -1, 0},
        {"1..2", -1, 0},
        {"1.2.3.4x", -1, 0},
        {"1,2,3,4", -1, 0},
    };
    for (const Case& c : cases) {
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(SetupPage_ParseAddress(c.text, &value), c.result) << c.text;
        EXPECT_EQ(value, c.result == 0 ? c.value : 0xDEADBEEF) << c.text;
    }
}

TEST_F(SetupPageTest, OkOnTheAddressTypesItOnTheKeyboardAndARefusedTextChangesNothing)
{
    const int ip = IndexOf(kSetupIdAddress);
    Select(ip);
    Confirm();
    ASSERT_TRUE(KeyboardShown());
    EXPECT_STREQ(SetupEditBuffer, "0.0.0.0");
    // Done hands the typed text to the page, which gives it to the item.
    Enter("10.0.0");
    EXPECT_FALSE(KeyboardShown());
    EXPECT_EQ(Shown(ip), "10.0.0.0");
    EXPECT_EQ(SetupPage.models[ip].value, 0x0A00);
    EXPECT_EQ(SetupPage.lower[ip].value, 0x0000);
    Ui_Send(SetupPageObject(), UiMsg_Set, UiProp_EnteredText, 0, Ui_Word("256.1.1.1"));
    EXPECT_EQ(Shown(ip), "0.1.1.1");
    Ui_Send(SetupPageObject(), UiMsg_Set, UiProp_EnteredText, 0, Ui_Word("10.300.1.1"));
    EXPECT_EQ(Shown(ip), "10.44.1.1");
    Ui_Send(SetupPageObject(), UiMsg_Set, UiProp_EnteredText, 0, Ui_Word("ten.one"));
    EXPECT_EQ(Shown(ip), "10.44.1.1");
    EXPECT_STRNE(SetupPage_HintText(), "Press OK to change");
    Key(PanelKey_Up);
    Key(PanelKey_Down);
    EXPECT_STREQ(SetupPage_HintText(), "Press OK to change");
}

TEST_F(SetupPageTest, TheHintFollowsTheLastAddressEnteredNotAnEarlierRefusal)
{
    const int ip = IndexOf(kSetupIdAddress);
    Select(ip);
    Confirm();
    Enter("ten.one");
    EXPECT_STREQ(SetupPage_HintText(), "Not an address: not changed");
    Confirm();
    ASSERT_TRUE(KeyboardShown());
    Enter("10.1.2.3");
    EXPECT_EQ(Shown(ip), "10.1.2.3");
    EXPECT_STREQ(SetupPage_HintText(), "Press OK to change");
}

TEST_F(SetupPageTest, TurningDhcpOnAndOffGreysAndRestoresTheWholeAddressRows)
{
    const int dhcp = IndexOf(kSetupIdDhcp);
    Select(dhcp);
    ListRow* rows[2] = {UiObject_As<ListRow>(SetupPage.items[IndexOf(kSetupIdAddress)].rowWidget),
                        UiObject_As<ListRow>(SetupPage.items[IndexOf(kSetupIdMask)].rowWidget)};
    ASSERT_NE(rows[0], nullptr);
    ASSERT_NE(rows[1], nullptr);
    // Label and value change together: no part keeps the ink of the other state.
    Turn(1);
    for (ListRow* row : rows) {
        EXPECT_TRUE(WholeRowHasInk(row, 0xA534));
        EXPECT_FALSE(WholeRowHasInk(row, kColourInk));
    }
    Turn(-1);
    for (ListRow* row : rows) {
        EXPECT_TRUE(WholeRowHasInk(row, kColourInk));
        EXPECT_FALSE(WholeRowHasInk(row, 0xA534));
    }
}

TEST_F(SetupPageTest, AValueChangedInTheDeviceRepaintsItsRowAndTheFocusedRowKeepsItsLook)
{
    const int cluster = IndexOf(kSetupIdCluster);
    Select(cluster);
    ListRow* row = UiObject_As<ListRow>(SetupPage.items[cluster].rowWidget);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(WholeRowHasInk(row, kColourAlert));
    const std::vector<uint32_t> before = RowPixels(row);
    // The device takes cluster C from elsewhere; the shown page is updated as the panel's queue
    // routes a change of all channels.
    Sys_SetC00(SYS_CLUSTER_ID, 'C');
    Ui_Send(&SetupPage.page.head, UiMsg_Update, kUiAllChannels, 0, 0);
    EXPECT_EQ(SetupPage.models[cluster].value, 2);  // "C"
    EXPECT_NE(RowPixels(row), before);
    EXPECT_TRUE(WholeRowHasInk(row, kColourAlert));
    EXPECT_FALSE(WholeRowHasInk(row, kColourInk));
}

TEST_F(SetupPageTest, WithDhcpOnTheAddressesAreGreyedAndOkOnThemDoesNothing)
{
    const int dhcp = IndexOf(kSetupIdDhcp);
    Select(dhcp);
    Turn(1);
    EXPECT_EQ(SetupPage.models[dhcp].value, 1);
    Select(IndexOf(kSetupIdMask));
    EXPECT_STREQ(SetupPage_HintText(), "Not available") << "OK changes nothing here";
    Confirm();
    EXPECT_FALSE(KeyboardShown());
    // Greyed: the mask's row is drawn in the grey ink once the focus has left it.
    Key(PanelKey_Up);
    ListRow* row = UiObject_As<ListRow>(SetupPage.items[IndexOf(kSetupIdMask)].rowWidget);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(RowHasInk(row, 0xA534));
    Select(dhcp);
    Turn(-1);
    Select(IndexOf(kSetupIdMask));
    EXPECT_STREQ(SetupPage_HintText(), "Press OK to change");
    Confirm();
    EXPECT_TRUE(KeyboardShown());
    EXPECT_STREQ(SetupEditBuffer, "0.0.0.0");
}

TEST_F(SetupPageTest, ALockSetWhileTypingKeepsTheOldNameAndTheKeyboardStillCloses)
{
    const int name = IndexOf(kSetupIdDeviceName);
    Select(name);
    const std::string before = Shown(name);
    Confirm();
    ASSERT_TRUE(KeyboardShown());
    SetLockLevel(4);
    Key(PanelKey_Down);  // to the bar, on Done
    Confirm();           // OK still reaches the keyboard
    EXPECT_FALSE(KeyboardShown());
    EXPECT_EQ(Shown(name), before);
}

TEST_F(SetupPageTest, ASerialNumberIsShownWholeAndUnsigned)
{
    const int serial = IndexOf(kSetupIdSerial);
    Ui_Send(&SetupPage.items[serial].head, UiMsg_Set, UiProp_Value, 0, 0x00010002);
    EXPECT_EQ(Shown(serial), "65538");
    Ui_Send(&SetupPage.items[serial].head, UiMsg_Set, UiProp_Value, 0, static_cast<intptr_t>(0xFFFFFFFFu));
    EXPECT_EQ(Shown(serial), "4294967295");
    // The version the programs say of themselves, from the one place the build sets it.
    EXPECT_EQ(Shown(IndexOf(kSetupIdVersion)), SONVALE_TEST_PROJECT_VERSION);
}

TEST_F(SetupPageTest, ATypedNameReplacesTheDeviceName)
{
    const int name = IndexOf(kSetupIdDeviceName);
    Select(name);
    Confirm();
    ASSERT_TRUE(KeyboardShown());
    Ui_Send(SetupPageObject(), UiMsg_Set, UiProp_EnteredText, 0, Ui_Word("Stage left"));
    EXPECT_EQ(Shown(name), "Stage left");
    // A poll of the object keeps it: the device holds no name to read back.
    Ui_Send(SetupPageObject(), UiMsg_Update, 65, 0, 0);
    EXPECT_EQ(Shown(name), "Stage left");
}

TEST_F(SetupPageTest, AtLockLevelOneAndAboveTheActionsAndValuesAreRefused)
{
    for (int32_t level : {1, 4}) {
        SetLockLevel(level);
        for (int32_t id : {kSetupIdDeviceName, kSetupIdAddress, kSetupIdMask}) {
            Select(IndexOf(id));
            Confirm();
            EXPECT_FALSE(KeyboardShown()) << level << " " << id;
        }
        for (int index : {45, 46}) {
            Select(index);
            Confirm();
            EXPECT_EQ(ShownModal(), nullptr) << level << " " << index;
        }
        const int number = IndexOf(0x9019);
        Select(number);
        Turn(3);
        EXPECT_EQ(SetupPage.models[number].value, 0) << level;
    }
    SetLockLevel(0);
    Select(IndexOf(0x9019));
    Turn(3);
    EXPECT_EQ(SetupPage.models[IndexOf(0x9019)].value, 3);
}

TEST_F(SetupPageTest, TheBackupIsStoredAndRecalledUnderTheRootWithItsTextsAndPauses)
{
    // Recall before any backup.
    Select(46);
    Confirm();
    ASSERT_NE(ShownModal(), nullptr);
    EXPECT_STREQ(SetupPage.backupLines[1], "load system");
    Key(PanelKey_Left);
    Confirm();  // the left button: nothing happens
    EXPECT_EQ(ShownModal(), nullptr);
    EXPECT_TRUE(Pauses().empty());
    Confirm();
    Confirm();
    ASSERT_EQ(Pauses().size(), 1u);
    EXPECT_EQ(Pauses()[0].ms, 800u);
    EXPECT_EQ(Pauses()[0].lines, "Loading system|backup.|Please wait ...");
    // The failure stays until OK, as the other failure notices do.
    ASSERT_NE(ShownModal(), nullptr);
    EXPECT_STREQ(SetupPage.backupLines[0], "No system backup");
    Turn(1);
    Key(PanelKey_Right);
    EXPECT_NE(ShownModal(), nullptr) << "a notice has no buttons to move between";
    Confirm();
    EXPECT_EQ(ShownModal(), nullptr);
    EXPECT_EQ(Pauses().size(), 1u);

    // Store while the window thread works in another folder: the backup still goes to the root.
    // There is none yet, so there is nothing to confirm an overwrite of.
    ASSERT_EQ(ParamBridge_Set(0x9002, 1), 0);
    ASSERT_EQ(Preset_EnterFolder(PRESET_DEFAULT_FOLDER), 0);
    Pauses().clear();
    Select(45);
    Confirm();
    ASSERT_EQ(Pauses().size(), 1u);
    EXPECT_EQ(Pauses()[0].lines, "Backing up|system settings.|Please wait ...");
    EXPECT_EQ(ShownModal(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(root + "/Setup.pss"));
    EXPECT_FALSE(std::filesystem::exists(root + "/default/Setup.pss"));

    // Now there is one: a store asks before it overwrites it, and the left button keeps it.
    Pauses().clear();
    Confirm();
    ASSERT_NE(ShownModal(), nullptr);
    EXPECT_STREQ(SetupPage.backupLines[1], "overwrite existing");
    Key(PanelKey_Left);
    Confirm();
    EXPECT_EQ(ShownModal(), nullptr);
    EXPECT_TRUE(Pauses().empty());

    // Change, then recall: the stored value is back.
    ASSERT_EQ(ParamBridge_Set(0x9002, 0), 0);
    Pauses().clear();
    Select(46);
    Confirm();
    Confirm();
    ASSERT_EQ(Pauses().size(), 2u);
    EXPECT_EQ(Pauses()[1].ms, 3200u);
    EXPECT_EQ(Pauses()[1].lines, "System backup|loaded.|Please reboot.");
    int32_t mode = -1;
    ASSERT_EQ(ParamBridge_Get(0x9002, &mode), 0);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(ShownModal(), nullptr);
}

TEST_F(SetupPageTest, AValueChangedOnThePageReachesTheDeviceAndAPanelValueDoesNot)
{
    Select(7);
    Turn(1);
    int32_t mode = -1;
    ASSERT_EQ(ParamBridge_Get(0x9002, &mode), 0);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(SetupProxy_RefusedId(), 0);
}

TEST_F(SetupPageTest, AValueTheDeviceRefusesIsShownAsTheDeviceHoldsIt)
{
    ParamModel model{};
    ParamModel_Create(&model, nullptr, nullptr, nullptr);
    // An id the device does not know: refused, and the object keeps nothing else to show.
    model.value = 3;
    SetupProxy_Proc(nullptr, UiMsg_Notify, kUiNotifyChange, 0x9007, Ui_Word(&model.head));
    EXPECT_EQ(SetupProxy_RefusedId(), 0x9007);
    EXPECT_TRUE(SetupProxy_TakeRefused(0x9007));
    EXPECT_FALSE(SetupProxy_TakeRefused(0x9007));
    // A value outside the device's own range: it keeps its nearest, and so does the object.
    model.value = 5;
    SetupProxy_Proc(nullptr, UiMsg_Notify, kUiNotifyChange, 0x9002, Ui_Word(&model.head));
    EXPECT_EQ(SetupProxy_RefusedId(), 0x9002);
    int32_t held = -1;
    ASSERT_EQ(ParamBridge_Get(0x9002, &held), 0);
    EXPECT_NE(held, 5);
    EXPECT_EQ(model.value, held);
    // An accepted write clears the mark; panel values are never written.
    model.value = 0;
    SetupProxy_Proc(nullptr, UiMsg_Notify, kUiNotifyChange, 0x9002, Ui_Word(&model.head));
    EXPECT_EQ(SetupProxy_RefusedId(), 0);
    model.value = 77;
    SetupProxy_Proc(nullptr, UiMsg_Notify, kUiNotifyChange, kSetupIdAddress, Ui_Word(&model.head));
    EXPECT_EQ(SetupProxy_RefusedId(), 0);
    EXPECT_EQ(model.value, 77);
}

TEST_F(SetupPageTest, WithEveryFolderOpenTheHubKeepsRoomAndTheProxyListens)
{
    for (int i = 0; i < kSetupItems; ++i) {
        if (SetupItemTable[i].kind == SetupKind_Folder) {
            SetupPage.items[i].expanded = 1;
        }
    }
    Key(PanelKey_Page0);
    Key(PanelKey_Page6 + 2);
    int proxyRows = 0;
    for (int32_t i = 0; i < ParamNotifyHub.count; ++i) {
        proxyRows += ParamNotifyHub.rows[i].listener == &SetupProxy ? 1 : 0;
    }
    EXPECT_GT(proxyRows, 60);
    EXPECT_LT(ParamNotifyHub.count, ParamNotifyHub.capacity / 2);
    // Every value item that is shown listens to its own id.
    Select(IndexOf(0x9019));
    Turn(2);
    EXPECT_EQ(SetupPage.models[IndexOf(0x9019)].value, 2);
    int32_t number = -1;
    ASSERT_EQ(ParamBridge_Get(0x9019, &number), 0);
    EXPECT_EQ(number, 2);
}

int FailingWriter(const std::string&, std::span<const uint8_t>) { return -8; }

// A store that fails says why and stays until OK: a notice that closed by itself could be missed,
// and the user would trust a backup that is not there.
TEST_F(SetupPageTest, AFailedStoreIsSaidUntilOk)
{
    const struct {
        const char* name;
        bool diskFull;
        const char* reason;
    } cases[] = {
        {"a writer that fails", false, "Check the folder."},
        {"a disk that refuses the file", true, "No space left on device"},
    };
    for (const auto& c : cases) {
        Pauses().clear();
        if (c.diskFull) {
            plat::File_SetFaultHook([](plat::FileFaultStep step, const std::string& path) {
                return step == plat::FileFaultStep::Write && path.find(".pss") != std::string::npos ? -ENOSPC : 0;
            });
        } else {
            Preset_SetWriterForTest(&FailingWriter);
        }
        Select(45);
        Confirm();  // no backup yet: the store runs at once
        Preset_SetWriterForTest(nullptr);
        plat::File_SetFaultHook(nullptr);
        ASSERT_EQ(Pauses().size(), 1u) << c.name;
        EXPECT_EQ(Pauses()[0].lines, "Backing up|system settings.|Please wait ...") << c.name;
        ASSERT_NE(ShownModal(), nullptr) << c.name;
        EXPECT_EQ(
            std::string(SetupPage.backupLines[0]) + "|" + SetupPage.backupLines[1] + "|" + SetupPage.backupLines[2],
            std::string("System backup|not stored.|") + c.reason)
            << c.name;
        Confirm();
        EXPECT_EQ(ShownModal(), nullptr) << c.name;
        EXPECT_EQ(Pauses().size(), 1u) << c.name;
        EXPECT_FALSE(std::filesystem::exists(root + "/Setup.pss")) << c.name;
    }
}

TEST_F(SetupPageTest, CancelClosesTheBackupBoxAndNothingRuns)
{
    // A backup to overwrite, so that the store asks.
    std::ofstream(root + "/Setup.pss") << "old";
    for (int index : {45, 46}) {
        Select(index);
        Confirm();
        ASSERT_NE(ShownModal(), nullptr);
        Ui_Send(Root(), UiMsg_Cancel, 0, 0, 0);
        EXPECT_EQ(ShownModal(), nullptr) << index;
    }
    EXPECT_TRUE(Pauses().empty());
    std::ifstream in(root + "/Setup.pss");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
}

}  // namespace
}  // namespace viewstest

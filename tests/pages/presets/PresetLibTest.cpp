// The preset library: its name rules as tables, then every operation on a preset root of its
// own, with the exact texts the message box is given.
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace presettest {
namespace {

// ---- Names ---------------------------------------------------------------------------------------

TEST(PresetNameTest, IncrementCountsTheRightmostNumberUpOrAppendsOneWhileThereIsRoom)
{
    // These lengths lie around the limit of 37 characters for a whole name: 35 leaves room for two
    // digits, 36 for one and 37 for none.
    const std::string n35(35, 'n');
    const std::string n36(36, 'n');
    const std::string n37(37, 'n');
    struct Case {
        std::string in;
        bool ok;
        std::string out;
    };
    // A name without a number gets up to three digits, as many as fit: "Name001", but "01" after
    // 35 characters. A carry may lengthen the name, so 36 letters and "9" are refused, since "10"
    // would make 38 characters, while "8" still becomes "9".
    const std::vector<Case> cases = {
        {"Take9", true, "Take10"},
        {"Take3", true, "Take4"},
        {"a(19)", true, "a(20)"},
        {"a(99)", true, "a(100)"},
        {"99", true, "100"},
        {"a9b", true, "a10b"},
        {"7 Mix 2", true, "7 Mix 3"},
        {"Name", true, "Name001"},
        {n35, true, n35 + "01"},
        {n36, true, n36 + "1"},
        {n37, false, n37},
        {std::string(36, 'n') + "9", false, std::string(36, 'n') + "9"},
        {std::string(36, 'n') + "8", true, std::string(36, 'n') + "9"},
        {std::string(38, 'n'), false, std::string(38, 'n')},
    };
    for (const Case& c : cases) {
        // The function works in place, so each case gets a copy. After a refusal the string must
        // be unchanged, which is why those cases repeat their input as the output.
        std::string s = c.in;
        EXPECT_EQ(PresetName_Increment(&s), c.ok) << c.in;
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(PresetNameTest, ParenthesesAreAddedOnceToNamesOfAtMost32Characters)
{
    // Only a number in parentheses at the end counts as a counter, so "a()" and "Mix(x)" still get
    // "(1)". With 32 characters the result has 35, which leaves room to count up to "(999)" within
    // 37. A longer name stays as it is.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Vocal", "Vocal(1)"},
        {"Mix(9)", "Mix(9)"},
        {"(5)", "(5)"},
        {"a()", "a()(1)"},
        {"Mix(x)", "Mix(x)(1)"},
        {std::string(32, 'v'), std::string(32, 'v') + "(1)"},
        {std::string(33, 'v'), std::string(33, 'v')},
    };
    for (const auto& [in, out] : cases) {
        std::string s = in;
        PresetName_AddParentheses(&s);
        EXPECT_EQ(s, out) << in;
    }
}

// Entries are unprotected and keep the order given. Nothing sorts them here, so a test that relies
// on sorted names must pass them sorted.
PresetList Names(std::initializer_list<const char*> names)
{
    PresetList list;
    for (const char* n : names) {
        list.push_back({n, false});
    }
    return list;
}

TEST(PresetNameTest, UniqueNamesSkipEveryNameInTheList)
{
    struct Case {
        std::string base;
        bool parentheses;
        PresetList list;
        bool ok;
        std::string out;
    };
    // The number is raised before the first look at the list. "Vocal" becomes "Vocal(1)" and then
    // "Vocal(2)", so the first copy is number 2 even though "Vocal(1)" is free. Without
    // parentheses "Take3" goes to "Take4", which is taken, and then to "Take5". When no higher
    // number fits, the answer is false and the output empty, even with an empty list.
    const std::vector<Case> cases = {
        {"Vocal", true, Names({"Vocal"}), true, "Vocal(2)"},
        {"Vocal", true, Names({"Vocal", "Vocal(2)", "Vocal(3)"}), true, "Vocal(4)"},
        {"Mix(9)", true, Names({"Mix(9)"}), true, "Mix(10)"},
        {"Preset", false, Names({"Preset"}), true, "Preset001"},
        {"Take3", false, Names({"Take3", "Take4"}), true, "Take5"},
        {std::string(36, 'n') + "9", false, Names({}), false, ""},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(PresetName_MakeUnique(c.base, c.parentheses, c.list, &out), c.ok) << c.base;
        EXPECT_EQ(out, c.out) << c.base;
    }
}

TEST(PresetNameTest, SelectByNameStepsFromTheNamedEntryAndStopsAtBothEnds)
{
    const PresetList list = Names({"b", "d", "f"});
    struct Case {
        const char* name;
        int dir;
        int answer;
        const char* selected;
        int32_t index;
    };
    // The answer is 1 when the selection changed and -1 when it stayed. A missing name counts from
    // the place where it would sort: "c" lies before "d", so 0 selects "d" and -1 selects "b". "z"
    // would sort past the end and falls back to the first entry. A step of 5 from "d" stops at the
    // last entry.
    const Case cases[] = {
        {"d", 1, 1, "f", 2},   {"d", -1, 1, "b", 0}, {"d", 0, -1, "d", 1}, {"f", 1, -1, "f", 2},
        {"b", -1, -1, "b", 0}, {"c", 0, 1, "d", 1},  {"c", -1, 1, "b", 0}, {"a", -1, 1, "b", 0},
        {"z", 0, 1, "b", 0},   {"z", 1, 1, "b", 0},  {"d", 5, 1, "f", 2},
    };
    for (const Case& c : cases) {
        std::string name = c.name;
        // No case expects -7, so an index left unwritten shows up as a failure.
        int32_t index = -7;
        EXPECT_EQ(PresetLib_SelectByName(&name, c.dir, list, &index), c.answer) << c.name << " " << c.dir;
        EXPECT_EQ(name, c.selected) << c.name << " " << c.dir;
        EXPECT_EQ(index, c.index) << c.name << " " << c.dir;
    }
    std::string name = "x";
    int32_t index = 3;
    // An empty list answers 0, distinct from both "changed" and "stayed", and leaves the name
    // alone.
    EXPECT_EQ(PresetLib_SelectByName(&name, 1, PresetList{}, &index), 0);
    EXPECT_EQ(name, "x");
}

TEST(PresetNameTest, ValidationStripsThePrefixAndWhiteSpaceAndRefusesOtherCharacters)
{
    struct Case {
        std::string in;
        bool ok;
        std::string out;
    };
    // Outer white space and a folder prefix up to " | " are removed before the characters are
    // judged. "^" is refused because it marks protection in file names, so a typed one would pass
    // for that mark. A name of 38 characters is refused, not cut. The output is filled on refusal
    // too, with what is left after trimming.
    const std::vector<Case> cases = {
        {"Vocal", true, "Vocal"},
        {"  Vocal \t\r\n", true, "Vocal"},
        {"default | Vocal", true, "Vocal"},
        {"Bass (2) [x] #&@$=-!+,;~_", true, "Bass (2) [x] #&@$=-!+,;~_"},
        {"a.b", false, "a.b"},
        {"a/b", false, "a/b"},
        {"..", false, ".."},
        {"^Vocal", false, "^Vocal"},
        {"   ", false, ""},
        {"", false, ""},
        {std::string(37, 'v'), true, std::string(37, 'v')},
        {std::string(38, 'v'), false, std::string(38, 'v')},
        {"caf\xE9", false, "caf\xE9"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(PresetLib_ValidateName(&out, c.in), c.ok) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(PresetNameTest, ClampTopKeepsTheSelectionInTheVisibleRows)
{
    // The arguments are the row asked for, the number of visible rows, the selection, the top and
    // the list's length. With 7 rows and selection 9 the top must be 9 - 7 + 1 = 3, so row 0 shows
    // entry 3 and row 6 shows entry 9.
    int32_t top = 0;
    EXPECT_EQ(PresetList_ClampTop(0, 7, 9, &top, 10), 3);  // selection below row 7: last visible row
    EXPECT_EQ(top, 3);
    EXPECT_EQ(PresetList_ClampTop(6, 7, 9, &top, 10), 9);
    EXPECT_EQ(PresetList_ClampTop(0, 7, 1, &top, 10), 1);  // above the top: it becomes the top
    EXPECT_EQ(top, 1);
    top = 0;
    EXPECT_EQ(PresetList_ClampTop(5, 7, 0, &top, 3), -1);  // a short list leaves rows empty
    int32_t flags = 0;
    // The -1 that stands for an empty row can be passed straight on and gives an empty name, so a
    // caller drawing rows needs no test of its own.
    EXPECT_STREQ(PresetList_EntryName(Names({"a"}), -1, &flags), "");
    PresetList locked{{"L", true}};
    EXPECT_STREQ(PresetList_EntryName(locked, 0, &flags), "L");
    EXPECT_EQ(flags, kPresetEntryProtected);
}

// ---- Lists on disk -------------------------------------------------------------------------------

TEST_F(PresetLibFiles, ListsShowVisibleNamesSortedAndKeepEveryNameTheLibraryCanMake)
{
    // "default" and "factory" are there already. The hidden folder and the plain file in the root
    // must stay out of the folder list.
    MakeFolder("Live");
    MakeFolder(".hidden");
    Write("", "notafolder", "x");
    const std::string n37(37, 'n');
    Write("default", "Vocal.pch", "x");
    Write("default", "^Lead.pch", "x");  // protected: sorts by its visible name
    // Scene presets end in ".psc" and don't belong in the list of channel presets.
    Write("default", "Zed.psc", "x");
    // Only the last extension is cut, so this is listed as "a.b", although the same name typed by
    // a user would be refused.
    Write("default", "a.b.pch", "x");
    Write("default", "^" + n37 + ".pch", "x");  // 37 visible characters, protected
    // One character over the limit, so it is left out of the list. The mark "^" doesn't count
    // towards the limit, as the 37-character protected name above is listed.
    Write("default", std::string(38, 'm') + ".pch", "x");
    // A folder whose name ends like a preset's must not be listed as one.
    MakeFolder("default/Sub.pch");
    PresetLib_Reload();
    const PresetLibState& s = PresetLib_State();
    // Order is by character code, so capitals come before small letters. "^factory" is shown
    // without its mark, sorted by what remains and flagged protected.
    EXPECT_EQ(s.folders, (PresetList{{"Live", false}, {"default", false}, {"factory", true}}));
    EXPECT_EQ(s.presets, (PresetList{{"Lead", true}, {"Vocal", false}, {"a.b", false}, {n37, true}}));
    Select("factory");
    // s refers to the library's own state, so it shows the new folder's presets without being
    // fetched again.
    EXPECT_EQ(s.presets, (PresetList{{"empty", false}}));
    EXPECT_STREQ(s.preset, "empty");
}

TEST_F(PresetLibFiles, AFolderStepKeepsTheRememberedPresetWhereItExistsAndAnEmptyFolderEmptiesIt)
{
    MakeFolder("A");
    MakeFolder("B");
    MakeFolder("C");
    Write("A", "Vocal.pch", "x");
    Write("A", "Bass.pch", "x");
    Write("B", "Drums.pch", "x");
    Write("C", "Vocal.pch", "x");
    Select("A");
    // The list is sorted, so the selection moves from "Bass" to "Vocal".
    PresetLib_StepPreset(1);
    ASSERT_STREQ(State().preset, "Vocal");
    // The folder steps look for this name. "B" has no "Vocal" and falls back to its first preset,
    // but the remembered name outlives that, so "Vocal" is selected again in "C".
    State().remembered = State().preset;
    EXPECT_EQ(PresetLib_StepFolder(1), 1);
    EXPECT_STREQ(State().folder, "B");
    EXPECT_STREQ(State().preset, "Drums");  // not there: the first
    EXPECT_EQ(PresetLib_StepFolder(1), 1);
    EXPECT_STREQ(State().preset, "Vocal");
    State().remembered.clear();
    MakeFolder("D");
    // The new folder gets into the list by this reload. "D" sorts right after "C", so one step
    // reaches it.
    PresetLib_Reload();
    EXPECT_EQ(PresetLib_StepFolder(1), 1);
    EXPECT_STREQ(State().folder, "D");
    EXPECT_STREQ(State().preset, "");
}

// ---- Operations -----------------------------------------------------------------------------------

TEST_F(PresetLibFiles, StoreRecallAndQuickStoreNameTheirPresetsAndSayDone)
{
    Select("default");
    // Type fills in the name that Execute then uses. Operations that need no typed name are called
    // through Start in this test.
    Type("Vocal");
    EXPECT_EQ(PresetLib_Execute(PresetOp_StoreNew), 0);
    EXPECT_EQ(Shown(), "Storing channel preset...\nDone");
    EXPECT_TRUE(Exists("default/Vocal.pch"));
    EXPECT_STREQ(State().preset, "Vocal");
    EXPECT_EQ(ChannelText(kChannel), "default | Vocal");

    // Quick store takes its base name from this text, which stays "Vocal" for both calls. The
    // second one therefore finds "Vocal(2)" taken and goes on to "Vocal(3)".
    g_channelPresetText = "default | Vocal";
    EXPECT_EQ(PresetLib_Start(PresetOp_QuickStore), 0);
    EXPECT_TRUE(Exists("default/Vocal(2).pch"));
    EXPECT_STREQ(State().preset, "Vocal(2)");
    EXPECT_EQ(PresetLib_Start(PresetOp_QuickStore), 0);
    EXPECT_TRUE(Exists("default/Vocal(3).pch"));

    // Quick store left "Vocal(3)" selected, so one step back gives "Vocal(2)".
    PresetLib_StepPreset(-1);
    ASSERT_STREQ(State().preset, "Vocal(2)");
    EXPECT_EQ(PresetLib_Start(PresetOp_Recall), 0);
    EXPECT_EQ(Shown(), "Recalling channel preset...\nDone");
    EXPECT_EQ(ChannelText(kChannel), "default | Vocal(2)");
}

TEST_F(PresetLibFiles, NameEntryProposesTheChannelsPresetNameOrTheNextFreeNumber)
{
    Write("default", "Take3.pch", "x");
    Write("default", "Take4.pch", "x");
    Write("default", "Preset.pch", "x");
    Select("default", "Take3");
    // With no base given, the selected preset is the base: "Take3" is raised to "Take4", which
    // exists, and then to "Take5".
    EXPECT_EQ(PresetLib_BeginNameEntry(PresetOp_StoreAutoName, nullptr), 1);
    EXPECT_STREQ(State().entry, "Take5");
    EXPECT_EQ(State().op, PresetOp_StoreAutoName);
    EXPECT_EQ(PresetLib_BeginNameEntry(PresetOp_StoreAutoName, "Preset"), 1);
    EXPECT_STREQ(State().entry, "Preset001");
    // Everything up to the last " | " is dropped, however many folder parts come before it, so
    // "Kick" is proposed.
    g_channelPresetText = "Live | default | Kick";
    EXPECT_EQ(PresetLib_BeginNameEntry(PresetOp_StoreNew, nullptr), 1);
    EXPECT_STREQ(State().entry, "Kick");
    // A rename proposes the current name for editing, the preset's or, at folder level, the
    // folder's.
    EXPECT_EQ(PresetLib_BeginNameEntry(PresetOp_Rename, nullptr), 1);
    EXPECT_STREQ(State().entry, "Take3");
    State().level = PresetLevel_Folder;
    EXPECT_EQ(PresetLib_BeginNameEntry(PresetOp_RenameFolder, nullptr), 1);
    EXPECT_STREQ(State().entry, "default");
    // Lock level 4 locks preset handling, so the name entry is refused before it begins.
    g_lockLevel = 4;
    EXPECT_EQ(PresetLib_BeginNameEntry(PresetOp_NewFolder, nullptr), -1);
}

TEST_F(PresetLibFiles, ATypedNameIsTrimmedBeforeTheExistsTestSoItNeverOverwritesOrShadowsAPreset)
{
    Write("default", "Vocal.pch", "old");
    Write("default", "^Lead.pch", "locked");
    Select("default");
    Type(" Vocal ");
    EXPECT_EQ(PresetLib_Execute(PresetOp_StoreNew), -1);
    EXPECT_EQ(Shown(), "Vocal\nalready exists.");
    EXPECT_EQ(Read("default/Vocal.pch"), "old");
    // No "Lead.pch" exists, only its protected form. A store here would leave two files with the
    // same visible name, so both forms count as taken.
    Type("Lead\t");
    EXPECT_EQ(PresetLib_Execute(PresetOp_StoreAutoName), -1);
    EXPECT_EQ(Shown(), "Lead\nalready exists.");
    EXPECT_FALSE(Exists("default/Lead.pch"));
    Type("a.b");
    EXPECT_EQ(PresetLib_Execute(PresetOp_StoreNew), -1);
    EXPECT_EQ(Shown(), "Cannot store:\n\"a.b\"\nis not a valid name.");
    // The message quotes the text as it was typed, spaces included, and not the trimmed name,
    // which would be empty here.
    Type("   ");
    EXPECT_EQ(PresetLib_Execute(PresetOp_StoreNew), -1);
    EXPECT_EQ(Shown(), "Cannot store:\n\"   \"\nis not a valid name.");
    Type("  Keys  ");
    EXPECT_EQ(PresetLib_Execute(PresetOp_StoreNew), 0);
    EXPECT_TRUE(Exists("default/Keys.pch"));
}

// The lists stop at 400 presets; what lies past them is still there and is never stored over:
// names are tested on disk, in both forms.
TEST_F(PresetLibFiles, NamesPastTheListAreTakenSoNoNewStoreReplacesThem)
{
    // Five digits with leading zeros make the sorted order match the numbers, so the 400 listed
    // presets are A00000 to A00399.
    for (int i = 0; i < 500; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "A%05d.pch", i);
        Write("default", name, "old");
    }
    // These names sort after all the "A" presets and so fall past the end of the list.
    Write("default", "Vocal.pch", "old");
    for (int i = 1; i <= 600; ++i) {
        Write("default", "Vocal(" + std::to_string(i) + ").pch", "old");
    }
    Write("default", "^Lead(2).pch", "locked");
    Write("default", "Lead.pch", "old");
    Select("default", "A00399");
    // These checks make sure that the list really is cut off where the rest of the test needs it
    // to be.
    ASSERT_EQ(State().presets.size(), 400u);
    ASSERT_STREQ(State().preset, "A00399");
    ASSERT_EQ(PresetList_FindIndex(State().presets, "Vocal"), -1);

    // The automatic name after the last listed one skips every name on disk.
    EXPECT_EQ(PresetLib_BeginNameEntry(PresetOp_StoreAutoName, nullptr), 1);
    // A00400 to A00499 are on disk but not listed, so a search of the list alone would have
    // proposed A00400.
    EXPECT_STREQ(State().entry, "A00500");
    // A typed name that exists but is not listed.
    Type("A00450");
    EXPECT_EQ(PresetLib_Execute(PresetOp_StoreNew), -1);
    EXPECT_EQ(Shown(), "A00450\nalready exists.");
    // Quick store of a name with hundreds of numbered copies, and of one whose next number is
    // taken by a protected preset.
    g_channelPresetText = "default | Vocal";
    EXPECT_EQ(PresetLib_Start(PresetOp_QuickStore), 0);
    EXPECT_EQ(Shown(), "Storing channel preset...\nDone");
    // Numbers 2 to 600 are taken on disk, so 601 is the first free one.
    EXPECT_TRUE(Exists("default/Vocal(601).pch"));
    g_channelPresetText = "default | Lead";
    EXPECT_EQ(PresetLib_Start(PresetOp_QuickStore), 0);
    // "^Lead(2).pch" holds number 2 in its protected form, so the copy gets number 3.
    EXPECT_TRUE(Exists("default/Lead(3).pch"));
    EXPECT_FALSE(Exists("default/Lead(2).pch"));
    // Reads back each file that was there before. The contents differ from what a store writes, so
    // an overwritten preset would show.
    for (const std::string& name : Entries("default")) {
        if (name != "Vocal(601).pch" && name != "Lead(3).pch") {
            EXPECT_EQ(Read("default/" + name), name[0] == '^' ? "locked" : "old") << name;
        }
    }
}

// A link in a folder's place may lead out of the root: it is not listed and nothing is stored,
// renamed or deleted through it, even when it replaces a folder after the list was read.
TEST_F(PresetLibFiles, AFolderLinkIsNotListedAndNothingGoesThroughIt)
{
    // A folder beside the preset root, so whatever goes through a link to it has left the root.
    const std::string outside = Path("../outside");
    std::filesystem::create_directories(outside);
    std::filesystem::create_directory_symlink(outside, Path("Away"));
    MakeFolder("Live");
    PresetLib_Reload();
    EXPECT_EQ(State().folders, (PresetList{{"Live", false}, {"default", false}, {"factory", true}}));
    std::vector<std::string> names;
    {
        // The scope ends with this block, before the library's own operations run.
        Preset_RootScope fromRoot;
        Preset_ListFolders(&names, 100);
    }
    // The raw names keep their "^" and sort by it: the mark lies between capitals and small
    // letters, so "^factory" comes before "default", the reverse of the list shown to the user.
    EXPECT_EQ(names, (std::vector<std::string>{"Live", "^factory", "default"}));

    Select("Live");
    // The folder is swapped for a link without a reload, so the library still has "Live" in its
    // list and the operation itself must notice the link.
    std::filesystem::remove(Path("Live"));
    std::filesystem::create_directory_symlink(outside, Path("Live"));
    Type("Kick");
    EXPECT_EQ(PresetLib_Execute(PresetOp_StoreNew), -1);
    State().level = PresetLevel_Folder;
    Select("Live");
    for (int32_t op : {PresetOp_DeleteFolder, PresetOp_Protection}) {
        // Written back before each operation, since the one before may have moved the selection to
        // another folder.
        std::snprintf(State().folder, sizeof State().folder, "Live");
        EXPECT_NE(PresetLib_Execute(op), 0) << op;
    }
    // Nothing arrived in the target, and the link itself was neither deleted nor renamed.
    EXPECT_TRUE(std::filesystem::is_empty(outside));
    EXPECT_TRUE(std::filesystem::is_symlink(Path("Live")));
}

TEST_F(PresetLibFiles, AFailedOverwriteKeepsTheOldPresetAndSaysSo)
{
    Write("default", "Vocal.pch", "old");
    Select("default", "Vocal");
    // The replacement writer fails without touching the disk, and its -8 comes back as the
    // operation's own result.
    Preset_SetWriterForTest([](const std::string&, std::span<const uint8_t>) { return -8; });
    EXPECT_EQ(PresetLib_Start(PresetOp_Overwrite), -8);
    EXPECT_EQ(Shown(), "Storing channel preset...\nFAILED! Old preset kept.");
    EXPECT_EQ(ShownType(), PresetMsg_Error);
    EXPECT_EQ(Read("default/Vocal.pch"), "old");
    // A new name has no earlier preset to keep, so the message is shorter, and the selection stays
    // on "Vocal" because nothing was stored.
    Type("Fresh");
    EXPECT_EQ(PresetLib_Execute(PresetOp_StoreNew), -8);
    EXPECT_EQ(Shown(), "Storing channel preset...\nFAILED!");
    EXPECT_STREQ(State().preset, "Vocal");
}

namespace {
// The fault hook reads both values on each call, so one hook serves all the cases and a g_fault of
// 0 lets the step go through.
plat::FileFaultStep g_faultStep = plat::FileFaultStep::Write;
int g_fault = 0;  // what the fault step of a preset write fails with
}  // namespace

// A store that the disk refuses says why in the box, in the words of the console's line: a full
// disk, a read-only one and a folder the station may not write ask different things of the user.
TEST_F(PresetLibFiles, AFailedStoreSaysWhyInTheBox)
{
    // The fault is limited to one step and to paths that contain ".pch", so other file work goes
    // on as usual. The text is looked for anywhere in the path, not just at its end.
    plat::File_SetFaultHook([](plat::FileFaultStep step, const std::string& path) {
        return step == g_faultStep && path.find(".pch") != std::string::npos ? g_fault : 0;
    });
    // Errors are negative errno values, and the last line of each text is the system's wording for
    // that number. An overwrite also says that the old preset was kept.
    const struct {
        plat::FileFaultStep step;
        int error;
        bool overwrite;
        const char* shown;
    } cases[] = {
        {plat::FileFaultStep::Write, -ENOSPC, false, "Storing channel preset...\nFAILED!\nNo space left on device"},
        {plat::FileFaultStep::CreateTemporary, -EACCES, false, "Storing channel preset...\nFAILED!\nPermission denied"},
        {plat::FileFaultStep::Rename, -EROFS, false, "Storing channel preset...\nFAILED!\nRead-only file system"},
        {plat::FileFaultStep::Write, -ENOSPC, true,
         "Storing channel preset...\nFAILED! Old preset kept.\nNo space left on device"},
        {plat::FileFaultStep::CreateTemporary, -EACCES, true,
         "Storing channel preset...\nFAILED! Old preset kept.\nPermission denied"},
    };
    Write("default", "Vocal.pch", "old");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        g_faultStep = c.step;
        g_fault = c.error;
        if (c.overwrite) {
            Select("default", "Vocal");
            EXPECT_NE(PresetLib_Start(PresetOp_Overwrite), 0);
        } else {
            Type("Fresh");
            EXPECT_NE(PresetLib_Execute(PresetOp_StoreNew), 0);
        }
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(ShownType(), PresetMsg_Error);
        EXPECT_EQ(Read("default/Vocal.pch"), "old");
        // A failed store must leave no file under the new name. This also keeps "Fresh" free for
        // the next case.
        EXPECT_FALSE(Exists("default/Fresh.pch"));
    }
    // Once the disk takes it, the next store is plain "Done"; the reason of the last one is gone.
    g_fault = 0;
    Type("Fresh");
    EXPECT_EQ(PresetLib_Execute(PresetOp_StoreNew), 0);
    EXPECT_EQ(Shown(), "Storing channel preset...\nDone");
    EXPECT_EQ(Preset_LastStoreError(), 0);
    // The hook is shared by the whole process, so it is removed before other tests store presets.
    plat::File_SetFaultHook(nullptr);
}

TEST_F(PresetLibFiles, RenameRefusesExistingNamesAndNeverReplacesAFileThatAppearedMeanwhile)
{
    Write("default", "Vocal.pch", "vocal");
    Write("default", "Old.pch", "old");
    Select("default", "Old");
    // Both the space and the folder prefix are removed first, so this is a rename to the existing
    // "Vocal".
    Type(" default | Vocal");
    EXPECT_EQ(PresetLib_Execute(PresetOp_Rename), -1);
    EXPECT_EQ(Shown(), "Cannot rename:\nVocal\nalready exists.");
    Write("default", "^Lead.pch", "locked");
    PresetLib_Reload();
    Type("Lead ");
    EXPECT_EQ(PresetLib_Execute(PresetOp_Rename), -1);
    EXPECT_EQ(Shown(), "Cannot rename:\nLead\nalready exists.");
    EXPECT_FALSE(Exists("default/Lead.pch"));
    Type("x/y");
    EXPECT_EQ(PresetLib_Execute(PresetOp_Rename), -1);
    EXPECT_EQ(Shown(), "Cannot rename:\n\"x/y\"\nis not a valid name.");
    // Another station's store puts "New" on disk after the list was read: the disk says so.
    Write("default", "New.pch", "theirs");
    Type("New");
    EXPECT_NE(PresetLib_Execute(PresetOp_Rename), 0);
    EXPECT_EQ(Shown(), "Cannot rename:\nNew\nalready exists.");
    EXPECT_EQ(Read("default/New.pch"), "theirs");
    EXPECT_EQ(Read("default/Old.pch"), "old");
    Type("Renamed");
    EXPECT_EQ(PresetLib_Execute(PresetOp_Rename), 0);
    // The contents show that the file was moved to its new name and not written afresh.
    EXPECT_EQ(Read("default/Renamed.pch"), "old");
    EXPECT_STREQ(State().preset, "Renamed");
}

TEST_F(PresetLibFiles, AProtectedPresetIsRecalledButNeitherOverwrittenRenamedNorDeleted)
{
    Select("default");
    Type("Vocal");
    ASSERT_EQ(PresetLib_Execute(PresetOp_StoreNew), 0);
    // Protection is a switch: it renames the file to "^Vocal.pch", and the second call further
    // down renames it back.
    EXPECT_EQ(PresetLib_Start(PresetOp_Protection), 0);
    EXPECT_TRUE(Exists("default/^Vocal.pch"));
    EXPECT_FALSE(Exists("default/Vocal.pch"));
    EXPECT_TRUE(PresetLib_IsProtected());
    // Start refuses these at once, so even a rename doesn't get as far as asking for a name. The
    // refusal is an info message, not an error.
    for (int32_t op : {PresetOp_Overwrite, PresetOp_Delete, PresetOp_Rename}) {
        EXPECT_EQ(PresetLib_Start(op), -1) << op;
        EXPECT_EQ(Shown(), "Preset is protected!") << op;
        EXPECT_EQ(ShownType(), PresetMsg_Info) << op;
    }
    EXPECT_EQ(PresetLib_Start(PresetOp_Recall), 0);
    // The channel is given the visible name, without the protection mark.
    EXPECT_EQ(ChannelText(kChannel), "default | Vocal");
    EXPECT_EQ(PresetLib_Start(PresetOp_Protection), 0);
    EXPECT_TRUE(Exists("default/Vocal.pch"));
    EXPECT_EQ(PresetLib_Start(PresetOp_Delete), 0);
    EXPECT_FALSE(Exists("default/Vocal.pch"));
    // The folder is empty after the deletion, so there is no preset to recall.
    EXPECT_EQ(PresetLib_Start(PresetOp_Recall), -1);
    EXPECT_EQ(Shown(), "Preset unavailable.");
}

TEST_F(PresetLibFiles, ProtectedFoldersRefuseChangesAndTheLockLevelsThatLockPresetsRefuseEverything)
{
    Select("factory");
    EXPECT_EQ(PresetLib_Start(PresetOp_StoreNew), -1);
    EXPECT_EQ(Shown(), "Folder is protected!");
    EXPECT_EQ(PresetLib_Start(PresetOp_Recall), 0);  // recalling from it is fine
    State().level = PresetLevel_Folder;
    EXPECT_EQ(PresetLib_Start(PresetOp_RenameFolder), -1);
    EXPECT_EQ(Shown(), "Folder is protected!");
    // A new folder is made in the root and not inside the selected one, so the protection of
    // "factory" doesn't stand in its way.
    EXPECT_EQ(PresetLib_CheckAllowed(PresetOp_NewFolder), 0);

    // "Graph.EQ & recall accessible" and "Recall accessible" leave preset handling free;
    // "Graph.EQ accessible" and "Lock unit" lock it.
    struct Level {
        int32_t level;
        bool locked;
    };
    State().level = PresetLevel_Preset;
    Select("default");
    Type("Vocal");
    ASSERT_EQ(PresetLib_Execute(PresetOp_StoreNew), 0);
    // Levels 2 and 4 lock and the others don't, so the rule isn't a simple threshold: 3 is free
    // although 2 is locked.
    for (const Level& l : {Level{0, false}, Level{1, false}, Level{2, true}, Level{3, false}, Level{4, true}}) {
        g_lockLevel = l.level;
        Select("default", "Vocal");
        for (int32_t op : {PresetOp_Recall, PresetOp_QuickStore, PresetOp_StoreNew, PresetOp_Protection}) {
            // Cleared each time, because all the refusals have the same text and an old message
            // would pass for a new one.
            ClearShown();
            EXPECT_EQ(PresetLib_CheckAllowed(op), l.locked ? -1 : 0) << "level " << l.level << " op " << op;
            if (l.locked) {
                EXPECT_EQ(PresetLib_Start(op), -1) << op;
                EXPECT_EQ(Shown(), "Preset handling\nis locked") << op;
                EXPECT_EQ(ShownType(), PresetMsg_Info) << op;
            }
        }
        // At the free levels recall alone is carried out, as it changes no files. The others are
        // just asked about, so the folder must still hold exactly "Vocal.pch" at the end.
        if (!l.locked) {
            EXPECT_EQ(PresetLib_Start(PresetOp_Recall), 0) << "level " << l.level;
            EXPECT_EQ(Shown(), "Recalling channel preset...\nDone") << "level " << l.level;
        }
    }
    EXPECT_EQ(Entries("default"), std::vector<std::string>{"Vocal.pch"});
}

TEST_F(PresetLibFiles, FoldersAreMadeRenamedAndDeletedOnlyWhenEmpty)
{
    State().level = PresetLevel_Folder;
    Type(" Live ");
    EXPECT_EQ(PresetLib_Execute(PresetOp_NewFolder), 0);
    EXPECT_TRUE(IsFolder("Live"));
    EXPECT_STREQ(State().folder, "Live");
    Type("Live");
    EXPECT_EQ(PresetLib_Execute(PresetOp_NewFolder), -1);
    EXPECT_EQ(Shown(), "Live\nalready exists.");
    // A folder's protected form takes its name too, as with presets.
    Type("factory");  // the protected "^factory"
    EXPECT_EQ(PresetLib_Execute(PresetOp_NewFolder), -1);
    EXPECT_EQ(Shown(), "factory\nalready exists.");
    Type("Li.ve");
    EXPECT_EQ(PresetLib_Execute(PresetOp_NewFolder), -1);
    EXPECT_EQ(Shown(), "Cannot create:\n\"Li.ve\"\nis not a valid name.");

    Write("Live", "Vocal.pch", "x");
    // The folder now has a preset in it, so the deletion below must be refused and leave the
    // folder in place.
    PresetLib_Reload();
    EXPECT_EQ(PresetLib_Start(PresetOp_DeleteFolder), -1);
    EXPECT_EQ(Shown(), "Folder must be empty\nto be deleted!");
    EXPECT_TRUE(IsFolder("Live"));

    Type("default");
    EXPECT_EQ(PresetLib_Execute(PresetOp_RenameFolder), -1);
    EXPECT_EQ(Shown(), "default\nalready exists.");
    Type("Stage");
    // Renaming a folder takes its presets along and keeps it selected under the new name.
    EXPECT_EQ(PresetLib_Execute(PresetOp_RenameFolder), 0);
    EXPECT_TRUE(Exists("Stage/Vocal.pch"));
    EXPECT_STREQ(State().folder, "Stage");

    // Once its last preset is gone, the same folder can be deleted.
    RemoveFile("Stage/Vocal.pch");
    PresetLib_Reload();
    EXPECT_EQ(PresetLib_Start(PresetOp_DeleteFolder), 0);
    EXPECT_FALSE(IsFolder("Stage"));
    EXPECT_EQ(PresetLib_Start(PresetOp_Protection), 0);  // the folder now selected: "default"
    EXPECT_TRUE(IsFolder("^default"));
}

TEST_F(PresetLibFiles, SceneModeAsksBeforeARecallAndStoresScenes)
{
    // Scene mode stores under ".psc" instead of ".pch".
    State().mode = PresetMode_Scene;
    Select("default");
    Type("Show");
    // No channel is present: there is nothing to store, and the store says so.
    EXPECT_NE(PresetLib_Execute(PresetOp_StoreNew), 0);
    EXPECT_EQ(Shown(), "Storing scene preset...\nFAILED!\nNo channel present.");
    EXPECT_FALSE(Exists("default/Show.psc"));
    // Put there by hand because the store above failed. Any contents will do, as the recall stops
    // at its question and the file isn't applied.
    Write("default", "Show.psc", "x");
    PresetLib_Reload();
    // 1 means that the operation waits for an answer, neither done (0) nor refused (-1).
    // State().op keeps the recall so that it can go on after the answer.
    EXPECT_EQ(PresetLib_Start(PresetOp_Recall), 1);
    EXPECT_EQ(Shown(), "Scene recall.\nDo you want to continue?");
    EXPECT_EQ(ShownType(), PresetMsg_Question);
    EXPECT_EQ(State().op, PresetOp_Recall);
}

TEST_F(PresetLibFiles, NothingTheLibraryDoesChangesTheProcessWorkingFolder)
{
    std::string before;
    ASSERT_EQ(plat::Folder_Working(&before), 0);
    State().level = PresetLevel_Folder;
    Type("Live");
    // Results aren't checked here; the final check for the file shows that the folder and the
    // store both worked. The new folder becomes the selected one, so "Vocal" lands in "Live".
    PresetLib_Execute(PresetOp_NewFolder);
    State().level = PresetLevel_Preset;
    Type("Vocal");
    PresetLib_Execute(PresetOp_StoreNew);
    PresetLib_Start(PresetOp_Recall);
    std::string after;
    ASSERT_EQ(plat::Folder_Working(&after), 0);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(Exists("Live/Vocal.pch"));
}

}  // namespace
}  // namespace presettest

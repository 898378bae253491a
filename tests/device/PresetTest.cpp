// The preset store on a temporary root: the folders of a first start, byte-exact channel, scene
// and system presets, the names a channel shows, and stores that fail keeping the old preset.
#include "PresetFixture.h"
#include "platform/Files.h"
#include "support/TemporaryFiles.h"

#include <atomic>
#include <barrier>
#include <cerrno>
#include <filesystem>
#include <thread>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Adds Sample to the fixture. The values are chosen so that a lost or wrongly kept field shows up:
// numbers such as 25, -7 and -12 cover both signs, and the three switches that a channel recall
// leaves alone (peq[1], geq[2], dyn2[0]) are set to 1.
class PresetStore : public PresetFixture {
protected:
    // A live record that differs from the defaults everywhere a preset carries it.
    static ChannelRecord Sample(int ch)
    {
        // Starting from the live record keeps the fields not set below at what the model holds, so
        // the result also depends on earlier SetLive calls for this channel.
        ChannelRecord r = Live(ch);
        r.chan[0] = 25;
        r.chan[1] = -7;
        r.peq[1] = 1;
        r.peq[4] = 60;
        r.geq[2] = 1;
        r.geq[7] = -12;
        r.dyn2[0] = 1;
        r.dyn2[3] = 9;
        r.dyn3[5] = 4;
        r.icon = 12;
        r.colour = 3;
        std::snprintf(r.name.data(), r.name.size(), "Vocal %d", ch);
        return r;
    }
};

// The fixture has already set up the root when the body runs, so the first block checks the
// outcome of that start and the later blocks call Preset_InitFolders again.
TEST_F(PresetStore, FirstStartCreatesTheFactoryTreeAndALaterStartAddsOnlyWhatIsMissing)
{
    EXPECT_TRUE(fs::is_directory(root + "/default"));
    EXPECT_TRUE(fs::is_directory(root + "/^factory"));
    const auto empty = ReadAll(root + "/^factory/empty.pch");
    ASSERT_EQ(empty.size(), ChannelLayout::Size);
    ChannelRecord expected{};
    // The factory preset equals the defaults of channel 0. In a stored record counter carries the
    // format version, so it must be 4 here although the defaults leave another value in it.
    Setting_ChannelDefaults(&expected, 0);
    expected.counter = 4;
    EXPECT_EQ(empty, Encode(expected));
    struct stat st {};
    ASSERT_EQ(stat((root + "/^factory").c_str(), &st), 0);
    // The mask drops the file type bits that stat puts in st_mode. 0555 means that nobody has
    // write permission on the folder.
    EXPECT_EQ(st.st_mode & 0777, 0555u);

    // A second start with everything there changes nothing.
    WriteAll(root + "/default/mine.pch", {1, 2, 3});
    WriteAll(root + "/^factory/mine.pch", {4, 5});
    EXPECT_EQ(Preset_InitFolders(root), 0u);
    EXPECT_EQ(ReadAll(root + "/default/mine.pch"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(ReadAll(root + "/^factory/empty.pch"), empty);

    // A missing "empty" comes back; the folder keeps the mode someone gave it, the other
    // presets stay.
    chmod((root + "/^factory").c_str(), 0750);
    // Mode 0750 lets the owner delete the file, and it differs from 0555, so a start that forced
    // its own mode on an existing folder would fail the last check.
    fs::remove(root + "/^factory/empty.pch");
    EXPECT_EQ(Preset_InitFolders(root), 0u);
    EXPECT_EQ(ReadAll(root + "/^factory/empty.pch"), empty);
    EXPECT_EQ(ReadAll(root + "/^factory/mine.pch"), (std::vector<uint8_t>{4, 5}));
    ASSERT_EQ(stat((root + "/^factory").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
}

TEST_F(PresetStore, AnExistingRootGetsTheFoldersItLacks)
{
    // An empty folder made beforehand, and one that already holds a "default" of its own.
    const std::string bare = folder + "/bare";
    ASSERT_TRUE(fs::create_directory(bare));
    // The root is given with a trailing slash here and without one further down; both forms must
    // lead to the same folder names.
    EXPECT_EQ(Preset_InitFolders(bare + "/"), 0u);
    EXPECT_TRUE(fs::is_directory(bare + "/default"));
    EXPECT_EQ(ReadAll(bare + "/^factory/empty.pch").size(), ChannelLayout::Size);
    struct stat st {};
    ASSERT_EQ(stat((bare + "/^factory").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0555u);

    const std::string partial = folder + "/partial";
    ASSERT_TRUE(fs::create_directories(partial + "/default"));
    // One odd byte is enough as a marker: if the start recreated or emptied "default", the file
    // would be gone or changed.
    WriteAll(partial + "/default/kick.pch", {9});
    EXPECT_EQ(Preset_InitFolders(partial), 0u);
    EXPECT_EQ(ReadAll(partial + "/default/kick.pch"), (std::vector<uint8_t>{9}));
    EXPECT_TRUE(fs::is_directory(partial + "/^factory"));

    // A file where a folder belongs, and a root whose parent is missing, are refused.
    const std::string blocked = folder + "/blocked";
    ASSERT_TRUE(fs::create_directory(blocked));
    WriteAll(blocked + "/default", {1});
    // The result is a positive errno value and 0 means success, unlike the negative codes of the
    // store and recall calls. The file in the way must survive with its content.
    EXPECT_EQ(Preset_InitFolders(blocked), static_cast<uint32_t>(ENOTDIR));
    EXPECT_EQ(ReadAll(blocked + "/default"), (std::vector<uint8_t>{1}));
    // Only the root's own folder may be missing, not its parent: "none" does not exist, so
    // "none/root" ends with ENOENT.
    EXPECT_EQ(Preset_InitFolders(folder + "/none/root"), static_cast<uint32_t>(ENOENT));
    for (const std::string& made : {bare, partial}) {
        chmod((made + "/^factory").c_str(), 0755);  // so the scratch folder can be removed
    }
}

// Stores channel 3 and recalls it into channel 9, so that a mix-up of source and target channel
// would show. Channel arguments count from 0 while the trace counts from 1: 3 is reported as [4]
// and 9 as [10].
TEST_F(PresetStore, ChannelStoreWritesTheLiveRecordAndRecallKeepsTheSwitches)
{
    ChannelRecord r = Sample(3);
    SetLive(3, r);
    ASSERT_EQ(Preset_EnterFolder("default"), 0);
    ASSERT_EQ(Preset_StoreChannel("bright", 3), 0);
    Preset_LeaveFolder();
    EXPECT_NE(trace.Take().find("Channel [4] preset [bright] stored\n"), std::string::npos);
    ChannelRecord expected = r;
    // The store stamps two fields that the live record does not supply: the version in counter and
    // the source channel in inputIndex. The preset image of the channel receives the same stamped
    // record as the file.
    expected.counter = 4;
    expected.inputIndex = 3;
    EXPECT_EQ(ReadAll(root + "/default/bright.pch"), Encode(expected));
    EXPECT_EQ(Model_PresetImage()[3], expected);
    EXPECT_EQ(PresetName(3), "default | bright");

    // Recall into channel 9, whose switches and link differ: they stay as they are.
    ChannelRecord before = Live(9);
    // Sample set these three switches to 1 in the file, so a recall that copied them would turn
    // the zeros into ones.
    before.peq[1] = 0;
    before.geq[2] = 0;
    before.dyn2[0] = 0;
    before.link = 0;
    SetLive(9, before);
    // SetLive may leave queued values and notes behind. Draining both here makes what is read
    // after the recall belong to the recall alone.
    TakeQueued();
    TakeNotes();
    ASSERT_EQ(Preset_EnterFolder("default"), 0);
    ASSERT_EQ(Preset_RecallChannel("bright", 9), 0);
    Preset_LeaveFolder();
    const ChannelRecord after = Live(9);
    EXPECT_EQ(after.peq[1], 0);
    EXPECT_EQ(after.geq[2], 0);
    EXPECT_EQ(after.dyn2[0], 0);
    EXPECT_EQ(after.chan[0], 25);
    EXPECT_EQ(after.peq[4], 60);
    EXPECT_EQ(after.geq[7], -12);
    EXPECT_EQ(after.dyn3[5], 4);
    EXPECT_EQ(after.icon, 12);
    EXPECT_STREQ(after.name.data(), "Vocal 3");
    EXPECT_EQ(PresetName(9), "default | bright");
    const auto queued = TakeQueued();
    // The low 12 bits of an id hold the class and the index: 0x601 is peq[1], 0x702 is geq[2] and
    // 0x800 is dyn2[0]. The kept switches must not be sent out either, or the receiver would
    // differ from the model. Masking with 0xF00 leaves the class, which rules out the link as a
    // whole.
    for (const Queued& q : queued) {
        EXPECT_EQ(q.channel, 9);
        EXPECT_NE(q.id & 0xFFF, 0x601u);
        EXPECT_NE(q.id & 0xFFF, 0x702u);
        EXPECT_NE(q.id & 0xFFF, 0x800u);
        EXPECT_NE(q.id & 0xF00, MODEL_CLASS_LINK);
    }
    // Without this check the loop above would also pass on an empty queue, that is, when the
    // recall sent nothing.
    EXPECT_FALSE(queued.empty());
    EXPECT_EQ(TakeNotes().back(), 9);
    EXPECT_NE(trace.Take().find("Channel [10] preset [bright] loaded\n"), std::string::npos);
}

// The rule looks for the extension anywhere in the name, not just at its end: "a.pch.b" contains
// it and stays as it is, while "x" becomes "x.pch". No folder is entered, so the files land
// directly in the root.
TEST_F(PresetStore, ExtensionIsAppendedUnlessTheNameHoldsIt)
{
    const struct {
        const char* name;
        const char* file;
    } cases[] = {{"x", "x.pch"}, {"x.pch", "x.pch"}, {"a.pch.b", "a.pch.b"}};
    for (const auto& c : cases) {
        ASSERT_EQ(Preset_StoreChannel(c.name, 0), 0) << c.name;
        EXPECT_EQ(ReadAll(root + "/" + c.file).size(), ChannelLayout::Size) << c.name;
    }
}

// Version 3 is converted, version 5 is refused, and the accepted current version is 4. The
// refusals use different codes: -9 for a record that is too short, -1 for a wrong version, a
// missing file or a channel out of range.
TEST_F(PresetStore, OldRecordsAreUpgradedAndBadOnesRefused)
{
    ChannelRecord old = Sample(0);
    // In version 3 chan[0] is counted in steps ten times as coarse, so 25 in the file becomes 250
    // in the model. Both the live record and the preset image must hold the converted value.
    old.counter = 3;
    old.chan[0] = 25;
    WriteAll(root + "/old.pch", Encode(old));
    ASSERT_EQ(Preset_RecallChannel("old", 2), 0);
    EXPECT_EQ(Live(2).chan[0], 250);
    EXPECT_EQ(Model_PresetImage()[2].chan[0], 250);

    ChannelRecord wrong = old;
    wrong.counter = 5;
    WriteAll(root + "/wrong.pch", Encode(wrong));
    trace.Take();
    EXPECT_EQ(Preset_RecallChannel("wrong", 2), -1);
    EXPECT_NE(trace.Take().find("Channel preset [wrong] wrong version [5]\n"), std::string::npos);

    auto shortBytes = Encode(old);
    // 100 bytes are less than the 246 of a record, so decoding it would read past the end.
    shortBytes.resize(100);
    WriteAll(root + "/short.pch", shortBytes);
    EXPECT_EQ(Preset_RecallChannel("short", 2), -9);
    EXPECT_EQ(Preset_RecallChannel("missing", 2), -1);
    // The file is good here; the call fails because channels run from 0 to 63.
    EXPECT_EQ(Preset_RecallChannel("old", 64), -1);

    // A name without its terminator in the file ends inside the record.
    auto unterminated = Encode(old);
    // Overwrites everything from the name's offset to the end of the record, so no zero byte is
    // left to end the name. The recall has to give up the last character for the terminator, which
    // leaves CHANNEL_NAME_SIZE - 1 letters.
    std::fill(unterminated.begin() + ChannelLayout::Name, unterminated.end(), 'A');
    WriteAll(root + "/long.pch", unterminated);
    ASSERT_EQ(Preset_RecallChannel("long", 2), 0);
    EXPECT_EQ(std::string(Live(2).name.data()), std::string(CHANNEL_NAME_SIZE - 1, 'A'));
}

// A scene file is a plain row of channel records in ascending order, without a header or a count.
// The channel that a record belongs to comes from its inputIndex, not from its position.
TEST_F(PresetStore, SceneHoldsThePresentChannelsAndRecallAppliesThemWhole)
{
    for (int ch : {0, 1, 5}) {
        ChannelRecord r = Sample(ch);
        r.present = 1;
        SetLive(ch, r);
    }
    ASSERT_EQ(Preset_StoreScene("show"), 0);
    const auto bytes = ReadAll(root + "/show.psc");
    // Three present channels of 246 bytes each give 738; channels that are not present take no
    // space.
    ASSERT_EQ(bytes.size(), 738u);
    const int channels[] = {0, 1, 5};
    for (int i = 0; i < 3; ++i) {
        ChannelRecord expected = Live(channels[i]);
        expected.counter = 4;
        expected.inputIndex = static_cast<int16_t>(channels[i]);
        // Record i occupies the bytes from i * 246 up to (i + 1) * 246, so channel 5, the third
        // one, lies at 492 to 737.
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + i * 246, bytes.begin() + (i + 1) * 246), Encode(expected));
    }

    // Change the channels, then recall: a scene also brings back the link and the switches.
    for (int ch : {0, 1, 5}) {
        ChannelRecord r = Live(ch);
        // Three fields are moved away from the stored values: an ordinary value, a switch and the
        // link. A channel recall would keep the last two; a scene recall must restore them.
        r.chan[0] = 0;
        r.peq[1] = 0;
        r.link = 1;
        SetLive(ch, r);
    }
    // A record for channel 64 and a tail of less than a record are ignored.
    auto withExtra = bytes;
    ChannelRecord stray = Sample(0);
    stray.counter = 4;
    // Channel 64 is one past the last channel. The record carries the right version, so it is its
    // index alone that makes the recall pass over it.
    stray.inputIndex = 64;
    const auto strayBytes = Encode(stray);
    withExtra.insert(withExtra.end(), strayBytes.begin(), strayBytes.end());
    // The file is now 738 + 246 + 100 = 1084 bytes long, which is four whole records and a rest.
    withExtra.insert(withExtra.end(), 100, 0xEE);
    WriteAll(root + "/show.psc", withExtra);
    TakeNotes();
    trace.Take();
    ASSERT_EQ(Preset_RecallScene("show"), 0);
    for (int ch : {0, 1, 5}) {
        EXPECT_EQ(Live(ch).chan[0], 25) << ch;
        EXPECT_EQ(Live(ch).peq[1], 1) << ch;
        EXPECT_EQ(Live(ch).link, 0) << ch;
        EXPECT_EQ(PresetName(ch), "show") << ch;
    }
    // One note for each applied channel, in file order, and none for the stray record.
    EXPECT_EQ(TakeNotes(), (std::vector<int>{0, 1, 5}));
    const std::string text = trace.Take();
    // The 6 is one above channel 5, the highest one applied; it is not the number of records,
    // which is 3.
    EXPECT_NE(text.find("Scene preset [show] loaded ch[6]\n"), std::string::npos);
    // If the tail were taken for a record, its 0xEE bytes would be read as a version and reported
    // as wrong.
    EXPECT_EQ(text.find("wrong version"), std::string::npos);
    // The meters have to be running when the recall returns.
    EXPECT_TRUE(Meter_Enabled());
}

// The recall goes record by record, so a bad version further back cannot undo what came before it.
// The result is still 0; the trace line is what tells that the scene was cut short.
TEST_F(PresetStore, SceneRecallStopsAtAWrongVersionKeepingWhatItApplied)
{
    std::vector<uint8_t> file;
    for (int ch : {2, 3}) {
        ChannelRecord r = Sample(ch);
        // Channel 2 gets the current version 4 and channel 3 the unknown version 9. Both carry 77
        // in chan[0], which shows afterwards which of them was applied.
        r.counter = ch == 2 ? 4 : 9;
        r.inputIndex = static_cast<int16_t>(ch);
        r.chan[0] = 77;
        const auto b = Encode(r);
        file.insert(file.end(), b.begin(), b.end());
    }
    WriteAll(root + "/mixed.psc", file);
    EXPECT_EQ(Preset_RecallScene("mixed"), 0);
    EXPECT_EQ(Live(2).chan[0], 77);
    EXPECT_NE(Live(3).chan[0], 77);
    EXPECT_NE(trace.Take().find("Scene preset [mixed] wrong version[9]\n"), std::string::npos);

    // A scene without one whole record is refused with -1, where a short channel preset gives -9.
    WriteAll(root + "/tiny.psc", std::vector<uint8_t>(100, 4));
    EXPECT_EQ(Preset_RecallScene("tiny"), -1);
    // One record more than the largest scene accepted, so the size limit is what refuses it.
    WriteAll(root + "/huge.psc", std::vector<uint8_t>(PRESET_SCENE_MAX_BYTES + 246, 0));
    EXPECT_EQ(Preset_RecallScene("huge"), -1);
}

// Makes the stores fail at three points: before anything is written, during the write, and before
// the write because there is nothing to store. After each failure the files must match the bytes
// read at the start.
TEST_F(PresetStore, FailedStoresKeepTheOldPreset)
{
    ChannelRecord r = Sample(0);
    r.present = 1;
    SetLive(0, r);
    ASSERT_EQ(Preset_StoreChannel("keep", 0), 0);
    ASSERT_EQ(Preset_StoreScene("scene"), 0);
    const auto oldChannel = ReadAll(root + "/keep.pch");
    const auto oldScene = ReadAll(root + "/scene.psc");
    // The live record now differs from the stored one. Without this, a store that wrongly went
    // through would write the same bytes and stay unnoticed.
    r.chan[0] = 1;
    SetLive(0, r);

    // The temporary file cannot be made: nothing was written.
    plat::File_SetFaultHook([](plat::FileFaultStep step, const std::string&) {
        return step == plat::FileFaultStep::CreateTemporary ? -EACCES : 0;
    });
    EXPECT_EQ(Preset_StoreChannel("keep", 0), -1);
    plat::File_SetFaultHook(nullptr);
    EXPECT_EQ(ReadAll(root + "/keep.pch"), oldChannel);

    // The write breaks off midway.
    Preset_SetWriterForTest([](const std::string& path, std::span<const uint8_t> bytes) {
        WriteAll(path + ".tmp", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10));
        fs::remove(path + ".tmp");
        return -8;
    });
    EXPECT_EQ(Preset_StoreChannel("keep", 0), -8);
    EXPECT_EQ(Preset_StoreScene("scene"), -8);
    EXPECT_EQ(Preset_StoreSystem("sys"), -8);
    Preset_SetWriterForTest(nullptr);
    EXPECT_EQ(ReadAll(root + "/keep.pch"), oldChannel);
    EXPECT_EQ(ReadAll(root + "/scene.psc"), oldScene);
    // This preset did not exist before, so a failed store must not leave a file with its name.
    EXPECT_FALSE(fs::exists(root + "/sys.pss"));

    // No channel present: the old scene stays.
    r.present = 0;
    SetLive(0, r);
    // Writing an empty scene would replace a good one, so the store returns a code of its own and
    // does not touch the file.
    EXPECT_EQ(Preset_StoreScene("scene"), PRESET_NO_CHANNEL);
    EXPECT_EQ(ReadAll(root + "/scene.psc"), oldScene);
}

// The active channel takes three roles: 7 is stored, 2 is set live afterwards, and the value read
// back tells whether a load took effect.
TEST_F(PresetStore, SystemPresetRoundTripsAndAShortFileChangesNothing)
{
    {
        // The guard's scope ends before the store is called, so the test does not hold the model
        // lock across it.
        ModelLockGuard lock;
        Model_Image().c00[SYS_ACTIVE_CHANNEL] = 7;
        Model_Image().c00[SYS_LOCK_KEY] = 1234;
    }
    ASSERT_EQ(Preset_StoreSystem("Setup"), 0);
    std::vector<uint8_t> expected(SYSTEM_TABLE_SIZE);
    {
        // The file holds the table without the station's own values (the lock key among them).
        ModelLockGuard lock;
        // This is a copy of the table; clearing the lock key in it leaves 1234 in the live model,
        // which the end of the test relies on.
        auto table = Model_Image().c00;
        table[SYS_LOCK_KEY] = 0;
        SystemTable_Encode(table, std::span<uint8_t, SYSTEM_TABLE_SIZE>(expected.data(), SYSTEM_TABLE_SIZE));
    }
    EXPECT_EQ(ReadAll(root + "/Setup.pss"), expected);
    EXPECT_NE(trace.Take().find("System preset [Setup] stored\n"), std::string::npos);

    {
        ModelLockGuard lock;
        Model_Image().c00[SYS_ACTIVE_CHANNEL] = 2;
    }
    auto shortFile = expected;
    shortFile.resize(145);
    WriteAll(root + "/short.pss", shortFile);
    TakeNotes();
    // The length must be checked before the model is touched: the active channel stays 2 and no
    // note goes out.
    EXPECT_EQ(Preset_LoadSystem("short"), -9);
    int32_t v = 0;
    // Channel number 64 addresses the system values instead of a channel.
    Glob_GetValue(64, MODEL_CLASS_SYSTEM | SYS_ACTIVE_CHANNEL, &v);
    EXPECT_EQ(v, 2);
    EXPECT_TRUE(TakeNotes().empty());

    ASSERT_EQ(Preset_LoadSystem("Setup"), 0);
    Glob_GetValue(64, MODEL_CLASS_SYSTEM | SYS_ACTIVE_CHANNEL, &v);
    EXPECT_EQ(v, 7);
    Glob_GetValue(64, MODEL_CLASS_SYSTEM | SYS_LOCK_KEY, &v);
    EXPECT_EQ(v, 1234);  // a preset never changes the station's lock
    // A loaded system preset is announced once, with 65, a number outside the channels 0 to 63.
    EXPECT_EQ(TakeNotes(), (std::vector<int>{65}));
    EXPECT_TRUE(Setting_IsDirty());
    EXPECT_NE(trace.Take().find("Setup preset [Setup] loaded\n"), std::string::npos);
    EXPECT_EQ(Preset_LoadSystem("none"), -1);
}

// The caret is dropped from the file name but kept in the folder name, as "^factory | empty"
// shows. A preset directly in the root has no folder part and no separator.
TEST_F(PresetStore, NameTextDropsTheRootTheCaretAndTheExtension)
{
    EXPECT_EQ(Preset_NameText(root + "/default", "bright.pch"), "default | bright");
    EXPECT_EQ(Preset_NameText(root + "/^factory", "^empty.pch"), "^factory | empty");
    EXPECT_EQ(Preset_NameText(root, "top.psc"), "top");
}

// The name is cut at the first dot while the extension still selects the file: "c.x.pch" is listed
// as "c", and "s.psc" appears in the scene list alone.
TEST_F(PresetStore, ListsAreSortedAndCutAtTheFirstDot)
{
    for (const char* n : {"b.pch", "a.pch", "c.x.pch", "s.psc"}) {
        WriteAll(root + "/default/" + n, {0});
    }
    std::vector<std::string> names;
    EXPECT_EQ(Preset_ListChannelPresets("default", &names, 409), 3);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Preset_ListScenePresets("default", &names, 409), 1);
    // With room for two, the third name is left out and the result counts what was delivered, not
    // what exists.
    EXPECT_EQ(Preset_ListChannelPresets("default", &names, 2), 2);
    EXPECT_EQ(Preset_ListFolders(&names, 409), 2);
    // The order goes by character code, so the caret comes before the lower-case "d". The list is
    // replaced, not extended: the earlier names are gone.
    EXPECT_EQ(names, (std::vector<std::string>{"^factory", "default"}));
    EXPECT_EQ(Preset_CurrentDir(), root);
}

TEST_F(PresetStore, SceneFolderStoresOneFilePerPresentChannel)
{
    for (int ch : {0, 10}) {
        ChannelRecord r = Sample(ch);
        r.present = 1;
        SetLive(ch, r);
    }
    fs::create_directory(root + "/dir");
    ASSERT_EQ(Preset_StoreSceneDir("dir"), 0);
    // File names count channels from 1 with two digits: channel 0 is ch01 and channel 10 is ch11.
    EXPECT_EQ(ReadAll(root + "/dir/ch01.pch").size(), 246u);
    EXPECT_EQ(ReadAll(root + "/dir/ch11.pch").size(), 246u);
    // The store leaves the current folder inside "dir", unlike the list calls. That is why the
    // state is reset before "dir" is named again for the load.
    EXPECT_EQ(Preset_CurrentDir(), root + "/dir");
    ChannelRecord r = Live(10);
    r.chan[0] = 1;
    SetLive(10, r);
    Preset_ResetForTest();
    ASSERT_EQ(Preset_LoadSceneDir("dir"), 0);
    EXPECT_EQ(Live(10).chan[0], 25);
    // A folder that does not exist is refused and not created.
    EXPECT_EQ(Preset_StoreSceneDir("nothere"), -1);
}

}  // namespace

// The console task and the main task (a peer's store) can store one preset at the same moment:
// each store writes a temporary file of its own, so the preset always holds one of the two
// records whole and both stores succeed.
TEST_F(PresetStore, OnePresetStoredFromTwoThreadsAtOnceHoldsOneWholeRecord)
{
    SetLive(2, Sample(2));
    SetLive(5, Sample(5));
    // Builds the bytes that a correct store of this channel must produce, with the same two stamps
    // as in the single-threaded test.
    auto stored = [](int ch) {
        ChannelRecord r = Sample(ch);
        r.counter = PRESET_VERSION;
        r.inputIndex = static_cast<int16_t>(ch);
        return Encode(r);
    };
    const std::vector<uint8_t> first = stored(2);
    const std::vector<uint8_t> second = stored(5);
    // If both records were equal, a mixed file could not be told from a whole one. The names
    // "Vocal 2" and "Vocal 5" already make them differ.
    ASSERT_NE(first, second);

    constexpr int kRounds = 1000;
    // Three parties meet at each barrier: the two storing threads and the test thread. The start
    // barrier releases both stores together; the done barrier holds the test thread back until
    // both have returned.
    std::barrier<> start(3);
    std::barrier<> done(3);
    std::atomic<int> failures{0};
    auto storer = [&](int ch) {
        for (int round = 0; round < kRounds; ++round) {
            start.arrive_and_wait();
            if (Preset_StoreChannel("same", ch) != 0) {
                // Failures are counted and checked after the join, which keeps the test's own
                // checks in the main thread.
                failures.fetch_add(1);
            }
            done.arrive_and_wait();
        }
    };
    std::thread a(storer, 2);
    std::thread b(storer, 5);
    int mixed = 0;
    for (int round = 0; round < kRounds; ++round) {
        start.arrive_and_wait();
        done.arrive_and_wait();
        // The file is read between the done barrier and the next start, while both storers wait,
        // so a mixed file is the result of the stores and not of reading during one.
        const std::vector<uint8_t> now = ReadAll(root + "/same.pch");
        if (now != first && now != second) {
            ++mixed;
        }
    }
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(TemporaryFilesIn(root), std::vector<std::string>{});
}

// A store that fails says why, besides its result code.
TEST_F(PresetStore, AFailedStoreNamesItsReason)
{
    SetLive(0, Sample(0));
    ASSERT_EQ(Preset_StoreChannel("keep", 0), 0);
    const std::vector<uint8_t> old = ReadAll(root + "/keep.pch");
    // Sample(1) is put into channel 0, so its name differs from the stored one and an overwritten
    // file would be noticed.
    SetLive(0, Sample(1));
    struct Case {
        plat::FileFaultHook hook;
        int32_t result;
        const char* line;
    };
    // The same failed store gives different codes: -1 if the temporary file cannot be made,
    // enVQM_ccErrorAck once writing has begun. The text in brackets names the system's reason in
    // both cases.
    const Case cases[] = {
        {[](plat::FileFaultStep step, const std::string&) { return step == plat::FileFaultStep::Write ? -ENOSPC : 0; },
         enVQM_ccErrorAck, "Preset [keep.pch] not stored [No space left on device]\n"},
        {[](plat::FileFaultStep step, const std::string&) {
             return step == plat::FileFaultStep::CreateTemporary ? -EROFS : 0;
         },
         -1, "Preset [keep.pch] not stored [Read-only file system]\n"},
        {[](plat::FileFaultStep step, const std::string&) { return step == plat::FileFaultStep::Flush ? -EIO : 0; },
         enVQM_ccErrorAck, "Preset [keep.pch] not stored [Input/output error]\n"},
    };
    trace.Take();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        plat::File_SetFaultHook(c.hook);
        EXPECT_EQ(Preset_StoreChannel("keep", 0), c.result);
        plat::File_SetFaultHook(nullptr);
        // The whole trace is compared, so a second line, such as a false "stored", would fail the
        // test as well.
        EXPECT_EQ(trace.Take(), c.line);
        EXPECT_EQ(ReadAll(root + "/keep.pch"), old);
        EXPECT_EQ(TemporaryFilesIn(root), std::vector<std::string>{});
    }
}

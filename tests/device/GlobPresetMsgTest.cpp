// The preset commands a peer sends to the Global service: lists anchored at the preset root,
// and the remote preset operation, which refuses every name that could reach outside the root
// or change a protected preset, and does not sit waiting for the main task it runs on.
#include "PresetFixture.h"

#include "RORiv/Node/NodeSrlz.h"
#include "device/presets/GlobPresetMsg.h"

#include <filesystem>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

class GlobPreset : public PresetFixture {
protected:
    // Calls the command handler directly, with no transport between. The answer is filled only
    // when the handler returns enVQM_ccDoneResponseSet and is emptied for other codes, so a test
    // that sends several requests cannot read an earlier answer by mistake.
    int Send(const Bytes& payload, Bytes* answer = nullptr)
    {
        auto m = std::make_unique<VQM_Message>();
        Message_Reset(m.get());
        // The message block points into this copy instead of owning bytes, so the copy has to live
        // until the handler has returned and the answer has been copied out.
        Bytes copy = payload;
        m->payload = VQM_Block{static_cast<int>(copy.size()), copy.data()};
        m->destEndpoint = GLOB_ENDPOINT;
        const int r = GlobPreset_OnCommand(Glob_Node(), m.get(), copy);
        if (answer != nullptr) {
            *answer =
                r == enVQM_ccDoneResponseSet ? Bytes(m->payload.data, m->payload.data + m->payload.length) : Bytes{};
        }
        return r;
    }
    // Builds a list request: the command byte, then the folder as a serialized string. The cursor
    // gets 299 of the 300 bytes because the first is taken, and its final position gives the
    // length to trim to.
    static Bytes List(uint8_t command, const char* folder)
    {
        Bytes out(300);
        out[0] = command;
        SrlzCursor c{299, out.data() + 1};
        Srlz_PutString(&c, folder);
        out.resize(static_cast<size_t>(c.pos - out.data()));
        return out;
    }
    static Bytes Remote(int32_t op, int32_t channel, const char* name, const char* folder)
    {
        GlobRemotePreset r;
        r.op = op;
        r.channel = channel;
        std::snprintf(r.name, sizeof r.name, "%s", name);
        std::snprintf(r.folder, sizeof r.folder, "%s", folder);
        Bytes out(300);
        const int n = GlobPreset_EncodeRemote(out, r);
        out.resize(static_cast<size_t>(n));
        return out;
    }
    // Steps over the command byte, so the answer must hold at least that one. The count field goes
    // to the caller separately from the decoded names, since the two differ when an answer is cut
    // short.
    static std::vector<std::string> Names(const Bytes& answer, int32_t* count)
    {
        std::vector<std::string> names;
        SrlzCursor c{static_cast<int>(answer.size()) - 1, const_cast<uint8_t*>(answer.data()) + 1};
        Srlz_GetInt(&c, count);
        char text[SRLZ_STRING_CAPACITY];
        while (c.left > 0 && Srlz_GetString(&c, text) >= 0) {
            names.emplace_back(text);
        }
        return names;
    }
    // Every file below the test's temporary folder.
    std::set<std::string> Tree() const
    {
        std::set<std::string> out;
        // Directories and symlinks are listed as well as files. The iterator does not enter linked
        // directories, so what a link leads to appears only under its real path.
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            out.insert(e.path().string());
        }
        return out;
    }
    static void MakeObserverBusy()
    {
        ModelLockGuard lock;
        ObserverRecord* r = Glob_Observer(0);
        r->state = OBSERVER_PRESENT;
        r->updatesEnabled = 1;
        r->buffers[0].state = UpdateState::Pending;
    }
};

TEST_F(GlobPreset, ListsAnswerFromTheRoot)
{
    // b is written before a so that the expected order shows sorting, not creation order. The one
    // .psc file has to be missing from list 137 and be the sole entry of list 138.
    for (const char* n : {"b.pch", "a.pch", "s1.psc"}) {
        WriteAll(root + "/default/" + n, {0});
    }
    ASSERT_EQ(Preset_EnterFolder("default"), 0);  // the main task's own folder does not matter
    Bytes answer;
    int32_t count = -1;
    ASSERT_EQ(Send(List(137, "default"), &answer), enVQM_ccDoneResponseSet);
    // Each list answer carries its request's command plus 3: 137 gives 140, 138 gives 141 and 136
    // gives 139.
    EXPECT_EQ(answer[0], 140);
    EXPECT_EQ(Names(answer, &count), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(count, 2);
    ASSERT_EQ(Send(List(138, "default"), &answer), enVQM_ccDoneResponseSet);
    EXPECT_EQ(answer[0], 141);
    EXPECT_EQ(Names(answer, &count), (std::vector<std::string>{"s1"}));
    // An empty folder name stands for the root itself. "^factory" comes first because '^' sorts
    // before lowercase letters.
    ASSERT_EQ(Send(List(136, ""), &answer), enVQM_ccDoneResponseSet);
    EXPECT_EQ(answer[0], 139);
    EXPECT_EQ(Names(answer, &count), (std::vector<std::string>{"^factory", "default"}));
    ASSERT_EQ(Send(List(137, "^factory"), &answer), enVQM_ccDoneResponseSet);
    EXPECT_EQ(Names(answer, &count), (std::vector<std::string>{"empty"}));
    EXPECT_EQ(Preset_CurrentDir(), root + "/default");
}

TEST_F(GlobPreset, ListsOfFoldersOutsideTheRootAreEmpty)
{
    fs::create_directory(folder + "/outside");
    WriteAll(folder + "/outside/secret.pch", {0});
    // The link lies inside the root and has a harmless-looking name, so a check of the text alone
    // would let it through and list secret.pch.
    fs::create_directory_symlink(folder + "/outside", root + "/link");
    for (const char* bad : {"..", "../outside", "/tmp", "link", "a/b", ".", ".hidden"}) {
        Bytes answer;
        // Starting at -1 shows that the 0 expected below was really decoded from the answer. A
        // refused folder gives a normal answer with no names, not an error code.
        int32_t count = -1;
        ASSERT_EQ(Send(List(137, bad), &answer), enVQM_ccDoneResponseSet) << bad;
        EXPECT_TRUE(Names(answer, &count).empty()) << bad;
        EXPECT_EQ(count, 0) << bad;
    }
}

TEST_F(GlobPreset, ListAnswerCarriesTheFullCountButOnlyTheNamesThatFit)
{
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        names.push_back("preset_" + std::to_string(1000 + i));
    }
    Bytes out(VQM_MESSAGE_BUFFER_SIZE);
    const int n = GlobPreset_EncodeList(out, 140, names);
    ASSERT_GT(n, 0);
    EXPECT_LT(n, GLOB_LIST_ANSWER_LIMIT);
    out.resize(static_cast<size_t>(n));
    int32_t count = 0;
    const auto got = Names(out, &count);
    // The count still says 300 though fewer names follow, which lets the receiver see that the
    // list was cut.
    EXPECT_EQ(count, 300);
    ASSERT_FALSE(got.empty());
    EXPECT_LT(got.size(), 300u);
    EXPECT_EQ(got.front(), "preset_1000");
    // One more name would not have fitted.
    EXPECT_GE(n + 2 + static_cast<int>(names[got.size()].size()) + 1, GLOB_LIST_ANSWER_LIMIT);
}

TEST_F(GlobPreset, RemoteOperationsRefuseWhatAPeerMayNotAsk)
{
    ChannelRecord r = Live(0);
    r.present = 1;
    SetLive(0, r);
    // ok.pch exists so that recalling it to channel 200 can fail only because of the channel.
    WriteAll(root + "/default/ok.pch", Encode(Live(0)));
    fs::create_directory(folder + "/outside");
    fs::create_directory_symlink(folder + "/outside", root + "/link");
    // Another program may have left this file in /tmp, so the test compares its existence before
    // and after instead of requiring that it be absent.
    const bool tmpExisted = fs::exists("/tmp/a.pch");
    // Taken after all the setup, so any path a refused store creates or removes makes the later
    // comparison fail.
    const auto before = Tree();
    const struct {
        int32_t op;
        int32_t channel;
        const char* name;
        const char* folder;
    } cases[] = {
        {2, 0, "../x", "default"},
        {2, 0, "/tmp/a.pch", "default"},
        {2, 0, "/tmp/a.pch", ""},
        {2, 0, "a/b", "default"},
        {2, 0, ".hidden", "default"},
        {2, 0, "x", "../default"},
        {2, 0, "x", "/tmp"},
        {2, 0, "x", "default/.."},
        {2, 0, "x", ".."},
        {2, 0, "x", "."},
        {2, 0, "x", "link"},
        {2, 0, "x", "missing"},
        {2, 200, "x", "default"},
        {2, -1, "x", "default"},
        {1, 200, "ok", "default"},
        {2, 0, "x", "^factory"},
        {2, 0, "empty", "^factory"},
        {2, 0, "^x", "default"},
        {4, 0, "x", "^factory"},
        {4, 0, "../x", "default"},
        {3, 0, "../../x", "default"},
        {1, 0, "..", "default"},
        {1, 0, "", "default"},
        {5, 0, "x", "default"},
        {0, 0, "x", "default"},
    };
    // Operations 1 and 2 recall and store a channel preset, 3 and 4 a scene; 0 and 5 lie just
    // outside that range. Every case is well formed and must give -1, unlike the truncated request
    // at the end.
    for (const auto& c : cases) {
        EXPECT_EQ(Send(Remote(c.op, c.channel, c.name, c.folder)), -1)
            << c.op << " " << c.channel << " " << c.name << " in " << c.folder;
    }
    EXPECT_EQ(Tree(), before);
    EXPECT_EQ(fs::exists("/tmp/a.pch"), tmpExisted);
    EXPECT_TRUE(fs::is_empty(folder + "/outside"));
    // A request with a field missing is malformed.
    EXPECT_EQ(Send(Bytes{142, 0x61, 0x02}), enVQM_ccBadMessage);
}

TEST_F(GlobPreset, RemoteStoreAndRecallWorkInsideTheRoot)
{
    ChannelRecord r = Live(4);
    r.present = 1;
    // 33 is the marker followed through the test: stored from channel 4, recalled into channel 7,
    // then replaced there by the factory preset.
    r.chan[0] = 33;
    SetLive(4, r);
    EXPECT_EQ(Send(Remote(2, 4, "remote", "default")), 0);
    EXPECT_EQ(ReadAll(root + "/default/remote.pch").size(), 246u);
    // The name already ends in .psc and the file is still scene.psc, so the extension is not added
    // twice. The empty folder puts it directly in the root.
    EXPECT_EQ(Send(Remote(4, 0, "scene.psc", "")), 0);
    EXPECT_EQ(ReadAll(root + "/scene.psc").size(), 246u);
    EXPECT_EQ(Send(Remote(1, 7, "remote", "default")), 0);
    EXPECT_EQ(Live(7).chan[0], 33);
    EXPECT_EQ(Send(Remote(1, 7, "empty", "^factory")), 0);  // protected presets may be recalled
    EXPECT_NE(Live(7).chan[0], 33);
}

TEST_F(GlobPreset, RemoteRecallDoesNotWaitForTheTaskItRunsOn)
{
    // A scene file is encoded channel records laid end to end, here for channels 0, 1 and 2.
    std::vector<uint8_t> scene;
    for (int ch : {0, 1, 2}) {
        ChannelRecord rec = Live(ch);
        rec.counter = 4;
        rec.inputIndex = static_cast<int16_t>(ch);
        const auto b = Encode(rec);
        scene.insert(scene.end(), b.begin(), b.end());
    }
    WriteAll(root + "/default/three.psc", scene);
    MakeObserverBusy();  // its queue would never empty: only the main task sends it
    EXPECT_EQ(Send(Remote(3, 0, "three", "default")), 0);
    EXPECT_EQ(Send(Remote(1, 0, "empty", "^factory")), 0);
    // Covers both recalls above, the scene and the single channel: neither may sleep even once
    // while the observer's buffer is pending.
    EXPECT_EQ(g_sleptMs, 0u);

    // The same recall elsewhere (the front panel) waits for the queue, here in vain.
    ASSERT_EQ(Preset_EnterFolder("default"), 0);
    // This call takes no folder and works from the current one, hence the step into default. It
    // still returns 0 after waiting in vain, so a queue that stays full delays the recall but does
    // not fail it.
    EXPECT_EQ(Preset_RecallScene("three"), 0);
    // The lower bound is one full wait for each of the scene's three channels.
    EXPECT_GE(g_sleptMs, 3u * CHAN_WAIT_ROUNDS * CHAN_WAIT_STEP_MS);
}

}  // namespace

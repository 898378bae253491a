// The file layer: the atomic replace and its temporary files, reads that do not follow links,
// the rename that never replaces, and bounded folder listings.
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace plat;

namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/sonvale-files-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        File_SetFaultHook(nullptr);
    }
    void TearDown() override
    {
        File_SetFaultHook(nullptr);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    static void Put(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    static std::string Get(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::span<const uint8_t> Bytes(const std::string& text)
    {
        return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
    }

    std::string folder;
};

// What the hooks below saw; each test case runs in a process of its own.
std::vector<std::string> g_seen;
std::string g_folder;
int g_refusals = 0;

void LookAtTheTemporary(int step)
{
    if (step != FILE_STEP_OPENED) {
        return;
    }
    for (const auto& entry : fs::directory_iterator(g_folder)) {
        const std::string name = entry.path().filename().string();
        if (File_IsTemporaryName(name, "target")) {
            struct stat st {};
            ::lstat(entry.path().c_str(), &st);
            g_seen.push_back(name + (S_ISREG(st.st_mode) ? " file " : " other ") + std::to_string(st.st_mode & 0777) +
                             " " + std::to_string(st.st_size));
        }
    }
}

}  // namespace

TEST_F(FilesTest, ReplaceWritesThroughANewTemporaryFileWithExactlyTheMode)
{
    const std::string target = folder + "/target";
    Put(target, "old");
    g_folder = folder;
    g_seen.clear();
    const mode_t old = ::umask(022);
    EXPECT_EQ(File_ReplaceAtomic(target, Bytes("new bytes"), 0660, &LookAtTheTemporary), 0);
    ::umask(old);
    // One new, empty, regular file of the mode asked for (not cut by the umask) beside the target.
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_NE(g_seen[0].find(" file 432 0"), std::string::npos) << g_seen[0];  // 0660
    EXPECT_EQ(Get(target), "new bytes");
    EXPECT_EQ(Names(), std::vector<std::string>{"target"});
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
}

TEST_F(FilesTest, EveryReplaceHasATemporaryOfItsOwnAndATakenNameIsNeverUsed)
{
    // Names already taken are skipped: the creation is exclusive and tries another name.
    g_seen.clear();
    g_refusals = 3;
    File_SetFaultHook([](FileFaultStep step, const std::string& path) {
        if (step != FileFaultStep::CreateTemporary) {
            return 0;
        }
        g_seen.push_back(path);
        return g_refusals-- > 0 ? -EEXIST : 0;
    });
    const std::string target = folder + "/target";
    ASSERT_EQ(File_ReplaceAtomic(target, Bytes("x"), 0600), 0);
    ASSERT_EQ(g_seen.size(), 4u);
    EXPECT_EQ(std::set<std::string>(g_seen.begin(), g_seen.end()).size(), 4u);
    for (const std::string& name : g_seen) {
        EXPECT_TRUE(File_IsTemporaryName(name, "target")) << name;
    }

    // Two hundred replaces of one path: two hundred different temporary names, none left.
    g_seen.clear();
    File_SetFaultHook([](FileFaultStep step, const std::string& path) {
        if (step == FileFaultStep::Rename) {
            g_seen.push_back(path);
        }
        return 0;
    });
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(File_ReplaceAtomic(target, Bytes(std::to_string(i)), 0600), 0);
    }
    EXPECT_EQ(std::set<std::string>(g_seen.begin(), g_seen.end()).size(), 200u);
    EXPECT_EQ(Get(target), "199");
    EXPECT_EQ(Names(), std::vector<std::string>{"target"});

    // When every name is taken the replace gives up after a bounded number of tries.
    File_SetFaultHook(
        [](FileFaultStep step, const std::string&) { return step == FileFaultStep::CreateTemporary ? -EEXIST : 0; });
    EXPECT_EQ(File_ReplaceAtomic(target, Bytes("never"), 0600), -EEXIST);
    EXPECT_EQ(Get(target), "199");
}

TEST_F(FilesTest, AFailureAtAnyStepKeepsTheOldFileAndRemovesTheTemporary)
{
    const std::string target = folder + "/target";
    struct Case {
        FileFaultStep step;
        int error;
    };
    for (const Case c : {Case{FileFaultStep::CreateTemporary, -EROFS}, Case{FileFaultStep::Write, -ENOSPC},
                         Case{FileFaultStep::Flush, -EIO}, Case{FileFaultStep::Rename, -EXDEV}}) {
        SCOPED_TRACE(static_cast<int>(c.step));
        Put(target, "old");
        static Case current;
        current = c;
        File_SetFaultHook(
            [](FileFaultStep step, const std::string&) { return step == current.step ? current.error : 0; });
        EXPECT_EQ(File_ReplaceAtomic(target, Bytes(std::string(10000, 'n')), 0600), c.error);
        EXPECT_EQ(Get(target), "old");
        EXPECT_EQ(Names(), std::vector<std::string>{"target"});
    }
    File_SetFaultHook(nullptr);
    EXPECT_STREQ(File_ErrorText(-ENOSPC), "No space left on device");
    // A target that is a folder, a folder that does not exist, a path that names no file.
    ASSERT_EQ(::mkdir((folder + "/dir").c_str(), 0755), 0);
    EXPECT_EQ(File_ReplaceAtomic(folder + "/dir", Bytes("x"), 0600), -EISDIR);
    EXPECT_EQ(File_ReplaceAtomic(folder + "/none/x", Bytes("x"), 0600), -ENOENT);
    EXPECT_EQ(File_ReplaceAtomic(folder + "/", Bytes("x"), 0600), -EISDIR);
    EXPECT_EQ(Names(), (std::vector<std::string>{"dir", "target"}));
}

TEST_F(FilesTest, TheFolderOfTheTargetIsFlushedAndItsFailureDoesNotUndoTheReplace)
{
    g_seen.clear();
    File_SetFaultHook([](FileFaultStep step, const std::string& path) {
        if (step == FileFaultStep::FlushFolder) {
            g_seen.push_back(path);
            return -EIO;
        }
        return 0;
    });
    ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0755), 0);
    EXPECT_EQ(File_ReplaceAtomic(folder + "/sub/a", Bytes("a"), 0600), 0);
    EXPECT_EQ(File_ReplaceAtomic(folder + "//sub//b", Bytes("b"), 0600), 0);
    ASSERT_EQ(::chdir((folder + "/sub").c_str()), 0);
    EXPECT_EQ(File_ReplaceAtomic("c", Bytes("c"), 0600), 0);
    EXPECT_EQ(g_seen, (std::vector<std::string>{folder + "/sub", folder + "//sub/", "."}));
    EXPECT_EQ(Get(folder + "/sub/a") + Get(folder + "/sub/b") + Get(folder + "/sub/c"), "abc");
}

TEST_F(FilesTest, LongNamesGetATemporaryThatFits)
{
    const std::string name(FILE_NAME_MAX, 'L');
    EXPECT_EQ(File_ReplaceAtomic(folder + "/" + name, Bytes("long"), 0600), 0);
    EXPECT_EQ(Get(folder + "/" + name), "long");
    EXPECT_EQ(Names(), std::vector<std::string>{name});
}

TEST_F(FilesTest, ReadsRefuseALinkWhenAskedAndStopAtTheBuffer)
{
    Put(folder + "/real", "0123456789");
    ASSERT_EQ(::symlink((folder + "/real").c_str(), (folder + "/link").c_str()), 0);
    std::vector<uint8_t> buffer(4);
    EXPECT_EQ(File_ReadUpTo(folder + "/link", buffer, FILE_OPEN_NOFOLLOW), -ELOOP);
    EXPECT_EQ(File_ReadUpTo(folder + "/link", buffer), 4);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "0123");
    buffer.assign(64, 0);
    EXPECT_EQ(File_ReadUpTo(folder + "/real", buffer, FILE_OPEN_NOFOLLOW), 10);
    EXPECT_EQ(File_ReadUpTo(folder + "/missing", buffer), -ENOENT);
    uint64_t size = 0;
    EXPECT_EQ(File_RegularSize(folder + "/link", &size), 0);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(File_RegularSize(folder, &size), -EISDIR);
}

TEST_F(FilesTest, RenameNeverReplacesWithOrWithoutTheHostsNoReplaceRename)
{
    // With the host's rename, and with the link-and-unlink way of a file system without it.
    for (const bool hostHasIt : {true, false}) {
        SCOPED_TRACE(hostHasIt);
        const FileFaultHook withoutIt = [](FileFaultStep step, const std::string&) {
            return step == FileFaultStep::RenameNoReplace ? -EINVAL : 0;
        };
        File_SetFaultHook(hostHasIt ? nullptr : withoutIt);
        Put(folder + "/a", "A");
        Put(folder + "/b", "B");
        EXPECT_EQ(File_RenameNoReplace(folder + "/a", folder + "/b"), -EEXIST);
        EXPECT_EQ(Get(folder + "/a") + Get(folder + "/b"), "AB");
        EXPECT_EQ(File_RenameNoReplace(folder + "/a", folder + "/c"), 0);
        EXPECT_EQ(Get(folder + "/c"), "A");
        EXPECT_FALSE(fs::exists(folder + "/a"));
        ASSERT_EQ(::mkdir((folder + "/d").c_str(), 0755), 0);
        EXPECT_EQ(File_RenameNoReplace(folder + "/d", folder + "/b"), -EEXIST);
        EXPECT_EQ(File_RenameNoReplace(folder + "/d", folder + "/e"), 0);
        EXPECT_TRUE(fs::is_directory(folder + "/e"));
        EXPECT_EQ(File_RenameNoReplace(folder + "/missing", folder + "/f"), -ENOENT);
        fs::remove_all(folder + "/e");
        fs::remove(folder + "/b");
        fs::remove(folder + "/c");
    }
}

TEST_F(FilesTest, ListingsAreSortedBoundedAndJudgeLinksByTheirTarget)
{
    for (int i = 299; i >= 0; --i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%03d", i);
        Put(folder + "/" + name, "");
    }
    const std::string longName(FILE_NAME_MAX, 'a');
    Put(folder + "/" + longName, "");
    std::vector<std::string> names;
    EXPECT_EQ(Folder_ListSorted(folder, 5, {}, &names), 5);
    EXPECT_EQ(names, (std::vector<std::string>{longName, "f000", "f001", "f002", "f003"}));
    // The filter sees every entry; the bound applies to what it keeps.
    EXPECT_EQ(Folder_ListSorted(
                  folder, 3, [](const FolderEntry& e) { return e.Name()[3] == '9'; }, &names),
              3);
    EXPECT_EQ(names, (std::vector<std::string>{"f009", "f019", "f029"}));
    EXPECT_EQ(Folder_ListSorted(folder, 1000, {}, &names), 301);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(Folder_ListSorted(folder, 0, {}, &names), 0);
    EXPECT_EQ(Folder_ListSorted(folder + "/missing", 5, {}, &names), -ENOENT);
    EXPECT_TRUE(names.empty());

    const std::string kinds = folder + "/kinds";
    ASSERT_EQ(Folder_Make(kinds, 0755), 0);
    EXPECT_EQ(Folder_IsEmpty(kinds), 1);
    ASSERT_EQ(Folder_Make(kinds + "/sub", 0755), 0);
    Put(kinds + "/file", "");
    ASSERT_EQ(::symlink((kinds + "/sub").c_str(), (kinds + "/to-sub").c_str()), 0);
    ASSERT_EQ(::symlink((kinds + "/file").c_str(), (kinds + "/to-file").c_str()), 0);
    ASSERT_EQ(::symlink((kinds + "/nowhere").c_str(), (kinds + "/dangling").c_str()), 0);
    std::vector<std::string> described;
    Folder_ListSorted(
        kinds, 10,
        [&](const FolderEntry& e) {
            static const char* const kNames[] = {"missing", "folder", "regular", "other"};
            described.push_back(std::string(e.Name()) + "=" + kNames[static_cast<int>(e.Kind())]);
            return true;
        },
        &names);
    std::sort(described.begin(), described.end());
    EXPECT_EQ(described, (std::vector<std::string>{"dangling=missing", "file=other", "sub=folder", "to-file=other",
                                                   "to-sub=folder"}));
    EXPECT_EQ(Folder_IsEmpty(kinds), 0);
    EXPECT_LT(Folder_IsEmpty(kinds + "/file"), 0);
}

TEST_F(FilesTest, OnlyOldTemporariesOfTheTargetAreRemovedAsStale)
{
    const std::string target = folder + "/target";
    for (const char* name :
         {"target.AbCdEf.tmp", "target.young1.tmp", "target.tmp", "other.AbCdEf.tmp", "target.AbCdEf.tmpx"}) {
        Put(folder + "/" + name, "x");
    }
    ASSERT_EQ(::symlink("nowhere", (folder + "/target.linked.tmp").c_str()), 0);
    // Two minutes old, except the young one.
    const timespec old[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
    for (const char* name :
         {"target.AbCdEf.tmp", "target.tmp", "other.AbCdEf.tmp", "target.AbCdEf.tmpx", "target.linked.tmp"}) {
        ASSERT_EQ(::utimensat(AT_FDCWD, (folder + "/" + name).c_str(), old, AT_SYMLINK_NOFOLLOW), 0) << name;
    }
    EXPECT_EQ(File_RemoveStaleTemporaries(target, 60), 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"other.AbCdEf.tmp", "target.AbCdEf.tmpx", "target.linked.tmp",
                                                 "target.tmp", "target.young1.tmp"}));
    EXPECT_EQ(File_RemoveStaleTemporaries(folder + "/missing/target", 60), 0);
}

// A folder one may write in but not list still takes a replaced file, as it took a plain one.
TEST_F(FilesTest, AFolderThatCannotBeReadStillTakesAReplace)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    const std::string dropBox = folder + "/drop";
    ASSERT_EQ(::mkdir(dropBox.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(dropBox.c_str(), 0333), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // nobody: no bypass of the folder's modes.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        ::_exit(File_ReplaceAtomic(dropBox + "/file", Bytes("dropped"), 0644) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Get(dropBox + "/file"), "dropped");
}

namespace {
std::string g_appearing;
void SomeoneElseTakesTheName(int step)
{
    if (step == FILE_STEP_FLUSHED) {
        std::ofstream(g_appearing, std::ios::binary) << "theirs";
    }
}
}  // namespace

// A new file never replaces what its name holds, whatever holds it and whenever it got there.
TEST_F(FilesTest, ACreateNeverReplacesWhatTheNameHoldsEvenWhenItAppearsWhileWriting)
{
    const std::string target = folder + "/target";
    ASSERT_EQ(File_CreateAtomic(target, Bytes("mine"), 0600), 0);
    EXPECT_EQ(Get(target), "mine");
    EXPECT_EQ(File_CreateAtomic(target, Bytes("again"), 0600), -EEXIST);
    EXPECT_EQ(Get(target), "mine");
    // A link in the name's place, even one that leads nowhere, and a folder.
    ::symlink((folder + "/nowhere").c_str(), (folder + "/dangling").c_str());
    EXPECT_EQ(File_CreateAtomic(folder + "/dangling", Bytes("x"), 0600), -EEXIST);
    EXPECT_FALSE(fs::exists(folder + "/nowhere"));
    fs::create_directory(folder + "/sub");
    EXPECT_EQ(File_CreateAtomic(folder + "/sub", Bytes("x"), 0600), -EEXIST);
    // Another writer takes the name between the flush and the rename.
    g_appearing = folder + "/late";
    EXPECT_EQ(File_CreateAtomic(g_appearing, Bytes("mine"), 0600, &SomeoneElseTakesTheName), -EEXIST);
    EXPECT_EQ(Get(g_appearing), "theirs");
    EXPECT_EQ(Names(), (std::vector<std::string>{"dangling", "late", "sub", "target"}));

    EXPECT_TRUE(File_NameTaken(target));
    EXPECT_TRUE(File_NameTaken(folder + "/dangling"));
    EXPECT_FALSE(File_NameTaken(folder + "/free"));
    EXPECT_TRUE(File_IsLink(folder + "/dangling"));
    EXPECT_FALSE(File_IsLink(folder + "/sub"));
}

// A folder opened once is where everything below it happens: a step down refuses a link in a
// folder's place and a ".." wherever it leads, and a folder exchanged for a link after it was
// opened by name is not written through at the next opening.
TEST_F(FilesTest, AnOpenedFolderNeverStepsThroughALinkOrOutOfItself)
{
    const std::string root = folder + "/root";
    const std::string outside = folder + "/outside";
    fs::create_directories(root + "/presets/deeper");
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, root + "/away");
    Folder opened;
    ASSERT_EQ(opened.Open(root), 0);
    const struct {
        const char* relative;
        int result;
    } rows[] = {
        {"", 0},
        {"presets", 0},
        {"presets/deeper", 0},
        {"./presets//deeper/", 0},
        {"away", FILE_ERROR_LINK},
        {"away/x", FILE_ERROR_LINK},
        {"..", FILE_ERROR_OUTSIDE},
        {"presets/../..", FILE_ERROR_OUTSIDE},
        {"missing", -ENOENT},
    };
    for (const auto& row : rows) {
        Folder below;
        EXPECT_EQ(opened.OpenBelow(row.relative, &below), row.result) << row.relative;
        EXPECT_EQ(below.IsOpen(), row.result == 0) << row.relative;
    }
    for (const char* name : {"", ".", "..", "a/b"}) {
        EXPECT_EQ(opened.ReplaceAtomic(name, Bytes("x"), 0600), FILE_ERROR_OUTSIDE) << name;
        EXPECT_EQ(opened.Remove(name), FILE_ERROR_OUTSIDE) << name;
    }
    // The folder checked, then exchanged for the link by someone else: the next step down meets
    // the link and writes nothing anywhere.
    Folder checked;
    ASSERT_EQ(opened.OpenBelow("presets", &checked), 0);
    ASSERT_EQ(::renameat2(AT_FDCWD, (root + "/presets").c_str(), AT_FDCWD, (root + "/away").c_str(), RENAME_EXCHANGE),
              0);
    Folder now;
    EXPECT_EQ(opened.OpenBelow("presets", &now), FILE_ERROR_LINK);
    EXPECT_TRUE(fs::is_empty(outside));
    // The files of a link are not the folder's: no mode, read or lock goes through one.
    Put(outside + "/file", "outside");
    fs::create_symlink(outside + "/file", root + "/linked");
    uint8_t buffer[16];
    EXPECT_EQ(opened.ReadUpTo("linked", buffer), FILE_ERROR_LINK);
    EXPECT_EQ(opened.SetMode("linked", 0777), FILE_ERROR_LINK);
    EXPECT_EQ(opened.Lock("linked", nullptr), FILE_ERROR_LINK);
    EXPECT_EQ(fs::status(outside + "/file").permissions() & fs::perms::others_write, fs::perms::none);
}

// The left-overs of a replace are removed in the one folder asked for: never in a folder below
// it, never through a link, and never a file that is not one of them.
TEST_F(FilesTest, TemporariesAreRemovedInTheOpenedFolderAloneAndNeverThroughALink)
{
    const std::string root = folder + "/root";
    fs::create_directories(root + "/deeper");
    Put(root + "/p.pch.Ab3dE9.tmp", "half");
    Put(root + "/settings.svl.a1b2c3.tmp", "half");
    Put(root + "/notes.tmp", "mine");
    Put(root + "/deeper/q.psc.ZZZZZZ.tmp", "not here");
    Put(folder + "/x.pch.AAAAAA.tmp", "outside");
    fs::create_symlink(folder + "/x.pch.AAAAAA.tmp", root + "/l.pch.BBBBBB.tmp");
    Folder opened;
    ASSERT_EQ(opened.Open(root), 0);
    EXPECT_EQ(opened.RemoveTemporaries(), 2);
    EXPECT_FALSE(fs::exists(root + "/p.pch.Ab3dE9.tmp"));
    EXPECT_FALSE(fs::exists(root + "/settings.svl.a1b2c3.tmp"));
    EXPECT_EQ(Get(root + "/notes.tmp"), "mine");
    EXPECT_EQ(Get(root + "/deeper/q.psc.ZZZZZZ.tmp"), "not here");
    EXPECT_TRUE(fs::is_symlink(root + "/l.pch.BBBBBB.tmp"));
    EXPECT_EQ(Get(folder + "/x.pch.AAAAAA.tmp"), "outside");
}

// A path's removal takes the folder with everything below it, a protected folder too, and a link
// as a name alone: what the link leads to stays.
TEST_F(FilesTest, ARemovedPathTakesItsTreeButNeverWhatALinkLeadsTo)
{
    const std::string tree = folder + "/tree";
    const std::string outside = folder + "/outside";
    fs::create_directories(tree + "/a/b");
    fs::create_directories(outside);
    Put(tree + "/a/b/file", "x");
    Put(tree + "/top", "y");
    Put(outside + "/kept", "z");
    fs::create_directory_symlink(outside, tree + "/a/away");
    ASSERT_EQ(::chmod((tree + "/a").c_str(), 0500), 0);
    uint64_t removed = 1;
    EXPECT_EQ(Path_RemoveAll(tree, &removed), 0);
    EXPECT_EQ(removed, 1u + 6u) << "added to the count given: tree, top, a, away, b and file";
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_EQ(Get(outside + "/kept"), "z");
    // A link given itself is removed as a name; a path that is not there is no failure.
    fs::create_directory_symlink(outside, folder + "/link");
    EXPECT_EQ(Path_RemoveAll(folder + "/link", nullptr), 0);
    EXPECT_FALSE(fs::is_symlink(folder + "/link"));
    EXPECT_EQ(Get(outside + "/kept"), "z");
    EXPECT_EQ(Path_RemoveAll(folder + "/missing", nullptr), 0);
}

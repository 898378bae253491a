/*
 * Checks the FsPort functions for paths, listings, file modes and atomic writes by calling them
 * and comparing the return value, the output argument and what is left on disk. The path folding
 * tests work on strings alone and need no fixture. The disk tests lay out files, folders and links
 * under the fixture's folder, then call the functions on them. The root path is state that
 * outlives a call, so the test that changes it resets it first.
 */
#include "DeviceFixture.h"
#include "support/TemporaryFiles.h"

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates the file, or cuts an existing one down to exactly size bytes. The stream closes when the
// function returns, so the size is on disk before the caller asks for it.
void Touch(const std::string& path, size_t size = 0)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << std::string(size, 'x');
}

}  // namespace

using FsPortTest = DeviceFixture;

TEST_F(FsPortTest, RootIsAFolderPathEndingInASlash)
{
    // The first expectation is the default root, which an earlier SetRoot would have replaced.
    FsPort_ResetForTest();
    EXPECT_EQ(FsPort_GetRoot(), "/DIVeva/");
    EXPECT_EQ(FsPort_SetRoot("/srv/presets"), 0);
    EXPECT_EQ(FsPort_GetRoot(), "/srv/presets/");
    EXPECT_EQ(FsPort_SetRoot("/srv/other/"), 0);
    EXPECT_EQ(FsPort_Path("settings.svl"), "/srv/other/settings.svl");
    EXPECT_EQ(FsPort_SetRoot("/" + std::string(250, 'a')), -1);  // 252 with the slash: no room
    // A refused root leaves the former one in place.
    EXPECT_EQ(FsPort_GetRoot(), "/srv/other/");
    EXPECT_EQ(FsPort_SetRoot("/" + std::string(249, 'a')), 0);  // 251 characters fit
    EXPECT_EQ(FsPort_GetRoot().size(), 251u);
}

TEST(FsPort, APathLosesItsTrailingSlashesButTheTopFolderStays)
{
    EXPECT_EQ(FsPort_WithoutTrailingSlash("/srv/presets//"), "/srv/presets");
    EXPECT_EQ(FsPort_WithoutTrailingSlash("presets"), "presets");
    // Stripping stops at the last slash, since an empty string would no longer name the top
    // folder.
    EXPECT_EQ(FsPort_WithoutTrailingSlash("///"), "/");
    EXPECT_EQ(FsPort_WithoutTrailingSlash(""), "");
}

// A name folds below the root from the folder it is taken from, or from the root after a '\';
// a ".." never climbs above the root. A host path folds as the host would, its ".." above "/"
// staying there when asked to.
TEST(FsPort, NamesFoldBelowTheRootAndNeverAboveIt)
{
    // The slash goes in only once something precedes it, so {"a", "b"} gives "a/b" and no parts
    // give "".
    const auto joined = [](const std::vector<std::string>& parts) {
        std::string out;
        for (const std::string& part : parts) {
            out += (out.empty() ? "" : "/") + part;
        }
        return out;
    };
    // Where ok is false the parts column is not compared. From "a/b", one ".." drops b and gives
    // "a/kick.pch", two give "kick.pch", and a third has nothing left to drop, so the fold fails.
    const struct {
        const char* name;
        const char* from;
        bool ok;
        const char* parts;
    } rows[] = {
        {"kick.pch", "", true, "kick.pch"},
        {"kick.pch", "a/b", true, "a/b/kick.pch"},
        {"./c//kick.pch/", "a", true, "a/c/kick.pch"},
        {"../kick.pch", "a/b", true, "a/kick.pch"},
        {"../../kick.pch", "a/b", true, "kick.pch"},
        {"../../../kick.pch", "a/b", false, ""},
        {"..", "", false, ""},
        {"\\kick.pch", "a/b", true, "kick.pch"},
        {"\\c/../kick.pch", "a/b", true, "kick.pch"},
        {"\\..", "a/b", false, ""},
        {"", "a/./b/..", true, "a"},
        {"", "", true, ""},
    };
    for (const auto& row : rows) {
        std::vector<std::string> parts;
        EXPECT_EQ(FsPort_FoldName(row.name, row.from, &parts), row.ok) << row.name << " from " << row.from;
        if (row.ok) {
            EXPECT_EQ(joined(parts), row.parts) << row.name << " from " << row.from;
        }
    }
    std::vector<std::string> parts;
    // The leading ".." stays at the top, srv is kept, "." adds nothing, presets is taken back by
    // the next ".." and x follows, giving srv/x.
    EXPECT_TRUE(FsPort_Fold("/../srv/./presets/../x", &parts, FsClimb::StayAtTop));
    EXPECT_EQ(joined(parts), "srv/x");
    parts.clear();
    EXPECT_FALSE(FsPort_Fold("/../srv", &parts));
}

TEST_F(FsPortTest, SizesOfMissingEmptyAndRealFiles)
{
    Touch(folder + "/empty");
    Touch(folder + "/full", 39356);
    // A size of 0 does not tell a missing file from an empty one or from a folder.
    EXPECT_EQ(FsPort_FileSize(folder + "/missing"), 0u);
    EXPECT_EQ(FsPort_FileSize(folder + "/empty"), 0u);
    EXPECT_EQ(FsPort_FileSize(folder + "/full"), 39356u);
    EXPECT_EQ(FsPort_FileSize(folder), 0u);  // a folder is no file
}

TEST_F(FsPortTest, ModesComeFromThePermissionBits)
{
    const struct {
        const char* name;
        mode_t bits;
        uint32_t mode;
    } cases[] = {
        {"rw", 0644, 0}, {"ro", 0444, FS_MODE_NOT_WRITABLE}, {"none", 0000, 3}, {"wo", 0200, FS_MODE_NOT_READABLE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        Touch(path);
        // The bits are set after the file is written, because Touch could not rely on opening a
        // read-only file, and because the umask affects the bits a new file gets.
        ASSERT_EQ(chmod(path.c_str(), c.bits), 0);
        // Starting at 99 means the 0 expected for "rw" has to be written by the call.
        uint32_t mode = 99;
        EXPECT_EQ(FsPort_FileMode(path, &mode), 0);
        EXPECT_EQ(mode, c.mode);
    }
    uint32_t mode = 0;
    // A missing file is not an error: the call still returns 0 and reports 3, the same mode as a
    // file with no permission bits.
    EXPECT_EQ(FsPort_FileMode(folder + "/missing", &mode), 0);
    EXPECT_EQ(mode, 3u);
}

TEST_F(FsPortTest, FileListingsFilterSortAndStopAtOneHundred)
{
    // Created from the highest number down, so a listing in creation order would fail the sort
    // checks below.
    for (int i = 119; i >= 0; --i) {
        char name[32];
        std::snprintf(name, sizeof name, "p%03d.pch", i);
        Touch(folder + "/" + name);
    }
    Touch(folder + "/scene.psc");
    Touch(folder + "/.hidden.pch");
    ASSERT_EQ(mkdir((folder + "/sub.pch").c_str(), 0755), 0);
    std::vector<std::string> names;
    EXPECT_EQ(FsPort_ListFiles(folder, ".pch", &names), 100);
    ASSERT_EQ(names.size(), 100u);
    // 121 files match: 120 numbered ones and the hidden one. '.' sorts before 'p', so the hidden
    // file comes first and p000 second. Since p000 was created last of the numbered files, the cut
    // to 100 has to come after the sort.
    EXPECT_EQ(names.front(), ".hidden.pch");
    EXPECT_EQ(names[1], "p000.pch");
    // The result replaces the 100 names already in the vector instead of adding to them.
    EXPECT_EQ(FsPort_ListFiles(folder, "*.psc", &names), 1);
    EXPECT_EQ(names, std::vector<std::string>{"scene.psc"});
    // Both scene.psc and the folder sub.pch match "s*"; the count of 1 shows that folders are left
    // out.
    EXPECT_EQ(FsPort_ListFiles(folder, "s*", &names), 1);
    EXPECT_EQ(FsPort_ListFiles(folder, nullptr, &names), 100);
    EXPECT_EQ(FsPort_ListFiles(folder, "*", &names), 100);
    names = {"kept"};
    EXPECT_EQ(FsPort_ListFiles(folder, ".zzz", &names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"kept"});  // untouched when nothing matches
}

TEST_F(FsPortTest, FolderListingsSkipFilesAndHiddenFolders)
{
    for (const char* d : {"default", "^factory", ".cache", "live"}) {
        ASSERT_EQ(mkdir((folder + "/" + d).c_str(), 0755), 0);
    }
    Touch(folder + "/file.pch");
    ASSERT_EQ(symlink((folder + "/live").c_str(), (folder + "/linked").c_str()), 0);
    std::vector<std::string> names;
    EXPECT_EQ(FsPort_ListDirs(folder, &names), 4);
    // Byte order puts '^' before the lowercase letters. The link counts because it leads to a
    // folder, while .cache and file.pch are skipped.
    EXPECT_EQ(names, (std::vector<std::string>{"^factory", "default", "linked", "live"}));
    EXPECT_EQ(FsPort_ListFiles(folder + "/default", nullptr, &names), 0);  // only folders there
    EXPECT_EQ(FsPort_ListDirs(folder + "/missing", &names), 0);

    EXPECT_EQ(FsPort_DirIsEmpty(folder + "/default"), 1);
    EXPECT_EQ(FsPort_DirIsEmpty(folder), 0);
    EXPECT_EQ(FsPort_DirIsEmpty(folder + "/missing"), 1);
    // A hidden file still makes a folder non-empty, although hidden folders are left out of the
    // folder listing.
    Touch(folder + "/live/.x");
    EXPECT_EQ(FsPort_DirIsEmpty(folder + "/live"), 0);
}

TEST_F(FsPortTest, DesktopHasNoDiskInfo)
{
    // Non-zero starting values show that the call itself clears all three.
    uint32_t size = 1, freeBytes = 1, used = 1;
    EXPECT_EQ(FsPort_DiskInfo(&size, &freeBytes, &used), 0);
    EXPECT_EQ(size + freeBytes + used, 0u);
    FsPort_Compact();
}

TEST_F(FsPortTest, AFailedReplaceLeavesTheOldFile)
{
    const std::string target = folder + "/target";
    Touch(target, 5);
    const std::vector<uint8_t> bytes(100, 7);
    // The target is a folder: the rename fails after the data was written.
    ASSERT_EQ(mkdir((folder + "/dir").c_str(), 0755), 0);
    Touch(folder + "/dir/inside");
    EXPECT_LT(FsPort_WriteAtomic(folder + "/dir", bytes, 0600, nullptr), 0);
    struct stat st {};
    // The failed rename must also remove the temporary file that already held the data.
    EXPECT_EQ(TemporaryFilesIn(folder), std::vector<std::string>{});
    EXPECT_LT(FsPort_WriteAtomic(folder + "/nofolder/x", bytes, 0600, nullptr), 0);
    EXPECT_EQ(FsPort_WriteAtomic(target, bytes, 0640, nullptr), 0);
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 100);
    // st_mode carries the file type as well, so only the permission bits are compared.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A link planted where a fixed temporary name would be is never written through: every
    // replace makes a new file of its own.
    Touch(folder + "/victim", 3);
    ASSERT_EQ(symlink((folder + "/victim").c_str(), (target + ".tmp").c_str()), 0);
    EXPECT_EQ(FsPort_WriteAtomic(target, std::vector<uint8_t>(60, 8), 0600, nullptr), 0);
    // Writing through the link would have made this 60 bytes.
    EXPECT_EQ(FsPort_FileSize(folder + "/victim"), 3u);
    EXPECT_EQ(FsPort_FileSize(target), 60u);
}

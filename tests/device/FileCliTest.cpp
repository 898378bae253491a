// The console's file tools, run as the console runs them: one line at a time through the
// interpreter, on a temporary root, with what they print captured.
#include "VQCli/cli.h"
#include "VQCli/cliSystem.h"
#include "VQKernel/VQDebug.h"
#include "device/console/FileCli.h"
#include "device/model/FsPort.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Sends command lines through the interpreter to the file tools and compares the printed text, the
// result code and the files left on the host. Run does the sending and Code keeps just its result,
// while P, Write, Read and Exists go straight to the host file system, so the checks do not depend
// on the tools under test. Root, current folder and interpreter are process-wide, so SetUp resets
// them before it installs the tools.
class FileCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/sonvale-filecli-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        FsPort_ResetForTest();
        ASSERT_EQ(FsPort_SetRoot(root), 0);
        FileCli_Reset();
        Cli_ResetForTest();
        // The interpreter has to be ready before the tools are added to it. Without the reset
        // above, the second test in a process would fail here, since installing the same words
        // twice is refused.
        ASSERT_EQ(Cli_Init(), NO_ERROR);
        ASSERT_EQ(FileCli_Install(), NO_ERROR);
        // Set-up output is discarded, so the first Take in a test returns that test's own text.
        capture.Take();
    }

    void TearDown() override
    {
        std::error_code ec;
        // Folders made inaccessible by a test are opened again so that they can be removed.
        for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // The walk enters a folder when the iterator is incremented, which is after this line
            // has given the owner access to it. Removing what lies inside needs that access too.
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(root, ec);
        FileCli_Reset();
        FsPort_ResetForTest();
    }

    std::string Run(const std::string& line, uint32_t* code = nullptr)
    {
        // The interpreter takes a writable, terminated buffer, so it gets a copy and the caller's
        // line stays usable for failure messages.
        std::vector<char> buffer(line.begin(), line.end());
        buffer.push_back('\0');
        const uint32_t result = Console_Execute(buffer.data());
        if (code != nullptr) {
            *code = result;
        }
        // Take also empties the capture. Output left by an earlier direct tool call would be
        // returned along with this line's, so tests that call tools directly take it themselves.
        return capture.Take();
    }

    uint32_t Code(const std::string& line)
    {
        uint32_t code = 0;
        Run(line, &code);
        return code;
    }

    std::string P(const std::string& relative) const { return root + "/" + relative; }

    // Missing parent folders are created. The default perms::none means leave the mode alone, so a
    // file without any access has to be set with fs::permissions afterwards.
    void Write(const std::string& relative, const std::string& bytes, fs::perms perms = fs::perms::none)
    {
        fs::create_directories(fs::path(P(relative)).parent_path());
        std::ofstream(P(relative), std::ios::binary) << bytes;
        if (perms != fs::perms::none) {
            fs::permissions(P(relative), perms);
        }
    }

    // Reads the raw bytes, zero bytes included; a file that cannot be opened gives an empty
    // string.
    std::string Read(const std::string& relative) const
    {
        std::ifstream in(P(relative), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    bool Exists(const std::string& relative) const { return fs::exists(P(relative)); }

    // The interpreter prints this line when a tool returns E_TOOL_FAIL. It names the tool's own
    // word, without a group.
    static std::string ToolError(const char* tool)
    {
        return std::string("CLI ERROR: The tool \"") + tool + "\" returned the error 0x80004005 - \n\r";
    }

    std::string root;
    TraceCapture capture;
};

// Builds the content that create is expected to write. The line is 63 bytes with its line end, so
// size 63 gives one whole line, 64 adds the T of the next, and 100 gives one line and 37 bytes of
// the second.
std::string Repeated(size_t size)
{
    static const std::string line = "This is a test string for writing data to file, created by CLI\n";
    std::string out;
    while (out.size() < size) {
        out += line;
    }
    out.resize(size);
    return out;
}

// --- Descriptors -------------------------------------------------------------------------------

TEST_F(FileCliTest, UsageTextsAreExact)
{
    const std::string dashes(60, '-');
    const struct {
        const char* word;
        std::string usage;
    } rows[] = {
        {"dir", "use: dir <mask>\n\r" + dashes + "\n\rmask: mask for files to be displayed (Eg. *.bmp)\n\r"},
        {"type", "use: type <filename> [mode]\n\r" + dashes +
                     "\n\rmode: [text | bin] display mode \n\rfilename: file to display\n\r"},
        {"del", "use: del <filename>\n\r" + dashes + "\n\rfilename: file to delete\n\r"},
        {"rename", "use: rename <oldname> <newname>\n\r" + dashes + "\n\rRename file to new name\n\r"},
        {"chmod", "use: chmod <name> <all|read|none> \n\r" + dashes +
                      "\n\rChange file mode all(Read/write allowed), read(Read only), none(No access)\n\r"},
        {"create",
         "create: \n\ruse: create <filename> <size>\n\r" + dashes + "\n\rCreates a file and write test strings\n\r"},
        {"compact",
         "use: compact [option]\n\r" + dashes + "\n\roption: [erase] filesystem - all files are deleted\n\r"},
        {"mkdir", "use: mkdir <dirname>\n\r" + dashes + "\n\rCreate a new directory in root\n\r"},
        {"rmdir", "use: rmdir <dirname>\n\r" + dashes + "\n\rRemove directory from root\n\r"},
        {"cd", "use: cd <.. | \\ | dirname>\n\r" + dashes + "\n\rChange directory\n\r"},
        {"file:test", "use: test <name>\n\r" + dashes + "\n\rname: create, del\n\r"},
    };
    for (const auto& row : rows) {
        // Starts at a value other than the expected one, to show that the call really set it.
        uint32_t code = 1;
        // The interpreter adds its own line end after the text.
        EXPECT_EQ(Run(std::string(row.word) + " ?", &code), row.usage + "\n\r") << row.word;
        EXPECT_EQ(code, NO_ERROR) << row.word;
    }
}

TEST_F(FileCliTest, RootListingShowsTheToolsInOrderAndTestSitsInGroupFile)
{
    const std::string help = Run("?");
    const char* lines[] = {
        "dir                 (File - Display files)\n\r",
        "type                (File - Display context of file)\n\r",
        "del                 (File - Delete file)\n\r",
        "rename              (File - Rename file)\n\r",
        "chmod               (File - Change file or dir mode)\n\r",
        "create              (File - Creates and writes test strings to file)\n\r",
        "compact             (File - Compact or erase file system)\n\r",
        "mkdir               (File - Create directory in root)\n\r",
        "rmdir               (File - Remove directory from root)\n\r",
        "cd                  (File - Change directory)\n\r",
    };
    size_t at = 0;
    for (const char* line : lines) {
        // The search goes on from the previous hit, so a tool listed out of order is not found.
        const size_t found = help.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << help;
        at = found;
    }
    EXPECT_NE(help.find("[file]"), std::string::npos);
    // A tool inside a group is left out of the root listing, which shows the group name; asking
    // for the group lists it.
    EXPECT_EQ(help.find("Perform file system test"), std::string::npos);
    EXPECT_NE(Run("file").find("test                (Perform file system test)\n\r"), std::string::npos);
}

TEST_F(FileCliTest, SecondInstallFailsAndSaysSo)
{
    // SetUp has installed the tools already, so this is the second time.
    EXPECT_EQ(FileCli_Install(), E_CLI_DUPLICATECOMMAND);
    EXPECT_NE(capture.Take().find("error installing file cli\n\r"), std::string::npos);
}

// --- dir ---------------------------------------------------------------------------------------

class FileCliDirTest : public FileCliTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because Write needs the root folder.
        FileCliTest::SetUp();
        Write("b.psc", std::string(738, 'b'));
        Write("a.pch", std::string(246, 'a'));
        Write("locked.pch", std::string(246, 'l'),
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        // Empty, so that its size reads 0 whether or not the test may open it.
        Write("secret.txt", "");
        // Set separately, since Write takes perms::none as no change.
        fs::permissions(P("secret.txt"), fs::perms::none);
        Write("notes.txt", "0123456789");
        Write("default/x.pch", std::string(246, 'x'));
        Write("default/y.pch", "");
        fs::create_directory(P("scenes"));
        // A folder with a leading dot, which the expected listings leave out.
        fs::create_directory(P(".cache"));
        capture.Take();
    }
};

TEST_F(FileCliDirTest, ListsFoldersThenFilesWithModesSizesAndTotals)
{
    uint32_t code = 1;
    const std::string out = Run("dir", &code);
    EXPECT_EQ(code, NO_ERROR);
    // Folders come first, then files, both by name. The total is 246 + 738 + 246 + 10 + 0 = 1240
    // bytes; folders are not counted.
    const std::string expected = "\nDirectory of F:" + root +
                                 "\n\n"
                                 "drw\t       default\n"
                                 "drw\t       scenes\n"
                                 "-rw\t   246 a.pch\n"
                                 "-rw\t   738 b.psc\n"
                                 "-r-\t   246 locked.pch\n"
                                 "-rw\t    10 notes.txt\n"
                                 "---\t     0 secret.txt\n"
                                 "\n  5 File(s)   1240 bytes\n"
                                 "                 0 bytes free\n\n (0 blocks used 0 blocks deleted)\n";
    EXPECT_EQ(out, expected);
}

TEST_F(FileCliDirTest, ExtensionMaskListsOnlyThoseFiles)
{
    // The mask filters files but not folders, and the totals cover just the files shown: 246 + 246
    // = 492.
    const std::string expected = "\nDirectory of F:" + root +
                                 "\n\n"
                                 "drw\t       default\n"
                                 "drw\t       scenes\n"
                                 "-rw\t   246 a.pch\n"
                                 "-r-\t   246 locked.pch\n"
                                 "\n  2 File(s)    492 bytes\n"
                                 "                 0 bytes free\n\n (0 blocks used 0 blocks deleted)\n";
    EXPECT_EQ(Run("dir *.pch"), expected);
    // Any other mask that is not a folder lists every file.
    const std::string all = Run("dir *");
    EXPECT_NE(all.find("  5 File(s)"), std::string::npos);
    EXPECT_NE(Run("dir a.x").find("  5 File(s)"), std::string::npos);
}

TEST_F(FileCliDirTest, FolderNameListsThatFolderAndLeavesTheCurrentFolder)
{
    const std::string expected = "\nDirectory of F:" + root +
                                 "/default\n\n"
                                 "-rw\t   246 x.pch\n"
                                 "-rw\t     0 y.pch\n"
                                 "\n  2 File(s)    246 bytes\n"
                                 "                 0 bytes free\n\n (0 blocks used 0 blocks deleted)\n";
    EXPECT_EQ(Run("dir default"), expected);
    // Listing another folder does not move into it.
    EXPECT_EQ(FileCli_CurrentRelative(), "");
    // The fixed text around the root takes 18 characters: 16 before it and two line ends after it.
    EXPECT_EQ(Run("dir").substr(0, root.size() + 18), "\nDirectory of F:" + root + "\n\n");
}

TEST_F(FileCliDirTest, EmptyFolderAndMissingFolder)
{
    // The path line names the folder, but the line that reports it empty does not.
    EXPECT_EQ(Run("dir scenes"), "\nDirectory of F:" + root +
                                     "/scenes\n\n"
                                     "\nDirectory of F: is empty\n\n"
                                     "                 0 bytes free\n\n (0 blocks used 0 blocks deleted)\n");
    // A mask that matches nothing still shows the folders.
    EXPECT_EQ(Run("dir *.bmp"), "\nDirectory of F:" + root +
                                    "\n\n"
                                    "drw\t       default\n"
                                    "drw\t       scenes\n"
                                    "\nDirectory of F: is empty\n\n"
                                    "                 0 bytes free\n\n (0 blocks used 0 blocks deleted)\n");
    uint32_t code = 0;
    // Unlike a.x in the mask test, a plain word that is no folder is an error and lists nothing.
    EXPECT_EQ(Run("dir nowhere", &code), ToolError("dir"));
    EXPECT_EQ(code, E_TOOL_FAIL);
    // The trailing slash asks for a folder, and notes.txt is a file.
    EXPECT_EQ(Run("dir notes.txt/", &code), ToolError("dir"));
}

TEST_F(FileCliDirTest, ListsAtMostOneHundredFilesWithLongNamesWhole)
{
    fs::remove_all(P("default"));
    const std::string longName = std::string(250, 'n') + ".pch";
    // The names run from 1000 to 1119, so the first hundred end at 1099. At one byte each they
    // also make the total 100 bytes.
    for (int i = 0; i < 120; ++i) {
        Write("default/" + std::to_string(1000 + i) + ".pch", "1");
    }
    Write("default/" + longName, "12");
    const std::string out = Run("dir default");
    EXPECT_NE(out.find("-rw\t     1 1000.pch\n"), std::string::npos);
    EXPECT_NE(out.find("-rw\t     1 1099.pch\n"), std::string::npos);
    EXPECT_EQ(out.find("1100.pch"), std::string::npos);
    EXPECT_NE(out.find("\n100 File(s)    100 bytes\n"), std::string::npos);
    // Sorted by byte order, the long name comes after the digits: cut off here, listed alone.
    EXPECT_EQ(out.find(longName), std::string::npos);
    // The long name now stands alone, which shows that the count limit left it out before and not
    // its 254 characters.
    fs::remove_all(P("default"));
    Write("default/" + longName, "12");
    EXPECT_NE(Run("dir default").find("-rw\t     2 " + longName + "\n"), std::string::npos);
}

// --- type --------------------------------------------------------------------------------------

TEST_F(FileCliTest, TypePrintsTextInPiecesWithTheirLength)
{
    std::string text;
    // Grows past 600 bytes in numbered lines, so a lost or repeated piece would change the text.
    for (int i = 0; text.size() < 600; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    Write("long.txt", text);
    Write("piece.txt", std::string(255, 'p'));
    // The explicit length keeps the zero byte, at which the literal would otherwise end. The
    // expected output lacks that byte but still has the cd after it.
    Write("zero.bin", std::string("ab\0cd", 5));
    Write("empty.txt", "");
    // Text is the mode when none is given. One line end follows the content, even where the
    // content already ends with one.
    const struct {
        const char* line;
        std::string out;
    } rows[] = {
        {"type long.txt", text + "\n"},
        {"type long.txt text", text + "\n"},
        {"type piece.txt", std::string(255, 'p') + "\n"},
        {"type zero.bin", "abcd\n"},
        {"type empty.txt", "File is empty\n\n"},
    };
    for (const auto& row : rows) {
        uint32_t code = 1;
        EXPECT_EQ(Run(row.line, &code), row.out) << row.line;
        EXPECT_EQ(code, NO_ERROR) << row.line;
    }
}

TEST_F(FileCliTest, TypeBinaryBreaksEveryTwentyBytesAcrossPieces)
{
    std::string bytes;
    for (int i = 0; i < 300; ++i) {
        // The value wraps after 255, so bytes 256 to 299 are 0x00 to 0x2b again.
        bytes += static_cast<char>(i & 0xFF);
    }
    Write("data.bin", bytes);
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        char cell[8];
        std::snprintf(cell, sizeof(cell), "0x%02x ", i & 0xFF);
        expected += cell;
        // The rows count over the whole file and not per piece read. Byte 300 completes row 15, so
        // its break and the closing line end below give two line ends in a row.
        if ((i + 1) % 20 == 0) {
            expected += "\n";
        }
    }
    expected += "\n";
    EXPECT_EQ(Run("type data.bin bin"), expected);

    // 0xff would be negative in a signed char and must still print as two digits. Two bytes do not
    // fill a row, so just the closing line end follows.
    Write("short.bin", "\x01\xff");
    EXPECT_EQ(Run("type short.bin bin"), "0x01 0xff \n");
}

TEST_F(FileCliTest, TypeRefusesWhatItCannotRead)
{
    fs::create_directory(P("folder"));
    for (const char* line : {"type missing.txt", "type folder", "type \"\""}) {
        uint32_t code = 0;
        EXPECT_EQ(Run(line, &code), ToolError("type")) << line;
        EXPECT_EQ(code, E_TOOL_FAIL) << line;
    }
    Write("a.txt", "a");
    const std::string name = P("a.txt");
    // The tools take strings as addresses in integers, which is how a direct call passes them.
    // Mode 2 and a zero name are both refused.
    EXPECT_EQ(FileCli_Type(reinterpret_cast<uintptr_t>(name.c_str()), 2), E_TOOL_FAIL);
    EXPECT_EQ(FileCli_Type(0, 0), E_TOOL_FAIL);
    // The tool itself prints nothing on failure; the error line seen above comes from the
    // interpreter.
    EXPECT_EQ(capture.Take(), "");
}

// --- create ------------------------------------------------------------------------------------

TEST_F(FileCliTest, CreateWritesTheTestStringCutToTheSize)
{
    // A missing, zero or small negative size gives an empty file and its own message. Sizes 63 and
    // 64 lie on either side of the end of the 63-byte test line, and 5000 is 79 whole lines and 23
    // bytes.
    const struct {
        const char* line;
        const char* name;
        size_t size;
        std::string out;
    } rows[] = {
        {"create e0.txt", "e0.txt", 0, "Empty file created e0.txt\n"},
        {"create e1.txt 0", "e1.txt", 0, "Empty file created e1.txt\n"},
        {"create e2.txt -5", "e2.txt", 0, "Empty file created e2.txt\n"},
        {"create f1.txt 1", "f1.txt", 1, "File created f1.txt\n"},
        {"create f63.txt 63", "f63.txt", 63, "File created f63.txt\n"},
        {"create f64.txt 64", "f64.txt", 64, "File created f64.txt\n"},
        {"create f5000.txt 5000", "f5000.txt", 5000, "File created f5000.txt\n"},
    };
    for (const auto& row : rows) {
        uint32_t code = 1;
        EXPECT_EQ(Run(row.line, &code), row.out) << row.line;
        EXPECT_EQ(code, NO_ERROR) << row.line;
        EXPECT_EQ(Read(row.name), Repeated(row.size)) << row.line;
    }
    // An existing file is truncated.
    Write("old.txt", std::string(1000, 'o'));
    // The old 1000 bytes must be gone, not just overwritten at the start.
    EXPECT_EQ(Code("create old.txt 10"), NO_ERROR);
    EXPECT_EQ(Read("old.txt"), Repeated(10));
}

TEST_F(FileCliTest, CreateRefusals)
{
    uint32_t code = 0;
    // The missing folder is not created along the way.
    EXPECT_EQ(Run("create nowhere/x.txt 10", &code), ToolError("create"));
    EXPECT_EQ(code, E_TOOL_FAIL);
    // This is 2 to the power of 32. Cut to 32 bits it would become 0 and leave an empty file, so
    // the next check makes sure that no file appeared.
    EXPECT_EQ(Code("create big.txt 4294967296"), E_TOOL_FAIL);
    EXPECT_FALSE(Exists("big.txt"));
    EXPECT_EQ(FileCli_Create(0, 10), E_TOOL_FAIL);
}

// --- del, rename, mkdir, rmdir, chmod, compact -------------------------------------------------

TEST_F(FileCliTest, SimpleToolsSucceedAndFail)
{
    Write("a.txt", "A");
    Write("b.txt", "B");
    Write("full/inner.txt", "I");
    fs::create_directory(P("empty"));
    // The rows run in order and build on each other: the second del a.txt fails because the first
    // worked, and rename new newer needs the earlier mkdir. Moving or removing a row can change
    // the result of later ones.
    const struct {
        const char* line;
        uint32_t code;
    } rows[] = {
        {"del a.txt", NO_ERROR},
        {"del a.txt", E_TOOL_FAIL},
        {"del full", E_TOOL_FAIL},
        {"del nothing", E_TOOL_FAIL},
        {"mkdir new", NO_ERROR},
        {"mkdir new", E_TOOL_FAIL},
        {"mkdir no/such", E_TOOL_FAIL},
        {"rmdir empty", NO_ERROR},
        {"rmdir empty", E_TOOL_FAIL},
        {"rmdir full", E_TOOL_FAIL},
        {"rmdir b.txt", E_TOOL_FAIL},
        {"rename b.txt c.txt", NO_ERROR},
        {"rename b.txt d.txt", E_TOOL_FAIL},
        {"rename new newer", NO_ERROR},
        {"compact", NO_ERROR},
        {"compact erase", NO_ERROR},
        {"chmod nothing all", E_TOOL_FAIL},
    };
    for (const auto& row : rows) {
        uint32_t code = 0xFFFFFFFF;
        const std::string out = Run(row.line, &code);
        EXPECT_EQ(code, row.code) << row.line;
        if (row.code == E_TOOL_FAIL) {
            // Takes the characters before the first space, which is the tool's word. The failing
            // rows all have an argument, so the space is there.
            const std::string tool(row.line, std::string_view(row.line).find(' '));
            EXPECT_EQ(out, ToolError(tool.c_str())) << row.line;
        }
    }
    EXPECT_FALSE(Exists("a.txt"));
    EXPECT_FALSE(Exists("empty"));
    // Both forms of compact have run by now, and the files are still in place.
    EXPECT_TRUE(Exists("full/inner.txt"));
    EXPECT_EQ(Read("c.txt"), "B");
    EXPECT_TRUE(fs::is_directory(P("newer")));
}

TEST_F(FileCliTest, RenameNeverReplacesAFile)
{
    Write("keep.pch", "old preset");
    Write("other.pch", "other");
    fs::create_directory(P("folder"));
    // An existing target is refused whether it is a file or a folder. The host's own rename would
    // silently replace a file. A folder as target does not mean moving into it; for that the new
    // name has to be spelled out, as in folder/moved.pch below.
    for (const char* line : {"rename other.pch keep.pch", "rename folder keep.pch", "rename other.pch folder"}) {
        EXPECT_EQ(Code(line), E_TOOL_FAIL) << line;
    }
    EXPECT_EQ(Read("keep.pch"), "old preset");
    EXPECT_EQ(Read("other.pch"), "other");
    EXPECT_TRUE(fs::is_directory(P("folder")));
    EXPECT_EQ(Code("rename other.pch folder/moved.pch"), NO_ERROR);
    EXPECT_EQ(Read("folder/moved.pch"), "other");
}

TEST_F(FileCliTest, CompactPrintsItsMessage)
{
    EXPECT_EQ(Run("compact"), "Directory of Flash is compacted\n\n");
    EXPECT_EQ(Run("compact erase"), "Directory of Flash is erased - all files deleted\n\n");
    // A value other than the two accepted forms is refused without a message.
    EXPECT_EQ(FileCli_Compact(2), E_TOOL_FAIL);
    EXPECT_EQ(capture.Take(), "");
}

TEST_F(FileCliTest, ChmodSetsPlainModesShownByDir)
{
    Write("f.txt", "f");
    fs::create_directory(P("d"));
    // A folder gets the execute bits along with read, 0555 and 0755, because it cannot be entered
    // without them; a file does not, 0444 and 0644. The rows end with all for both entries, which
    // leaves them accessible.
    const struct {
        const char* line;
        const char* path;
        mode_t bits;
        const char* shown;
    } rows[] = {
        {"chmod f.txt read", "f.txt", 0444, "-r-\t     1 f.txt\n"},
        {"chmod f.txt none", "f.txt", 0000, "---\t     1 f.txt\n"},
        {"chmod f.txt all", "f.txt", 0644, "-rw\t     1 f.txt\n"},
        {"chmod d read", "d", 0555, "dr-\t       d\n"},
        {"chmod d none", "d", 0000, "d--\t       d\n"},
        {"chmod d all", "d", 0755, "drw\t       d\n"},
    };
    for (const auto& row : rows) {
        ASSERT_EQ(Code(row.line), NO_ERROR) << row.line;
        // Fresh for each row, so no mode is carried over from the one before.
        struct stat st {};
        ASSERT_EQ(stat(P(row.path).c_str(), &st), 0);
        // The mask removes the file type bits and keeps the permission bits.
        EXPECT_EQ(st.st_mode & 07777, row.bits) << row.line;
        EXPECT_NE(Run("dir").find(row.shown), std::string::npos) << row.line;
    }
    const std::string name = P("f.txt");
    // The three mode words are the whole range, so 3 is refused.
    EXPECT_EQ(FileCli_Chmod(reinterpret_cast<uintptr_t>(name.c_str()), 3), E_TOOL_FAIL);
}

// --- cd and name resolution --------------------------------------------------------------------

TEST_F(FileCliTest, CdMovesTheConsolesOwnFolderWithinTheRoot)
{
    fs::create_directories(P("a/b/c"));
    Write("a/file.txt", "x");
    // Remembered because cd must move a folder kept by the console, not that of the process.
    const std::string cwdBefore = fs::current_path();
    // Each row starts in the folder the previous one left, and a failed cd stays where it was.
    // From a/b, cd ../file.txt reaches a/file.txt, which exists but is no folder. From the root,
    // a/../.. ends one level above it and is refused, while a full host path is accepted as long
    // as it lies inside the root.
    const struct {
        std::string line;
        uint32_t code;
        const char* folder;  // relative to the root afterwards
    } rows[] = {
        {"cd a", NO_ERROR, "a"},
        {"cd b", NO_ERROR, "a/b"},
        {"cd ..", NO_ERROR, "a"},
        {"cd b/c", NO_ERROR, "a/b/c"},
        {"cd \\", NO_ERROR, ""},
        {"cd ..", E_TOOL_FAIL, ""},
        {"cd a/../..", E_TOOL_FAIL, ""},
        {"cd \\a\\..", E_TOOL_FAIL, ""},  // '\' leads only: "a\.." is no folder
        {"cd \\a/b", NO_ERROR, "a/b"},
        {"cd missing", E_TOOL_FAIL, "a/b"},
        {"cd ../file.txt", E_TOOL_FAIL, "a/b"},
        {"cd ./c/.", NO_ERROR, "a/b/c"},
        {"cd " + root + "/a", NO_ERROR, "a"},
        {"cd " + root, NO_ERROR, ""},
        {"cd /tmp", E_TOOL_FAIL, ""},
        {"cd " + root + "/..", E_TOOL_FAIL, ""},
        {"cd /", E_TOOL_FAIL, ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Code(row.line), row.code) << row.line;
        // The folder is reported without a leading slash, and the root itself as an empty string.
        EXPECT_EQ(FileCli_CurrentRelative(), row.folder) << row.line;
    }
    // The process's working directory is never touched.
    EXPECT_EQ(fs::current_path().string(), cwdBefore);
}

TEST_F(FileCliTest, ToolsResolveNamesAgainstTheCurrentFolder)
{
    fs::create_directories(P("presets/default"));
    ASSERT_EQ(Code("cd presets"), NO_ERROR);
    // CurrentFolder gives the full host path, where CurrentRelative leaves out the root.
    EXPECT_EQ(FileCli_CurrentFolder(), root + "/presets");
    EXPECT_EQ(Run("create one.pch 5"), "File created one.pch\n");
    EXPECT_EQ(Read("presets/one.pch"), Repeated(5));
    EXPECT_EQ(Run("type one.pch"), Repeated(5) + "\n");
    // Both names are resolved against the current folder, so the file lands in presets/default.
    EXPECT_EQ(Code("rename one.pch default/two.pch"), NO_ERROR);
    EXPECT_EQ(Code("chmod default/two.pch read"), NO_ERROR);
    EXPECT_EQ(Code("mkdir scenes"), NO_ERROR);
    EXPECT_TRUE(fs::is_directory(P("presets/scenes")));
    // The 18 fixed characters and the 8 of /presets make 26.
    EXPECT_EQ(Run("dir").substr(0, root.size() + 26), "\nDirectory of F:" + root + "/presets\n\n");
    EXPECT_NE(Run("dir default").find("-r-\t     5 two.pch\n"), std::string::npos);
    EXPECT_EQ(Code("rmdir scenes"), NO_ERROR);
    EXPECT_EQ(Code("del default/two.pch"), NO_ERROR);
    EXPECT_FALSE(Exists("presets/default/two.pch"));
    // '\' starts at the root, '/' is a host path.
    Write("top.txt", "top");
    // The current folder is still presets, so these three lines reach the same file from the root,
    // by its host path and through the parent folder.
    EXPECT_EQ(Run("type \\top.txt"), "top\n");
    EXPECT_EQ(Run("type " + P("top.txt")), "top\n");
    EXPECT_EQ(Run("type ../top.txt"), "top\n");
    EXPECT_EQ(FileCli_ResolvePath("\\"), root);
    // An empty name stays empty instead of becoming the current folder, so a tool given no name
    // does not act on that folder.
    EXPECT_EQ(FileCli_ResolvePath(""), "");
}

TEST_F(FileCliTest, CurrentFolderFollowsTheRoot)
{
    fs::create_directories(P("one/sub"));
    fs::create_directories(P("two/sub"));
    // The new roots lie inside the fixture's folder, so TearDown still removes everything.
    ASSERT_EQ(FsPort_SetRoot(P("one")), 0);
    ASSERT_EQ(Code("cd sub"), NO_ERROR);
    ASSERT_EQ(FsPort_SetRoot(P("two")), 0);
    // The folder is kept relative to the root, so sub now means the one under two, without another
    // cd.
    EXPECT_EQ(FileCli_CurrentFolder(), P("two/sub"));
}

// --- file:test ---------------------------------------------------------------------------------

TEST_F(FileCliTest, FileTestCreatesDeletesOddAndDeletesAll)
{
    fs::create_directory(P("work"));
    ASSERT_EQ(Code("cd work"), NO_ERROR);
    uint32_t code = 1;
    const std::string out = Run("file:test create", &code);
    ASSERT_EQ(code, NO_ERROR);
    // The tool is back in the folder it started from, although the tree it made is nested.
    EXPECT_EQ(FileCli_CurrentRelative(), "work");
    std::string deepest = "work";
    // Each folder lies inside the one before, so the path grows: work/folder0, then
    // work/folder0/folder1.
    for (int i = 0; i < FILECLI_TEST_FOLDERS; ++i) {
        deepest += "/folder" + std::to_string(i);
        ASSERT_TRUE(fs::is_directory(P(deepest))) << deepest;
        for (int j = 0; j < FILECLI_TEST_FILES; ++j) {
            // File j holds 100 * j bytes, so file0 is empty and file1 has one whole test line and
            // 37 bytes.
            EXPECT_EQ(Read(deepest + "/file" + std::to_string(j)), Repeated(100 * static_cast<size_t>(j)));
        }
    }
    // Nothing else in the folders but the files and the next folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(P("work/folder0")), fs::directory_iterator()), 31);
    // The first message has 25 characters and the second 19, and four more of the third make 48.
    // file0 gets the empty-file message because its size is 0.
    EXPECT_EQ(out.substr(0, 48), "Empty file created file0\nFile created file1\nFile");

    ASSERT_EQ(Code("file:test del"), NO_ERROR);
    std::string folder = "work";
    for (int i = 0; i < FILECLI_TEST_FOLDERS; ++i) {
        folder += "/folder" + std::to_string(i);
        for (int j = 0; j < FILECLI_TEST_FILES; ++j) {
            // del removes the odd files and leaves the even ones and the folders.
            EXPECT_EQ(Exists(folder + "/file" + std::to_string(j)), j % 2 == 0) << folder << " " << j;
        }
    }

    ASSERT_EQ(Code("file:test delall"), NO_ERROR);
    // delall has to cope with the gaps that del left, and it removes the folders as well.
    EXPECT_TRUE(fs::is_empty(P("work")));
    EXPECT_EQ(FileCli_CurrentRelative(), "work");
}

TEST_F(FileCliTest, FileTestFailures)
{
    // del without a tree, create where a file blocks a folder, delall with a stranger left inside.
    EXPECT_EQ(Code("file:test del"), E_TOOL_FAIL);
    Write("folder0", "in the way");
    EXPECT_EQ(Code("file:test create"), E_TOOL_FAIL);
    // The blocking file has to go before the tree can be made in the same place.
    fs::remove(P("folder0"));
    ASSERT_EQ(Code("file:test create"), NO_ERROR);
    Write("folder0/folder1/stranger.txt", "s");
    // folder1 cannot be removed with the stranger inside, so the result is a failure. The work
    // goes on all the same: folder2 below it and file0 above it are gone, and the unknown file is
    // kept.
    EXPECT_EQ(Code("file:test delall"), E_TOOL_FAIL);
    EXPECT_TRUE(Exists("folder0/folder1/stranger.txt"));
    EXPECT_FALSE(Exists("folder0/folder1/folder2"));
    EXPECT_FALSE(Exists("folder0/file0"));
    // Nothing left to delete is no failure.
    fs::remove_all(P("folder0"));
    // del fails on a missing tree, as the first check shows, but delall accepts it because the
    // wanted state is already there.
    EXPECT_EQ(Code("file:test delall"), NO_ERROR);
    EXPECT_EQ(FileCli_Test(3), E_TOOL_FAIL);
}

// --- argument ranges ---------------------------------------------------------------------------

TEST_F(FileCliTest, ArgumentsOutOfRangeAreRefusedSilently)
{
    Write("f.txt", "f");
    const std::string f = P("f.txt");
    // Points into f, which has to stay unchanged until the last call that uses it.
    const auto name = reinterpret_cast<uintptr_t>(f.c_str());
    const auto empty = reinterpret_cast<uintptr_t>("");
    // The tools run while this table is being filled, in the order of the rows; the loop below
    // just compares the stored results. Both create rows lie far outside 32 bits: a size of -5
    // makes an empty file, but minus 2 to the power of 40 is refused.
    const struct {
        const char* what;
        uint32_t code;
    } rows[] = {
        {"type mode 2", FileCli_Type(name, 2)},
        {"type null", FileCli_Type(0, 0)},
        {"chmod mode 3", FileCli_Chmod(name, 3)},
        {"chmod empty", FileCli_Chmod(empty, 0)},
        {"compact 2", FileCli_Compact(2)},
        {"test 3", FileCli_Test(3)},
        {"create huge", FileCli_Create(name, uintptr_t{1} << 40)},
        {"create tiny", FileCli_Create(name, static_cast<uintptr_t>(-(intptr_t{1} << 40)))},
        {"del null", FileCli_Del(0)},
        {"del empty", FileCli_Del(empty)},
        {"rename null", FileCli_Rename(name, 0)},
        {"mkdir empty", FileCli_Mkdir(empty)},
        {"rmdir null", FileCli_Rmdir(0)},
        {"cd empty", FileCli_Cd(empty)},
        {"dir missing", FileCli_Dir(reinterpret_cast<uintptr_t>("missing"))},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.code, E_TOOL_FAIL) << row.what;
    }
    EXPECT_EQ(capture.Take(), "");
    // A refused create must not have opened and emptied the file.
    EXPECT_EQ(Read("f.txt"), "f");
}

TEST_F(FileCliTest, ModeTextIsTerminated)
{
    Write("rw.txt", "x");
    // Two mode letters and the terminator need three bytes. The question marks make a missing
    // terminator visible.
    char out[3] = {'?', '?', '?'};
    FileCli_ModeText(P("rw.txt"), out);
    EXPECT_STREQ(out, "rw");
    // A missing file is no error here and shows as having no access.
    FileCli_ModeText(P("missing"), out);
    EXPECT_STREQ(out, "--");
}

}  // namespace

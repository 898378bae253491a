#include "device/console/FileCli.h"

#include "VQCli/cli.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTasking.h"
#include "device/console/ConsoleGroup.h"
#include "device/model/FsPort.h"
#include "platform/Files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The console's current folder, relative to the root ("" is the root itself). Kept relative so
// that it follows the root should the shell move it.
std::mutex folderMutex;
std::string currentRelative;

constexpr char kTestString[] = "This is a test string for writing data to file, created by CLI\n";
constexpr size_t kTestStringLength = sizeof(kTestString) - 1;
static_assert(kTestStringLength == 63);

std::string RootFolder()
{
    std::string root = FsPort_WithoutTrailingSlash(FsPort_GetRoot());
    return root.empty() ? std::string(".") : root;
}

// Not the preset store's join, which keeps a name that begins with '/' as it is: the tools
// settle host paths before they join, so here every name is appended.
std::string Join(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path.append(name);
    return path;
}

std::string FolderOf(const std::string& relative)
{
    return relative.empty() ? RootFolder() : Join(RootFolder(), relative);
}

std::string JoinParts(const std::vector<std::string>& parts)
{
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) {
            out += '/';
        }
        out += part;
    }
    return out;
}

// A host path without "." and ".." components, for the folder line of a listing. A ".." above
// "/" stays at "/", as the host does. A relative path (a relative root) is left as it is.
std::string Tidy(const std::string& path)
{
    if (path.empty() || path.front() != '/') {
        return path;
    }
    std::vector<std::string> parts;
    FsPort_Fold(path, &parts, FsClimb::StayAtTop);
    return "/" + JoinParts(parts);
}

// The relative folder cd moves to, or false when the name leaves the root.
bool TargetOf(std::string_view name, const std::string& current, std::string* target)
{
    std::vector<std::string> parts;
    if (name.front() == '/') {
        // The console reads a host path as the host would (its ".." folded, a relative root
        // taken from the working folder); the preset store takes one only by its letters.
        std::string root = RootFolder();
        if (root.front() != '/') {
            // The process never changes its working directory, so a relative root stays put.
            std::string here;
            if (plat::Folder_Working(&here) != 0) {
                return false;
            }
            root = Join(here, root);
        }
        std::vector<std::string> rootParts;
        if (!FsPort_Fold(root, &rootParts) || !FsPort_Fold(name, &parts) || parts.size() < rootParts.size() ||
            !std::equal(rootParts.begin(), rootParts.end(), parts.begin())) {
            return false;
        }
        parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(rootParts.size()));
    } else if (!FsPort_FoldName(name, current, &parts)) {
        return false;
    }
    *target = JoinParts(parts);
    return true;
}

// The path below the root a tool's name means ("" for the root itself): from the current folder,
// from the root after a '\', and a host path only when it is one of the root's. False, with the
// reason printed, for a name that leads out of the root.
bool RelativeOf(std::string_view name, std::string* relative)
{
    std::string current;
    {
        std::lock_guard lock(folderMutex);
        current = currentRelative;
    }
    if (name.empty()) {
        return false;  // no name at all: the console reports the code alone
    }
    if (TargetOf(name, current, relative)) {
        return true;
    }
    Trace_Printf("Refused [%s]: not inside the preset root %s\n", Text_Escaped(name).c_str(), RootFolder().c_str());
    return false;
}

// Says why a folder on the way could not be opened when it is a link: the tools never go through
// one, wherever it leads.
int Explained(int error, std::string_view name)
{
    if (error == plat::FILE_ERROR_LINK) {
        Trace_Printf("Refused [%s]: a link stands in a folder's place; links are not followed\n",
                     Text_Escaped(name).c_str());
    }
    return error;
}

// Opens, now and through the root's descriptor, the folder that holds the named entry, and names
// the entry in it.
bool OpenParentOf(std::string_view name, plat::Folder* folder, std::string* leaf)
{
    std::string relative;
    if (!RelativeOf(name, &relative)) {
        return false;
    }
    if (relative.empty()) {
        return false;  // the root itself is no entry
    }
    const size_t slash = relative.rfind('/');
    *leaf = slash == std::string::npos ? relative : relative.substr(slash + 1);
    const std::string parent = slash == std::string::npos ? std::string() : relative.substr(0, slash);
    return Explained(FsPort_OpenFolder(parent, folder), name) == 0;
}

bool OpenFolderOf(std::string_view name, plat::Folder* folder)
{
    std::string relative;
    return RelativeOf(name, &relative) && Explained(FsPort_OpenFolder(relative, folder), name) == 0;
}

// A tool's step on the entry its name means (in the folder that holds it, opened now): 0 from
// the step is NO_ERROR, anything else, or a name that leads nowhere, E_TOOL_FAIL.
template <typename Step>
uint32_t OnEntry(uintptr_t nameWord, Step step)
{
    const char* name = ConsoleGroup_Text(nameWord);
    plat::Folder folder;
    std::string leaf;
    return name != nullptr && OpenParentOf(name, &folder, &leaf) && step(folder, leaf) == 0 ? NO_ERROR : E_TOOL_FAIL;
}

// Prints a piece of text with its length; zero bytes in it are skipped rather than ending it.
void PrintText(const uint8_t* piece, size_t length)
{
    const char* text = reinterpret_cast<const char*>(piece);
    size_t start = 0;
    while (start < length) {
        const void* zero = std::memchr(text + start, '\0', length - start);
        const size_t end = zero == nullptr ? length : static_cast<size_t>(static_cast<const char*>(zero) - text);
        if (end > start) {
            Trace_Printf("%.*s", static_cast<int>(end - start), text + start);
        }
        start = end + 1;
    }
}

// Creates or truncates the file and fills it with the test string; name is what the report shows.
uint32_t CreateFile(const plat::Folder& folder, const std::string& leaf, const char* name, intptr_t size)
{
    plat::File file;
    if (file.OpenWriteIn(folder, leaf, 0644, plat::FILE_OPEN_NONBLOCK) != 0) {
        return E_TOOL_FAIL;
    }
    if (size < 1) {
        file.Close();
        Trace_Printf("Empty file created %s\n", name);
        return NO_ERROR;
    }
    // Whole repetitions per block, so every block starts where the string starts.
    static constexpr size_t kBlock = kTestStringLength * 64;
    std::array<uint8_t, kBlock> block{};
    for (size_t i = 0; i < kBlock; i += kTestStringLength) {
        std::memcpy(block.data() + i, kTestString, kTestStringLength);
    }
    auto remaining = static_cast<uint64_t>(size);
    bool written = true;
    while (remaining > 0 && written) {
        const size_t n = remaining < kBlock ? static_cast<size_t>(remaining) : kBlock;
        written = file.WriteAll(std::span<const uint8_t>(block.data(), n)) == 0;
        remaining -= n;
    }
    if (file.Close() != 0 || !written) {
        return E_TOOL_FAIL;
    }
    Trace_Printf("File created %s\n", name);
    return NO_ERROR;
}

std::string NumberedName(const char* stem, int number)
{
    char name[32];
    std::snprintf(name, sizeof(name), "%s%i", stem, number);
    return name;
}

// Each folder of the test tree is opened from the one before, never through a link.
uint32_t TestCreate(const plat::Folder& base)
{
    plat::Folder folder;
    if (base.OpenBelow("", &folder) != 0) {
        return E_TOOL_FAIL;
    }
    for (int i = 0; i < FILECLI_TEST_FOLDERS; ++i) {
        const std::string sub = NumberedName("folder", i);
        if (const int error = folder.MakeFolder(sub, 0755); error != 0 && error != -EEXIST) {
            return E_TOOL_FAIL;
        }
        plat::Folder next;
        if (folder.OpenBelow(sub, &next) != 0) {
            return E_TOOL_FAIL;
        }
        folder = std::move(next);
        for (int j = 0; j < FILECLI_TEST_FILES; ++j) {
            const std::string name = NumberedName("file", j);
            if (const uint32_t result = CreateFile(folder, name, name.c_str(), 100 * j); result != NO_ERROR) {
                return result;
            }
        }
    }
    return NO_ERROR;
}

uint32_t TestDel(const plat::Folder& base)
{
    plat::Folder folder;
    if (base.OpenBelow("", &folder) != 0) {
        return E_TOOL_FAIL;
    }
    for (int i = 0; i < FILECLI_TEST_FOLDERS; ++i) {
        plat::Folder next;
        if (folder.OpenBelow(NumberedName("folder", i), &next) != 0) {
            return E_TOOL_FAIL;
        }
        folder = std::move(next);
        for (int j = 1; j < FILECLI_TEST_FILES; j += 2) {
            folder.Remove(NumberedName("file", j));
        }
    }
    return NO_ERROR;
}

// Empties the folders on the way down, then removes them from the innermost out, each from its
// parent: the outer ones are empty only once the inner ones are gone.
uint32_t TestDelAll(const plat::Folder& base)
{
    std::vector<plat::Folder> entered;
    entered.emplace_back();
    if (base.OpenBelow("", &entered.back()) != 0) {
        return E_TOOL_FAIL;
    }
    for (int i = 0; i < FILECLI_TEST_FOLDERS; ++i) {
        plat::Folder next;
        if (entered.back().OpenBelow(NumberedName("folder", i), &next) != 0) {
            break;
        }
        for (int j = 0; j < FILECLI_TEST_FILES; ++j) {
            next.Remove(NumberedName("file", j));
        }
        entered.push_back(std::move(next));
    }
    uint32_t result = NO_ERROR;
    for (size_t i = entered.size() - 1; i > 0; --i) {
        if (entered[i - 1].RemoveFolder(NumberedName("folder", static_cast<int>(i) - 1)) != 0) {
            result = E_TOOL_FAIL;
        }
    }
    return result;
}

}  // namespace

std::string FileCli_CurrentRelative()
{
    std::lock_guard lock(folderMutex);
    return currentRelative;
}

std::string FileCli_CurrentFolder() { return FolderOf(FileCli_CurrentRelative()); }

std::string FileCli_ResolvePath(std::string_view name)
{
    std::string target;
    if (name.empty() || !TargetOf(name, FileCli_CurrentRelative(), &target)) {
        return {};
    }
    return FolderOf(target);
}

void FileCli_Reset()
{
    std::lock_guard lock(folderMutex);
    currentRelative.clear();
}

void FileCli_ModeText(const std::string& path, char out[3])
{
    uint32_t mode = FS_MODE_NOT_READABLE | FS_MODE_NOT_WRITABLE;
    FsPort_FileMode(path, &mode);
    if ((mode & FS_MODE_NOT_READABLE) != 0) {
        std::memcpy(out, "--", 3);
    } else if ((mode & FS_MODE_NOT_WRITABLE) != 0) {
        std::memcpy(out, "r-", 3);
    } else {
        std::memcpy(out, "rw", 3);
    }
}

uint32_t FileCli_Dir(uintptr_t maskWord)
{
    const char* mask = ConsoleGroup_Text(maskWord);
    std::string folder = FileCli_CurrentFolder();
    const char* pattern = nullptr;
    if (mask != nullptr) {
        if (mask[0] != '*' && mask[1] != '.') {
            // Not a mask but a folder: list it in place of the current one.
            folder = Tidy(FileCli_ResolvePath(mask));
        } else if (mask[0] == '*' && mask[1] == '.') {
            pattern = mask + 1;
        }
    }
    plat::Folder opened;
    if (!OpenFolderOf(mask != nullptr && mask[0] != '*' && mask[1] != '.' ? std::string_view(mask) : ".", &opened)) {
        return E_TOOL_FAIL;
    }
    // Listed through the folder opened now, whatever its name leads to meanwhile.
    const std::string listed = opened.Path();

    Trace_Printf("\nDirectory of F:%s\n\n", folder.c_str());
    char mode[3];
    std::vector<std::string> dirs;
    const int dirCount = FsPort_ListDirs(listed, &dirs);
    for (int i = 0; i < dirCount; ++i) {
        FileCli_ModeText(Join(listed, dirs[static_cast<size_t>(i)]), mode);
        Trace_Printf("d%s\t       %s\n", mode, dirs[static_cast<size_t>(i)].c_str());
    }
    std::vector<std::string> files;
    const int fileCount = FsPort_ListFiles(listed, pattern, &files);
    if (fileCount > 0) {
        unsigned long long total = 0;
        for (int i = 0; i < fileCount; ++i) {
            const std::string path = Join(listed, files[static_cast<size_t>(i)]);
            const uint32_t size = FsPort_FileSize(path);
            total += size;
            FileCli_ModeText(path, mode);
            Trace_Printf("-%s\t%6u %s\n", mode, size, files[static_cast<size_t>(i)].c_str());
        }
        Trace_Printf("\n%3i File(s) %6llu bytes\n", fileCount, total);
    } else {
        Trace_Printf("\nDirectory of F: is empty\n\n");
    }
    uint32_t size = 0;
    uint32_t freeBytes = 0;
    uint32_t used = 0;
    FsPort_DiskInfo(&size, &freeBytes, &used);
    Trace_Printf("            %6u bytes free\n\n (%u blocks used %u blocks deleted)\n", size, freeBytes, used);
    return NO_ERROR;
}

uint32_t FileCli_Type(uintptr_t nameWord, uintptr_t mode)
{
    const char* name = ConsoleGroup_Text(nameWord);
    if (name == nullptr || mode > 1) {
        return E_TOOL_FAIL;
    }
    plat::Folder folder;
    std::string leaf;
    if (!OpenParentOf(name, &folder, &leaf)) {
        return E_TOOL_FAIL;
    }
    // Non-blocking, so a pipe without a writer reads as empty instead of hanging the console.
    plat::File file;
    if (file.OpenReadIn(folder, leaf, plat::FILE_OPEN_NONBLOCK) != 0) {
        return E_TOOL_FAIL;
    }
    std::array<uint8_t, FILECLI_TYPE_PIECE> piece{};
    uint32_t result = NO_ERROR;
    bool first = true;
    size_t column = 0;
    while (true) {
        const int64_t n = file.Read(piece);
        if (n < 0) {
            result = E_TOOL_FAIL;
            if (first) {
                return result;
            }
            break;
        }
        const auto length = static_cast<size_t>(n);
        if (first && length == 0) {
            Trace_Printf("File is empty\n");
        }
        first = false;
        if (mode == 0) {
            PrintText(piece.data(), length);
        } else {
            // One print per line of 20 bytes: "0x%02x " each, then the line break.
            char line[20 * 5 + 2];
            size_t used = 0;
            for (size_t i = 0; i < length; ++i) {
                used += static_cast<size_t>(std::snprintf(line + used, sizeof(line) - used, "0x%02x ", piece[i]));
                if (++column == 20) {
                    line[used++] = '\n';
                    column = 0;
                }
                if (column == 0 || i + 1 == length) {
                    Trace_Printf("%.*s", static_cast<int>(used), line);
                    used = 0;
                }
            }
        }
        if (length < piece.size() || Task_StopRequested()) {
            break;
        }
    }
    file.Close();
    Trace_Printf("\n");
    return result;
}

uint32_t FileCli_Del(uintptr_t nameWord)
{
    return OnEntry(nameWord, [](const plat::Folder& folder, const std::string& leaf) { return folder.Remove(leaf); });
}

uint32_t FileCli_Rename(uintptr_t oldWord, uintptr_t newWord)
{
    const char* oldName = ConsoleGroup_Text(oldWord);
    const char* newName = ConsoleGroup_Text(newWord);
    if (oldName == nullptr || newName == nullptr) {
        return E_TOOL_FAIL;
    }
    plat::Folder from;
    plat::Folder to;
    std::string fromLeaf;
    std::string toLeaf;
    if (!OpenParentOf(oldName, &from, &fromLeaf) || !OpenParentOf(newName, &to, &toLeaf)) {
        return E_TOOL_FAIL;
    }
    // The host's plain rename would silently replace an existing file (a preset, the settings).
    return from.RenameNoReplace(fromLeaf, to, toLeaf) == 0 ? NO_ERROR : E_TOOL_FAIL;
}

uint32_t FileCli_Chmod(uintptr_t nameWord, uintptr_t mode)
{
    const char* name = ConsoleGroup_Text(nameWord);
    if (name == nullptr || mode > 2) {
        return E_TOOL_FAIL;
    }
    if (name[0] == '\0') {
        return E_TOOL_FAIL;
    }
    plat::Folder folder;
    std::string leaf;
    plat::FileStatus status;
    if (!OpenParentOf(name, &folder, &leaf) || folder.Status(leaf, &status) != 0) {
        return E_TOOL_FAIL;
    }
    // all: read and write (folders also enterable), read: read only, none: no access.
    static constexpr uint32_t kFileModes[] = {0644, 0444, 0000};
    static constexpr uint32_t kFolderModes[] = {0755, 0555, 0000};
    const uint32_t bits = status.kind == plat::FileKind::Folder ? kFolderModes[mode] : kFileModes[mode];
    return Explained(folder.SetMode(leaf, bits), name) == 0 ? NO_ERROR : E_TOOL_FAIL;
}

uint32_t FileCli_Create(uintptr_t nameWord, uintptr_t sizeWord)
{
    const char* name = ConsoleGroup_Text(nameWord);
    const intptr_t size = ConsoleGroup_Signed(sizeWord);
    if (name == nullptr || size > INT32_MAX || size < INT32_MIN) {
        return E_TOOL_FAIL;
    }
    plat::Folder folder;
    std::string leaf;
    if (name[0] == '\0' || !OpenParentOf(name, &folder, &leaf)) {
        return E_TOOL_FAIL;
    }
    return CreateFile(folder, leaf, name, size);
}

uint32_t FileCli_Compact(uintptr_t erase)
{
    if (erase > 1) {
        return E_TOOL_FAIL;
    }
    FsPort_Compact();
    Trace_Printf("%s", erase == 1 ? "Directory of Flash is erased - all files deleted\n\n"
                                  : "Directory of Flash is compacted\n\n");
    return NO_ERROR;
}

uint32_t FileCli_Mkdir(uintptr_t nameWord)
{
    return OnEntry(nameWord,
                   [](const plat::Folder& folder, const std::string& leaf) { return folder.MakeFolder(leaf, 0755); });
}

uint32_t FileCli_Rmdir(uintptr_t nameWord)
{
    return OnEntry(nameWord,
                   [](const plat::Folder& folder, const std::string& leaf) { return folder.RemoveFolder(leaf); });
}

uint32_t FileCli_Cd(uintptr_t nameWord)
{
    const char* name = ConsoleGroup_Text(nameWord);
    if (name == nullptr) {
        return E_TOOL_FAIL;
    }
    if (name[0] == '\0') {
        return E_TOOL_FAIL;
    }
    std::string target;
    plat::Folder folder;
    if (!RelativeOf(name, &target) || Explained(FsPort_OpenFolder(target, &folder), name) != 0) {
        return E_TOOL_FAIL;
    }
    std::lock_guard lock(folderMutex);
    currentRelative = target;
    return NO_ERROR;
}

uint32_t FileCli_Test(uintptr_t action)
{
    // The test tree grows below the current folder; the current folder itself stays where it is.
    plat::Folder base;
    if (action > FILECLI_TEST_DELALL || !OpenFolderOf(".", &base)) {
        return E_TOOL_FAIL;
    }
    switch (action) {
    case FILECLI_TEST_CREATE: return TestCreate(base);
    case FILECLI_TEST_DEL: return TestDel(base);
    case FILECLI_TEST_DELALL: return TestDelAll(base);
    default: return E_TOOL_FAIL;
    }
}

namespace {

// Each record is one tool's data in the console's descriptor form, as in every group: data, not logic to share.
#define LE "\n\r"

const CliToolDescriptor kDir = Cli_ToolDescriptor(
    {.name = "dir",
     .function = CliFunction(&FileCli_Dir),
     .pattern = "S",
     .help = "File - Display files",
     .usage = "use: dir <mask>" LE CLI_DASHES LE "mask: mask for files to be displayed (Eg. *.bmp)" LE});

const CliToolDescriptor kType =
    Cli_ToolDescriptor({.name = "type",
                        .function = CliFunction(&FileCli_Type),
                        .pattern = "sK",
                        .constants = "text=0,bin=1",
                        .help = "File - Display context of file",
                        .usage = "use: type <filename> [mode]" LE CLI_DASHES LE "mode: [text | bin] display mode " LE
                                 "filename: file to display" LE});

const CliToolDescriptor kDel =
    Cli_ToolDescriptor({.name = "del",
                        .function = CliFunction(&FileCli_Del),
                        .pattern = "s",
                        .help = "File - Delete file",
                        .usage = "use: del <filename>" LE CLI_DASHES LE "filename: file to delete" LE});

const CliToolDescriptor kRename =
    Cli_ToolDescriptor({.name = "rename",
                        .function = CliFunction(&FileCli_Rename),
                        .pattern = "ss",
                        .help = "File - Rename file",
                        .usage = "use: rename <oldname> <newname>" LE CLI_DASHES LE "Rename file to new name" LE});

const CliToolDescriptor kChmod =
    Cli_ToolDescriptor({.name = "chmod",
                        .function = CliFunction(&FileCli_Chmod),
                        .pattern = "sk",
                        .constants = "all=0,read=1,none=2",
                        .help = "File - Change file or dir mode",
                        .usage = "use: chmod <name> <all|read|none> " LE CLI_DASHES LE
                                 "Change file mode all(Read/write allowed), read(Read only), none(No access)" LE});

const CliToolDescriptor kCreate =
    Cli_ToolDescriptor({.name = "create",
                        .function = CliFunction(&FileCli_Create),
                        .pattern = "sD",
                        .help = "File - Creates and writes test strings to file",
                        .usage = "create: " LE "use: create <filename> <size>" LE CLI_DASHES LE
                                 "Creates a file and write test strings" LE});

const CliToolDescriptor kCompact = Cli_ToolDescriptor(
    {.name = "compact",
     .function = CliFunction(&FileCli_Compact),
     .pattern = "K",
     .constants = "erase=1",
     .help = "File - Compact or erase file system",
     .usage = "use: compact [option]" LE CLI_DASHES LE "option: [erase] filesystem - all files are deleted" LE});

const CliToolDescriptor kMkdir =
    Cli_ToolDescriptor({.name = "mkdir",
                        .function = CliFunction(&FileCli_Mkdir),
                        .pattern = "s",
                        .help = "File - Create directory in root",
                        .usage = "use: mkdir <dirname>" LE CLI_DASHES LE "Create a new directory in root" LE});

const CliToolDescriptor kRmdir =
    Cli_ToolDescriptor({.name = "rmdir",
                        .function = CliFunction(&FileCli_Rmdir),
                        .pattern = "s",
                        .help = "File - Remove directory from root",
                        .usage = "use: rmdir <dirname>" LE CLI_DASHES LE "Remove directory from root" LE});

const CliToolDescriptor kCd =
    Cli_ToolDescriptor({.name = "cd",
                        .function = CliFunction(&FileCli_Cd),
                        .pattern = "s",
                        .help = "File - Change directory",
                        .usage = "use: cd <.. | \\ | dirname>" LE CLI_DASHES LE "Change directory" LE});

const CliToolDescriptor kTest =
    Cli_ToolDescriptor({.name = "test",
                        .group = "file",
                        .function = CliFunction(&FileCli_Test),
                        .pattern = "k",
                        .constants = "create=0,del=1,delall=2",
                        .help = "Perform file system test",
                        .usage = "use: test <name>" LE CLI_DASHES LE "name: create, del" LE});

#undef LE

const CliDescriptor* const kFileTools[] = {kDir.data(),   kType.data(),   kDel.data(),     kRename.data(),
                                           kChmod.data(), kCreate.data(), kCompact.data(), kMkdir.data(),
                                           kRmdir.data(), kCd.data(),     kTest.data()};

}  // namespace

uint32_t FileCli_Install() { return ConsoleGroup_Install(kFileTools, "error installing file cli"); }

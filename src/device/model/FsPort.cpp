/*
 * Reaches files below one configurable root folder through an open descriptor of that folder, and
 * passes writes elsewhere to the platform layer by path. The root's text and its opened folder are
 * state shared behind one mutex: setting the root drops the opened folder, and the next use opens
 * it again. A read or write under the root reduces its path to plain components, opens the folder
 * that holds the last one and then acts on that name inside it. Sizes, modes and listings go by
 * the path as given and do not use the descriptor.
 */
#include "device/model/FsPort.h"

#include "platform/Files.h"

#include <cstring>
#include <cerrno>
#include <memory>
#include <mutex>

// The caller's probe is handed to the platform layer unchanged, so both sides must number the
// steps alike; a difference stops the build here.
static_assert(FS_PROBE_OPENED == plat::FILE_STEP_OPENED && FS_PROBE_FLUSHED == plat::FILE_STEP_FLUSHED &&
              FS_PROBE_RENAMED == plat::FILE_STEP_RENAMED && FS_PROBE_DONE == plat::FILE_STEP_DONE &&
              FS_WRITE_BLOCK == plat::FILE_WRITE_BLOCK);
static_assert(FS_NAME_MAX == plat::FILE_NAME_MAX);

namespace {

// Guards root and rootFolder together. It is not recursive, so code that holds it must not call
// FsPort_GetRoot, FsPort_SetRoot or RootFolder.
std::mutex rootMutex;
char root[FS_ROOT_CAPACITY] = "/DIVeva/";
// The opened root, shared with the operations that use it, so a move to another root never
// closes a descriptor in use.
std::shared_ptr<plat::Folder> rootFolder;

// Null when the root cannot be opened. The caller's own shared pointer keeps the folder alive
// after the lock is released, even if another thread sets a new root meanwhile.
std::shared_ptr<plat::Folder> RootFolder()
{
    std::lock_guard lock(rootMutex);
    // A root removed and made again by name is the root from then on; one only renamed stays
    // the folder the station opened.
    if (!rootFolder || !rootFolder->IsOpen() || rootFolder->Removed()) {
        // Opened into a local first, so a failed open leaves rootFolder as it was and the next
        // call tries again.
        auto opened = std::make_shared<plat::Folder>();
        if (opened->Open(root) != 0) {
            return nullptr;
        }
        rootFolder = std::move(opened);
    }
    return rootFolder;
}

bool MatchesPattern(const char* name, const char* pattern)
{
    if (pattern == nullptr || pattern[0] == '\0') {
        return true;
    }
    if (pattern[0] == '.') {
        // "preset.pch" against ".pch" compares the 4 bytes from offset 6. The length test comes
        // first because a shorter name would put the start of the comparison before the name.
        const size_t n = std::strlen(name);
        const size_t p = std::strlen(pattern);
        return n >= p && std::memcmp(name + n - p, pattern, p) == 0;
    }
    return plat::File_NameMatches(name, pattern);
}

// Sorted and capped, so every caller sees the same first 100 whatever the folder order. A
// folder that cannot be read lists nothing and leaves the caller's vector as it was.
template <typename Keep>
int List(const std::string& folder, std::vector<std::string>* names, Keep keep)
{
    std::vector<std::string> found;
    const int count = plat::Folder_ListSorted(folder, FS_LIST_MAX, keep, &found);
    // An empty result leaves the same way as a failed one: names keeps its former content, so
    // callers must go by the count.
    if (count <= 0) {
        return 0;
    }
    if (names != nullptr) {
        *names = std::move(found);
    }
    return count;
}

}  // namespace

int FsPort_SetRoot(std::string_view path)
{
    std::string text(path.substr(0, path.find('\0')));
    if (!text.empty() && text.back() != '/') {
        text += '/';
    }
    // Tested after the '/' is added: 251 characters ending in '/' just fit with the terminator,
    // while 251 without one become 252 and are refused.
    if (text.size() >= FS_ROOT_CAPACITY) {
        return -1;
    }
    std::lock_guard lock(rootMutex);
    std::memcpy(root, text.c_str(), text.size() + 1);
    rootFolder.reset();  // opened when first used
    return 0;
}

int FsPort_SetOpenedRoot(std::string_view path, plat::Folder&& opened)
{
    // Must come first, because it drops the opened folder, and before the lock, because it takes
    // the mutex itself. When it fails, opened has not been moved from and is still the caller's.
    if (FsPort_SetRoot(path) != 0) {
        return -1;
    }
    std::lock_guard lock(rootMutex);
    rootFolder = std::make_shared<plat::Folder>(std::move(opened));
    return 0;
}

namespace {
// Whether the path begins with the root's letters (whatever its components say).
bool UnderRootText(std::string_view path, std::string_view top, std::string_view* rest)
{
    if (top == "/") {
        if (path.empty() || path.front() != '/') {
            return false;
        }
        *rest = path.substr(1);
        return true;
    }
    // With top "/data", "/data/x" leaves "/x" and "/data" leaves "", while "/database" is refused
    // because a 'b' follows the matched letters.
    if (path.substr(0, top.size()) != top || (path.size() > top.size() && path[top.size()] != '/')) {
        return false;
    }
    *rest = path.substr(top.size());
    return true;
}

// Calls visit with each component of the path between its '/'s, empty ones skipped, while it
// answers true; false when it answered false.
template <typename Visit>
bool EachPart(std::string_view path, Visit visit)
{
    size_t start = 0;
    // A path that is empty or ends in '/' gets one more pass with an empty part, which is skipped;
    // start then passes the size and ends the loop.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view part = path.substr(start, end - start);
        start = end + 1;
        if (!part.empty() && !visit(part)) {
            return false;
        }
    }
    return true;
}
}  // namespace

bool FsPort_RelativeOf(std::string_view path, std::string* relative)
{
    const std::string top = FsPort_WithoutTrailingSlash(FsPort_GetRoot());
    std::string_view rest;
    if (!UnderRootText(path, top, &rest)) {
        return false;
    }
    // Built aside, so a refused path leaves *relative unchanged. Under the root "/data/",
    // "/data//a/b/" gives "a/b".
    std::string out;
    const bool plain = EachPart(rest, [&](std::string_view part) {
        // A ".." could lead out of the root although the path begins with the root's letters.
        if (part == "." || part == "..") {
            return false;
        }
        if (!out.empty()) {
            out += '/';
        }
        out.append(part);
        return true;
    });
    if (!plain) {
        return false;
    }
    if (relative != nullptr) {
        *relative = std::move(out);
    }
    return true;
}

bool FsPort_Fold(std::string_view path, std::vector<std::string>* parts, FsClimb above)
{
    return EachPart(path, [&](std::string_view part) {
        if (part == "..") {
            // This also removes parts that were there before the call, which lets FsPort_FoldName
            // climb out of its starting folder.
            if (!parts->empty()) {
                parts->pop_back();
            } else if (above == FsClimb::Refuse) {
                return false;
            }
        } else if (part != ".") {
            parts->emplace_back(part);
        }
        return true;
    });
}

bool FsPort_FoldName(std::string_view name, std::string_view from, std::vector<std::string>* parts)
{
    if (!name.empty() && name.front() == '\\') {
        name.remove_prefix(1);
        from = {};
    }
    // With parts empty and from "a/b", "../c" gives a, c and "\c" gives c alone, while
    // "../../../c" is refused at the third "..".
    return FsPort_Fold(from, parts) && FsPort_Fold(name, parts);
}

int FsPort_OpenFolder(std::string_view relative, plat::Folder* out)
{
    const std::shared_ptr<plat::Folder> top = RootFolder();
    if (!top) {
        plat::Folder probe;
        return probe.Open(FsPort_GetRoot());  // the reason the root cannot be opened
    }
    return top->OpenBelow(relative, out);
}

int FsPort_OpenParent(const std::string& path, plat::Folder* folder, std::string* leaf)
{
    std::string relative;
    // The root itself is refused too, as it has no last component to name below the root.
    if (!FsPort_RelativeOf(path, &relative) || relative.empty()) {
        return plat::FILE_ERROR_OUTSIDE;
    }
    // "a/b/c" opens "a/b" with leaf "c"; a lone "c" opens the root, named by the empty path.
    const size_t slash = relative.rfind('/');
    *leaf = slash == std::string::npos ? relative : relative.substr(slash + 1);
    return FsPort_OpenFolder(
        slash == std::string::npos ? std::string_view() : std::string_view(relative).substr(0, slash), folder);
}

int64_t FsPort_ReadUpTo(const std::string& path, std::span<uint8_t> out)
{
    plat::Folder folder;
    std::string leaf;
    if (const int error = FsPort_OpenParent(path, &folder, &leaf); error != 0) {
        return error;
    }
    return folder.ReadUpTo(leaf, out);
}

std::string FsPort_GetRoot()
{
    // The text is copied under the lock, so the caller's string stays whole while another thread
    // changes the root.
    std::lock_guard lock(rootMutex);
    return root;
}

std::string FsPort_WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string FsPort_Path(std::string_view name)
{
    std::string path = FsPort_GetRoot();
    path.append(name);
    return path;
}

uint32_t FsPort_FileSize(const std::string& path)
{
    uint64_t size = 0;
    if (plat::File_RegularSize(path, &size) != 0) {
        return 0;
    }
    // A file of 5 GiB answers 0xFFFFFFFF; a bare cast would wrap it to 1 GiB.
    return size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

int FsPort_FileMode(const std::string& path, uint32_t* mode)
{
    if (mode == nullptr) {
        return 0;
    }
    bool readable = false;
    bool writable = false;
    if (plat::File_Permissions(path, &readable, &writable) != 0) {
        *mode = FS_MODE_NOT_WRITABLE | FS_MODE_NOT_READABLE;
        return 0;
    }
    *mode = (writable ? 0 : FS_MODE_NOT_WRITABLE) | (readable ? 0 : FS_MODE_NOT_READABLE);
    return 0;
}

int FsPort_ListFiles(const std::string& folder, const char* pattern, std::vector<std::string>* names)
{
    return List(folder, names, [&](const plat::FolderEntry& entry) {
        return MatchesPattern(entry.Name(), pattern) && entry.Kind() == plat::FileKind::Other;
    });
}

int FsPort_ListDirs(const std::string& folder, std::vector<std::string>* names)
{
    return List(folder, names, [&](const plat::FolderEntry& entry) {
        // The test for '.' also keeps "." and ".." out of the list.
        return entry.Name()[0] != '.' && entry.Kind() == plat::FileKind::Folder;
    });
}

int FsPort_DirIsEmpty(const std::string& folder) { return plat::Folder_IsEmpty(folder) == 0 ? 0 : 1; }

int FsPort_DiskInfo(uint32_t* size, uint32_t* freeBytes, uint32_t* used)
{
    for (uint32_t* p : {size, freeBytes, used}) {
        if (p != nullptr) {
            *p = 0;
        }
    }
    return 0;
}

void FsPort_Compact() {}

int FsPort_WriteAtomic(const std::string& path, std::span<const uint8_t> bytes, unsigned mode, FsWriteProbe probe)
{
    std::string_view rest;
    // Chosen by the root's letters alone, so that "/data/../x" under the root "/data/" is refused
    // by FsPort_OpenParent instead of being written by its host path.
    if (!UnderRootText(path, FsPort_WithoutTrailingSlash(FsPort_GetRoot()), &rest)) {
        return plat::File_ReplaceAtomic(path, bytes, mode, probe);
    }
    plat::Folder folder;
    std::string leaf;
    if (const int error = FsPort_OpenParent(path, &folder, &leaf); error != 0) {
        return error;
    }
    return folder.ReplaceAtomic(leaf, bytes, mode, probe);
}

int FsPort_WriteNew(const std::string& path, std::span<const uint8_t> bytes, unsigned mode, FsWriteProbe probe)
{
    std::string_view rest;
    if (!UnderRootText(path, FsPort_WithoutTrailingSlash(FsPort_GetRoot()), &rest)) {
        return plat::File_CreateAtomic(path, bytes, mode, probe);
    }
    plat::Folder folder;
    std::string leaf;
    if (const int error = FsPort_OpenParent(path, &folder, &leaf); error != 0) {
        return error;
    }
    return folder.CreateAtomic(leaf, bytes, mode, probe);
}

void FsPort_ResetForTest()
{
    std::lock_guard lock(rootMutex);
    std::strcpy(root, FS_DEFAULT_ROOT);
    // Dropped along with the text, or the next operation would still use the former root's folder.
    rootFolder.reset();
}

#include "device/model/FsPort.h"

#include "platform/Files.h"

#include <cstring>
#include <mutex>

static_assert(FS_PROBE_OPENED == plat::FILE_STEP_OPENED && FS_PROBE_FLUSHED == plat::FILE_STEP_FLUSHED &&
              FS_PROBE_RENAMED == plat::FILE_STEP_RENAMED && FS_PROBE_DONE == plat::FILE_STEP_DONE &&
              FS_WRITE_BLOCK == plat::FILE_WRITE_BLOCK);
static_assert(FS_NAME_MAX == plat::FILE_NAME_MAX);

namespace {

std::mutex rootMutex;
char root[FS_ROOT_CAPACITY] = "/DIVeva/";

bool MatchesPattern(const char* name, const char* pattern)
{
    if (pattern == nullptr || pattern[0] == '\0') {
        return true;
    }
    if (pattern[0] == '.') {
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
    if (text.size() >= FS_ROOT_CAPACITY) {
        return -1;
    }
    std::lock_guard lock(rootMutex);
    std::memcpy(root, text.c_str(), text.size() + 1);
    return 0;
}

std::string FsPort_GetRoot()
{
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
    return plat::File_ReplaceAtomic(path, bytes, mode, probe);
}

int FsPort_WriteNew(const std::string& path, std::span<const uint8_t> bytes, unsigned mode, FsWriteProbe probe)
{
    return plat::File_CreateAtomic(path, bytes, mode, probe);
}

void FsPort_ResetForTest()
{
    std::lock_guard lock(rootMutex);
    std::strcpy(root, FS_DEFAULT_ROOT);
}

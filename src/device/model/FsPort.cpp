#include "device/model/FsPort.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex rootMutex;
char root[FS_ROOT_CAPACITY] = "/DIVeva/";

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now and answers close()'s result, so a failed close is seen.
    int release()
    {
        const int r = close(fd_);
        fd_ = -1;
        return r;
    }

private:
    int fd_;
};

enum class EntryKind { Folder, Other, Missing };

EntryKind KindOf(const std::string& folder, const dirent* entry)
{
    if (entry->d_type == DT_DIR) {
        return EntryKind::Folder;
    }
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) {
        return EntryKind::Other;
    }
    // A link (or a file system that does not say) is judged by what it leads to.
    std::string path = folder;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += entry->d_name;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return EntryKind::Missing;
    }
    return S_ISDIR(st.st_mode) ? EntryKind::Folder : EntryKind::Other;
}

bool IsDotOrDotDot(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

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
    return fnmatch(pattern, name, 0) == 0;
}

// Collects, sorts and caps, so every caller sees the same first 100 whatever the folder order.
template <typename Keep>
int List(const std::string& folder, std::vector<std::string>* names, Keep keep)
{
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir) {
        return 0;
    }
    std::vector<std::string> found;
    while (const dirent* entry = readdir(dir.get())) {
        if (IsDotOrDotDot(entry->d_name) || !keep(entry)) {
            continue;
        }
        found.emplace_back(entry->d_name, strnlen(entry->d_name, FS_NAME_MAX));
    }
    std::sort(found.begin(), found.end());
    if (found.size() > FS_LIST_MAX) {
        found.resize(FS_LIST_MAX);
    }
    const int count = static_cast<int>(found.size());
    if (names != nullptr && count > 0) {
        *names = std::move(found);
    }
    return count;
}

int WriteAll(int fd, const uint8_t* data, size_t length)
{
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -errno;
        }
        if (n == 0) {
            return -EIO;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return 0;
}

void Probe(FsWriteProbe probe, int step)
{
    if (probe != nullptr) {
        probe(step);
    }
}

} // namespace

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

std::string FsPort_Path(std::string_view name)
{
    std::string path = FsPort_GetRoot();
    path.append(name);
    return path;
}

uint32_t FsPort_FileSize(const std::string& path)
{
    Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        return 0;
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return 0;
    }
    return st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
}

int FsPort_FileMode(const std::string& path, uint32_t* mode)
{
    if (mode == nullptr) {
        return 0;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        *mode = FS_MODE_NOT_WRITABLE | FS_MODE_NOT_READABLE;
        return 0;
    }
    bool readable = false;
    bool writable = false;
    if (geteuid() == 0) {
        // Root passes every access check; the bits are what the user meant the file to allow.
        readable = (st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) != 0;
        writable = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    } else {
        readable = access(path.c_str(), R_OK) == 0;
        writable = access(path.c_str(), W_OK) == 0;
    }
    *mode = (writable ? 0 : FS_MODE_NOT_WRITABLE) | (readable ? 0 : FS_MODE_NOT_READABLE);
    return 0;
}

int FsPort_ListFiles(const std::string& folder, const char* pattern, std::vector<std::string>* names)
{
    return List(folder, names, [&](const dirent* entry) {
        return MatchesPattern(entry->d_name, pattern) && KindOf(folder, entry) == EntryKind::Other;
    });
}

int FsPort_ListDirs(const std::string& folder, std::vector<std::string>* names)
{
    return List(folder, names, [&](const dirent* entry) {
        return entry->d_name[0] != '.' && KindOf(folder, entry) == EntryKind::Folder;
    });
}

int FsPort_DirIsEmpty(const std::string& folder)
{
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir) {
        return 1;
    }
    while (const dirent* entry = readdir(dir.get())) {
        if (!IsDotOrDotDot(entry->d_name)) {
            return 0;
        }
    }
    return 1;
}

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
    const std::string temporary = path + ".tmp";
    const mode_t bits = static_cast<mode_t>(mode & 07777);
    Fd fd(open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, bits));
    if (fd.get() < 0) {
        return -errno;
    }
    auto fail = [&](int err) {
        unlink(temporary.c_str());
        return err;
    };
    // A temporary file left by a crash keeps its old mode through O_CREAT.
    if (fchmod(fd.get(), bits) != 0) {
        return fail(-errno);
    }
    Probe(probe, FS_PROBE_OPENED);
    size_t done = 0;
    int block = 0;
    while (done < bytes.size()) {
        const size_t n = std::min(FS_WRITE_BLOCK, bytes.size() - done);
        if (int err = WriteAll(fd.get(), bytes.data() + done, n); err != 0) {
            return fail(err);
        }
        done += n;
        Probe(probe, ++block);
    }
    if (fsync(fd.get()) != 0) {
        return fail(-errno);
    }
    Probe(probe, FS_PROBE_FLUSHED);
    if (fd.release() != 0) {
        return fail(-errno);
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        return fail(-errno);
    }
    Probe(probe, FS_PROBE_RENAMED);
    // The rename itself reaches the disk with the folder's own flush.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    Fd dirFd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() >= 0) {
        fsync(dirFd.get());
    }
    Probe(probe, FS_PROBE_DONE);
    return 0;
}

void FsPort_ResetForTest()
{
    std::lock_guard lock(rootMutex);
    std::strcpy(root, FS_DEFAULT_ROOT);
}

/*
 * Wraps the host's file and folder calls so that a failure comes back as a negative errno or a
 * FILE_ERROR code. Functions that take a path look it up on each call, while Folder methods work
 * from a descriptor opened once, so they stay with that folder even when it is renamed. Atomic
 * writes end in WriteAtomicIn, which fills a temporary file, flushes it and renames it to the
 * target. File, Fd and Folder own one descriptor each, with -1 for none. Calls share only the
 * fault hook and the source of random names.
 */
#include "platform/Files.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <memory>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

namespace plat {

namespace {

// Null, the starting value, means that no faults are injected and the host calls run.
std::atomic<FileFaultHook> faultHook{nullptr};

// The hook's answer when one is set, else the host's (run only then).
template <typename Host>
int Step(FileFaultStep step, const std::string& path, Host host)
{
    // The acquire load pairs with the release store in File_SetFaultHook. An answer of 0 lets the
    // host call run; any other value is returned in its place, so a hook that answers -EIO for a
    // write fails it with nothing written.
    if (FileFaultHook hook = faultHook.load(std::memory_order_acquire)) {
        if (const int injected = hook(step, path); injected != 0) {
            return injected;
        }
    }
    return host();
}

// Call this straight after the failed call: another library call in between, even a close, may
// overwrite errno.
int Errno() { return -errno; }

// Owns one descriptor and closes it at the end of its scope, so the early returns below do not
// leak it. It cannot be copied, since two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // The new descriptor is already open when the old one is closed. With nothing held before, no
    // system call is made here, so the errno of a failed open is still there for the caller to
    // read.
    void Adopt(int fd)
    {
        Reset();
        fd_ = fd;
    }
    // The caller takes over the descriptor and must close it; the destructor then has nothing left
    // to do.
    int Release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

int WriteFd(int fd, const uint8_t* data, size_t length)
{
    // One write may take less than it was given: if 4096 of 10000 bytes went out, the next round
    // starts at byte 4096 with 5904 left.
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Errno();
        }
        if (n == 0) {
            // Without this, a write that takes nothing and reports no error would keep the loop
            // running for ever.
            return -EIO;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return 0;
}

// Reads until the buffer is full or the file ends, so a result below size means the end was
// reached. An error after some bytes returns the error alone, and the bytes already in out don't
// count.
int64_t ReadFd(int fd, uint8_t* out, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Errno();
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

FileStatus StatusOf(const struct stat& st)
{
    FileStatus status;
    status.kind = S_ISDIR(st.st_mode) ? FileKind::Folder : (S_ISREG(st.st_mode) ? FileKind::Regular : FileKind::Other);
    // 07777 keeps the permission bits with set-user-id, set-group-id and sticky, and drops the
    // file type, which kind already tells.
    status.mode = static_cast<uint32_t>(st.st_mode & 07777);
    status.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    return status;
}

int OpenFlags(unsigned flags)
{
    // Close-on-exec is set whatever the flags say, so a program started by this process does not
    // inherit the descriptor.
    int bits = O_CLOEXEC;
    if ((flags & FILE_OPEN_NOFOLLOW) != 0) {
        bits |= O_NOFOLLOW;
    }
    if ((flags & FILE_OPEN_NONBLOCK) != 0) {
        bits |= O_NONBLOCK;
    }
    return bits;
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

bool IsDotOrDotDot(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

using Listing = std::unique_ptr<DIR, DirCloser>;

// A listing of an opened folder through a descriptor of its own, which closing the listing
// closes (the folder's stays open); null, with the negative errno in *error, when it cannot be had.
Listing ListingOf(int fd, int* error)
{
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        *error = -EBADF;
        return nullptr;
    }
    // On success the listing owns the copy and closedir closes it. On failure nobody does, hence
    // the close by hand below, made after errno has been saved.
    Listing listing(::fdopendir(copy));
    if (!listing) {
        *error = Errno();
        ::close(copy);
    }
    return listing;
}

// 1 when the listing holds no entry but "." and "..", else 0.
int ListsNothing(DIR* listing)
{
    while (const dirent* entry = ::readdir(listing)) {
        if (!IsDotOrDotDot(entry->d_name)) {
            return 0;
        }
    }
    return 1;
}

// ---- Temporary names ---------------------------------------------------------------------------

constexpr char kTemporaryEnd[] = ".tmp";
// With the dot and ".tmp" this adds 11 characters to a name: "a" becomes something like
// "a.AbC123.tmp".
constexpr size_t kRandomChars = 6;
// "." + random + ".tmp"
constexpr size_t kTemporaryExtra = 1 + kRandomChars + sizeof(kTemporaryEnd) - 1;
// Bounds the search for a free name; when every try meets a taken one, the write fails with
// -EEXIST.
constexpr int kTemporaryAttempts = 100;
// The most leftover names that one File_RemoveStaleTemporaries call considers.
constexpr size_t kStaleBatch = 1000;

// Stirs the bits so that neighbouring inputs, such as successive counter values, give results that
// look unrelated. Different inputs always give different results, because each step can be undone.
uint64_t Mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Unpredictable enough that a name is seldom taken; O_EXCL makes it safe when one is.
uint64_t NextRandom()
{
    // Seeded once per process. GRND_NONBLOCK makes getrandom fail rather than wait while the
    // system's pool is not ready; the clock and the process id then stand in, so that two
    // processes started together still differ.
    static const uint64_t seed = [] {
        uint64_t value = 0;
        if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
            value = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                    (static_cast<uint64_t>(::getpid()) << 32);
        }
        return value;
    }();
    // The atomic counter gives each call its own input to Mix, even when several threads make
    // names at once. Only uniqueness matters here, so relaxed order is enough.
    static std::atomic<uint64_t> counter{0};
    return Mix(seed + counter.fetch_add(1, std::memory_order_relaxed));
}

std::string TemporaryName(std::string_view leaf)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // A long name is shortened to leave room for the ending, which keeps the result within
    // FILE_NAME_MAX. File_IsTemporaryName cuts its target the same way, and the two must stay in
    // step.
    std::string name(leaf.substr(0, FILE_NAME_MAX - kTemporaryExtra));
    name += '.';
    uint64_t random = NextRandom();
    for (size_t i = 0; i < kRandomChars; ++i) {
        // Takes base-62 digits from the lowest up; the -1 leaves out the terminator. A value of
        // 100 gives index 38, "m", then 1, "B", then zeros, so "mBAAAA".
        name += kAlphabet[random % (sizeof(kAlphabet) - 1)];
        random /= sizeof(kAlphabet) - 1;
    }
    name += kTemporaryEnd;
    return name;
}

// The folder and the name of a path: "a/b" -> "a", "b"; "b" -> ".", "b"; "/b" -> "/", "b".
void Split(const std::string& path, std::string* folder, std::string* leaf)
{
    // A path that ends in a slash gives an empty leaf, "a/" becoming "a" and ""; callers must
    // check for that before they use it as a name.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        *folder = ".";
        *leaf = path;
        return;
    }
    *folder = slash == 0 ? "/" : path.substr(0, slash);
    *leaf = path.substr(slash + 1);
}

// Reports progress of an atomic write to an optional callback; a null probe costs nothing.
void Probe(FileReplaceProbe probe, int step)
{
    if (probe != nullptr) {
        probe(step);
    }
}

}  // namespace

// The codes of this module are tested first because strerror does not know them. An errno may come
// with either sign, so -ENOENT and ENOENT give the same text. A later strerror call may overwrite
// the returned text.
const char* File_ErrorText(int error)
{
    if (error == FILE_ERROR_NOT_REGULAR) {
        return "not a regular file";
    }
    if (error == FILE_ERROR_LINK) {
        return "a link stands in a folder's place";
    }
    if (error == FILE_ERROR_OUTSIDE) {
        return "the name leads out of its folder";
    }
    return std::strerror(error < 0 ? -error : error);
}

// Follows links, so a link is reported as what it leads to and a dangling one as -ENOENT. On
// failure *status is reset, so no old values remain; status may be null when only existence
// matters.
int File_Status(const std::string& path, FileStatus* status)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int error = Errno();
        if (status != nullptr) {
            *status = FileStatus{};
        }
        return error;
    }
    if (status != nullptr) {
        *status = StatusOf(st);
    }
    return 0;
}

// A link to a folder counts as a folder; a path that cannot be looked up does not.
bool File_IsFolder(const std::string& path)
{
    FileStatus status;
    return File_Status(path, &status) == 0 && status.kind == FileKind::Folder;
}

int File_Permissions(const std::string& path, bool* readable, bool* writable)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return Errno();
    }
    bool r = false;
    bool w = false;
    // For root, access grants reading and writing whatever the mode says, so the mode bits are
    // looked at instead: a 0444 file is then reported as readable but not writable.
    if (::geteuid() == 0) {
        r = (st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) != 0;
        w = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    } else {
        r = ::access(path.c_str(), R_OK) == 0;
        w = ::access(path.c_str(), W_OK) == 0;
    }
    if (readable != nullptr) {
        *readable = r;
    }
    if (writable != nullptr) {
        *writable = w;
    }
    return 0;
}

int File_RegularSize(const std::string& path, uint64_t* size)
{
    // Opened rather than looked at, so a file that cannot be read counts as absent.
    File file;
    if (const int error = file.OpenRead(path, FILE_OPEN_NONBLOCK); error != 0) {
        return error;
    }
    FileStatus status;
    if (const int error = file.Status(&status); error != 0) {
        return error;
    }
    // Opening a folder for reading succeeds, so the kind has to be checked here. The non-blocking
    // open above keeps a pipe without a writer from holding up the call before it gets this far.
    if (status.kind != FileKind::Regular) {
        return status.kind == FileKind::Folder ? -EISDIR : -EINVAL;
    }
    if (size != nullptr) {
        *size = status.size;
    }
    return 0;
}

// Follows links: the mode of the file a link leads to is changed. Folder::SetMode refuses links
// instead.
int File_SetMode(const std::string& path, uint32_t mode)
{
    return ::chmod(path.c_str(), static_cast<mode_t>(mode & 07777)) == 0 ? 0 : Errno();
}

// Removes the name itself, so a link goes and its target stays.
int File_Remove(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : Errno(); }

// The descriptor is dropped on purpose and success is answered as 0, so this lock cannot be given
// back with File_Unlock.
int File_LockForLife(const std::string& path, long* holder)
{
    // The descriptor stays open, so the lock lasts as long as the process.
    const int descriptor = File_Lock(path, holder);
    return descriptor < 0 ? descriptor : 0;
}

void File_Unlock(int descriptor)
{
    if (descriptor >= 0) {
        // Closing the only descriptor of the open file lets the lock go.
        ::close(descriptor);
    }
}

namespace {
// Takes the lock of an opened lock file (the descriptor kept on success, closed on failure).
int LockOpened(int fd, long* holder)
{
    // LOCK_NB makes a held lock fail at once rather than wait. The lock belongs to this one
    // opening of the file, so a second attempt from the same process fails as well.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = Errno();
        // The holder left its process id in the file as text: "4711\n" reads as 4711. The last
        // byte of the buffer stays 0 to end the text, and 0 is answered when nothing could be
        // read.
        if (holder != nullptr) {
            char text[32] = {};
            const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
            *holder = n > 0 ? std::strtol(text, nullptr, 10) : 0;
        }
        ::close(fd);
        return error == -EAGAIN ? -EWOULDBLOCK : error;
    }
    // The id is written only once the lock is held, so an attempt that fails never overwrites the
    // id of the holder.
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(::getpid()));
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text, static_cast<size_t>(n), 0) != n) {
        // The lock holds all the same; only the id for the next one's message is missing.
    }
    return fd;
}
}  // namespace

int File_Lock(const std::string& path, long* holder)
{
    if (holder != nullptr) {
        *holder = 0;
    }
    // Opened without O_TRUNC, since emptying the file before the lock is won would wipe the
    // holder's id. A link as the last part of the path is refused. The file stays in place after
    // the lock is released.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return Errno();
    }
    return LockOpened(fd, holder);
}

// Replaces whatever file already has the new name; use File_RenameNoReplace to keep it.
int File_Rename(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : Errno();
}

// The umask takes bits away from mode: 0777 under a umask of 022 makes a 0755 folder.
int Folder_Make(const std::string& path, uint32_t mode)
{
    return ::mkdir(path.c_str(), static_cast<mode_t>(mode & 07777)) == 0 ? 0 : Errno();
}

int Folder_Remove(const std::string& path) { return ::rmdir(path.c_str()) == 0 ? 0 : Errno(); }

int File_RenameNoReplace(const std::string& from, const std::string& to)
{
    const int result = Step(FileFaultStep::RenameNoReplace, from, [&] {
        return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : Errno();
    });
    // Only these two errors mean that the host or its file system lacks this kind of rename.
    // Success and all other errors, such as -EEXIST for a taken name, are final.
    if (result != -EINVAL && result != -ENOSYS) {
        return result;
    }
    // No such rename here: a file is linked under its new name (which fails when the name is
    // taken) and then unlinked; a folder cannot be linked and is renamed when the name is free.
    struct stat st {};
    // lstat sees a dangling link as well, so a name held by one counts as taken.
    if (::lstat(to.c_str(), &st) == 0) {
        return -EEXIST;
    }
    if (errno != ENOENT) {
        return Errno();
    }
    if (::lstat(from.c_str(), &st) != 0) {
        return Errno();
    }
    if (S_ISDIR(st.st_mode)) {
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : Errno();
    }
    if (::link(from.c_str(), to.c_str()) != 0) {
        return Errno();
    }
    // If the old name cannot be removed, the new one is taken back so that the file is not left
    // under both. The error is saved first because the second unlink may change errno.
    if (::unlink(from.c_str()) != 0) {
        const int error = Errno();
        ::unlink(to.c_str());
        return error;
    }
    return 0;
}

// Every part of the path must exist. realpath allocates the result itself, hence the pointer that
// frees it on the way out.
int File_RealPath(const std::string& path, std::string* real)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) {
        return Errno();
    }
    if (real != nullptr) {
        *real = resolved.get();
    }
    return 0;
}

int Folder_Working(std::string* folder)
{
    // With a null buffer and size 0 the C library allocates as much as the path needs, so there is
    // no length limit to choose here.
    std::unique_ptr<char, decltype(&std::free)> here(::getcwd(nullptr, 0), &std::free);
    if (!here) {
        return Errno();
    }
    if (folder != nullptr) {
        *folder = here.get();
    }
    return 0;
}

// fnmatch answers 0 for a match. With no flags set, "*" also matches a leading dot, so "*.txt"
// accepts ".a.txt". A null name or pattern matches nothing.
bool File_NameMatches(const char* name, const char* pattern)
{
    return name != nullptr && pattern != nullptr && ::fnmatch(pattern, name, 0) == 0;
}

// ---- File --------------------------------------------------------------------------------------

File::~File()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// The source is left with -1, so the descriptor is closed once, by its new owner.
File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept
{
    // Without this check, moving a File onto itself would close its descriptor and then lose it.
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

// A file that was open is closed first, even if the new open fails. After a failure fd_ is -1 and
// the other methods answer -EBADF.
int File::OpenRead(const std::string& path, unsigned flags)
{
    Close();
    fd_ = ::open(path.c_str(), O_RDONLY | OpenFlags(flags));
    return fd_ >= 0 ? 0 : Errno();
}

// An existing file is emptied at once and keeps its own mode; mode, less the umask, applies only
// to a file made here. To keep the old content until the new is complete, use File_ReplaceAtomic.
int File::OpenWrite(const std::string& path, uint32_t mode, unsigned flags)
{
    Close();
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | OpenFlags(flags), static_cast<mode_t>(mode & 07777));
    return fd_ >= 0 ? 0 : Errno();
}

int64_t File::Read(std::span<uint8_t> buffer) { return fd_ < 0 ? -EBADF : ReadFd(fd_, buffer.data(), buffer.size()); }

int File::WriteAll(std::span<const uint8_t> bytes)
{
    return fd_ < 0 ? -EBADF : WriteFd(fd_, bytes.data(), bytes.size());
}

int File::Status(FileStatus* status) const
{
    struct stat st {};
    if (fd_ < 0) {
        return -EBADF;
    }
    if (::fstat(fd_, &st) != 0) {
        return Errno();
    }
    if (status != nullptr) {
        *status = StatusOf(st);
    }
    return 0;
}

// Waits until the written data has reached the device; closing alone does not promise that.
int File::Sync() { return fd_ < 0 ? -EBADF : (::fsync(fd_) == 0 ? 0 : Errno()); }

int File::Close()
{
    if (fd_ < 0) {
        return 0;
    }
    // Some file systems report a failed write only at the close, so call this after writing rather
    // than leave it to the destructor, which drops the result. The descriptor is given up even on
    // failure, since Linux has freed its number by then.
    const int result = ::close(fd_) == 0 ? 0 : Errno();
    fd_ = -1;
    return result;
}

namespace {
// Reads a file opened without waiting, which must be a regular one: a folder answers -EISDIR, a
// pipe or a device FILE_ERROR_NOT_REGULAR.
int64_t ReadRegular(File& file, std::span<uint8_t> out)
{
    FileStatus status;
    if (const int error = file.Status(&status); error != 0) {
        return error;
    }
    if (status.kind != FileKind::Regular) {
        return status.kind == FileKind::Folder ? -EISDIR : FILE_ERROR_NOT_REGULAR;
    }
    return file.Read(out);
}
}  // namespace

// A file longer than out is cut without notice: a result equal to out.size() may mean that more
// follows. The non-blocking open keeps a pipe from stalling the call before ReadRegular turns it
// down.
int64_t File_ReadUpTo(const std::string& path, std::span<uint8_t> out, unsigned flags)
{
    File file;
    if (const int error = file.OpenRead(path, flags | FILE_OPEN_NONBLOCK); error != 0) {
        return error;
    }
    return ReadRegular(file, out);
}

// ---- Replacing a file --------------------------------------------------------------------------

namespace {

// The new name of a finished temporary file: over what the name holds, or only where it is free.
int PutInPlace(int dir, const std::string& temporary, const std::string& leaf, bool replace)
{
    // A plain rename swaps the name over in one step, so a reader finds either the old file or the
    // new one. If the target is a link, the link is replaced and what it leads to stays as it is.
    if (replace) {
        return ::renameat(dir, temporary.c_str(), dir, leaf.c_str()) == 0 ? 0 : Errno();
    }
    if (::renameat2(dir, temporary.c_str(), dir, leaf.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return Errno();
    }
    // No such rename on this file system: a link under the new name fails when the name is taken.
    if (::linkat(dir, temporary.c_str(), dir, leaf.c_str(), 0) != 0) {
        return Errno();
    }
    ::unlinkat(dir, temporary.c_str(), 0);
    return 0;
}

int WriteAtomicIn(int dirFd, bool flushable, const std::string& folder, const std::string& leaf,
                  std::span<const uint8_t> bytes, uint32_t mode, FileReplaceProbe probe, bool replace);

int WriteAtomic(const std::string& path, std::span<const uint8_t> bytes, uint32_t mode, FileReplaceProbe probe,
                bool replace)
{
    std::string folder;
    std::string leaf;
    Split(path, &folder, &leaf);
    // A path such as "a/" names a folder and leaves no file name to write to.
    if (leaf.empty()) {
        return -EISDIR;
    }
    // Everything happens relative to the folder opened once: the temporary file and the target
    // stay in one folder even should the folder be renamed meanwhile, and its flush is the one
    // that makes the rename last.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    bool flushable = true;
    // O_PATH needs no read permission on the folder and still serves as the base of openat and
    // renameat, but fsync does not accept such a descriptor.
    if (dir.get() < 0 && errno == EACCES) {
        // A folder one may write in but not read: it can still take the file, only not be
        // flushed by us, which leaves the rename to the system's own time.
        dir.Adopt(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        flushable = false;
    }
    if (dir.get() < 0) {
        return Errno();
    }
    return WriteAtomicIn(dir.get(), flushable, folder, leaf, bytes, mode, probe, replace);
}

int WriteAtomicIn(int dirFd, bool flushable, const std::string& folder, const std::string& leaf,
                  std::span<const uint8_t> bytes, uint32_t mode, FileReplaceProbe probe, bool replace)
{
    const mode_t bits = static_cast<mode_t>(mode & 07777);
    std::string temporary;
    Fd fd;
    // Starting with -EEXIST gets the loop going. It tries a new name only while the last one was
    // taken, and ends on success or on any other error.
    int error = -EEXIST;
    for (int attempt = 0; attempt < kTemporaryAttempts && error == -EEXIST; ++attempt) {
        temporary = TemporaryName(leaf);
        error = Step(FileFaultStep::CreateTemporary, temporary, [&] {
            const int created =
                ::openat(dirFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, bits);
            if (created < 0) {
                return Errno();
            }
            fd.Adopt(created);
            return 0;
        });
    }
    if (error != 0) {
        return error;
    }
    // The way out for failures once the temporary file exists: it closes and deletes that file and
    // passes the error on. The argument is evaluated before the call, so the cleanup cannot change
    // it.
    auto fail = [&](int err) {
        fd.Reset();
        ::unlinkat(dirFd, temporary.c_str(), 0);
        return err;
    };
    // The creation mode passed through the umask; the file gets exactly the mode asked for.
    if (::fchmod(fd.get(), bits) != 0) {
        return fail(Errno());
    }
    Probe(probe, FILE_STEP_OPENED);
    // With a probe the data goes out in small blocks so that the probe is called between them;
    // without one it is a single piece. Empty content skips the loop and gives an empty file.
    const size_t block = probe != nullptr ? FILE_WRITE_BLOCK : std::max<size_t>(bytes.size(), 1);
    size_t done = 0;
    int blocks = 0;
    while (done < bytes.size()) {
        const size_t n = std::min(block, bytes.size() - done);
        error = Step(FileFaultStep::Write, temporary, [&] { return WriteFd(fd.get(), bytes.data() + done, n); });
        if (error != 0) {
            return fail(error);
        }
        done += n;
        // Block steps count from 1 up.
        Probe(probe, ++blocks);
    }
    // The flush has to come before the rename. Otherwise a power failure could leave the target's
    // name on a file whose data never reached the disk, with the old content already gone.
    error = Step(FileFaultStep::Flush, temporary, [&] { return ::fsync(fd.get()) == 0 ? 0 : Errno(); });
    if (error != 0) {
        return fail(error);
    }
    Probe(probe, FILE_STEP_FLUSHED);
    // Released before the close, so a failed close is not followed by a second one.
    if (::close(fd.Release()) != 0) {
        return fail(Errno());
    }
    error = Step(FileFaultStep::Rename, temporary, [&] { return PutInPlace(dirFd, temporary, leaf, replace); });
    if (error != 0) {
        return fail(error);
    }
    Probe(probe, FILE_STEP_RENAMED);
    // The new file is in place; a folder that cannot be flushed only leaves the rename to the
    // system's own time, which is no reason to report the file unsaved.
    if (flushable) {
        Step(FileFaultStep::FlushFolder, folder, [&] { return ::fsync(dirFd) == 0 ? 0 : Errno(); });
    }
    Probe(probe, FILE_STEP_DONE);
    return 0;
}

}  // namespace

// On failure before the rename the old file keeps its name and content.
int File_ReplaceAtomic(const std::string& path, std::span<const uint8_t> bytes, uint32_t mode, FileReplaceProbe probe)
{
    return WriteAtomic(path, bytes, mode, probe, true);
}

// Never touches a file that already has the name; the call then answers -EEXIST and its temporary
// file is removed.
int File_CreateAtomic(const std::string& path, std::span<const uint8_t> bytes, uint32_t mode, FileReplaceProbe probe)
{
    return WriteAtomic(path, bytes, mode, probe, false);
}

bool File_IsLink(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A name counts as free only when the host says that it does not exist. If the lookup fails for
// another reason, such as a folder that may not be searched, it counts as taken.
bool File_NameTaken(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// For the target "song.bin" a name must have 8 + 11 = 19 characters, begin with "song.bin", have a
// dot at index 8 and end in ".tmp". "song.bin.AbC123.tmp" fits. The six characters between are not
// looked at.
bool File_IsTemporaryName(std::string_view name, std::string_view target)
{
    const std::string_view prefix = target.substr(0, FILE_NAME_MAX - kTemporaryExtra);
    return name.size() == prefix.size() + kTemporaryExtra && name.substr(0, prefix.size()) == prefix &&
           name[prefix.size()] == '.' && name.substr(name.size() - (sizeof(kTemporaryEnd) - 1)) == kTemporaryEnd;
}

// Recognises a temporary name without knowing its target. In "a.AbC123.tmp", 12 characters long,
// the random part starts at 12 - 4 - 6 = 2 and the dot stands at 12 - 11 = 1. At least one
// character must come before that dot.
bool File_IsAnyTemporaryName(std::string_view name)
{
    constexpr size_t end = sizeof(kTemporaryEnd) - 1;
    if (name.size() <= kTemporaryExtra || name.substr(name.size() - end) != kTemporaryEnd) {
        return false;
    }
    const std::string_view random = name.substr(name.size() - end - kRandomChars, kRandomChars);
    for (char c : random) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return name[name.size() - kTemporaryExtra] == '.';
}

// Clears away temporary files that an interrupted write to path left behind and answers how many
// went. The age limit protects a write still running in another process. A folder that cannot be
// opened counts as 0 removed.
int File_RemoveStaleTemporaries(const std::string& path, int minAgeSeconds)
{
    std::string folder;
    std::string leaf;
    Split(path, &folder, &leaf);
    if (leaf.empty()) {
        return 0;
    }
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) {
        return 0;
    }
    std::vector<std::string> stale;
    // Bounded like any listing; a later call takes the rest.
    Folder_ListSorted(
        folder, kStaleBatch, [&](const FolderEntry& entry) { return File_IsTemporaryName(entry.Name(), leaf); },
        &stale);
    const auto now = std::chrono::system_clock::now();
    int removed = 0;
    for (const std::string& name : stale) {
        struct stat st {};
        // Only regular files are removed; a folder or a link that happens to have such a name is
        // left alone.
        if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        const auto changed = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec);
        // With a limit of 60, a file changed 59 seconds ago stays. One with a time in the future
        // has a negative age and stays too.
        if (now - changed >= std::chrono::seconds(minAgeSeconds) && ::unlinkat(dir.get(), name.c_str(), 0) == 0) {
            ++removed;
        }
    }
    return removed;
}

// ---- An opened folder -------------------------------------------------------------------------

namespace {

// Accepts a single name inside a folder. A slash or ".." could lead out of it, and a zero byte
// would cut the name short once it is passed on as a C string.
bool IsEntryName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// A link met where the step wanted a folder or a file says so, rather than the host's "too many
// levels of symbolic links" or "not a directory".
int LinkOr(int dirFd, const std::string& name, int error)
{
    // The entry is looked at again, so a plain file in a folder's place keeps its -ENOTDIR and
    // only a real link gives FILE_ERROR_LINK.
    if (error == -ELOOP || error == -ENOTDIR) {
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            return FILE_ERROR_LINK;
        }
    }
    return error;
}

// Opens the entry of dirFd as a folder, never through a link; one that may only be passed
// (no read permission) is opened as a path.
int OpenFolderAt(int dirFd, const std::string& name, bool* readable)
{
    *readable = true;
    int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        fd = ::openat(dirFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        *readable = false;
    }
    // Errno() is evaluated before LinkOr runs, so the lookup in there cannot overwrite the error
    // of the open.
    return fd >= 0 ? fd : LinkOr(dirFd, name, Errno());
}

// Depth-first removal that never follows a link: a link is removed as a name, a folder after its
// entries, each opened from the one above it. A folder without write, search or read permission
// for us is given them first (a protected preset folder is read-only by design). Stops at the
// first failure.
int RemoveTreeAt(int dirFd, const std::string& name, uint64_t* removed, int depth)
{
    struct stat st {};
    // An entry that is already gone counts as success but not as removed.
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? 0 : Errno();
    }
    if (S_ISDIR(st.st_mode)) {
        // The top is depth 0, so a folder at depth 65 is refused. Each level keeps a descriptor
        // open and uses stack, and this bounds both.
        if (depth > 64) {
            return -ELOOP;
        }
        if ((st.st_mode & S_IWUSR) == 0 || (st.st_mode & S_IXUSR) == 0 || (st.st_mode & S_IRUSR) == 0) {
            ::fchmodat(dirFd, name.c_str(), (st.st_mode & 07777) | S_IRWXU, 0);
        }
        Fd sub(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sub.get() < 0) {
            return Errno();
        }
        // The names are collected first, so the folder is not changed while it is being read. The
        // listing is closed before going deeper, which leaves one open descriptor per level.
        std::vector<std::string> names;
        {
            int unused = 0;
            const Listing listing = ListingOf(sub.get(), &unused);
            if (!listing) {
                return -EIO;
            }
            while (const dirent* entry = ::readdir(listing.get())) {
                if (!IsDotOrDotDot(entry->d_name)) {
                    names.emplace_back(entry->d_name);
                }
            }
        }
        for (const std::string& entry : names) {
            if (const int r = RemoveTreeAt(sub.get(), entry, removed, depth + 1); r != 0) {
                return r;
            }
        }
        if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0) {
            return Errno();
        }
    } else if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
        return Errno();
    }
    // Reached only when this entry itself is gone; a folder counts once, after its content.
    ++*removed;
    return 0;
}

// The removal from its top, adding the count of entries removed to *removed (may be null).
int RemoveCounting(int dirFd, const std::string& name, uint64_t* removed)
{
    // The count is added after a failure as well, so the caller learns how much went before the
    // stop. *removed is added to, not set, so it needs a starting value.
    uint64_t count = 0;
    const int r = RemoveTreeAt(dirFd, name, &count, 0);
    if (removed != nullptr) {
        *removed += count;
    }
    return r;
}

}  // namespace

Folder::~Folder() { Close(); }

Folder::Folder(Folder&& other) noexcept : fd_(other.fd_), readable_(other.readable_) { other.fd_ = -1; }

Folder& Folder::operator=(Folder&& other) noexcept
{
    if (this != &other) {
        // The folder held so far is closed first; otherwise its descriptor would leak.
        Close();
        fd_ = other.fd_;
        readable_ = other.readable_;
        other.fd_ = -1;
    }
    return *this;
}

void Folder::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

int Folder::Open(const std::string& path)
{
    Close();
    // Reset on each open, as the object may still carry the answer for an earlier folder. It turns
    // false when only an O_PATH descriptor can be had, which can be passed through but neither
    // listed nor flushed.
    readable_ = true;
    fd_ = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0 && errno == EACCES) {
        fd_ = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        readable_ = false;
    }
    return fd_ >= 0 ? 0 : Errno();
}

// Walks down one part at a time, each opened from the one above and never through a link. Empty
// parts and "." are skipped, so "/a//b" means "a/b" below this folder and "" gives this folder
// itself. *out changes only on success.
int Folder::OpenBelow(std::string_view relative, Folder* out) const
{
    if (fd_ < 0) {
        return -EBADF;
    }
    Folder here;
    // Works on a duplicate, so the walk can close what it leaves behind while this folder stays
    // open.
    here.fd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    here.readable_ = readable_;
    if (here.fd_ < 0) {
        return Errno();
    }
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string_view::npos) {
            end = relative.size();
        }
        const std::string part(relative.substr(start, end - start));
        start = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        // Refused even where the path would come back inside, as in "a/../b".
        if (part == "..") {
            return FILE_ERROR_OUTSIDE;
        }
        bool readable = true;
        const int fd = OpenFolderAt(here.fd_, part, &readable);
        if (fd < 0) {
            return fd;
        }
        // The parent is closed only now because the next part had to be opened relative to it.
        here.Close();
        here.fd_ = fd;
        here.readable_ = readable;
    }
    *out = std::move(here);
    return 0;
}

// A folder deleted while it is held open keeps its descriptor but has no links left.
bool Folder::Removed() const
{
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_nlink == 0;
}

// For descriptor 7 this is "/proc/self/fd/7", which leads to the opened folder whatever it is
// called by now. It holds only in this process and while the folder stays open.
std::string Folder::Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

// Does not follow a link: the link itself is reported, as FileKind::Other. *status is reset first,
// so it holds defaults after any failure.
int Folder::Status(std::string_view name, FileStatus* status) const
{
    if (status != nullptr) {
        *status = FileStatus{};
    }
    if (!IsEntryName(name)) {
        return FILE_ERROR_OUTSIDE;
    }
    struct stat st {};
    if (::fstatat(fd_, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return Errno();
    }
    if (status != nullptr) {
        *status = StatusOf(st);
    }
    return 0;
}

bool Folder::IsLink(std::string_view name) const
{
    struct stat st {};
    return IsEntryName(name) && ::fstatat(fd_, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISLNK(st.st_mode);
}

// A name that is not a plain entry name counts as taken, so a caller in search of a free name does
// not settle on it.
bool Folder::NameTaken(std::string_view name) const
{
    struct stat st {};
    return !IsEntryName(name) || ::fstatat(fd_, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ||
           errno != ENOENT;
}

int Folder::MakeFolder(std::string_view name, uint32_t mode) const
{
    if (!IsEntryName(name)) {
        return FILE_ERROR_OUTSIDE;
    }
    return ::mkdirat(fd_, std::string(name).c_str(), static_cast<mode_t>(mode & 07777)) == 0 ? 0 : Errno();
}

int Folder::RemoveFolder(std::string_view name) const
{
    if (!IsEntryName(name)) {
        return FILE_ERROR_OUTSIDE;
    }
    const std::string entry(name);
    // The host answers -ENOTDIR for a link to a folder, and LinkOr turns that into
    // FILE_ERROR_LINK.
    return ::unlinkat(fd_, entry.c_str(), AT_REMOVEDIR) == 0 ? 0 : LinkOr(fd_, entry, Errno());
}

// Takes files and links; a folder is refused by the host and needs RemoveFolder or RemoveAll.
int Folder::Remove(std::string_view name) const
{
    if (!IsEntryName(name)) {
        return FILE_ERROR_OUTSIDE;
    }
    return ::unlinkat(fd_, std::string(name).c_str(), 0) == 0 ? 0 : Errno();
}

int Folder::SetMode(std::string_view name, uint32_t mode) const
{
    if (!IsEntryName(name)) {
        return FILE_ERROR_OUTSIDE;
    }
    const std::string entry(name);
    if (IsLink(name)) {
        return FILE_ERROR_LINK;  // a link's mode means nothing; what it leads to is not ours
    }
    return ::fchmodat(fd_, entry.c_str(), static_cast<mode_t>(mode & 07777), AT_SYMLINK_NOFOLLOW) == 0
               ? 0
               : LinkOr(fd_, entry, Errno());
}

// Answers 1 for empty, 0 for not empty and a negative error, so compare with 1 rather than test
// for truth. The name may be a path of several parts, as OpenBelow takes it.
int Folder::FolderIsEmpty(std::string_view name) const
{
    Folder sub;
    if (const int r = OpenBelow(name, &sub); r != 0) {
        return r;
    }
    int error = 0;
    const Listing listing = ListingOf(sub.fd_, &error);
    return listing ? ListsNothing(listing.get()) : error;
}

int Folder::RenameNoReplace(std::string_view from, const Folder& to, std::string_view toName) const
{
    if (!IsEntryName(from) || !IsEntryName(toName)) {
        return FILE_ERROR_OUTSIDE;
    }
    // A string_view need not end in a zero byte, which the host calls need, hence the copies.
    const std::string a(from);
    const std::string b(toName);
    const int result = Step(FileFaultStep::RenameNoReplace, a, [&] {
        return ::renameat2(fd_, a.c_str(), to.fd_, b.c_str(), RENAME_NOREPLACE) == 0 ? 0 : Errno();
    });
    // As in File_RenameNoReplace, only a host without this rename goes on to the steps below. The
    // link there fails if the name was taken after the check.
    if (result != -EINVAL && result != -ENOSYS) {
        return result;
    }
    struct stat st {};
    if (::fstatat(to.fd_, b.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return -EEXIST;
    }
    if (::fstatat(fd_, a.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return Errno();
    }
    if (S_ISDIR(st.st_mode)) {
        return ::renameat(fd_, a.c_str(), to.fd_, b.c_str()) == 0 ? 0 : Errno();
    }
    if (::linkat(fd_, a.c_str(), to.fd_, b.c_str(), 0) != 0) {
        return Errno();
    }
    ::unlinkat(fd_, a.c_str(), 0);
    return 0;
}

int Folder::ReplaceAtomic(std::string_view name, std::span<const uint8_t> bytes, uint32_t mode,
                          FileReplaceProbe probe) const
{
    if (!IsEntryName(name)) {
        return FILE_ERROR_OUTSIDE;
    }
    // A folder opened without read permission cannot be flushed, so readable_ decides whether that
    // is tried. Path() serves only as the name given to the fault hook.
    return WriteAtomicIn(fd_, readable_, Path(), std::string(name), bytes, mode, probe, true);
}

int Folder::CreateAtomic(std::string_view name, std::span<const uint8_t> bytes, uint32_t mode,
                         FileReplaceProbe probe) const
{
    if (!IsEntryName(name)) {
        return FILE_ERROR_OUTSIDE;
    }
    return WriteAtomicIn(fd_, readable_, Path(), std::string(name), bytes, mode, probe, false);
}

// Works like File_ReadUpTo, but a link under the name is refused.
int64_t Folder::ReadUpTo(std::string_view name, std::span<uint8_t> out) const
{
    File file;
    if (const int error = file.OpenReadIn(*this, name, FILE_OPEN_NONBLOCK); error != 0) {
        return error;
    }
    return ReadRegular(file, out);
}

// A relative path starts from the working folder; an absolute one ignores AT_FDCWD.
int Path_RemoveAll(const std::string& path, uint64_t* removed) { return RemoveCounting(AT_FDCWD, path, removed); }

int Folder::RemoveAll(std::string_view name, uint64_t* removed) const
{
    if (!IsEntryName(name)) {
        return FILE_ERROR_OUTSIDE;
    }
    return RemoveCounting(fd_, std::string(name), removed);
}

// Removes the temporary files of every target and, unlike File_RemoveStaleTemporaries, checks no
// age. Call it only while nothing is being written in the folder, or a running write loses its
// file.
int Folder::RemoveTemporaries() const
{
    int unused = 0;
    const Listing listing = ListingOf(fd_, &unused);
    if (!listing) {
        return 0;
    }
    std::vector<std::string> temporaries;
    while (const dirent* entry = ::readdir(listing.get())) {
        struct stat st {};
        if (File_IsAnyTemporaryName(entry->d_name) && ::fstatat(fd_, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode)) {
            temporaries.emplace_back(entry->d_name);
        }
    }
    int removed = 0;
    for (const std::string& name : temporaries) {
        if (::unlinkat(fd_, name.c_str(), 0) == 0) {
            ++removed;
        }
    }
    return removed;
}

// Works like File_Lock below this folder: a descriptor for File_Unlock on success, a negative
// value otherwise, with the process id of the present holder in *holder when it can be read.
int Folder::Lock(std::string_view name, long* holder) const
{
    if (holder != nullptr) {
        *holder = 0;
    }
    if (!IsEntryName(name)) {
        return FILE_ERROR_OUTSIDE;
    }
    const std::string entry(name);
    const int fd = ::openat(fd_, entry.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return LinkOr(fd_, entry, Errno());
    }
    return LockOpened(fd, holder);
}

int File::OpenReadIn(const Folder& folder, std::string_view name, unsigned flags)
{
    // Closed before the name is checked, so every failure leaves the File closed rather than still
    // on its earlier file.
    Close();
    if (!IsEntryName(name)) {
        return FILE_ERROR_OUTSIDE;
    }
    const std::string entry(name);
    fd_ = ::openat(folder.Descriptor(), entry.c_str(), O_RDONLY | O_NOFOLLOW | OpenFlags(flags));
    return fd_ >= 0 ? 0 : LinkOr(folder.Descriptor(), entry, Errno());
}

int File::OpenWriteIn(const Folder& folder, std::string_view name, uint32_t mode, unsigned flags)
{
    Close();
    if (!IsEntryName(name)) {
        return FILE_ERROR_OUTSIDE;
    }
    const std::string entry(name);
    // O_NOFOLLOW matters most with O_TRUNC: a link under this name fails to open instead of having
    // its target emptied.
    fd_ = ::openat(folder.Descriptor(), entry.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | OpenFlags(flags),
                   static_cast<mode_t>(mode & 07777));
    return fd_ >= 0 ? 0 : LinkOr(folder.Descriptor(), entry, Errno());
}

// ---- Folder listings ---------------------------------------------------------------------------

bool FolderEntry::IsLink() const
{
    // The listing usually gives the type along with the name; only a file system that leaves it
    // unknown costs a lookup.
    if (type_ != DT_UNKNOWN) {
        return type_ == DT_LNK;
    }
    std::string path = folder_;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += name_;
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Tells folders from everything else: a regular file is Other, and a link to a folder is Folder.
// Missing means that the lookup failed, as for a dangling link.
FileKind FolderEntry::Kind() const
{
    if (type_ == DT_DIR) {
        return FileKind::Folder;
    }
    if (type_ != DT_UNKNOWN && type_ != DT_LNK) {
        return FileKind::Other;
    }
    // A link (or a file system that does not say) is judged by what it leads to.
    std::string path = folder_;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += name_;
    FileStatus status;
    if (File_Status(path, &status) != 0) {
        return FileKind::Missing;
    }
    return status.kind == FileKind::Folder ? FileKind::Folder : FileKind::Other;
}

// Answers the number of names kept, at most limit, and these are the first in byte order whatever
// order the host lists them in. An empty keep takes every entry. On failure *names is left empty.
int Folder_ListSorted(const std::string& folder, size_t limit, const std::function<bool(const FolderEntry&)>& keep,
                      std::vector<std::string>* names)
{
    if (names != nullptr) {
        names->clear();
    }
    const std::string opened = folder.empty() ? std::string(".") : folder;
    const Listing dir(::opendir(opened.c_str()));
    if (!dir) {
        return Errno();
    }
    std::vector<std::string> found;
    auto trim = [&] {
        if (found.size() > limit) {
            // Moves the limit smallest names to the front without sorting them, which is cheaper
            // than a full sort; the one sort at the end gives the order.
            std::nth_element(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(limit), found.end());
            found.resize(limit);
        }
    };
    while (const dirent* entry = ::readdir(dir.get())) {
        if (IsDotOrDotDot(entry->d_name)) {
            continue;
        }
        const FolderEntry view(folder, entry->d_name, entry->d_type);
        if (keep && !keep(view)) {
            continue;
        }
        found.emplace_back(entry->d_name, ::strnlen(entry->d_name, FILE_NAME_MAX));
        // Trimming only at twice the limit keeps memory bounded and the work small: with a limit
        // of 1000 the list grows to 2001 names and is cut back to 1000.
        if (found.size() >= 2 * limit + 1) {
            trim();
        }
    }
    trim();
    std::sort(found.begin(), found.end());
    const int count = static_cast<int>(found.size());
    if (names != nullptr) {
        *names = std::move(found);
    }
    return count;
}

// Answers 1, 0 or a negative error, so a folder that cannot be opened is not mistaken for an empty
// one when compared with 1.
int Folder_IsEmpty(const std::string& folder)
{
    const Listing dir(::opendir(folder.empty() ? "." : folder.c_str()));
    return dir ? ListsNothing(dir.get()) : Errno();
}

// Null turns injection off again. The hook applies to the whole process and may be called from any
// thread that writes or renames.
void File_SetFaultHook(FileFaultHook hook) { faultHook.store(hook, std::memory_order_release); }

}  // namespace plat

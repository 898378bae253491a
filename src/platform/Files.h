// Files and folders: the one place the station calls the host's file system.
//
// Calls answer 0 (or a byte count) on success and a negative errno on failure, so the layers
// above can keep their own result codes and print the reason (File_ErrorText).
//
// Replacing a file (File_ReplaceAtomic) writes a temporary file that this call alone created,
// exclusively, in the folder of the target; flushes it, renames it over the target and flushes
// the folder. Two writers of one path therefore never share a temporary file, and a crash or a
// full disk leaves the old file or the new one, never a mix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The longest name of one folder entry.
inline constexpr size_t FILE_NAME_MAX = 255;

enum class FileKind { Missing, Folder, Regular, Other };

struct FileStatus {
    FileKind kind = FileKind::Missing;
    uint32_t mode = 0;  // permission bits (07777)
    uint64_t size = 0;
};

// Open flags.
inline constexpr unsigned FILE_OPEN_NOFOLLOW = 1;  // a link in the file's place is refused (-ELOOP)
inline constexpr unsigned FILE_OPEN_NONBLOCK = 2;  // a pipe without a writer reads as empty

// The answer of a read of something that is not a regular file (a pipe, a device, a socket).
inline constexpr int FILE_ERROR_NOT_REGULAR = -10000;

// The answer of a step below an opened folder that met a link where a folder or the file itself
// should be (a link is never followed there, wherever it leads).
inline constexpr int FILE_ERROR_LINK = -10001;
// The answer for a name that would lead out of the folder it is given to ("..", "/", empty).
inline constexpr int FILE_ERROR_OUTSIDE = -10002;

// The reason text of a negative errno ("No space left on device") or of one of the errors above.
const char* File_ErrorText(int error);

// Status through links; a missing path answers its errno with the kind Missing.
int File_Status(const std::string& path, FileStatus* status);
bool File_IsFolder(const std::string& path);
// Whether the path itself is a link (its last component; whatever it leads to).
bool File_IsLink(const std::string& path);
// What the effective user may do with the file. Root passes every access check, so for root the
// answer is what the permission bits say the file is meant to allow.
int File_Permissions(const std::string& path, bool* readable, bool* writable);
// Size of a regular file that can be opened for reading (links followed); -EISDIR or the like
// for anything else.
int File_RegularSize(const std::string& path, uint64_t* size);

int File_SetMode(const std::string& path, uint32_t mode);
int File_Remove(const std::string& path);
// Renames, replacing what the new name holds (a file).
int File_Rename(const std::string& from, const std::string& to);
int Folder_Make(const std::string& path, uint32_t mode);
int Folder_Remove(const std::string& path);
// Removes a file, a link (never what it leads to) or a folder with everything below it, never
// through a link; a folder that forbids us writing, searching or reading is opened for it first. Adds the count of entries removed to *removed
// (may be null). 0, or the negative errno of the first failure (what was removed before it is
// gone); a path that does not exist is 0.
int Path_RemoveAll(const std::string& path, uint64_t* removed);
// Renames without ever replacing what the new name holds (-EEXIST then). Where the file
// system has no such rename, a file is linked under the new name and unlinked under the old
// one, and a folder is renamed when the new name is free.
int File_RenameNoReplace(const std::string& from, const std::string& to);

// The absolute path without links, "." or "..".
int File_RealPath(const std::string& path, std::string* real);
// The process's working folder (never changed by the station).
int Folder_Working(std::string* folder);

// Takes an exclusive advisory lock on the file (created when missing) for the rest of the
// process's life and writes the process id into it. 0; -EWOULDBLOCK when another process holds
// it (its id in *holder when it wrote one, else 0); or another negative errno.
int File_LockForLife(const std::string& path, long* holder);
// The same lock, held until File_Unlock is given the descriptor this answers (>= 0), else the
// negative error as File_LockForLife says it: a station that moves to another root lets the old
// one go.
int File_Lock(const std::string& path, long* holder);
void File_Unlock(int descriptor);

// A shell wildcard ("*.pch", "ch??") matched against a whole name.
bool File_NameMatches(const char* name, const char* pattern);

class Folder;

// An open file that closes itself.
class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    int OpenRead(const std::string& path, unsigned flags = 0);
    // The same for an entry of an opened folder; a link in its place is refused.
    int OpenReadIn(const Folder& folder, std::string_view name, unsigned flags = 0);
    int OpenWriteIn(const Folder& folder, std::string_view name, uint32_t mode, unsigned flags = 0);
    // Creates the file or empties it, for writing; the mode counts only for a new file.
    int OpenWrite(const std::string& path, uint32_t mode, unsigned flags = 0);
    bool IsOpen() const { return fd_ >= 0; }

    // Reads until the buffer is full or the file ends: the count, or a negative errno.
    int64_t Read(std::span<uint8_t> buffer);
    // Writes every byte (0) or fails.
    int WriteAll(std::span<const uint8_t> bytes);
    int Status(FileStatus* status) const;
    int Sync();
    // Closes now and answers the close's result, so a failed close is seen.
    int Close();

private:
    int fd_ = -1;
};

// Reads up to out.size() bytes of a stored file: the count, or a negative errno when it cannot be
// opened or read. The file is opened without blocking and must be a regular file (-EISDIR for a
// folder, FILE_ERROR_NOT_REGULAR for a pipe or a device), so a pipe in a file's place can never
// hold the caller up.
int64_t File_ReadUpTo(const std::string& path, std::span<uint8_t> out, unsigned flags = 0);

// ---- Replacing a file --------------------------------------------------------------------------

// Steps at which the probe of File_ReplaceAtomic is called: after the temporary file is
// created (0), after each block written (1, 2, ...), after the flush (100), after the rename
// (101) and at the end (102).
inline constexpr int FILE_STEP_OPENED = 0;
inline constexpr int FILE_STEP_FLUSHED = 100;
inline constexpr int FILE_STEP_RENAMED = 101;
inline constexpr int FILE_STEP_DONE = 102;
inline constexpr size_t FILE_WRITE_BLOCK = 4096;
using FileReplaceProbe = void (*)(int step);

// Writes the bytes to a new temporary file beside path (created exclusively, links never
// followed, with exactly the given mode), flushes it, renames it over path and flushes the
// folder. 0, or a negative errno; on failure path is untouched and the temporary file gone.
// With a probe the bytes go in blocks of FILE_WRITE_BLOCK, the probe called after each.
int File_ReplaceAtomic(const std::string& path, std::span<const uint8_t> bytes, uint32_t mode,
                       FileReplaceProbe probe = nullptr);
// The temporary name File_ReplaceAtomic uses for a target name: "<name>.XXXXXX.tmp" (the name
// shortened when the whole would not fit in one folder entry).
bool File_IsTemporaryName(std::string_view name, std::string_view target);
// Removes the temporary files of path that a crash left behind: those of its name in its folder
// whose last change is at least minAgeSeconds old (a replace in progress is younger by far).
// The count removed.
int File_RemoveStaleTemporaries(const std::string& path, int minAgeSeconds);
// The same, except that the new file never replaces anything: -EEXIST when the name is taken
// (by a file, a folder or a link), checked by the last step itself, so nothing that appears
// meanwhile is ever replaced.
int File_CreateAtomic(const std::string& path, std::span<const uint8_t> bytes, uint32_t mode,
                      FileReplaceProbe probe = nullptr);
// Whether the name exists in its folder in any form (a link is taken, wherever it leads; a name
// that cannot be checked counts as taken).
bool File_NameTaken(const std::string& path);
// Whether a name is one File_ReplaceAtomic gives its temporary files, whatever the target:
// "<name>.XXXXXX.tmp" with six letters or digits.
bool File_IsAnyTemporaryName(std::string_view name);

// ---- An opened folder -------------------------------------------------------------------------

// A folder held open by its descriptor, and everything done in it relative to that descriptor:
// what was checked in it is what is written, whatever happens to the path it was opened by. Only
// Open follows links; every step below an opened folder refuses a link in a folder's or the
// file's place (FILE_ERROR_LINK), and every name given to it is one entry of the folder
// (FILE_ERROR_OUTSIDE for "", ".", ".." or a name holding '/').
class Folder {
public:
    Folder() = default;
    ~Folder();
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // Opens a folder by its path, through links (a root may be a link to a disk of its own).
    int Open(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    // Whether the folder has been removed since it was opened (no name leads to it any more).
    bool Removed() const;
    void Close();
    // Opens the folder the relative path names below this one ("a/b"; "" or "." is this one
    // again), a component at a time, none of them a link; ".." is refused, not folded.
    int OpenBelow(std::string_view relative, Folder* out) const;
    // A path by which the host reaches this very folder (for listings): "/proc/self/fd/N".
    std::string Path() const;

    int Status(std::string_view name, FileStatus* status) const;  // the entry itself (a link is Other)
    bool IsLink(std::string_view name) const;
    // Whether the name exists in any form (a name that cannot be checked counts as taken).
    bool NameTaken(std::string_view name) const;
    int MakeFolder(std::string_view name, uint32_t mode) const;
    int RemoveFolder(std::string_view name) const;
    int Remove(std::string_view name) const;  // a file or a link, never a folder
    int SetMode(std::string_view name, uint32_t mode) const;
    // 1 when the sub-folder holds nothing, 0 when it holds something, else a negative errno.
    int FolderIsEmpty(std::string_view name) const;
    // Renames an entry of this folder to a name in `to` (this one or another opened folder),
    // never replacing what that name holds (-EEXIST).
    int RenameNoReplace(std::string_view from, const Folder& to, std::string_view toName) const;
    // File_ReplaceAtomic and File_CreateAtomic for an entry of this folder.
    int ReplaceAtomic(std::string_view name, std::span<const uint8_t> bytes, uint32_t mode,
                      FileReplaceProbe probe = nullptr) const;
    int CreateAtomic(std::string_view name, std::span<const uint8_t> bytes, uint32_t mode,
                     FileReplaceProbe probe = nullptr) const;
    // File_ReadUpTo for an entry of this folder (a link in the file's place is refused).
    int64_t ReadUpTo(std::string_view name, std::span<uint8_t> out) const;
    // Removes the entry as Path_RemoveAll does, never through a link.
    int RemoveAll(std::string_view name, uint64_t* removed) const;
    // Removes the regular files of this folder whose names File_IsAnyTemporaryName accepts (never
    // a link, nothing in the folders below): the count removed.
    int RemoveTemporaries() const;
    // Takes the exclusive lock of an entry as File_Lock does (the file created when missing, a
    // link refused).
    int Lock(std::string_view name, long* holder) const;

    int Descriptor() const { return fd_; }

private:
    int fd_ = -1;
    bool readable_ = true;  // false for a folder one may only pass and write in (not flushed)
};

// ---- Folder listings ---------------------------------------------------------------------------

// One entry of a folder as a listing meets it.
class FolderEntry {
public:
    FolderEntry(const std::string& folder, const char* name, unsigned char type)
        : folder_(folder), name_(name), type_(type)
    {
    }
    const char* Name() const { return name_; }
    // Whether the entry itself is a link (to whatever it leads, or nowhere).
    bool IsLink() const;
    // Folder or Other; a link is judged by what it leads to, and Missing when it leads nowhere.
    FileKind Kind() const;

private:
    const std::string& folder_;
    const char* name_;
    unsigned char type_;
};

// The first `limit` names, in byte order, of the entries that keep accepts ("." and ".." are
// never offered). However many entries the folder holds, no more than twice the limit are held
// at once. The count, or a negative errno when the folder cannot be read (names then empty).
int Folder_ListSorted(const std::string& folder, size_t limit, const std::function<bool(const FolderEntry&)>& keep,
                      std::vector<std::string>* names);
// 1 when the folder holds nothing but "." and "..", 0 when it holds more, a negative errno
// when it cannot be read.
int Folder_IsEmpty(const std::string& folder);

// ---- Tests -------------------------------------------------------------------------------------

// The steps a test can make fail as the host would: the answer of the hook (0, or a negative
// errno) is taken in place of the host's. path is what the step works on: the temporary file's
// name for the steps of a replace, the folder for FlushFolder (whose failure a replace does not
// report), the old name for RenameNoReplace.
enum class FileFaultStep { CreateTemporary, Write, Flush, Rename, FlushFolder, RenameNoReplace };
using FileFaultHook = int (*)(FileFaultStep step, const std::string& path);
void File_SetFaultHook(FileFaultHook hook);  // null: no faults

}  // namespace plat

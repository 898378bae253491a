// The file-system port: the root of the settings file and the preset tree, file sizes and access
// modes, folder and file listings, and the one way the device software replaces a file.
//
// Listings name their folder explicitly and fill the caller's vector: nothing here changes or
// depends on the process's working directory, which every thread shares.
#pragma once

#include "platform/Files.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t FS_ROOT_CAPACITY = 252;  // bytes, terminator included
inline constexpr int FS_LIST_MAX = 100;
inline constexpr size_t FS_NAME_MAX = 255;
inline constexpr char FS_DEFAULT_ROOT[] = "/DIVeva/";
// The file in the root that the running station holds locked, so that no second station starts on
// the same root; nothing but the station's start touches it (no preset operation removes it).
inline constexpr char FS_LOCK_FILE_NAME[] = ".station.lock";

// FsPort_FileMode bits; a missing file has both.
inline constexpr uint32_t FS_MODE_NOT_WRITABLE = 1;
inline constexpr uint32_t FS_MODE_NOT_READABLE = 2;

// Sets the root (a folder; a '/' is added when the path does not end in one). 0, or -1 when the
// path does not fit in 251 characters, in which case the root is unchanged. The root is held open
// by a descriptor from then on (opened when first needed should it not exist yet); every file
// operation under it goes through that descriptor.
int FsPort_SetRoot(std::string_view path);
// The same with the root already opened (the start opens it once, to lock it before anything).
int FsPort_SetOpenedRoot(std::string_view path, plat::Folder&& opened);
std::string FsPort_GetRoot();
// A path without its trailing '/'s ("/" itself stays).
std::string FsPort_WithoutTrailingSlash(std::string path);
// root + name.
std::string FsPort_Path(std::string_view name);

// ---- Below the root -------------------------------------------------------------------------
// A path under the root is reached through the root's descriptor, each folder below it opened
// at the moment of use without following a link (plat::FILE_ERROR_LINK where one stands), so
// that a folder exchanged for a link after a check never leads a write or a read out of the root.

// The part of a path below the root, taken by its letters ("" for the root itself): false for a
// path that is not the root's or holds a "." or ".." component.
bool FsPort_RelativeOf(std::string_view path, std::string* relative);
// What a ".." above the start of a path does when it is folded: refuses the path, or stays at
// the top, as the host stays at "/".
enum class FsClimb { Refuse, StayAtTop };
// Splits a path at '/' onto the end of parts, dropping empty and "." components and folding ".."
// into the part before it; false when a ".." would climb above all parts (FsClimb::Refuse).
bool FsPort_Fold(std::string_view path, std::vector<std::string>* parts, FsClimb above = FsClimb::Refuse);
// The components below the root that a name means, onto the end of parts: taken from the root
// after a leading '\', else from the folder `from` (its path below the root); false when a ".."
// would climb above the root. What a name beginning with '/' (a host path) means is the caller's.
bool FsPort_FoldName(std::string_view name, std::string_view from, std::vector<std::string>* parts);
// Opens a folder below the root ("" the root itself, "a/b").
int FsPort_OpenFolder(std::string_view relative, plat::Folder* out);
// Opens the folder that holds a path under the root and names its last component;
// plat::FILE_ERROR_OUTSIDE for a path that is not the root's.
int FsPort_OpenParent(const std::string& path, plat::Folder* folder, std::string* leaf);
// Reads up to out.size() bytes of a regular file under the root (no link followed): the count,
// or a negative errno (-EISDIR for a folder, plat::FILE_ERROR_NOT_REGULAR for a pipe or device).
int64_t FsPort_ReadUpTo(const std::string& path, std::span<uint8_t> out);

// Length of a regular file in bytes (cut to 0xFFFFFFFF); 0 when it cannot be opened or is a
// folder. Also the existence test of the preset store.
uint32_t FsPort_FileSize(const std::string& path);
// The mode bits above, from the permission bits (access() answers yes to everything for root).
int FsPort_FileMode(const std::string& path, uint32_t* mode);

// Entries of the folder that are not folders and match the pattern: null or empty matches
// everything, ".ext" matches names ending in it, anything else is a shell wildcard ("*").
// Names sorted by byte order, at most 100; answers the count (0 when nothing matches or the
// folder cannot be read).
int FsPort_ListFiles(const std::string& folder, const char* pattern, std::vector<std::string>* names);
// Sub-folders whose names do not begin with '.', sorted, at most 100.
int FsPort_ListDirs(const std::string& folder, std::vector<std::string>* names);
// 1 when the folder holds nothing (or cannot be read), else 0.
int FsPort_DirIsEmpty(const std::string& folder);

// The desktop has no flash file system: no sizes to report and nothing to compact.
int FsPort_DiskInfo(uint32_t* size, uint32_t* freeBytes, uint32_t* used);
void FsPort_Compact();

// Replaces a file so that a crash or a full disk leaves the old content or the new, never a
// mix: the bytes go to a temporary file that this call alone creates, exclusively, in the same
// folder (with the given mode), are flushed to disk, and the temporary file is renamed over the
// old one; then the folder is flushed. Two writers of one path never share a temporary file:
// the last rename wins and the file holds one writer's bytes whole. 0, or a negative errno; on
// failure the old file is untouched and the temporary one removed. The probe (tests only; may
// be null) is called after the open (0), after each 4 KiB block (1, 2, ...), after the flush
// (100), after the rename (101) and at the end (102); without it the bytes go in one write.
using FsWriteProbe = void (*)(int step);
int FsPort_WriteAtomic(const std::string& path, std::span<const uint8_t> bytes, unsigned mode, FsWriteProbe probe);

// A path under the root goes through the root's descriptor (see above); any other path is
// written where it stands.
//
// The same for a file that must not exist yet: -EEXIST when the name is taken (nothing written),
// however it came to be taken meanwhile.
int FsPort_WriteNew(const std::string& path, std::span<const uint8_t> bytes, unsigned mode, FsWriteProbe probe);

inline constexpr int FS_PROBE_OPENED = 0;
inline constexpr int FS_PROBE_FLUSHED = 100;
inline constexpr int FS_PROBE_RENAMED = 101;
inline constexpr int FS_PROBE_DONE = 102;
inline constexpr size_t FS_WRITE_BLOCK = 4096;

void FsPort_ResetForTest();

// The preset store: channel presets (".pch", one 246-byte channel record), scene presets
// (".psc", one record per present channel) and system presets (".pss", the 146-byte system
// table) in a tree of folders under the file-system root, and the preset name each store or
// recall gives a channel.
//
// Every file is named by a path under the root: root / folder / name, and reached through the
// root's descriptor with each folder opened at the moment of the read or the write, never through
// a link, so a folder exchanged for a link after a check receives nothing. The folder a thread
// works in is its own (Preset_EnterFolder), so the console, the front panel and the main task
// never move each other's files, and the process's working directory is never changed. Stores write a
// temporary file of their own and rename it over the old preset, so a failed store keeps the
// old one, and two stores of one preset at once leave one of the two records whole. A failed
// store prints "Preset [file] not stored [reason]".
//
// Results: 0 success, -1 open failure, wrong version or refusal, -8 failed write (the old
// preset kept), -9 short read, PRESET_EXISTS (a store of a new preset whose name is taken).
#pragma once

#include "device/model/SettingsImage.h"
#include "device/model/FsPort.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char PRESET_CHANNEL_EXT[] = ".pch";
inline constexpr char PRESET_SCENE_EXT[] = ".psc";
inline constexpr char PRESET_SYSTEM_EXT[] = ".pss";
inline constexpr char PRESET_DEFAULT_FOLDER[] = "default";
inline constexpr char PRESET_FACTORY_FOLDER[] = "^factory";
inline constexpr char PRESET_EMPTY_NAME[] = "empty";
inline constexpr uint16_t PRESET_VERSION = 4;
inline constexpr uint16_t PRESET_OLD_VERSION = 3;
// A scene holds at most one record per channel; a file four times that size is not a scene.
inline constexpr uint32_t PRESET_SCENE_MAX_BYTES = 4u * MODEL_CHANNELS * ChannelLayout::Size;
inline constexpr int PRESET_NAME_MAX = 255;
// A store that must make a new file met a file (or a folder or a link) of that name on disk,
// however it got there: that stays as it was and nothing is written.
inline constexpr int32_t PRESET_EXISTS = -17;
// A scene store found no channel present: there is nothing to store, and the old scene stays.
inline constexpr int32_t PRESET_NO_CHANNEL = -18;

// ---- Folders ------------------------------------------------------------------------------------
// Creates whichever is missing of the root (its parent must exist), "default" and "^factory"
// holding "empty" (the default record of channel 0); a "^factory" made here becomes read-only.
// What exists is left as it is, so a root made beforehand (an empty folder, a mounted volume)
// gets its preset folders. 0 when all are there, else the errno of the first that could not
// be made (ENOTDIR when a file or a link stands in a folder's place, EIO when "empty" was not
// written).
uint32_t Preset_InitFolders(const std::string& root);
// The same in a root already opened (the root itself is not made).
uint32_t Preset_InitFoldersIn(const plat::Folder& root);
// Removes the temporary files that stores cut short (a crash, a kill) left where stores make
// them: in the root and in its preset folders, one level down; no hidden folder, nothing behind
// a link and nothing deeper is touched. The count removed. Only before anything is stored.
int Preset_RemoveLeftovers(const plat::Folder& root);
// The calling thread's preset folder. An empty folder forgets the saved one and changes
// nothing; else the current one is saved and the folder becomes current. -1 when it is not a
// folder of the root reached without a link (nothing changes).
//
// Names (of folders and presets) are taken relative to the thread's folder, from the root after
// a '\', and as they stand only when they are paths of the root; "." and ".." are folded, never
// above the root. Any other name is refused ("Preset [name] refused [not inside the preset
// root]") and touches no file.
int32_t Preset_EnterFolder(std::string_view folder);
void Preset_LeaveFolder();
int32_t Preset_EnterFolderOp(std::string_view folder);
void Preset_LeaveFolderOp();
// The calling thread's current folder as an absolute path without a trailing '/'.
std::string Preset_CurrentDir();
// The file a name means (see above): the extension appended unless the name holds it anywhere;
// empty for a name that is refused.
std::string Preset_FilePath(std::string_view name, std::string_view extension);
// The file name of a preset name: the extension appended unless the name holds it anywhere.
std::string Preset_FileName(std::string_view name, std::string_view extension);

// ---- Channel and scene presets -----------------------------------------------------------------
int32_t Preset_CreateEmpty(std::string_view name, ChannelRecord* record);
int32_t Preset_StoreChannel(std::string_view name, int32_t channel);
int32_t Preset_StoreChannelOp(std::string_view name, int32_t channel);
// Stores as a new preset only: PRESET_EXISTS when the name is taken on disk, listed or not.
int32_t Preset_StoreChannelNew(std::string_view name, int32_t channel);
int32_t Preset_LoadChannel(std::string_view name, int32_t channel, int32_t flag);
int32_t Preset_RecallChannel(std::string_view name, int32_t channel);
int32_t Preset_RecallChannelOp(std::string_view name, int32_t channel);
int32_t Preset_StoreScene(std::string_view name);
int32_t Preset_StoreSceneOp(std::string_view name);
int32_t Preset_StoreSceneNew(std::string_view name);
int32_t Preset_LoadScene(std::string_view name, int32_t flag);
int32_t Preset_RecallScene(std::string_view name);
int32_t Preset_RecallSceneOp(std::string_view name);
// Console: one "ch%02i.pch" per present channel in an existing folder, which then stays the
// thread's current folder.
int32_t Preset_StoreSceneDir(std::string_view folder);
int32_t Preset_LoadSceneDir(std::string_view folder);

// Told before each channel a scene recall or scene store works on (0..63), on the thread that
// runs it; each thread sets its own (null: none), so only the front panel's work reports.
using PresetProgress = void (*)(int32_t channel);
void Preset_SetProgressForThread(PresetProgress progress);

// ---- System presets -----------------------------------------------------------------------------
int32_t Preset_StoreSystem(std::string_view name);
int32_t Preset_LoadSystem(std::string_view name);

// Why the calling thread's latest store (channel, scene or system) could not write its file: a
// negative errno for plat::File_ErrorText ("No space left on device"), the reason the console's
// "not stored" line names; 0 when it wrote, or failed before writing (no channel present).
int Preset_LastStoreError();

// ---- Deleting every preset ----------------------------------------------------------------------
// What a delete of every preset did: the entries removed (files and folders), and the first
// failure (a negative errno and the name under the root that could not be removed).
struct PresetDeleteReport {
    uint64_t removed = 0;
    int error = 0;
    std::string failed;
};
// The most root entries one delete looks at.
inline constexpr size_t PRESET_DELETE_MAX_ENTRIES = 100000;
// Removes every preset and preset folder under the root (links as names, never what they lead
// to), never the settings file, a save of it in progress or the station's root lock, then makes
// the default folders again as at start.
PresetDeleteReport Preset_DeleteAll(const std::string& root);

// ---- Records and names --------------------------------------------------------------------------
bool Preset_VersionOk(const ChannelRecord& record);
// A version-3 record holds its delay in ms: times 10 (kept inside the delay's range).
void Preset_UpgradeRecord(ChannelRecord& record);
// The preset name shown for a channel: "folder | name" (no leading '^' on the name, no
// extension); sets it with Chan_SetString, which also queues it.
int32_t Preset_SetCurrentName(int32_t channel, uint32_t modelId, std::string_view fileName);
// The text Preset_SetCurrentName sets, for a file name in a folder (absolute or empty).
std::string Preset_NameText(const std::string& folder, std::string_view fileName);
void Preset_ClearImage();

// ---- Lists --------------------------------------------------------------------------------------
// Sub-folders of the current folder, at most maximum (and at most the port's 100); links in a
// folder's place are left out.
int32_t Preset_ListFolders(std::vector<std::string>* names, int32_t maximum);
int32_t Preset_ListChannelPresets(std::string_view folder, std::vector<std::string>* names, int32_t maximum);
int32_t Preset_ListScenePresets(std::string_view folder, std::vector<std::string>* names, int32_t maximum);
// Cuts every name at its first '.'.
void Preset_StripExtensions(std::vector<std::string>* names);

// ---- Names from peers ---------------------------------------------------------------------------
// A preset name character: blank, '_', digits, "()[]#&@$=-!+,;~" and letters.
bool Preset_NameChar(char c);
// One path component of those characters (folders may begin with '^'); not "." or "..".
bool Preset_ValidRemoteFolder(std::string_view folder);  // empty means the root
// The same for a preset name, which may end in the extension and may begin with '^'.
bool Preset_ValidRemoteName(std::string_view name, std::string_view extension);
// A valid remote folder that exists in the root, and is not a link.
bool Preset_RemoteFolderOk(std::string_view folder);
// While one lives, the thread works from the root (its own folder is restored at the end).
class Preset_RootScope {
public:
    Preset_RootScope();
    ~Preset_RootScope();
    Preset_RootScope(const Preset_RootScope&) = delete;
    Preset_RootScope& operator=(const Preset_RootScope&) = delete;

private:
    std::string dir_;
    bool hadSaved_;
    std::string saved_;
};
// The remote preset operation (command 142): op 1 recall channel, 2 store channel, 3 recall
// scene, 4 store scene, in folder below the root. Anything a peer may not ask (bad names,
// channel outside 0..63, a folder outside the root, a store onto a protected item) is -1 and
// touches no file.
int32_t Preset_RemoteOp(int32_t op, std::string_view folder, std::string_view name, int32_t channel);

// ---- Tests --------------------------------------------------------------------------------------
// Replaces the atomic writer (path, bytes) -> 0, -1 (nothing created) or -8 (failed while
// writing; the old file kept); null restores it.
using PresetWriter = int (*)(const std::string& path, std::span<const uint8_t> bytes);
void Preset_SetWriterForTest(PresetWriter writer);
void Preset_ResetForTest();

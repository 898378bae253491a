#include "device/presets/Preset.h"

#include "VQKernel/VQDebug.h"
#include "device/services/ChanApply.h"
#include "device/model/Setting.h"
#include "device/notify/UiNotify.h"
#include "device/services/VQMGlobCluster.h"
#include "device/services/VQMGlob.h"
#include "device/model/Model.h"
#include "device/model/GlobValue.h"
#include "device/model/Sys.h"
#include "platform/Files.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// Each thread's preset folder (absolute; empty = the root) and the one saved by EnterFolder.
thread_local std::string t_dir;
thread_local std::optional<std::string> t_saved;
thread_local bool t_opened = false;
std::atomic<PresetWriter> writerHook{nullptr};
// The errno of this thread's last failed write, so a caller can name the reason.
thread_local int t_writeError = 0;
// Why this thread's current store could not write its file (as the atomic write answers it);
// 0 when it wrote, or failed before writing.
thread_local int t_storeError = 0;
thread_local PresetProgress t_progress = nullptr;

void Progress(int32_t channel)
{
    if (t_progress != nullptr) {
        t_progress(channel);
    }
}

std::string RootDir() { return FsPort_WithoutTrailingSlash(FsPort_GetRoot()); }

// A folder under the root reached as every store reaches it: no link on the way.
bool IsRootFolder(const std::string& path)
{
    std::string relative;
    plat::Folder folder;
    return FsPort_RelativeOf(path, &relative) && FsPort_OpenFolder(relative, &folder) == 0;
}

// The path under the root a name means for the calling thread: taken from its folder, from the
// root after a '\', and as it stands only when it is a path of the root; "." and ".." folded but
// never above the root. Empty, with the reason printed, for a name that would lead elsewhere:
// the console, the pages and the peers all store inside the root and nowhere else.
std::string Resolve(std::string_view name)
{
    const std::string_view given = name;
    std::vector<std::string> parts;
    std::string base;
    bool ok = !name.empty();
    if (ok && name.front() == '/') {
        // Only by its letters, as every path the store makes is written (the console's host
        // paths are read as the host reads them).
        ok = FsPort_RelativeOf(name, &base);
        name = {};
    } else if (ok && name.front() != '\\') {
        ok = FsPort_RelativeOf(Preset_CurrentDir(), &base);
    }
    ok = ok && FsPort_FoldName(name, base, &parts);
    if (!ok) {
        Trace_Printf("Preset [%s] refused [not inside the preset root]\n", Text_Escaped(given).c_str());
        return {};
    }
    std::string path = RootDir();
    for (const std::string& part : parts) {
        if (path.empty() || path.back() != '/') {
            path += '/';
        }
        path += part;
    }
    return path;
}

void OnWriteStep(int step)
{
    if (step == FS_PROBE_OPENED) {
        t_opened = true;
    }
}

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// How a store meets a file of the name: replaced (the user chose that preset), or left alone.
enum class Existing { Replace, Keep };

int WriteFile(const std::string& path, std::span<const uint8_t> bytes, Existing existing = Existing::Replace)
{
    if (path.empty()) {
        return -1;  // refused, and said so, by Resolve
    }
    plat::Folder folder;
    std::string leaf;
    if (const int r = FsPort_OpenParent(path, &folder, &leaf); r != 0) {
        // The folder is no longer one of the root (a link stands in its place, or it is gone).
        t_writeError = -r;
        t_storeError = r;
        Trace_Printf("Preset [%s] not stored [%s]\n", Text_Escaped(FileNameOf(path)).c_str(), plat::File_ErrorText(r));
        return -1;
    }
    if (existing == Existing::Keep && folder.NameTaken(leaf)) {
        return PRESET_EXISTS;
    }
    if (PresetWriter hook = writerHook.load()) {
        return hook(path, bytes);
    }
    t_opened = false;
    // Written through the folder opened just now: what was checked is what takes the file.
    const int r = existing == Existing::Replace ? folder.ReplaceAtomic(leaf, bytes, 0600, &OnWriteStep)
                                                : folder.CreateAtomic(leaf, bytes, 0600, &OnWriteStep);
    if (r == 0) {
        return 0;
    }
    if (r == -EEXIST && existing == Existing::Keep) {
        return PRESET_EXISTS;  // the name was taken meanwhile: that file stays as it is
    }
    t_writeError = r < 0 ? -r : r;
    t_storeError = r;
    // The result code alone cannot tell a full disk from a read-only one or a missing folder.
    Trace_Printf("Preset [%s] not stored [%s]\n", FileNameOf(path).c_str(), plat::File_ErrorText(r));
    return t_opened ? enVQM_ccErrorAck : -1;
}

// Reads up to size bytes; the count read, or -1 when the file cannot be opened, is not a
// regular file or cannot be read, with the reason in the trace. A folder in the file's place
// reads as empty, which the callers answer as a short file. Preset files are plain files: a
// link in their place is not followed, and a pipe or a device is refused without waiting on it.
int ReadFile(const std::string& path, uint8_t* out, size_t size)
{
    if (path.empty()) {
        return -1;  // refused, and said so, by Resolve
    }
    const int64_t n = FsPort_ReadUpTo(path, std::span<uint8_t>(out, size));
    if (n == -EISDIR) {
        return 0;
    }
    if (n < 0) {
        Trace_Printf("Preset [%s] not read [%s]\n", Text_Escaped(FileNameOf(path)).c_str(),
                     plat::File_ErrorText(static_cast<int>(n)));
        return -1;
    }
    return static_cast<int>(n);
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The live record of a channel as a preset record: version 4, its channel in the second word.
// The PresetImage record becomes the same (it is what the channel now holds as a preset).
void SnapshotChannel(int32_t channel, ChannelBytes out)
{
    ModelLockGuard lock;
    ChannelRecord record = Model_Image().channels[static_cast<size_t>(channel)];
    record.counter = PRESET_VERSION;
    record.inputIndex = static_cast<int16_t>(channel);
    Model_PresetImage()[static_cast<size_t>(channel)] = record;
    ChannelRecord_Encode(record, out);
}

bool ChannelPresent(int32_t channel)
{
    int32_t present = 0;
    return Glob_GetValue(channel, MODEL_CLASS_PRESENT, &present) == 0 && present != 0;
}

// Refresh from the source unit: the file then holds what the unit really runs. On the main
// task the answer could only be taken in by the main task itself, after the store is over, so
// the channel is stored as this station holds it.
void Refresh(int32_t channel)
{
    if (!Chan_InMainTaskScope()) {
        Glob_GetChannel(channel, 0, nullptr, 1);
    }
}

void IntoPresetImage(int32_t channel, const ChannelRecord& record)
{
    ModelLockGuard lock;
    Model_PresetImage()[static_cast<size_t>(channel)] = record;
}

int32_t StoreChannelImpl(std::string_view name, int32_t channel, Existing existing)
{
    if (channel < 0 || channel >= MODEL_CHANNELS) {
        return -1;
    }
    const std::string path = Preset_FilePath(name, PRESET_CHANNEL_EXT);
    FsPort_Compact();
    Refresh(channel);
    uint8_t bytes[ChannelLayout::Size];
    SnapshotChannel(channel, bytes);
    const int r = WriteFile(path, bytes, existing);
    if (r != 0) {
        return r;
    }
    Preset_SetCurrentName(channel, MODEL_CLASS_PRESET_NAME, path);
    Trace_Printf("Channel [%i] preset [%s] stored\n", static_cast<int>(channel) + 1, Text_Escaped(name).c_str());
    return 0;
}

int32_t StoreSceneImpl(std::string_view name, Existing existing)
{
    const std::string path = Preset_FilePath(name, PRESET_SCENE_EXT);
    FsPort_Compact();
    std::vector<uint8_t> bytes;
    std::vector<int32_t> stored;
    for (int32_t ch = 0; ch < MODEL_CHANNELS; ++ch) {
        if (!ChannelPresent(ch)) {
            continue;
        }
        Progress(ch);
        Refresh(ch);
        uint8_t record[ChannelLayout::Size];
        SnapshotChannel(ch, record);
        bytes.insert(bytes.end(), record, record + ChannelLayout::Size);
        stored.push_back(ch);
    }
    if (stored.empty()) {
        return PRESET_NO_CHANNEL;  // nothing to store: the old scene stays
    }
    const int r = WriteFile(path, bytes, existing);
    if (r != 0) {
        return r;
    }
    for (int32_t ch : stored) {
        Preset_SetCurrentName(ch, MODEL_CLASS_PRESET_NAME, path);
        Trace_Printf("Scene preset [%s] stored ch[%i]\n", Text_Escaped(name).c_str(), static_cast<int>(ch));
    }
    return 0;
}

// The other units pause their meters while a scene comes in, from the start mark to the end
// mark; a recall on the main task sends both too (they leave at once from there).
void SendSceneMark(int32_t b, int32_t length)
{
    const Glob_CommandRecord record{GLOB_CMD_SCENE, 2, b, length};
    Glob_SendToDevices(&record);
}

bool HasExtension(std::string_view name, std::string_view extension)
{
    return name.find(extension) != std::string_view::npos;
}

}  // namespace

// ---- Folders ------------------------------------------------------------------------------------

std::string Preset_CurrentDir() { return t_dir.empty() ? RootDir() : t_dir; }

std::string Preset_FileName(std::string_view name, std::string_view extension)
{
    std::string file(name);
    if (!HasExtension(name, extension)) {
        file.append(extension);
    }
    return file;
}

std::string Preset_FilePath(std::string_view name, std::string_view extension)
{
    return Resolve(Preset_FileName(name, extension));
}

int32_t Preset_EnterFolder(std::string_view folder)
{
    if (folder.empty()) {
        t_saved.reset();
        return 0;
    }
    const std::string target = Resolve(folder);
    if (target.empty() || !IsRootFolder(target)) {
        return -1;
    }
    t_saved = t_dir;
    t_dir = target;
    return 0;
}

void Preset_LeaveFolder()
{
    if (t_saved) {
        t_dir = *t_saved;
        t_saved.reset();
    }
}

int32_t Preset_EnterFolderOp(std::string_view folder) { return Preset_EnterFolder(folder); }
void Preset_LeaveFolderOp() { Preset_LeaveFolder(); }

namespace {
// 0 when the entry is a folder (not a link) afterwards; made tells whether this call made it.
// Else the errno.
int EnsureFolder(const plat::Folder& in, const char* name, bool* made)
{
    const int error = in.MakeFolder(name, 0755);
    *made = error == 0;
    if (error == 0) {
        return 0;
    }
    if (error != -EEXIST) {
        return -error;
    }
    plat::FileStatus status;
    return in.Status(name, &status) == 0 && status.kind == plat::FileKind::Folder ? 0 : ENOTDIR;
}
}  // namespace

uint32_t Preset_InitFoldersIn(const plat::Folder& root)
{
    bool made = false;
    int error = EnsureFolder(root, PRESET_DEFAULT_FOLDER, &made);
    bool madeFactory = false;
    if (error == 0) {
        error = EnsureFolder(root, PRESET_FACTORY_FOLDER, &madeFactory);
    }
    if (error != 0) {
        return static_cast<uint32_t>(error);
    }
    const std::string empty = std::string(PRESET_EMPTY_NAME) + PRESET_CHANNEL_EXT;
    plat::FileStatus folder;
    plat::Folder factory;
    if (root.Status(PRESET_FACTORY_FOLDER, &folder) != 0 || root.OpenBelow(PRESET_FACTORY_FOLDER, &factory) != 0) {
        return ENOTDIR;
    }
    if (!factory.NameTaken(empty)) {
        // The protected folder opens for its one missing file and closes again; whatever mode
        // someone gave an existing one is kept.
        root.SetMode(PRESET_FACTORY_FOLDER, folder.mode | 0200);
        ChannelRecord record{};
        Setting_ChannelDefaults(&record, 0);
        record.counter = PRESET_VERSION;
        uint8_t bytes[ChannelLayout::Size];
        ChannelRecord_Encode(record, bytes);
        const int r = factory.CreateAtomic(empty, bytes, 0600);
        if (r == 0) {
            Trace_Printf("Preset [%s] created\n", empty.c_str());
        }
        error = r == 0 || r == -EEXIST ? 0 : -r;
        root.SetMode(PRESET_FACTORY_FOLDER, madeFactory ? 0555 : folder.mode);
    } else if (madeFactory) {
        root.SetMode(PRESET_FACTORY_FOLDER, 0555);
    }
    return static_cast<uint32_t>(error);
}

uint32_t Preset_InitFolders(const std::string& rootPath)
{
    const std::string root = FsPort_WithoutTrailingSlash(rootPath);
    if (const int error = plat::Folder_Make(root, 0755); error != 0 && error != -EEXIST) {
        return static_cast<uint32_t>(-error);
    }
    plat::Folder opened;
    if (const int error = opened.Open(root); error != 0) {
        return static_cast<uint32_t>(error == -ENOENT || error == -ENOTDIR ? ENOTDIR : -error);
    }
    return Preset_InitFoldersIn(opened);
}

int Preset_RemoveLeftovers(const plat::Folder& root)
{
    // Stores make their temporary files beside their target, and every target is in the root or
    // in one of its preset folders: nothing deeper, nothing hidden and nothing behind a link is
    // the station's.
    int removed = root.RemoveTemporaries();
    std::vector<std::string> folders;
    plat::Folder_ListSorted(
        root.Path(), PRESET_DELETE_MAX_ENTRIES,
        [](const plat::FolderEntry& entry) { return entry.Name()[0] != '.' && !entry.IsLink(); }, &folders);
    for (const std::string& name : folders) {
        plat::Folder folder;
        if (root.OpenBelow(name, &folder) == 0) {
            removed += folder.RemoveTemporaries();
        }
    }
    return removed;
}

// ---- Channel presets ----------------------------------------------------------------------------

int32_t Preset_CreateEmpty(std::string_view name, ChannelRecord* record)
{
    if (record == nullptr) {
        return -1;
    }
    const std::string path = Preset_FilePath(name, PRESET_CHANNEL_EXT);
    if (FsPort_FileSize(path) > 0) {
        return -1;
    }
    record->counter = PRESET_VERSION;
    uint8_t bytes[ChannelLayout::Size];
    ChannelRecord_Encode(*record, bytes);
    const int r = WriteFile(path, bytes);
    if (r != 0) {
        return -1;
    }
    Trace_Printf("Preset [%s] created\n", FileNameOf(path).c_str());
    return 0;
}

int32_t Preset_StoreChannel(std::string_view name, int32_t channel)
{
    t_storeError = 0;
    return StoreChannelImpl(name, channel, Existing::Replace);
}
int32_t Preset_StoreChannelOp(std::string_view name, int32_t channel) { return Preset_StoreChannel(name, channel); }
int32_t Preset_StoreChannelNew(std::string_view name, int32_t channel)
{
    t_storeError = 0;
    return StoreChannelImpl(name, channel, Existing::Keep);
}

int32_t Preset_LoadChannel(std::string_view name, int32_t channel, int32_t)
{
    if (channel < 0 || channel >= MODEL_CHANNELS) {
        return -1;
    }
    const std::string path = Preset_FilePath(name, PRESET_CHANNEL_EXT);
    uint8_t bytes[ChannelLayout::Size];
    const int n = ReadFile(path, bytes, sizeof bytes);
    if (n < 0) {
        return -1;
    }
    if (n < static_cast<int>(sizeof bytes)) {
        return enVQM_ccFrameTooShort;
    }
    ChannelRecord record;
    ChannelRecord_Decode(bytes, record);
    if (!Preset_VersionOk(record)) {
        Trace_Printf("Channel preset [%s] wrong version [%i]\n", Text_Escaped(name).c_str(),
                     static_cast<int>(record.counter));
        return -1;
    }
    Preset_UpgradeRecord(record);
    IntoPresetImage(channel, record);
    Chan_ApplyAndSend(&record, channel, 0);
    Preset_SetCurrentName(channel, MODEL_CLASS_PRESET_NAME, path);
    Trace_Printf("Channel [%i] preset [%s] loaded\n", static_cast<int>(channel) + 1, Text_Escaped(name).c_str());
    UiNotify(channel);
    return 0;
}

int32_t Preset_RecallChannel(std::string_view name, int32_t channel) { return Preset_LoadChannel(name, channel, 1); }
int32_t Preset_RecallChannelOp(std::string_view name, int32_t channel) { return Preset_LoadChannel(name, channel, 1); }

// ---- Scene presets ------------------------------------------------------------------------------

int32_t Preset_StoreScene(std::string_view name)
{
    t_storeError = 0;
    return StoreSceneImpl(name, Existing::Replace);
}
int32_t Preset_StoreSceneOp(std::string_view name) { return Preset_StoreScene(name); }
int32_t Preset_StoreSceneNew(std::string_view name)
{
    t_storeError = 0;
    return StoreSceneImpl(name, Existing::Keep);
}

int32_t Preset_LoadScene(std::string_view name, int32_t)
{
    const std::string path = Preset_FilePath(name, PRESET_SCENE_EXT);
    // One byte more than a scene may hold tells a file that is too large.
    std::vector<uint8_t> bytes(PRESET_SCENE_MAX_BYTES + 1, 0);
    const int n = ReadFile(path, bytes.data(), bytes.size());
    if (n < 1) {
        return -1;
    }
    if (n > static_cast<int>(PRESET_SCENE_MAX_BYTES)) {
        Trace_Printf("Scene preset [%s] not read [larger than %i bytes]\n", Text_Escaped(name).c_str(),
                     static_cast<int>(PRESET_SCENE_MAX_BYTES));
        return -1;
    }
    const size_t records = static_cast<size_t>(n) / ChannelLayout::Size;
    Glob_MeterEnable(0);
    SendSceneMark(0, static_cast<int32_t>(3000 * records));
    int32_t result = -1;
    for (size_t i = 0; i < records; ++i) {
        ChannelRecord record;
        ChannelRecord_Decode(ConstChannelBytes(bytes.data() + i * ChannelLayout::Size, ChannelLayout::Size), record);
        const int32_t channel = record.inputIndex;
        if (channel < 0 || channel >= MODEL_CHANNELS) {
            continue;
        }
        if (!Preset_VersionOk(record)) {
            Trace_Printf("Scene preset [%s] wrong version[%i]\n", Text_Escaped(name).c_str(),
                         static_cast<int>(record.counter));
            break;
        }
        Preset_UpgradeRecord(record);
        Progress(channel);
        IntoPresetImage(channel, record);
        Chan_ApplyAndSend(&record, channel, 1);
        Preset_SetCurrentName(channel, MODEL_CLASS_PRESET_NAME, path);
        Trace_Printf("Scene preset [%s] loaded ch[%i]\n", Text_Escaped(name).c_str(), static_cast<int>(channel) + 1);
        UiNotify(channel);
        result = 0;
    }
    SendSceneMark(1, 0);
    Glob_MeterEnable(1);
    return result;
}

void Preset_SetProgressForThread(PresetProgress progress) { t_progress = progress; }

int32_t Preset_RecallScene(std::string_view name) { return Preset_LoadScene(name, 1); }
int32_t Preset_RecallSceneOp(std::string_view name) { return Preset_LoadScene(name, 1); }

int32_t Preset_StoreSceneDir(std::string_view folder)
{
    const std::string dir = folder.empty() ? std::string() : Resolve(folder);
    uint32_t mode = 0;
    if (dir.empty() || !IsRootFolder(dir) || FsPort_FileMode(dir, &mode) != 0 || mode != 0) {
        return -1;
    }
    t_saved.reset();
    t_dir = dir;
    FsPort_Compact();
    int32_t result = -1;
    for (int32_t ch = 0; ch < MODEL_CHANNELS; ++ch) {
        if (!ChannelPresent(ch)) {
            continue;
        }
        char file[16];
        std::snprintf(file, sizeof file, "ch%02i%s", static_cast<int>(ch) + 1, PRESET_CHANNEL_EXT);
        Refresh(ch);
        uint8_t bytes[ChannelLayout::Size];
        SnapshotChannel(ch, bytes);
        const std::string path = dir + "/" + file;
        const int r = WriteFile(path, bytes);
        if (r == enVQM_ccErrorAck) {
            return r;
        }
        if (r != 0) {
            continue;
        }
        Preset_SetCurrentName(ch, MODEL_CLASS_PRESET_NAME, path);
        Trace_Printf("Scene preset [%s\\%s] stored ch[%i]\n", Text_Escaped(folder).c_str(), Text_Escaped(file).c_str(),
                     static_cast<int>(ch));
        result = 0;
    }
    return result;
}

int32_t Preset_LoadSceneDir(std::string_view folder)
{
    const std::string dir = folder.empty() ? std::string() : Resolve(folder);
    if (dir.empty() || !IsRootFolder(dir)) {
        return -1;
    }
    t_saved.reset();
    t_dir = dir;
    Glob_MeterEnable(0);
    std::vector<std::string> names;
    FsPort_ListFiles(dir, PRESET_CHANNEL_EXT, &names);
    int32_t result = -1;
    for (const std::string& file : names) {
        if (file.size() < 3 || file.compare(0, 2, "ch") != 0) {
            continue;
        }
        const int32_t channel = std::atoi(file.c_str() + 2) - 1;
        if (channel < 0 || channel >= MODEL_CHANNELS) {
            continue;
        }
        const std::string path = dir + "/" + file;
        uint8_t bytes[ChannelLayout::Size];
        const int n = ReadFile(path, bytes, sizeof bytes);
        if (n < 0) {
            continue;
        }
        if (n < static_cast<int>(sizeof bytes)) {
            result = result == 0 ? 0 : enVQM_ccFrameTooShort;
            continue;
        }
        ChannelRecord record;
        ChannelRecord_Decode(bytes, record);
        if (!Preset_VersionOk(record)) {
            Trace_Printf("Scene preset [%s] wrong version [%i]\n", Text_Escaped(file).c_str(),
                         static_cast<int>(record.counter));
            continue;
        }
        Preset_UpgradeRecord(record);
        IntoPresetImage(channel, record);
        Chan_ApplyAndSend(&record, channel, 1);
        Preset_SetCurrentName(channel, MODEL_CLASS_PRESET_NAME, path);
        Trace_Printf("Scene preset [%s\\%s] loaded ch[%i]\n", Text_Escaped(folder).c_str(), Text_Escaped(file).c_str(),
                     static_cast<int>(channel) + 1);
        UiNotify(channel);
        result = 0;
    }
    Glob_MeterEnable(1);
    return result;
}

// ---- System presets -----------------------------------------------------------------------------

int32_t Preset_StoreSystem(std::string_view name)
{
    t_storeError = 0;
    const std::string path = Preset_FilePath(name, PRESET_SYSTEM_EXT);
    FsPort_Compact();
    uint8_t bytes[SYSTEM_TABLE_SIZE];
    {
        ModelLockGuard lock;
        // The station's own values stay out of the file: a preset may go to another station.
        auto table = Model_Image().c00;
        for (int i = 0; i < SYSTEM_VALUES; ++i) {
            if (Sys_IsStationOwn(static_cast<uint32_t>(i))) {
                table[static_cast<size_t>(i)] = 0;
            }
        }
        SystemTable_Encode(table, bytes);
    }
    const int r = WriteFile(path, bytes);
    if (r != 0) {
        return r;
    }
    Trace_Printf("System preset [%s] stored\n", Text_Escaped(name).c_str());
    return 0;
}

int Preset_LastStoreError() { return t_storeError; }

int32_t Preset_LoadSystem(std::string_view name)
{
    const std::string path = Preset_FilePath(name, PRESET_SYSTEM_EXT);
    uint8_t bytes[SYSTEM_TABLE_SIZE];
    const int n = ReadFile(path, bytes, sizeof bytes);
    if (n < 0) {
        return -1;
    }
    if (n < static_cast<int>(sizeof bytes)) {
        return enVQM_ccFrameTooShort;
    }
    std::array<int16_t, SYSTEM_VALUES> table{};
    SystemTable_Decode(bytes, table);
    {
        ModelLockGuard lock;
        auto& c00 = Model_Image().c00;
        for (int i = 0; i < SYSTEM_VALUES; ++i) {
            if (Sys_IsStationOwn(static_cast<uint32_t>(i))) {
                continue;  // a preset never changes the station's own values
            }
            // A file's values go where the model's own writes would put them.
            c00[static_cast<size_t>(i)] = static_cast<int16_t>(Model_ClampC00(i, table[static_cast<size_t>(i)]));
        }
    }
    Trace_Printf("Setup preset [%s] loaded\n", Text_Escaped(name).c_str());
    UiNotify(UI_NOTIFY_SYSTEM);
    Setting_MarkDirty();
    return 0;
}

// ---- Deleting every preset ----------------------------------------------------------------------

PresetDeleteReport Preset_DeleteAll(const std::string& rootPath)
{
    PresetDeleteReport report;
    const std::string root = FsPort_WithoutTrailingSlash(rootPath);
    plat::Folder opened;
    std::string relative;
    // The root the station works in is reached through its descriptor, like every store.
    const int open = FsPort_RelativeOf(root, &relative) ? FsPort_OpenFolder(relative, &opened) : opened.Open(root);
    if (open != 0) {
        report.error = open;
        report.failed = root;
        Trace_Printf("Presets deleted [0] with a failure\n");
        return report;
    }
    std::vector<std::string> names;
    // The settings file shares the root and is no preset, nor is a save of it in progress, nor
    // the running station's lock: removed, it would let a second station start on this root.
    const auto keep = [](const plat::FolderEntry& entry) {
        const std::string_view name = entry.Name();
        return name != SETTINGS_FILE_NAME && !plat::File_IsTemporaryName(name, SETTINGS_FILE_NAME) &&
               name != FS_LOCK_FILE_NAME;
    };
    const int listed = plat::Folder_ListSorted(opened.Path(), PRESET_DELETE_MAX_ENTRIES, keep, &names);
    if (listed < 0) {
        report.error = listed;
        report.failed = root;
    }
    for (const std::string& name : names) {
        const int r = opened.RemoveAll(name, &report.removed);
        if (r != 0 && report.error == 0) {
            report.error = r;
            report.failed = name;
        }
    }
    const uint32_t made = Preset_InitFoldersIn(opened);
    if (made != 0 && report.error == 0) {
        report.error = -static_cast<int>(made);
        report.failed = root;
    }
    Trace_Printf("Presets deleted [%llu]%s\n", static_cast<unsigned long long>(report.removed),
                 report.error != 0 ? " with a failure" : "");
    return report;
}

// ---- Records and names --------------------------------------------------------------------------

bool Preset_VersionOk(const ChannelRecord& record)
{
    return record.counter == PRESET_VERSION || record.counter == PRESET_OLD_VERSION;
}

void Preset_UpgradeRecord(ChannelRecord& record)
{
    if (record.counter < PRESET_VERSION) {
        int32_t low = INT16_MIN;
        int32_t high = INT16_MAX;
        Model_ChannelLimits(MODEL_CLASS_CHANNEL, 0, &low, &high);
        int32_t delay = record.chan[0] * 10;
        delay = delay < low ? low : (delay > high ? high : delay);
        record.chan[0] = static_cast<int16_t>(delay);
    }
}

std::string Preset_NameText(const std::string& folder, std::string_view fileName)
{
    std::string text;
    if (folder.size() > 2) {
        text = folder + " | ";
    }
    if (!fileName.empty() && fileName.front() == '^') {
        fileName.remove_prefix(1);
    }
    text.append(fileName);
    for (const char* ext : {PRESET_CHANNEL_EXT, PRESET_SCENE_EXT}) {
        const size_t at = text.find(ext);
        if (at != std::string::npos) {
            text.resize(at);
        }
    }
    const std::string root = RootDir() + "/";
    const size_t at = text.find(root);
    if (at != std::string::npos) {
        text.erase(0, at + root.size());
    } else if (text.rfind(RootDir() + " | ", 0) == 0) {
        text.erase(0, RootDir().size() + 3);  // a preset in the root itself has no folder
    }
    if (text.size() > PRESET_NAME_MAX) {
        text.resize(PRESET_NAME_MAX);
    }
    return text;
}

int32_t Preset_SetCurrentName(int32_t channel, uint32_t modelId, std::string_view filePath)
{
    const std::string path(filePath);
    const std::string text = Preset_NameText(FolderOf(path), FileNameOf(path));
    return Chan_SetString(channel, modelId, text);
}

void Preset_ClearImage()
{
    ModelLockGuard lock;
    for (ChannelRecord& r : Model_PresetImage()) {
        r = ChannelRecord{};
    }
}

// ---- Lists --------------------------------------------------------------------------------------

namespace {
int32_t Copy(std::vector<std::string>& found, std::vector<std::string>* names, int32_t maximum)
{
    if (maximum < 0) {
        maximum = 0;
    }
    if (found.size() > static_cast<size_t>(maximum)) {
        found.resize(static_cast<size_t>(maximum));
    }
    for (std::string& n : found) {
        if (n.size() > FS_NAME_MAX) {
            n.resize(FS_NAME_MAX);
        }
    }
    if (names != nullptr) {
        *names = found;
    }
    return static_cast<int32_t>(found.size());
}

int32_t ListPresets(std::string_view folder, const char* extension, std::vector<std::string>* names, int32_t maximum)
{
    if (Preset_EnterFolder(folder) != 0) {
        if (names != nullptr) {
            names->clear();
        }
        return 0;
    }
    std::vector<std::string> found;
    FsPort_ListFiles(Preset_CurrentDir(), extension, &found);
    Preset_StripExtensions(&found);
    Preset_LeaveFolder();
    return Copy(found, names, maximum);
}
}  // namespace

int32_t Preset_ListFolders(std::vector<std::string>* names, int32_t maximum)
{
    // A link in a folder's place may lead anywhere, out of the root too: it is no preset folder.
    std::vector<std::string> found;
    plat::Folder_ListSorted(
        Preset_CurrentDir(), FS_LIST_MAX,
        [](const plat::FolderEntry& entry) {
            return entry.Name()[0] != '.' && !entry.IsLink() && entry.Kind() == plat::FileKind::Folder;
        },
        &found);
    return Copy(found, names, maximum);
}

int32_t Preset_ListChannelPresets(std::string_view folder, std::vector<std::string>* names, int32_t maximum)
{
    return ListPresets(folder, PRESET_CHANNEL_EXT, names, maximum);
}

int32_t Preset_ListScenePresets(std::string_view folder, std::vector<std::string>* names, int32_t maximum)
{
    return ListPresets(folder, PRESET_SCENE_EXT, names, maximum);
}

void Preset_StripExtensions(std::vector<std::string>* names)
{
    for (std::string& n : *names) {
        const size_t dot = n.find('.');
        if (dot != std::string::npos) {
            n.resize(dot);
        }
    }
}

// ---- Names from peers ---------------------------------------------------------------------------

bool Preset_NameChar(char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        return true;
    }
    return std::strchr(" _()[]#&@$=-!+,;~", c) != nullptr && c != '\0';
}

namespace {
// A name a peer sends stands for one entry of one folder: no separator, nothing hidden (so
// neither "." nor ".."), only characters a preset name is made of. Dots inside are part of the
// name, as at the console ("a.pch.b" is stored as it is).
bool ValidComponent(std::string_view s)
{
    if (s.empty() || s.size() > PRESET_NAME_MAX || s.front() == '.') {
        return false;
    }
    for (char c : s) {
        if (!Preset_NameChar(c) && c != '.') {
            return false;
        }
    }
    return true;
}

}  // namespace

bool Preset_ValidRemoteFolder(std::string_view folder)
{
    if (folder.empty()) {
        return true;
    }
    if (folder.front() == '^') {
        folder.remove_prefix(1);
    }
    return ValidComponent(folder);
}

bool Preset_ValidRemoteName(std::string_view name, std::string_view extension)
{
    if (!name.empty() && name.front() == '^') {
        name.remove_prefix(1);
    }
    static_cast<void>(extension);  // the console's names rule applies the extension unchanged
    return ValidComponent(name);
}

int32_t Preset_RemoteOp(int32_t op, std::string_view folder, std::string_view name, int32_t channel)
{
    if (op < 1 || op > 4 || channel < 0 || channel >= MODEL_CHANNELS) {
        return -1;
    }
    const bool scene = op >= 3;
    const bool store = op == 2 || op == 4;
    if (!Preset_ValidRemoteFolder(folder) ||
        !Preset_ValidRemoteName(name, scene ? PRESET_SCENE_EXT : PRESET_CHANNEL_EXT)) {
        return -1;
    }
    // A peer may not change what is protected, whatever the file modes say (root ignores them).
    if (store && ((!folder.empty() && folder.front() == '^') || name.front() == '^')) {
        return -1;
    }
    if (!Preset_RemoteFolderOk(folder)) {
        return -1;
    }
    Preset_RootScope fromRoot;
    if (Preset_EnterFolderOp(folder) != 0) {
        return -1;  // never run in some other folder
    }
    int32_t result = -1;
    switch (op) {
    case 1: result = Preset_RecallChannelOp(name, channel); break;
    case 2: result = Preset_StoreChannelOp(name, channel); break;
    case 3: result = Preset_RecallSceneOp(name); break;
    case 4: result = Preset_StoreSceneOp(name); break;
    default: break;
    }
    Preset_LeaveFolderOp();
    return result;
}

bool Preset_RemoteFolderOk(std::string_view folder)
{
    if (!Preset_ValidRemoteFolder(folder)) {
        return false;
    }
    const std::string dir = folder.empty() ? RootDir() : RootDir() + "/" + std::string(folder);
    return IsRootFolder(dir);
}

Preset_RootScope::Preset_RootScope() : dir_(t_dir), hadSaved_(t_saved.has_value()), saved_(t_saved.value_or(""))
{
    t_dir.clear();
    t_saved.reset();
}

Preset_RootScope::~Preset_RootScope()
{
    t_dir = dir_;
    if (hadSaved_) {
        t_saved = saved_;
    } else {
        t_saved.reset();
    }
}

// ---- Tests --------------------------------------------------------------------------------------

void Preset_SetWriterForTest(PresetWriter writer) { writerHook.store(writer); }

void Preset_ResetForTest()
{
    writerHook.store(nullptr);
    t_dir.clear();
    t_saved.reset();
}

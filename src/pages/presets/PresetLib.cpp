#include "pages/presets/PresetLib.h"

#include "device/bridge/ParamBridge.h"
#include "device/model/FsPort.h"
#include "device/presets/Preset.h"
#include "pages/channel/ChannelStatus.h"
#include "pages/presets/PresetMsgBox.h"
#include "panel/object/ParamModel.h"
#include "panel/object/UiState.h"
#include "panel/root/Keyboard.h"
#include "panel/root/PanelWork.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"
#include "platform/Files.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

PresetLibState g_state;
PresetLibHooks g_hooks;

constexpr std::string_view kWhiteSpace = " \t\n\r";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void CopyName(char* to, size_t size, std::string_view from)
{
    const size_t n = std::min(from.size(), size - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

// The message box's text, formatted and bounded by the buffer.
void Say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(PresetMsgBox_Message(), kPresetMessageSize, format, args);
    va_end(args);
}

int32_t ChannelNow()
{
    const int32_t ch = g_hooks.currentChannel != nullptr ? g_hooks.currentChannel() : Status_CurrentChannel();
    return std::clamp<int32_t>(ch, 0, kStatusChannels - 1);
}

std::string ChannelPresetText(int32_t ch)
{
    char text[kStatusPresetNameSize * 2] = {};
    if (g_hooks.channelPresetName != nullptr) {
        g_hooks.channelPresetName(ch, text, sizeof text);
    } else {
        ParamBridge_GetString(static_cast<uint32_t>(kIdChannelPresetName + ch), text, sizeof text);
    }
    text[sizeof text - 1] = '\0';
    return text;
}

int32_t LockLevel() { return g_hooks.lockLevel != nullptr ? g_hooks.lockLevel() : UiState_LockLevel(); }

std::string Root()
{
    std::string root = FsPort_GetRoot();
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    return root;
}

std::string Join(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path.append(name);
    return path;
}

const PresetEntry* Find(const PresetList& list, std::string_view name)
{
    const int32_t i = PresetList_FindIndex(list, name);
    return i >= 0 ? &list[static_cast<size_t>(i)] : nullptr;
}

bool FolderLocked()
{
    const PresetEntry* e = Find(g_state.folders, g_state.folder);
    return e != nullptr && e->locked;
}

std::string DiskName(std::string_view name, bool locked) { return (locked ? "^" : "") + std::string(name); }

// The path of a preset of the selected folder by its visible name.
std::string PresetPath(std::string_view name, bool locked)
{
    return Join(PresetLib_FolderPath(), DiskName(name, locked) + PresetLib_Extension());
}

// The selected folder's name on disk ("" for the root itself).
std::string SelectedDiskFolder()
{
    return g_state.folder[0] == '\0' ? std::string() : DiskName(g_state.folder, FolderLocked());
}

// Every change is made through folders opened at the moment of the change, through the root's
// descriptor and never through a link (which may lead out of the root): what was checked is
// what is written, renamed or deleted, whatever happens to the names meanwhile.
int OpenRoot(plat::Folder* out) { return FsPort_OpenFolder("", out); }
int OpenSelected(plat::Folder* out) { return FsPort_OpenFolder(SelectedDiskFolder(), out); }

std::string PresetFile(std::string_view name, bool locked) { return DiskName(name, locked) + PresetLib_Extension(); }

// A visible name is taken on disk when the file of either form exists (plain or protected, a
// link or a folder of the name too), listed or not: the lists stop at 400 presets and 100 folders
// and leave long names out, so they cannot tell. A folder that cannot be opened holds nothing;
// the store itself then says why it failed.
bool PresetTaken(std::string_view name)
{
    plat::Folder folder;
    return OpenSelected(&folder) == 0 &&
           (folder.NameTaken(PresetFile(name, false)) || folder.NameTaken(PresetFile(name, true)));
}

bool FolderTaken(std::string_view name)
{
    plat::Folder root;
    return OpenRoot(&root) == 0 && (root.NameTaken(DiskName(name, false)) || root.NameTaken(DiskName(name, true)));
}

// The selected folder is a folder of the root itself, not a link in one's place.
bool SelectedFolderReal()
{
    plat::Folder folder;
    return OpenSelected(&folder) == 0;
}

bool SelectedPresetLocked()
{
    const PresetEntry* e = Find(g_state.presets, g_state.preset);
    return e != nullptr && e->locked;
}

int32_t Finish(int32_t result) { return PresetMsgBox_Finish(result); }

// A failure of a file step of the library: what failed, then "FAILED!" as the box's error.
int32_t Failed(int32_t result, const char* what, std::string_view name)
{
    Say("%s\n%.*s", what, static_cast<int>(name.size()), name.data());
    return Finish(result != 0 ? result : -1);
}

void ReadSelectedFolder() { g_state.presets = PresetLib_ReadPresets(PresetLib_FolderPath(), PresetLib_Extension()); }

// ---- Name entry ---------------------------------------------------------------------------------

void OpenKeyboard()
{
    Keyboard* keyboard = Keyboard_Instance();
    if (keyboard == nullptr) {
        return;
    }
    UiObject* k = &keyboard->head;
    Ui_SetPointer(k, UiProp_Owner, PresetMsgBox_Host());
    Keyboard_Reset(keyboard);
    Ui_Send(k, UiMsg_Set, UiProp_MaxLength, kPresetTypedMax, 0);
    Ui_SetPointer(k, UiProp_TextBuffer, g_state.entry);
    Ui_Send(&keyboard->field.head, UiMsg_Set, UiProp_Cursor, static_cast<intptr_t>(std::strlen(g_state.entry)), 0);
    Ui_Send(k, UiMsg_Set, UiProp_Hidden, 0, 0);
    Ui_Send(k, UiMsg_Paint, 0, 0, 0);
    Ui_Paint(UiMsg_Flush, 0, 0, 0);
}

// ---- Operations -----------------------------------------------------------------------------------

// Recalls wait for the observers to take each channel's values and stores for each channel's
// refresh: they run on the panel's work task. The box shows the busy text at once, the channel
// a scene operation has reached while it runs, and the outcome when the work is done.

char g_refusal[kPresetMessageSize] = {};

void ReportChannel(int32_t channel) { PanelWork_Report(channel); }

// The work with the scene operations' channels reported to the window.
template <typename Work>
int32_t WithProgress(const Work& work)
{
    Preset_SetProgressForThread(&ReportChannel);
    const int32_t result = work();
    Preset_SetProgressForThread(nullptr);
    return result;
}

// The busy text and the channel reached, while the busy box is still up (a box the user closed
// is not opened again for it).
void ShowProgress(const char* busy, int32_t channel)
{
    if (!PresetMsgBox_BusyOnHost()) {
        return;
    }
    char text[kPresetMessageSize];
    std::snprintf(text, sizeof text, "%s\nChannel %d of %d", busy, static_cast<int>(channel) + 1, kStatusChannels);
    PresetMsgBox_Show(PresetMsg_Busy, text);
}

// Starts the work: 0 once it runs (its outcome follows in the box), or the outcome itself when
// the work ran at once (no kernel).
int32_t RunWork(const char* name, const char* busy, std::function<int32_t()> work,
                std::function<int32_t(int32_t)> outcome)
{
    auto answer = std::make_shared<int32_t>(0);
    PanelJob job;
    job.name = name;
    job.work = std::move(work);
    job.progress = [busy](int32_t channel) { ShowProgress(busy, channel); };
    job.done = [busy, answer, outcome = std::move(outcome)](int32_t result) {
        // The box may have shown other texts meanwhile: the outcome follows the busy text.
        Say("%s", busy);
        *answer = outcome(result);
    };
    PresetMsgBox_Busy(busy);
    if (!PanelWork_Start(std::move(job))) {
        if (!PanelWork_Busy()) {
            return Finish(-1);  // no task to run it on
        }
        Say("%s\nis still running.", PanelWork_Name());
        PresetMsgBox_Info(nullptr);
        return -1;
    }
    return *answer;
}

int32_t StoreOutcome(const std::string& name, bool overwrite, bool scene, int32_t r, int error)
{
    if (r == PRESET_NO_CHANNEL) {
        // A scene is made of the present channels: the user is to bring a unit in first.
        Say("Storing scene preset...\nFAILED!\nNo channel present.");
        PresetMsgBox_Error(nullptr);
        return r;
    }
    if (r != 0 && error == plat::FILE_ERROR_LINK) {
        // The folder became a link while the store waited for the unit: nothing went through it.
        const std::string folder = g_state.folder;
        PresetLib_Reload();
        return Failed(r, "Folder unavailable:", folder);
    }
    if (r == PRESET_EXISTS) {
        // Made by someone else since the name was checked: theirs stays.
        Say("%s\nalready exists.", name.c_str());
        PresetMsgBox_Error(nullptr);
        PresetLib_Reload();
        return -1;
    }
    if (r != 0) {
        // Why, as the console says it: a full disk and a folder that refuses files ask different
        // things of the user. The store writes a new file and renames it over the old one only
        // when it is whole.
        if (!overwrite && error == 0) {
            return Finish(r);
        }
        Say("%s\nFAILED!%s%s%s", scene ? "Storing scene preset..." : "Storing channel preset...",
            overwrite ? " Old preset kept." : "", error != 0 ? "\n" : "",
            error != 0 ? plat::File_ErrorText(error) : "");
        PresetMsgBox_Error(nullptr);
        return r;
    }
    CopyName(g_state.preset, sizeof g_state.preset, name);
    PresetLib_Reload();
    return Finish(0);
}

int32_t Store(const std::string& name, bool overwrite)
{
    const bool scene = g_state.mode == PresetMode_Scene;
    const std::string path = PresetPath(name, false);
    const int32_t ch = ChannelNow();
    // Why the file could not be written is known on the thread that wrote it.
    auto error = std::make_shared<int>(0);
    auto work = [scene, overwrite, path, ch, error] {
        const int32_t r = WithProgress([&] {
            if (overwrite) {
                return scene ? Preset_StoreScene(path) : Preset_StoreChannel(path, ch);
            }
            return scene ? Preset_StoreSceneNew(path) : Preset_StoreChannelNew(path, ch);
        });
        *error = Preset_LastStoreError();
        return r;
    };
    return RunWork(
        scene ? "Scene store" : "Channel store", scene ? "Storing scene preset..." : "Storing channel preset...", work,
        [name, overwrite, scene, error](int32_t r) { return StoreOutcome(name, overwrite, scene, r, *error); });
}

int32_t StoreTyped()
{
    std::string name;
    if (!PresetLib_ValidateName(&name, g_state.entry)) {
        Say("Cannot store:\n\"%s\"\nis not a valid name.", g_state.entry);
        PresetMsgBox_Error(nullptr);
        return -1;
    }
    if (PresetTaken(name)) {
        Say("%s\nalready exists.", name.c_str());
        PresetMsgBox_Error(nullptr);
        return -1;
    }
    return Store(name, false);
}

int32_t Recall()
{
    const bool scene = g_state.mode == PresetMode_Scene;
    const std::string path = PresetPath(g_state.preset, SelectedPresetLocked());
    const int32_t ch = ChannelNow();
    auto work = [scene, path, ch] {
        return WithProgress([&] { return scene ? Preset_RecallScene(path) : Preset_RecallChannel(path, ch); });
    };
    return RunWork(scene ? "Scene recall" : "Channel recall",
                   scene ? "Recalling scene preset..." : "Recalling channel preset...", work, &Finish);
}

int32_t DeletePreset()
{
    if (PresetLib_IsProtected()) {
        return Finish(-1);
    }
    const std::string name = g_state.preset;
    plat::Folder folder;
    int r = OpenSelected(&folder);
    if (r == 0) {
        r = folder.Remove(PresetFile(name, false));
    }
    PresetLib_Reload();
    return r != 0 ? Failed(r, "Cannot delete:", name) : Finish(0);
}

// A typed name for a rename or a new folder: validated first, then tested against what the
// folder it joins holds on disk.
bool TypedName(bool (*taken)(std::string_view), const char* invalid, const char* exists, std::string* name)
{
    if (!PresetLib_ValidateName(name, g_state.entry)) {
        CopyName(g_state.entry, sizeof g_state.entry, *name);
        Say(invalid, g_state.entry);
        PresetMsgBox_Error(nullptr);
        return false;
    }
    CopyName(g_state.entry, sizeof g_state.entry, *name);
    if (taken(*name)) {
        Say(exists, name->c_str());
        PresetMsgBox_Error(nullptr);
        return false;
    }
    return true;
}

int32_t RenamePreset()
{
    if (PresetLib_IsProtected()) {
        return Finish(-1);
    }
    std::string name;
    if (!TypedName(&PresetTaken, "Cannot rename:\n\"%s\"\nis not a valid name.", "Cannot rename:\n%s\nalready exists.",
                   &name)) {
        return -1;
    }
    const std::string old = g_state.preset;
    plat::Folder folder;
    int r = OpenSelected(&folder);
    if (r == 0) {
        r = folder.RenameNoReplace(PresetFile(old, false), folder, PresetFile(name, false));
    }
    if (r != 0) {
        return Failed(r, "Cannot rename:", old);
    }
    CopyName(g_state.preset, sizeof g_state.preset, name);
    PresetLib_Reload();
    return Finish(0);
}

int32_t DeleteFolder()
{
    if (FolderLocked()) {
        return Finish(-1);
    }
    plat::Folder root;
    int r = OpenRoot(&root);
    const std::string disk = SelectedDiskFolder();
    if (r == 0 && root.FolderIsEmpty(disk) != 1) {
        return Finish(0);  // a folder that holds anything stays
    }
    const std::string name = g_state.folder;
    if (r == 0) {
        r = root.RemoveFolder(disk);
    }
    PresetLib_Reload();
    return r != 0 ? Failed(r, "Cannot delete folder:", name) : Finish(0);
}

int32_t RenameFolder()
{
    std::string name;
    if (!TypedName(&FolderTaken, "Cannot rename:\n\"%s\"\nis not a valid name.", "%s\nalready exists.", &name)) {
        return -1;
    }
    const std::string old = g_state.folder;
    plat::Folder root;
    int r = OpenRoot(&root);
    if (r == 0) {
        r = root.RenameNoReplace(SelectedDiskFolder(), root, DiskName(name, FolderLocked()));
    }
    if (r != 0) {
        return Failed(r, "Cannot rename:", old);
    }
    CopyName(g_state.folder, sizeof g_state.folder, name);
    PresetLib_Reload();
    return Finish(0);
}

int32_t NewFolder()
{
    std::string name;
    if (!TypedName(&FolderTaken, "Cannot create:\n\"%s\"\nis not a valid name.", "%s\nalready exists.", &name)) {
        return -1;
    }
    plat::Folder root;
    int r = OpenRoot(&root);
    if (r == 0) {
        r = root.MakeFolder(name, 0755);
    }
    if (r != 0) {
        return Failed(r, "Cannot create folder:", name);
    }
    CopyName(g_state.folder, sizeof g_state.folder, name);
    PresetLib_Reload();
    return Finish(0);
}

int32_t ToggleProtection()
{
    std::string from;
    std::string to;
    std::string name;
    plat::Folder in;
    int r = 0;
    if (g_state.level == PresetLevel_Folder) {
        name = g_state.folder;
        const bool locked = FolderLocked();
        from = DiskName(name, locked);
        to = DiskName(name, !locked);
        r = OpenRoot(&in);
    } else if (g_state.level == PresetLevel_Preset) {
        if (FolderLocked()) {
            return Finish(-1);
        }
        name = g_state.preset;
        const bool locked = SelectedPresetLocked();
        from = PresetFile(name, locked);
        to = PresetFile(name, !locked);
        r = OpenSelected(&in);
    } else {
        return Finish(-1);
    }
    if (r == 0) {
        r = in.RenameNoReplace(from, in, to);
    }
    if (r != 0) {
        return Failed(r, "Cannot change protection:", name);
    }
    PresetLib_Reload();
    return Finish(0);
}

}  // namespace

PresetLibState& PresetLib_State() { return g_state; }

void PresetLib_ResetForTest()
{
    g_state = PresetLibState{};
    g_hooks = PresetLibHooks{};
}

void PresetLib_SetHooks(const PresetLibHooks& hooks) { g_hooks = hooks; }

// ---- Names ----------------------------------------------------------------------------------------

std::string_view PresetName_StripPrefix(std::string_view name)
{
    const size_t at = name.find(kPresetPrefixSeparator);
    return at == std::string_view::npos ? name : name.substr(at + std::strlen(kPresetPrefixSeparator));
}

bool PresetLib_ValidateName(std::string* out, std::string_view name)
{
    name = PresetName_StripPrefix(name);
    const size_t first = name.find_first_not_of(kWhiteSpace);
    name = first == std::string_view::npos ? std::string_view() : name.substr(first);
    const size_t last = name.find_last_not_of(kWhiteSpace);
    name = last == std::string_view::npos ? std::string_view() : name.substr(0, last + 1);
    out->assign(name);
    if (name.empty() || name.size() > kPresetVisibleMax) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), &Preset_NameChar);
}

bool PresetName_Increment(std::string* name, size_t maximum)
{
    std::string& s = *name;
    if (s.size() > maximum) {
        return false;
    }
    size_t end = s.size();
    while (end > 0 && !IsDigit(s[end - 1])) {
        --end;
    }
    if (end == 0) {
        const size_t room = maximum - s.size();
        if (room == 0) {
            return false;
        }
        s += room >= 3 ? "001" : (room == 2 ? "01" : "1");
        return true;
    }
    if (s.size() == maximum && s[end - 1] == '9') {
        return false;
    }
    size_t i = end;
    while (i > 0 && IsDigit(s[i - 1])) {
        --i;
        if (s[i] != '9') {
            ++s[i];
            return true;
        }
        s[i] = '0';
    }
    s.insert(s.begin() + static_cast<std::ptrdiff_t>(i), '1');
    return true;
}

void PresetName_AddParentheses(std::string* name)
{
    const std::string& s = *name;
    if (s.size() >= 3 && s.back() == ')') {
        size_t i = s.size() - 1;
        while (i > 0 && IsDigit(s[i - 1])) {
            --i;
        }
        if (i < s.size() - 1 && i > 0 && s[i - 1] == '(') {
            return;
        }
    }
    if (s.size() <= kPresetParenthesesMax) {
        name->append("(1)");
    }
}

bool PresetName_MakeUnique(std::string_view base, bool parentheses, const std::function<bool(std::string_view)>& taken,
                           std::string* out)
{
    std::string candidate(base);
    if (parentheses) {
        PresetName_AddParentheses(&candidate);
    }
    // Each step makes a name never met before, and every taken one stands for a name on disk, so
    // this ends after at most as many steps as the folder holds names.
    do {
        if (!PresetName_Increment(&candidate)) {
            return false;
        }
    } while (taken(candidate));
    *out = candidate;
    return true;
}

bool PresetName_MakeUnique(std::string_view base, bool parentheses, const PresetList& list, std::string* out)
{
    return PresetName_MakeUnique(
        base, parentheses, [&](std::string_view name) { return PresetList_FindIndex(list, name) >= 0; }, out);
}

int32_t PresetList_FindIndex(const PresetList& list, std::string_view name)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].name == name) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

void PresetList_Sort(PresetList* list)
{
    std::sort(list->begin(), list->end(), [](const PresetEntry& x, const PresetEntry& y) { return x.name < y.name; });
}

int PresetLib_SelectByName(std::string* name, int dir, const PresetList& list, int32_t* index)
{
    dir = std::clamp(dir, -1, 1);
    const int32_t count = static_cast<int32_t>(list.size());
    if (count == 0) {
        return 0;
    }
    int32_t found = -1;
    int32_t target = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int cmp = list[static_cast<size_t>(i)].name.compare(*name);
        if (cmp == 0) {
            found = i;
            target = std::clamp(i + dir, 0, count - 1);
            break;
        }
        if (cmp > 0) {
            target = std::max(dir < 0 ? i - 1 : i, 0);
            break;
        }
    }
    // A name after every entry selects the first (target stays 0).
    if (found >= 0 && target == found) {
        *index = found;
        return -1;
    }
    *index = target;
    *name = list[static_cast<size_t>(target)].name;
    return 1;
}

int32_t PresetList_ClampTop(int row, int rows, int32_t selected, int32_t* top, int32_t count)
{
    if (selected >= *top + rows) {
        *top = selected - rows + 1;
    }
    if (selected < *top) {
        *top = selected;
    }
    if (*top < 0) {
        *top = 0;
    }
    const int64_t index = int64_t{*top} + row;
    return index < count ? static_cast<int32_t>(index) : -1;
}

const char* PresetList_EntryName(const PresetList& list, int32_t index, int32_t* flags)
{
    if (flags != nullptr) {
        *flags = 0;
    }
    if (index < 0 || static_cast<size_t>(index) >= list.size()) {
        return "";
    }
    const PresetEntry& e = list[static_cast<size_t>(index)];
    if (flags != nullptr && e.locked) {
        *flags = kPresetEntryProtected;
    }
    return e.name.c_str();
}

// ---- Lists on disk --------------------------------------------------------------------------------

namespace {

// The visible name of a name on disk: without the leading '^' and, for presets, without what
// follows the last '.' after the first character. Empty when it is not to be listed.
PresetEntry Visible(std::string_view disk, bool cutExtension)
{
    PresetEntry e;
    if (cutExtension) {
        const size_t dot = disk.rfind('.');
        if (dot != std::string_view::npos && dot > 0) {
            disk = disk.substr(0, dot);
        }
    }
    if (!disk.empty() && disk.front() == '^') {
        e.locked = true;
        disk.remove_prefix(1);
    }
    if (disk.size() <= kPresetVisibleMax) {
        e.name.assign(disk);
    }
    return e;
}

PresetList ReadList(const std::string& folder, size_t limit, bool presets, std::string_view extension)
{
    std::vector<std::string> names;
    const auto keep = [&](const plat::FolderEntry& entry) {
        const std::string_view name = entry.Name();
        if (name.empty() || name.front() == '.') {
            return false;
        }
        if (presets) {
            if (name.size() <= extension.size() || name.substr(name.size() - extension.size()) != extension) {
                return false;
            }
        }
        if (Visible(name, presets).name.empty()) {
            return false;
        }
        const plat::FileKind kind = entry.Kind();
        // A link in a folder's place may lead out of the root: it is not offered as a folder.
        return presets ? kind == plat::FileKind::Other : kind == plat::FileKind::Folder && !entry.IsLink();
    };
    PresetList list;
    if (plat::Folder_ListSorted(folder, limit, keep, &names) < 0) {
        return list;
    }
    list.reserve(names.size());
    for (const std::string& n : names) {
        list.push_back(Visible(n, presets));
    }
    PresetList_Sort(&list);
    return list;
}

}  // namespace

PresetList PresetLib_ReadFolders(const std::string& root) { return ReadList(root, kPresetFolderMax, false, {}); }

PresetList PresetLib_ReadPresets(const std::string& folderPath, std::string_view extension)
{
    return ReadList(folderPath, kPresetFileMax, true, extension);
}

// ---- The library ----------------------------------------------------------------------------------

const char* PresetLib_ModeText() { return g_state.mode == PresetMode_Scene ? "Scene" : "Channel"; }

const char* PresetLib_Extension() { return g_state.mode == PresetMode_Scene ? PRESET_SCENE_EXT : PRESET_CHANNEL_EXT; }

std::string PresetLib_FolderPath()
{
    if (g_state.folder[0] == '\0') {
        return Root();
    }
    return Join(Root(), DiskName(g_state.folder, FolderLocked()));
}

void PresetLib_Reload()
{
    g_state.folders = PresetLib_ReadFolders(Root());
    PresetLib_StepFolder(0);
}

int PresetLib_StepFolder(int dir)
{
    std::string folder = g_state.folder;
    const int answer = PresetLib_SelectByName(&folder, dir, g_state.folders, &g_state.folderIndex);
    if (g_state.folders.empty()) {
        folder.clear();
        g_state.folderIndex = 0;
    }
    CopyName(g_state.folder, sizeof g_state.folder, folder);
    ReadSelectedFolder();
    if (g_state.remembered.empty()) {
        std::string preset = g_state.preset;
        PresetLib_SelectByName(&preset, 0, g_state.presets, &g_state.presetIndex);
        if (g_state.presets.empty()) {
            preset.clear();
            g_state.presetIndex = 0;
        }
        CopyName(g_state.preset, sizeof g_state.preset, preset);
    } else {
        const int32_t at = PresetList_FindIndex(g_state.presets, g_state.remembered);
        if (at >= 0) {
            CopyName(g_state.preset, sizeof g_state.preset, g_state.remembered);
            g_state.presetIndex = at;
        } else if (!g_state.presets.empty()) {
            CopyName(g_state.preset, sizeof g_state.preset, g_state.presets.front().name);
            g_state.presetIndex = 0;
        } else {
            g_state.preset[0] = '\0';
            g_state.presetIndex = 0;
        }
    }
    return answer;
}

int PresetLib_StepPreset(int dir)
{
    std::string preset = g_state.preset;
    const int answer = PresetLib_SelectByName(&preset, dir, g_state.presets, &g_state.presetIndex);
    CopyName(g_state.preset, sizeof g_state.preset, preset);
    return answer;
}

bool PresetLib_IsProtected(const char* name)
{
    if (FolderLocked()) {
        return true;
    }
    const PresetEntry* e = Find(g_state.presets, name != nullptr ? name : g_state.preset);
    return e != nullptr && e->locked;
}

int32_t PresetLib_CheckAllowed(int32_t op)
{
    g_state.refusal = nullptr;
    const auto refuse = [](const char* text) {
        g_state.refusal = text;
        return -1;
    };
    if (LockGate_IsLockedAt(kLockClassPreset, LockLevel())) {
        return refuse("Preset handling\nis locked");
    }
    // The presets and the channels may change under the running work until it is done.
    if (PanelWork_Busy()) {
        std::snprintf(g_refusal, sizeof g_refusal, "%s\nis still running.", PanelWork_Name());
        return refuse(g_refusal);
    }
    if (FolderLocked()) {
        const bool folderOp = op >= PresetOp_StoreNew && op <= PresetOp_RenameFolder;
        if (g_state.level == PresetLevel_Folder ? folderOp : op > 0x10) {
            return refuse("Folder is protected!");
        }
    }
    if (op == PresetOp_DeleteFolder) {
        plat::Folder root;
        const int empty = OpenRoot(&root) == 0 ? root.FolderIsEmpty(SelectedDiskFolder()) : -1;
        if (empty < 0 || g_state.folder[0] == '\0') {
            return -1;
        }
        if (empty == 0) {
            return refuse("Folder must be empty\nto be deleted!");
        }
    }
    if (g_state.level == PresetLevel_Preset) {
        const bool changes = op >= PresetOp_Overwrite && op <= 0x20;
        if (changes && PresetLib_IsProtected()) {
            return refuse("Preset is protected!");
        }
        if ((changes || op == PresetOp_Recall) && PresetList_FindIndex(g_state.presets, g_state.preset) < 0) {
            return refuse("Preset unavailable.");
        }
    }
    return 0;
}

int32_t PresetLib_Start(int32_t op)
{
    if (op == PresetOp_None) {
        return 0;  // "<Exit>" closes a menu whatever the lock
    }
    if (PresetLib_CheckAllowed(op) != 0) {
        if (g_state.refusal != nullptr) {
            PresetMsgBox_Info(g_state.refusal);
        }
        return -1;
    }
    switch (op) {
    case PresetOp_QuickStore: {
        const std::string base = g_state.mode == PresetMode_Scene
                                     ? std::string("Scene")
                                     : std::string(PresetName_StripPrefix(ChannelPresetText(ChannelNow())));
        CopyName(g_state.entry, sizeof g_state.entry, base);
        std::string unique;
        if (PresetTaken(base) && PresetName_MakeUnique(base, true, &PresetTaken, &unique)) {
            CopyName(g_state.entry, sizeof g_state.entry, unique);
        }
        return PresetLib_Execute(PresetOp_StoreNew);
    }
    case PresetOp_Recall:
        if (g_state.mode == PresetMode_Scene) {
            g_state.op = PresetOp_Recall;
            PresetMsgBox_Ask("Scene recall.\nDo you want to continue?");
            return 1;
        }
        return PresetLib_Execute(PresetOp_Recall);
    case PresetOp_StoreNew:
    case PresetOp_StoreAutoName:
    case PresetOp_Rename:
    case PresetOp_RenameFolder:
    case PresetOp_NewFolder: return PresetLib_BeginNameEntry(op, nullptr);
    case PresetOp_Overwrite:
    case PresetOp_Delete:
    case PresetOp_DeleteFolder:
    case PresetOp_Protection: return PresetLib_Execute(op);
    default: return 1;
    }
}

int32_t PresetLib_BeginNameEntry(int32_t op, const char* name)
{
    if (PresetLib_CheckAllowed(op) != 0) {
        return -1;
    }
    g_state.op = op;
    g_state.entry[0] = '\0';
    std::string proposal;
    switch (op) {
    case PresetOp_StoreNew:
        if (name != nullptr) {
            proposal = PresetName_StripPrefix(name);
        } else if (g_state.mode == PresetMode_Scene) {
            proposal = "Scene";
        } else {
            const std::string text = ChannelPresetText(ChannelNow());
            proposal = PresetName_StripPrefix(PresetName_StripPrefix(text));
        }
        break;
    case PresetOp_StoreAutoName: {
        const std::string base(PresetName_StripPrefix(name != nullptr ? name : g_state.preset));
        if (PresetName_MakeUnique(base, false, &PresetTaken, &proposal)) {
            CopyName(g_state.entry, sizeof g_state.entry, proposal);
        }
        proposal.clear();
        break;
    }
    case PresetOp_Rename: proposal = name != nullptr ? name : g_state.preset; break;
    case PresetOp_RenameFolder:
    case PresetOp_NewFolder: proposal = name != nullptr ? name : g_state.folder; break;
    default: break;
    }
    if (!proposal.empty()) {
        CopyName(g_state.entry, sizeof g_state.entry, proposal);
    }
    OpenKeyboard();
    return 1;
}

int32_t PresetLib_Execute(int32_t op)
{
    if (PresetLib_CheckAllowed(op) != 0) {
        // Work that started after the question was asked (a copy, a backup) is named: a "yes"
        // that does nothing would leave the user guessing.
        if (PanelWork_Busy() && g_state.refusal != nullptr) {
            PresetMsgBox_Info(g_state.refusal);
        }
        return -1;
    }
    if (g_state.level == PresetLevel_Preset) {
        g_state.remembered.clear();
    }
    if (op != PresetOp_NewFolder && !SelectedFolderReal()) {
        // Replaced by a link since the list was read.
        PresetLib_Reload();
        return Failed(-1, "Folder unavailable:", g_state.folder);
    }
    switch (op) {
    case PresetOp_Recall: return Recall();
    case PresetOp_StoreNew:
    case PresetOp_StoreAutoName: return StoreTyped();
    case PresetOp_Overwrite:
        if (PresetLib_IsProtected()) {
            return Finish(-1);
        }
        return Store(g_state.preset, true);
    case PresetOp_Delete: return DeletePreset();
    case PresetOp_Rename: return RenamePreset();
    case PresetOp_DeleteFolder: return DeleteFolder();
    case PresetOp_RenameFolder: return RenameFolder();
    case PresetOp_NewFolder: return NewFolder();
    case PresetOp_Protection: return ToggleProtection();
    default: return Finish(-1);
    }
}

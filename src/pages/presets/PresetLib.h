// The preset library behind the Recall and Store pages: the folders under the preset root, the
// presets of the selected folder, the selection (kept as names, so it survives every re-read),
// the name being typed and the operation waiting for it, and every operation of the two pages.
//
// Names: what the lists show is the visible name, without the protection mark '^' that the
// name on disk may begin with and without the extension. A name the user types is validated
// and trimmed before anything else, and every "already exists" test and every proposed name
// looks at the folder on disk in both forms, never at the lists (which stop at 400 presets), so
// " Vocal" never overwrites "Vocal" nor sits beside a protected "^Vocal", listed or not. A new
// preset is written only where its name is free at the moment it lands; only "Overwrite"
// replaces a file, the one the user picked.
// A listed name counts at most kPresetVisibleMax characters of its visible name, which is also
// the longest name the library ever creates, so whatever it makes stays listed.
//
// Files: every path is absolute (root / folder / name); nothing changes the process's working
// folder, so a remote preset command or a console "cd" cannot move where the panel writes. Every
// change goes through folders opened at the moment of the change from the root's descriptor,
// never through a link: a folder that became a link after the page checked it (while a store
// waited for its unit) receives nothing, and the box says "Folder unavailable:".
// Stores go through the preset store's atomic writer, so a failed store keeps the old preset,
// and renames never replace what the new name holds.
//
// Everything here runs on the window thread. Recalls and stores wait on the units (each channel's
// values taken by every observer, each channel refreshed from its unit): they hand that work to
// the panel's work task (panel/root/PanelWork.h) and show its outcome when it reports back; while
// it runs, every operation is refused ("Scene recall\nis still running.").
#pragma once

#include "panel/object/UiObject.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kPresetFolderMax = 100;
inline constexpr int kPresetFileMax = 400;
inline constexpr size_t kPresetVisibleMax = 37;  // characters of a listed (visible) name
inline constexpr size_t kPresetParenthesesMax = 32;
inline constexpr int32_t kPresetTypedMax = 30;  // characters the keyboard lets the user type
inline constexpr size_t kPresetNameSize = 40;
inline constexpr size_t kPresetEntrySize = 200;
inline constexpr char kPresetPrefixSeparator[] = " | ";

// The operations of the two pages (the Store page's menus carry these codes).
enum PresetOpCode : int32_t {
    PresetOp_None = 0,
    PresetOp_Recall = 9,
    PresetOp_StoreNew = 0x11,
    PresetOp_QuickStore = 0x12,
    PresetOp_StoreAutoName = 0x13,
    PresetOp_Overwrite = 0x14,
    PresetOp_Delete = 0x15,
    PresetOp_Rename = 0x16,
    PresetOp_DeleteFolder = 0x21,
    PresetOp_RenameFolder = 0x22,
    PresetOp_NewFolder = 0x23,
    PresetOp_Protection = 0x41,
};

enum : int32_t { PresetMode_Channel = 0, PresetMode_Scene = 1 };
enum : int32_t { PresetLevel_Folder = 0, PresetLevel_Preset = 1, PresetLevel_Mode = 2 };

// One listed folder or preset: its visible name and whether its name on disk begins with '^'.
struct PresetEntry {
    std::string name;
    bool locked = false;
    bool operator==(const PresetEntry&) const = default;
};
using PresetList = std::vector<PresetEntry>;

struct PresetLibState {
    int32_t mode = PresetMode_Channel;
    int32_t level = PresetLevel_Preset;
    int32_t op = PresetOp_None;                // waiting for a name or a confirmation
    char folder[kPresetNameSize] = "default";  // opens on the folder every root has
    PresetList folders;
    int32_t folderIndex = 0;
    int32_t folderTop = 0;
    char preset[kPresetNameSize] = {};
    PresetList presets;
    int32_t presetIndex = 0;
    int32_t presetTop = 0;
    std::string remembered;                 // the preset name to look for when the folder changes
    char entry[kPresetEntrySize + 1] = {};  // the proposed or typed name, edited by the keyboard
    const char* refusal = nullptr;          // the text of the last refusal, or null
};

PresetLibState& PresetLib_State();
void PresetLib_ResetForTest();

// ---- Names (pure) -----------------------------------------------------------------------------

// The part after the first " | ", or the whole name.
std::string_view PresetName_StripPrefix(std::string_view name);
// The name without its prefix and without leading and trailing white space; valid when it is
// not empty, at most kPresetVisibleMax long and made only of preset name characters.
bool PresetLib_ValidateName(std::string* out, std::string_view name);
// The rightmost run of digits counted up by one (Take9 -> Take10, a(99) -> a(100), 99 -> 100);
// a name without digits gets "001", "01" or "1" as room allows. False (name unchanged) when the
// result would not fit in `maximum` characters.
bool PresetName_Increment(std::string* name, size_t maximum = kPresetVisibleMax);
// "(1)" appended unless the name ends in "(" digits ")" or is longer than 32 characters.
void PresetName_AddParentheses(std::string* name);
// The first name after base that taken refuses (parentheses: "(1)" added first, see above);
// false when the count runs out of room.
bool PresetName_MakeUnique(std::string_view base, bool parentheses, const std::function<bool(std::string_view)>& taken,
                           std::string* out);
// The same against the names of a list.
bool PresetName_MakeUnique(std::string_view base, bool parentheses, const PresetList& list, std::string* out);
// Index of the entry with exactly that visible name, or -1.
int32_t PresetList_FindIndex(const PresetList& list, std::string_view name);
// Sorted by the unsigned bytes of the visible name.
void PresetList_Sort(PresetList* list);

// Moves the selection by dir (-1, 0, +1) from the entry called name: 1 when an entry was
// chosen (name and index become it), -1 when name was found and stays, 0 for an empty list.
int PresetLib_SelectByName(std::string* name, int dir, const PresetList& list, int32_t* index);
// The list index shown in visible row `row` with the selection kept visible (top moves), or -1.
int32_t PresetList_ClampTop(int row, int rows, int32_t selected, int32_t* top, int32_t count);
// The visible name of entry index (empty for index < 0 or past the end); *flags gets 0x100 for a
// protected entry.
const char* PresetList_EntryName(const PresetList& list, int32_t index, int32_t* flags);
inline constexpr int32_t kPresetEntryProtected = 0x100;

// ---- Lists on disk ----------------------------------------------------------------------------

// The folders under the root, and the presets (of the mode's extension) of a folder given by its
// name on disk; at most 100 and 400, sorted by visible name. Entries beginning with '.', other
// kinds of entry, links in a folder's place and visible names longer than kPresetVisibleMax are
// left out.
PresetList PresetLib_ReadFolders(const std::string& root);
PresetList PresetLib_ReadPresets(const std::string& folderPath, std::string_view extension);

// ---- The library --------------------------------------------------------------------------------

void PresetLib_Reload();
int PresetLib_StepFolder(int dir);
int PresetLib_StepPreset(int dir);
int32_t PresetLib_CheckAllowed(int32_t op);
int32_t PresetLib_Start(int32_t op);
int32_t PresetLib_BeginNameEntry(int32_t op, const char* name);
int32_t PresetLib_Execute(int32_t op);
// True when the selected folder is protected, or the named preset (null: the selected one).
bool PresetLib_IsProtected(const char* name = nullptr);
// "Channel" or "Scene" by the mode, and the mode's file extension.
const char* PresetLib_ModeText();
const char* PresetLib_Extension();
// The absolute path of the selected folder (its name on disk), without a trailing '/'.
std::string PresetLib_FolderPath();

// Where the library takes the current channel and its preset name from (the channel status
// model by default) and how it opens the keyboard. Tests install their own; empty members keep
// the defaults.
struct PresetLibHooks {
    int32_t (*currentChannel)() = nullptr;
    void (*channelPresetName)(int32_t channel, char* out, size_t size) = nullptr;
    int32_t (*lockLevel)() = nullptr;
};
void PresetLib_SetHooks(const PresetLibHooks& hooks);

// What the Recall and Store pages share: the header with its three fields (folder, preset, mode),
// the two-column list of folders and presets with its cells, the handling of the header's input
// and the pointer hit test of both. The pages differ in their accent colour (the focused header
// field and the active column's selection) and in what they repaint after a change.
#pragma once

#include "pages/channel/ChannelBar.h"
#include "panel/draw/Palette.h"
#include "panel/widgets/Containers.h"
#include "panel/widgets/TextWidgets.h"

#include <cstdint>

inline constexpr int kPresetHeaderFields = 3;
inline constexpr int kPresetListCells = 30;
inline constexpr int kPresetRowHeight = 18;
inline constexpr UiRect kPresetListRect{8, 60, 303, 126};
inline constexpr UiRect kPresetHeaderRects[kPresetHeaderFields] = {
    {9, 37, 117, 17}, {131, 37, 123, 17}, {259, 37, 52, 17}};
inline constexpr int32_t kPresetHeaderBottom = 54;  // clicks above it are on the header
inline constexpr int32_t kPresetColumnSplit = 126;  // left of it the folder column
inline constexpr int32_t kImageRecall = 9;
inline constexpr int32_t kImageStore = 10;

struct PresetListPanel {
    Panel panel;
    LabelBox cells[kPresetListCells];  // in pairs per row: folder (even), preset (odd)
    int32_t rows;
    uint32_t accent;
};

struct PresetHeader {
    Panel panel;
    LabelBox labels[kPresetHeaderFields];
    uint32_t accent;
};

// Builds the list (cells with `cellProc`, each cell's index in its tag) and appends it to page.
void PresetListPanel_Build(PresetListPanel* list, UiObject* page, UiProc listProc, UiProc cellProc, uint32_t accent);
// Paints one cell of the list: its entry, the selection and the padlock of a protected entry.
void PresetListCell_Paint(PresetListPanel* list, LabelBox* cell);
// Builds the header (labels pointing at the library's live names) and appends it to page.
void PresetHeader_Build(PresetHeader* header, UiObject* page, UiProc headerProc, uint32_t accent);
// Focuses the field of the library's level (no repaint).
void PresetHeader_FocusLevel(PresetHeader* header);
int32_t PresetHeader_Focused(PresetHeader* header);
// The three labels painted (the mode label's text set first); `focusInk` is the focused label's
// text colour (0 keeps every label's own).
void PresetHeader_Paint(PresetHeader* header, uint32_t focusInk);

// Left/right, the value encoder and up/down on the header, as both pages take them; `repaint`
// is called when anything changed. Answers 1 when taken, -1 when it is not header input.
intptr_t PresetHeader_OnInput(PresetHeader* header, intptr_t a, intptr_t b, void (*repaint)(), void (*showBar)());
// The header panel's adjust message (object, a, b, c as it came): the header's input above, or the
// panel's for anything else.
intptr_t PresetHeader_Adjust(PresetHeader* header, UiObject* object, intptr_t a, intptr_t b, intptr_t c,
                             void (*repaint)(), void (*showBar)());

// A click on a header field or a list cell (edges count): the header's focus and the selection
// move there through the header's own input. `splitFolder` and `splitPreset` are the column
// limits (a click at x < splitFolder selects the folder column, at x >= splitPreset the preset
// column). True when something was hit.
bool PresetPage_HitParts(PresetHeader* header, PresetListPanel* list, int x, int y, int splitFolder, int splitPreset);
bool PresetPage_RectHolds(const UiRect& r, int x, int y);

// The page's channel bar shown again; painted when it was hidden or when `repaint` asks.
void PresetPage_ShowBar(ChannelBar* bar, bool repaint);

// A preset page group (procedure groupProc, owner: the root) holding its page record (procedure
// pageProc, background image); answers the group, as the UI build's page hook does.
UiObject* PresetPage_CreateGroup(Switcher* group, UiProc groupProc, PageRecord* page, UiProc pageProc, UiObject* root,
                                 int32_t image);

// A paint of a preset page: the channel bar shown, the page painted, and the message box kept
// over it (msg, a, b, c as they came for the page); answers the page's paint.
intptr_t PresetPage_Paint(PageRecord* page, ChannelBar* bar, int msg, intptr_t a, intptr_t b, intptr_t c);

// An activation of a preset page, in two halves around the page's own part. The first: a box
// the page was left with goes before anything is set on the page (which a box open over it would
// take; its paint opens it again when it still has something to say), no operation is pending,
// the message box opens over this page and the header's focus is on the library's level.
void PresetPage_BeginActivate(PageRecord* page, PresetHeader* header);
// The second: the lists read afresh, the channel bar shown, the page class's activation (a, b as
// they came), and the page hears of a change of the current channel; answers the activation.
intptr_t PresetPage_EndActivate(PageRecord* page, ChannelBar* bar, intptr_t a, intptr_t b);

/*
 * Builds and paints the parts the preset pages share, a two-column list, a three-field header and
 * the channel bar, and handles their input. List and header work on the one library state, so they
 * agree without telling each other. A touch becomes a relative Adjust message to the header, and
 * PresetHeader_Adjust steps the library and calls the page's repaint. Painting a list cell can
 * also move the scroll position, which later touches rely on. Activation comes in two halves:
 * PresetPage_BeginActivate sets the message box's host, then PresetPage_EndActivate reads the
 * lists and activates the page.
 */
#include "pages/presets/PresetPageParts.h"

#include "pages/presets/PresetLib.h"
#include "pages/presets/PresetMsgBox.h"
#include "panel/draw/Palette.h"
#include "panel/object/NotifyHub.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/SharedStyles.h"
#include "panel/widgets/WidgetSupport.h"

#include <cstdlib>

namespace {

constexpr int32_t kImageLock = 42;
constexpr UiRect kLockPart{3, 2, 12, 13};

// Room on the left of every cell for the padlock.
const FrameStyle g_cellStyle{
    .marginX = 16, .marginY = 2, .colourA = kColourWell, .focusColour = kColourWell, .borderColour = kColourDark};
const FrameStyle g_recallLabelStyle{.marginX = 4, .marginY = 1, .colourA = kColourWell, .focusColour = kColourFocus};
const FrameStyle g_storeLabelStyle{.marginX = 4, .marginY = 1, .colourA = kColourWell, .focusColour = kColourAlert};

// The padlock's part of the "Lock" picture, placed by the cell that shows it.
UiRect g_lockPlace{};
intptr_t LockPart_Proc(UiObject*, int msg, intptr_t a, intptr_t, intptr_t c)
{
    if (msg == UiMsg_Get && c != 0 && (a == UiProp_PlaceRect || a == UiProp_Rect)) {
        // A picture part takes one line more than asked.
        *Ui_Ptr<UiRect>(c) =
            a == UiProp_PlaceRect ? g_lockPlace : UiRect{kLockPart.x, kLockPart.y, kLockPart.w, kLockPart.h - 1};
        return 1;
    }
    return 0;
}
// One picture object serves every protected cell, so g_lockPlace has to be set right before each
// paint of it.
UiObject g_lockPart = StaticHead(&LockPart_Proc);

void Place(UiObject* o, UiRect r) { Ui_SetPointer(o, UiProp_Rect, &r); }

// Works by pointer distance, so the cell must lie in this list's own array. Even indexes are
// folders, odd ones presets, and index / 2 is the row.
int CellIndex(const PresetListPanel* list, const LabelBox* cell) { return static_cast<int>(cell - list->cells); }

}  // namespace

// The right and bottom edges count as inside, so stacked cells share a line; PresetPage_HitParts
// tests from the top and gives it to the upper cell.
bool PresetPage_RectHolds(const UiRect& r, int x, int y)
{
    return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h;
}

void PresetListPanel_Build(PresetListPanel* list, UiObject* page, UiProc listProc, UiProc cellProc, uint32_t accent)
{
    Panel_Create(&list->panel, listProc, &Panel_Proc, page);
    list->accent = accent;
    UiObject* p = &list->panel.head;
    Ui_SetPointer(p, UiProp_Style, &kPanelStyle);
    Place(p, kPresetListRect);
    list->rows = 0;
    // A row is built only when both its cells fit the array and its full height fits the panel.
    // list->rows counts the built rows; painting and touch stop at 2 * rows, since the cells
    // beyond are never created.
    for (int row = 0; 2 * row + 1 < kPresetListCells; ++row) {
        const int32_t y = kPresetListRect.y + kPresetRowHeight * row;
        if (y + kPresetRowHeight > kPresetListRect.y + kPresetListRect.h) {
            break;
        }
        const UiRect rects[2] = {{8, y, 119, kPresetRowHeight}, {130, y, 182, kPresetRowHeight}};
        for (int side = 0; side < 2; ++side) {
            LabelBox* cell = &list->cells[2 * row + side];
            LabelBox_Create(cell, cellProc, &LabelBox_Proc, p);
            cell->head.tag = 2 * row + side;
            Ui_SetPointer(&cell->frame.head, UiProp_Style, &g_cellStyle);
            Place(&cell->frame.head, rects[side]);
            Ui_Send(&cell->text.head, UiMsg_Set, UiProp_Font, 0, 0);
            Ui_Send(&cell->text.head, UiMsg_Set, UiProp_TextColour, 0, 0);
            Ui_SetText(&cell->text.head, "");
            Ui_Append(p, &cell->head);
        }
        list->rows = row + 1;
    }
    Panel_FocusChild(&list->panel, 0, false, nullptr);
    Ui_Append(page, p);
}

void PresetListCell_Paint(PresetListPanel* list, LabelBox* cell)
{
    const int k = CellIndex(list, cell);
    if (k < 0 || k >= 2 * list->rows || list->panel.frame.hidden != 0) {
        return;
    }
    PresetLibState& s = PresetLib_State();
    const bool folders = k % 2 == 0;
    const PresetList& entries = folders ? s.folders : s.presets;
    // A reference, because PresetList_ClampTop may move the scroll position to keep the selection
    // in view. The new value lands in the library state, where PresetPage_HitParts uses it to find
    // the touched entry.
    int32_t& top = folders ? s.folderTop : s.presetTop;
    const int32_t selected = folders ? s.folderIndex : s.presetIndex;
    const int32_t count = static_cast<int32_t>(entries.size());
    // Cell k = 5, for example, is a preset cell in row 2. An index of -1 gives an empty name, so
    // the cell is painted blank.
    const int32_t index = PresetList_ClampTop(k / 2, list->rows, selected, &top, count);
    int32_t flags = 0;
    const char* text = PresetList_EntryName(entries, index, &flags);
    const bool active = s.level == (folders ? PresetLevel_Folder : PresetLevel_Preset);
    const bool isSelection = index >= 0 && index == selected && index < count;

    Ui_SetText(&cell->text.head, text);
    Ui_Send(&cell->text.head, UiMsg_Set, UiProp_TextColour, isSelection ? kColourBlack : kColourDimInk, 0);
    LabelBox_Proc(&cell->head, UiMsg_Paint, 0, 0, 0);
    UiRect r = Frame_Rect(cell->frame);
    if (isSelection) {
        // Drawn after the label, whose own paint would cover it. Both columns outline their
        // selection, but only the column with the focus gets the accent outline one pixel further
        // in.
        Ui_PaintRect(UiMsg_Paint, PaintReq_Outline, kColourBlack, r);
        if (active) {
            UiRect inner = r;
            UiRect_Shrink(&inner, 1);
            Ui_PaintRect(UiMsg_Paint, PaintReq_Outline, list->accent, inner);
        }
    }
    if ((flags & kPresetEntryProtected) != 0) {
        // The padlock ends 2 + 12 = 14 pixels from the cell's left edge, within the 16 that
        // g_cellStyle keeps free of text.
        g_lockPlace = UiRect{r.x + 2, r.y + 2, kLockPart.w, kLockPart.h};
        Ui_PaintWidget(UiMsg_Paint, PaintReq_ImagePart, kImageLock, &g_lockPart);
    }
    // The cell shows its entry only while it paints: no text pointer stays behind.
    Ui_SetText(&cell->text.head, "");
}

void PresetHeader_Build(PresetHeader* header, UiObject* page, UiProc headerProc, uint32_t accent)
{
    Panel_Create(&header->panel, headerProc, &Panel_Proc, page);
    header->accent = accent;
    UiObject* p = &header->panel.head;
    Ui_SetPointer(p, UiProp_Style, &kPanelStyle);
    Place(p, UiRect{9, 37, 302, 17});
    PresetLibState& s = PresetLib_State();
    // The order must match the PresetLevel values, since a level is used as a label index. The
    // folder and preset labels are given the library's own buffers; PresetHeader_Paint sets only
    // the mode text again.
    const char* texts[kPresetHeaderFields] = {s.folder, s.preset, PresetLib_ModeText()};
    const FrameStyle* style = accent == kColourAlert ? &g_storeLabelStyle : &g_recallLabelStyle;
    for (int i = 0; i < kPresetHeaderFields; ++i) {
        LabelBox* label = &header->labels[i];
        LabelBox_Create(label, nullptr, nullptr, p);
        Ui_SetPointer(&label->frame.head, UiProp_Style, style);
        Place(&label->frame.head, kPresetHeaderRects[i]);
        Ui_Send(&label->text.head, UiMsg_Set, UiProp_Font, 0, 0);
        Ui_Send(&label->text.head, UiMsg_Set, UiProp_TextColour, kColourInk, 0);
        Ui_SetText(&label->text.head, texts[i]);
        Ui_Append(p, &label->head);
    }
    PresetHeader_FocusLevel(header);
    Ui_Append(page, p);
}

int32_t PresetHeader_Focused(PresetHeader* header) { return ChildList_CurrentIndex(&header->panel.children); }

// Copies the library's level into both places that hold the focus: the frames' flags and the child
// list's current index, which PresetHeader_Focused reads. It has to follow a change of level, or
// input would still go to the old field.
void PresetHeader_FocusLevel(PresetHeader* header)
{
    const int32_t level = PresetLib_State().level;
    for (int i = 0; i < kPresetHeaderFields; ++i) {
        header->labels[i].frame.focused = i == level ? 1 : 0;
    }
    ChildList_Select(&header->panel.children, level, nullptr);
}

void PresetHeader_Paint(PresetHeader* header, uint32_t focusInk)
{
    Ui_SetText(&header->labels[PresetLevel_Mode].text.head, PresetLib_ModeText());
    const int32_t focused = PresetHeader_Focused(header);
    for (int i = 0; i < kPresetHeaderFields; ++i) {
        if (focusInk != 0) {
            Ui_Send(&header->labels[i].text.head, UiMsg_Set, UiProp_TextColour, i == focused ? focusInk : kColourInk,
                    0);
        }
        Ui_Send(&header->labels[i].head, UiMsg_Paint, 0, 0, 0);
    }
}

// Returns 1 for input it has used, even when nothing changed, and -1 for a property it does not
// handle. b is relative: a number of fields or entries, or just a direction for the mode.
intptr_t PresetHeader_OnInput(PresetHeader* header, intptr_t a, intptr_t b, void (*repaint)(), void (*showBar)())
{
    PresetLibState& s = PresetLib_State();
    const int32_t i = PresetHeader_Focused(header);
    if (a == UiProp_FocusColumn) {
        // Wraps both ways. The second modulo is needed because % keeps the sign: from field 0 with
        // b = -1, (-1 % 3 + 3) % 3 is 2, the mode field.
        const int32_t n =
            static_cast<int32_t>(((i + b) % kPresetHeaderFields + kPresetHeaderFields) % kPresetHeaderFields);
        s.level = n;
        PresetHeader_FocusLevel(header);
        if (n == PresetLevel_Folder) {
            s.remembered = s.preset;
        }
        repaint();
        return 1;
    }
    if (a != UiProp_Value && a != UiProp_FocusRow) {
        return -1;
    }
    if (i == PresetLevel_Mode) {
        const int32_t mode = b < 0 ? PresetMode_Channel : PresetMode_Scene;
        if (mode == s.mode) {
            return 1;
        }
        s.mode = mode;
        // Each mode has its own file extension, so the presets listed for the old mode no longer
        // apply.
        PresetLib_Reload();
        showBar();
        repaint();
        return 1;
    }
    const int dir = b < 0 ? -1 : 1;
    const int64_t steps = b < 0 ? -int64_t{b} : int64_t{b};
    bool moved = false;
    for (int64_t k = 0; k < steps; ++k) {
        const int answer = i == PresetLevel_Folder ? PresetLib_StepFolder(dir) : PresetLib_StepPreset(dir);
        // Any answer but 1 ends the walk, so a large b does no work past the last step that moved.
        // The page is repainted once for the whole walk.
        if (answer != 1) {
            break;
        }
        moved = true;
    }
    if (moved) {
        repaint();
    }
    return 1;
}

bool PresetPage_HitParts(PresetHeader* header, PresetListPanel* list, int x, int y, int splitFolder, int splitPreset)
{
    UiObject* h = &header->panel.head;
    if (header->panel.frame.hidden == 0) {
        for (int k = 0; k < kPresetHeaderFields; ++k) {
            if (y < kPresetHeaderBottom && PresetPage_RectHolds(Frame_Rect(header->labels[k].frame), x, y)) {
                Ui_Send(h, UiMsg_Adjust, UiProp_FocusColumn, k - PresetHeader_Focused(header), 0);
                return true;
            }
        }
    }
    if (list->panel.frame.hidden != 0) {
        return false;
    }
    for (int k = 0; k < 2 * list->rows; ++k) {
        if (!PresetPage_RectHolds(Frame_Rect(list->cells[k].frame), x, y)) {
            continue;
        }
        PresetLibState& s = PresetLib_State();
        // The column takes the focus before the row moves, because a row step acts on the focused
        // field. s is a reference, so the level read below is the one the header has just set.
        // From the mode field, -s.level is -2 and leads to the folder.
        if (x < splitFolder && s.level > PresetLevel_Folder) {
            Ui_Send(h, UiMsg_Adjust, UiProp_FocusColumn, -s.level, 0);
        } else if (x >= splitPreset && s.level < PresetLevel_Preset) {
            Ui_Send(h, UiMsg_Adjust, UiProp_FocusColumn, 1, 0);
        }
        intptr_t move = 0;
        if (s.level == PresetLevel_Folder) {
            // Distance from the selection to the touched row. Folder cell 4 is row (4 - 1) / 2 + 1
            // = 2: with folderTop 10 and folderIndex 12 the move is 10 - 12 + 2 = 0, the selection
            // itself, and nothing is sent.
            move = intptr_t{s.folderTop} - s.folderIndex + (k == 0 ? 0 : (k - 1) / 2 + 1);
        } else if (s.level == PresetLevel_Preset) {
            // Preset cell 7 is row 3: with presetTop 20 and presetIndex 21 the move is 3 - 21 + 20
            // = 2, two presets down.
            move = intptr_t{k / 2} - s.presetIndex + s.presetTop;
        }
        if (move != 0) {
            Ui_Send(h, UiMsg_Adjust, UiProp_FocusRow, move, 0);
        }
        return true;
    }
    return false;
}

void PresetPage_ShowBar(ChannelBar* bar, bool repaint)
{
    const bool wasHidden = bar->panel.frame.hidden != 0;
    bar->panel.frame.hidden = 0;
    if (wasHidden || repaint) {
        Ui_Send(&bar->panel.head, UiMsg_Paint, 0, 0, 0);
    }
}

intptr_t PresetPage_Paint(PageRecord* page, ChannelBar* bar, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    PresetPage_ShowBar(bar, false);
    const intptr_t answer = PageBase_Proc(&page->head, msg, a, b, c);
    // The page under a box is repainted while work runs (its values arrive): the box stays.
    // Showing another page took the box away: it comes back with the page.
    PresetMsgBox_Reopen();
    // Painted last so that the box lies over the page. The pointer is read after
    // PresetMsgBox_Reopen, which may have just set it.
    if (page->modal != nullptr) {
        Ui_Send(page->modal, UiMsg_Paint, 0, 0, 0);
    }
    return answer;
}

void PresetPage_BeginActivate(PageRecord* page, PresetHeader* header)
{
    // Drops a box left from an earlier visit. Its type is not reset here, so a busy or failed box
    // can come back with the next paint, while the operation waiting for an answer is forgotten
    // below.
    if (page->modal != nullptr) {
        Ui_Send(&page->head, UiMsg_Remove, UiProp_Modal, 0, 0);
    }
    PresetLib_State().op = PresetOp_None;
    PresetMsgBox_SetHost(&page->head);
    PresetHeader_FocusLevel(header);
}

intptr_t PresetPage_EndActivate(PageRecord* page, ChannelBar* bar, intptr_t a, intptr_t b)
{
    // Read before the page activates, so that it starts with the folders and presets now on disk.
    PresetLib_Reload();
    PresetPage_ShowBar(bar, false);
    const intptr_t answer = PageBase_Activate(&page->head, a, b, &ParamNotifyHub.head);
    Ui_Subscribe(&ParamNotifyHub.head, kUiIdCurrentChannel, &page->head);
    return answer;
}

intptr_t PresetHeader_Adjust(PresetHeader* header, UiObject* object, intptr_t a, intptr_t b, intptr_t c,
                             void (*repaint)(), void (*showBar)())
{
    const intptr_t answer = PresetHeader_OnInput(header, a, b, repaint, showBar);
    // Only -1 falls through to the panel's own handling, with the arguments unchanged.
    return answer >= 0 ? answer : Panel_Proc(object, UiMsg_Adjust, a, b, c);
}

UiObject* PresetPage_CreateGroup(Switcher* group, UiProc groupProc, PageRecord* page, UiProc pageProc, UiObject* root,
                                 int32_t image)
{
    Switcher_InitStatic(group, groupProc, root);
    PageRecord_InitStatic(page, pageProc, &group->head, image);
    return &group->head;
}

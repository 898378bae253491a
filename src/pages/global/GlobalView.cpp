/*
 * Runs the Global view as a switcher over three sub-pages and owns the channel grid they share.
 * Creation clears the records and registers procedures, and the build message then makes the
 * widgets. Activation binds the fields to the current channel and subscribes them to the notify
 * hub, whose change notices later rebind or repaint them. OK is routed by the sub-page on show:
 * the overview opens the selected one, the others hand it to a dialog, to EXIT or to the focused
 * field. Skipping of absent channels is switched off around device refreshes and activations, then
 * restored.
 */
#include "pages/global/GlobalView.h"

#include "pages/channel/ChannelStatus.h"
#include "panel/draw/Palette.h"
#include "panel/object/NotifyHub.h"
#include "panel/object/ParamBound.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/SharedStyles.h"
#include "panel/widgets/WidgetSupport.h"

#include <algorithm>
#include <cstdio>

Switcher GlobalViewGroup;
GlobalViewPageRecord GlobalViewPage;
GlobalChannelGridRecord GlobalChannelGrid;
ParamModel GlobalViewSelector;
ParamModel GlobalClusterLetter;

namespace {

// The selector runs from 0 to 1, in step with the two texts below; GroupOk adds 1 to turn it into
// a sub-page index.
const ParamDescriptor kSelectorRows[] = {{kIdGlobalViewSelector, 0, 0, 1, kLockClassChannel, {}},
                                         {kParamDescriptorEnd, 0, 0, 0, 0, {}}};
// The cluster letter as the device holds it, 0 for A; shown, never edited here.
const ParamDescriptor kClusterRows[] = {{kIdClusterLetter, 0, 0, kSetupClusterLast, kLockClassChannel, {}},
                                        {kParamDescriptorEnd, 0, 0, 0, 0, {}}};

const char* const kSelectorTexts[] = {"I/O Settings", "Channel config", nullptr};

// BuildFields takes row i for field i, so these rows must stay in the order of the GlobalField
// values.
const LayoutRow kFieldRows[] = {
    {kIdGlobalViewSelector, 225, 131, 85, 14, kSelectorTexts, nullptr, 0, 0, PaintReq_Text, nullptr},
    {kIdDeviceList, 8, 172, 85, 14, nullptr, nullptr, 0, 0, PaintReq_Text, nullptr},
    {kIdChannelInput, 98, 172, 35, 14, nullptr, nullptr, 0, 0, PaintReq_Text, nullptr},
    {kIdPairLink, 138, 172, 29, 14, nullptr, nullptr, 0, 0, PaintReq_YesNo, nullptr},
    {kIdClusterLetter, 171, 172, 35, 14, kSetupClusterLetters, nullptr, 0, 0, PaintReq_Text, nullptr},
    {kTableEnd, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr},
};

const FrameStyle g_readStyle{.marginX = 3, .colourA = kColourDark};
const FrameStyle g_cellStyle{.colourA = kColourDimInk};

UiObject* Hub() { return &ParamNotifyHub.head; }
UiObject* Group() { return &GlobalViewGroup.head; }
UiObject* Self() { return &GlobalViewPage.page.head; }
UiObject* GridObject() { return &GlobalChannelGrid.panel.head; }

int32_t Current() { return Status_CurrentChannel(); }

bool IsSubPageBackground(intptr_t image)
{
    return image == kImageGlobal0 || image == kImageGlobal1 || image == kImageGlobal2;
}

// Cell 0 at (9, 23) gets its marker at (34, 26). With 3 pixels above and below, the 5 pixel square
// sits midway in the 11 pixel high cell.
UiRect MarkerOf(const UiRect& cell) { return UiRect{cell.x + 25, cell.y + 3, 5, 5}; }

// ---- Fields of the overview ---------------------------------------------------------------------

void RebindFields()
{
    // Pair and Input are the two fields bound to a per-channel model, so they must be pointed at
    // the new element whenever the current channel changes. Device needs no rebinding because its
    // procedure looks up the current channel each time its text is asked for.
    const int32_t ch = Current();
    Ui_SetPointer(&GlobalViewPage.field[GlobalField_Pair].head, UiProp_Binding, &PairLink.elements[ch].head);
    Ui_SetPointer(&GlobalViewPage.field[GlobalField_Input].head, UiProp_Binding, &ChannelInput.elements[ch].head);
}

// One index ties together the procedure, the model, the layout row and the GlobalField value of a
// field, so a new field has to be added at the same position in each table. The panel is appended
// to the page before the bar and the grid, which makes it the first child that the focus lookup
// expects.
void BuildFields()
{
    GlobalViewPageRecord& p = GlobalViewPage;
    Panel_Create(&p.fields, &GlobalViewFields_Proc, &Panel_Proc, Self());
    Ui_SetPointer(&p.fields.head, UiProp_Style, &kPanelStyle);
    Ui_Append(Self(), &p.fields.head);

    ParamModel_Create(&GlobalViewSelector, nullptr, nullptr, &p.field[GlobalField_Selector].head);
    Ui_SetDescriptors(&GlobalViewSelector.head, kIdGlobalViewSelector, kSelectorRows);
    Ui_SetPointer(&GlobalViewSelector.head, UiProp_NotifyTarget, Hub());
    GlobalViewSelector.id = kIdGlobalViewSelector;
    // The Cluster field shows the system's own letter rather than a fixed "A".
    ParamModel_Create(&GlobalClusterLetter, nullptr, nullptr, &p.field[GlobalField_Cluster].head);
    Ui_SetDescriptors(&GlobalClusterLetter.head, kIdClusterLetter, kClusterRows);
    Ui_Attach(&GlobalClusterLetter.head, kIdClusterLetter, &ParamBound_Proc);

    const UiProc procs[kGlobalViewFields] = {nullptr, &GlobalDeviceField_Proc, &GlobalInputField_Proc, nullptr,
                                             nullptr};
    // The channel 0 elements are just a starting binding; RebindFields replaces them on
    // activation. Device has no model here since its procedure supplies the text.
    UiObject* models[kGlobalViewFields] = {&GlobalViewSelector.head, nullptr, &ChannelInput.elements[0].head,
                                           &PairLink.elements[0].head, &GlobalClusterLetter.head};
    for (int i = 0; i < kGlobalViewFields; ++i) {
        ValueField* f = &p.field[i];
        ValueField_Create(f, procs[i], procs[i] != nullptr ? &ValueField_Proc : nullptr, &p.fields.head);
        if (models[i] != nullptr) {
            Ui_SetPointer(&f->head, UiProp_Binding, models[i]);
        }
        Ui_SetLayout(&f->head, kFieldRows[i].id, kFieldRows);
        const bool selector = i == GlobalField_Selector;
        Ui_SetPointer(&f->head, UiProp_Style, selector ? &kFieldStyle : &g_readStyle);
        Ui_Append(&p.fields.head, &f->head);
        Ui_Send(&f->head, UiMsg_Set, UiProp_Font, 0, 0);
        Ui_Send(&f->head, UiMsg_Set, UiProp_TextColour, selector ? kColourInk : kColourWell, 0);
        // The selector is the one field that can take the focus; the other four are read-outs.
        Ui_Send(&f->head, UiMsg_Set, UiProp_NoFocus, selector ? 0 : 1, 0);
    }
    Ui_Send(&p.field[GlobalField_Input].head, UiMsg_Set, UiProp_Align, 1, 0);
    Ui_Send(&p.field[GlobalField_Pair].head, UiMsg_Set, UiProp_Align, 0, 0);
    // The selector is the panel's first child, so the panel's focus is already on it and moving
    // it there sets nothing: the field is told itself, or the page would show no focus at all.
    Panel_FocusChild(&p.fields, GlobalField_Selector, false, nullptr);
    Ui_Send(&p.field[GlobalField_Selector].head, UiMsg_Set, UiProp_Focus, 1, 0);
}

// The switch hands back the newly current child through the last argument. That child is activated
// before it is painted, so its bindings and subscriptions already belong to the current channel
// when it draws. The answer returned is that of the switch, not of the paint.
intptr_t OpenSubPage(int index)
{
    UiObject* child = nullptr;
    const intptr_t answer = Ui_SendPointer(Group(), UiMsg_Set, UiProp_Current, index, &child);
    Ui_Send(child, UiMsg_Activate, 0, 0, 0);
    Ui_Send(child, UiMsg_Paint, 0, 0, 0);
    return answer;
}

intptr_t GroupOk(intptr_t a, intptr_t b, intptr_t c)
{
    UiObject* page = nullptr;
    const intptr_t index = Ui_GetCurrentChild(Group(), &page);
    if (index == GlobalSubPage_View) {
        const intptr_t selected = Ui_Send(&GlobalViewSelector.head, UiMsg_Get, UiProp_Value);
        // Selector 0 opens index 1, the I/O settings, and selector 1 opens index 2, the channel
        // config. The clamp keeps any other value within these two.
        return OpenSubPage(static_cast<int>(std::clamp<intptr_t>(selected, 0, 1)) + 1);
    }
    if (index != GlobalSubPage_IoSettings && index != GlobalSubPage_ChannelConfig) {
        return 0;
    }
    // An open dialog gets OK before the focused field is looked at. Otherwise OK on a question
    // shown over the page would reach the field behind it, or leave the page if that field is
    // EXIT.
    UiObject* modal = Ui_PageModal(page);
    if (modal != nullptr) {
        return Ui_SendPointer(modal, UiMsg_Ok, a, b, page);
    }
    // EXIT is recognised by its row id and handled here, so the EXIT fields themselves need no OK
    // code.
    const int32_t id = GlobalViewGroup_FocusedId();
    if (id == kIdIoSettingsExit || id == kIdChannelConfigExit) {
        return OpenSubPage(GlobalSubPage_View);
    }
    UiObject* panel = page != nullptr ? page->firstChild : nullptr;
    UiObject* field = nullptr;
    Ui_GetCurrentChild(panel, &field);
    return Ui_Send(field, UiMsg_Ok, a, b, c);
}

}  // namespace

// ---- Texts ------------------------------------------------------------------------------------

void GlobalInput_Format(int32_t v, int32_t linked, char* out, size_t size)
{
    // With no buffer or no room even for the terminator, nothing is written.
    if (out == nullptr || size == 0) {
        return;
    }
    // Off is tested before the link, so a linked channel without an input reads "Off" and not a
    // pair of numbers.
    if (v < 0) {
        std::snprintf(out, size, "Off");
    } else if (linked != 0) {
        // Both halves of a pair give the same text: v = 2 gives 2 + 1 - 0 = 3, and v = 3 gives 3 +
        // 1 - 1 = 3, so each reads "3 & 4". Unlinked, v = 2 is shown simply as "3", since indexes
        // count from 0 and the display from 1.
        const int32_t first = v + 1 - v % 2;
        std::snprintf(out, size, "%d & %d", static_cast<int>(first), static_cast<int>(first + 1));
    } else {
        std::snprintf(out, size, "%d", static_cast<int>(v + 1));
    }
}

// The text is made for the channel whose model is bound, worked out from the model's id, and not
// from the current channel directly. What the field shows therefore changes when it is rebound.
intptr_t GlobalInputField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    auto* f = ValueField_Of(object);
    switch (msg) {
    case UiMsg_Get:
        if (a == UiProp_Text && c != 0) {
            const int32_t id = f->model != nullptr ? static_cast<int32_t>(Ui_Send(f->model, UiMsg_Get, UiProp_Id)) : -1;
            // The id block holds one id per channel, so the distance from its base is the channel.
            // An id outside the block, such as the -1 used when no model is bound, is answered
            // with 0 and leaves the buffer alone.
            const int ch = id - kIdChannelInput;
            if (ch < 0 || ch >= kStatusChannels) {
                return 0;
            }
            GlobalInput_Format(Status_Input(ch), Status_PairLink(ch), Ui_Ptr<char>(c),
                               b > 0 ? static_cast<size_t>(b) : kUiTextCopyDefault);
            return 1;
        }
        break;
    case UiMsg_Activate: {
        const int32_t ch = Current();
        Ui_SetPointer(object, UiProp_Binding, &ChannelInput.elements[ch].head);
        // The text depends on the link as well as on the input, hence a subscription to the link
        // id too.
        Ui_Subscribe(Hub(), kIdPairLink + ch, object);
        break;
    }
    case UiMsg_Notify:
        // This accepts the whole span of ids from the pair links up to kIdChannelPresent, so it
        // relies on how those id blocks are ordered. Other notices go on to the base procedure.
        if (a == kUiNotifyChange && b >= kIdPairLink && b <= kIdChannelPresent) {
            Ui_Send(object, UiMsg_Paint, 0, 0, 0);
            return 1;
        }
        break;
    default: break;
    }
    return ValueField_Proc(object, msg, a, b, c);
}

// The name is read from the current channel's input model at the moment of asking, so no copy here
// can go stale. The size passed on is the caller's, or the default when none is given, cut to
// kStatusNameSize.
intptr_t GlobalDeviceField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Get && a == UiProp_Text && c != 0) {
        const size_t size = std::min<size_t>(b > 0 ? static_cast<size_t>(b) : kUiTextCopyDefault, kStatusNameSize);
        return Ui_Send(&ChannelInput.elements[Current()].head, UiMsg_Get, UiProp_Text, static_cast<intptr_t>(size), c);
    }
    return ValueField_Proc(object, msg, a, b, c);
}

// Value reads and adjustments are answered here with 0 because these fields have no model bound;
// everything else, the text included, is left to the base procedure.
intptr_t GlobalExitField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if ((msg == UiMsg_Get || msg == UiMsg_Adjust) && a == UiProp_Value) {
        return 0;
    }
    return ValueField_Proc(object, msg, a, b, c);
}

intptr_t GlobalViewFields_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Activate: {
        // Rebinding precedes the panel's own activation, so whatever that does with the fields
        // already meets the current channel's models.
        RebindFields();
        const intptr_t answer = Panel_Proc(object, msg, a, b, c);
        const int32_t ch = Current();
        Ui_Subscribe(Hub(), kUiIdCurrentChannel, object);
        Ui_Subscribe(Hub(), kIdPairLink + ch, object);
        Ui_Subscribe(Hub(), kIdChannelInput + ch, object);
        return answer;
    }
    case UiMsg_Notify:
        if (a == kUiNotifyChange && b == kUiIdCurrentChannel) {
            RebindFields();
            Ui_Send(object, UiMsg_Paint, 0, 0, 0);
            return 1;
        }
        return Panel_Proc(object, msg, a, b, c);
    default: return Panel_Proc(object, msg, a, b, c);
    }
}

// ---- The grid ---------------------------------------------------------------------------------

UiRect GlobalGridCell_Rect(int k)
{
    // Cell 10 is column 2, row 1, which puts it at x = 9 + 76 = 85 and y = 23 + 13 = 36. An index
    // out of range gives the nearest end cell: -1 the rectangle of cell 0, 64 that of cell 63.
    const int c = std::clamp(k, 0, kGridCells - 1);
    return UiRect{kGridX + kGridPitchX * (c % kGridColumns), kGridY + kGridPitchY * (c / kGridColumns), kGridCellW,
                  kGridCellH};
}

UiRect GlobalChannelGrid_Rect() { return Frame_Rect(GlobalChannelGrid.panel.frame); }

// A cell does not decide how it looks; it carries out the paint requests PaintCell sends it.
// PlaceRect answers with the rectangle as the frame holds it, Rect with the grid's origin taken
// off, so (85, 36) becomes (76, 13).
intptr_t GlobalGridCell_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    auto* frame = UiObject_AsClass<Frame>(object, &GlobalGridCell_Proc);
    const UiRect own = Frame_Rect(*frame);
    if (msg == UiMsg_Get && (a == UiProp_PlaceRect || a == UiProp_Rect) && c != 0) {
        UiRect r = own;
        if (a == UiProp_Rect) {
            r.x -= kGridX;
            r.y -= kGridY;
        }
        *Ui_Ptr<UiRect>(c) = r;
        return 1;
    }
    if (msg == UiMsg_Paint) {
        // A paint without a request is acknowledged and draws nothing, as the drawing is driven
        // from GlobalChannelGrid_PaintAll.
        if (a == 0) {
            return 1;
        }
        if (a == PaintReq_Image) {
            // A page background number stands for an empty cell. PaintCell sends kImageGlobal0
            // whichever sub-page is shown, so the number is not drawn: the background under the
            // cell is restored instead.
            if (IsSubPageBackground(b)) {
                UiRect r = own;
                return Ui_PaintRect(UiMsg_Paint, PaintReq_RestoreBackground, 0, r);
            }
            return Ui_PaintWidget(UiMsg_Paint, PaintReq_ImagePart, b, object);
        }
        // Remaining requests, such as the fills from PaintCell, are confined to the small marker
        // square and leave the rest of the cell as it is.
        UiRect marker = MarkerOf(own);
        return Ui_PaintRect(UiMsg_Paint, static_cast<int>(a), b, marker);
    }
    if (msg == UiMsg_PaintFocus) {
        return 1;
    }
    return Frame_Proc(object, msg, a, b, c);
}

namespace {

// The image goes down first because outlines and marker lie on top of it. A selected cell has a
// marker in either case, in the focus colour if its input is its own and the alert colour if
// shared. An unselected cell has one just when its channel is present and shares its input.
void PaintCell(int k, bool selected)
{
    UiObject* cell = &GlobalChannelGrid.cells[k].head;
    const bool present = Status_Present(k) == 1;
    Ui_Send(cell, UiMsg_Paint, PaintReq_Image, present ? kImageGlobCh : kImageGlobal0, 0);
    const UiRect r = GlobalGridCell_Rect(k);
    if (selected) {
        // One pixel is added on each side, so cell 0 at (9, 23, 35, 11) gets an outer outline at
        // (8, 22, 37, 13). With the outline on the cell's own edge this makes a two pixel border.
        UiRect grown{std::max(0, r.x - 1), std::max(0, r.y - 1), std::max(0, r.w + 2), std::max(0, r.h + 2)};
        UiRect own = r;
        Ui_PaintRect(UiMsg_Paint, PaintReq_Outline, kColourSelect, grown);
        Ui_PaintRect(UiMsg_Paint, PaintReq_Outline, kColourSelect, own);
        Ui_Send(cell, UiMsg_Paint, PaintReq_Fill, ChannelInput_IsUnique(k) ? kColourFocus : kColourAlert, 0);
    } else if (present && !ChannelInput_IsUnique(k)) {
        Ui_Send(cell, UiMsg_Paint, PaintReq_Fill, kColourAlert, 0);
    }
}

}  // namespace

// For a linked pair the index is first moved to the even channel, then stepped on once inside the
// loop so that both cells are drawn selected. With channel 5 current and linked, i becomes 4;
// painting cell 4 raises it to 5, cell 5 is painted selected too, and being odd it raises nothing
// further. A list without a current child counts as cell 0.
void GlobalChannelGrid_PaintAll()
{
    int32_t i = ChildList_CurrentIndex(&GlobalChannelGrid.panel.children);
    i = std::clamp(i, 0, kGridCells - 1);
    const bool linked = Status_PairLink(i) != 0;
    if (linked) {
        i -= i % 2;
    }
    for (int k = 0; k < kGridCells; ++k) {
        if (k == i) {
            PaintCell(k, true);
            if (linked && i % 2 == 0) {
                ++i;
            }
        } else {
            PaintCell(k, false);
        }
    }
}

intptr_t GlobalChannelGrid_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    ChildList* cells = &GlobalChannelGrid.panel.children;
    switch (msg) {
    case UiMsg_Activate: {
        Panel_Proc(object, msg, a, b, c);
        const int32_t ch = Current();
        // XOR with 1 gives the other half of the pair, 5 for 4 and 4 for 5. Its link and input
        // matter because the partner may be outlined along with the current channel.
        for (int32_t id : {kIdDeviceList, kUiIdCurrentChannel, kIdPairLink + ch, kIdPairLink + (ch ^ 1),
                           kIdChannelInput + ch, kIdChannelInput + (ch ^ 1)}) {
            Ui_Subscribe(Hub(), id, object);
        }
        ChildList_Select(cells, ch, nullptr);
        return 1;
    }
    case UiMsg_Notify:
        // A channel change moves the list's selection, which is what PaintAll starts from. Any
        // other change repaints the whole grid, since one new input can alter whether several
        // channels count as sharing.
        if (a == kUiNotifyChange && b == kUiIdCurrentChannel) {
            ChildList_Select(cells, Current(), nullptr);
        } else if (a == kUiNotifyChange) {
            GlobalChannelGrid_PaintAll();
        }
        return 1;
    case UiMsg_Paint: GlobalChannelGrid_PaintAll(); return 1;
    case UiMsg_PaintFocus: return 1;
    default: return Panel_Proc(object, msg, a, b, c);
    }
}

void GlobalChannelGrid_AppendTo(UiObject* page) { Ui_Append(page, GridObject()); }

namespace {

void BuildGrid()
{
    GlobalChannelGridRecord& g = GlobalChannelGrid;
    Panel_Create(&g.panel, &GlobalChannelGrid_Proc, &Panel_Proc, Self());
    Ui_SetPointer(&g.panel.head, UiProp_Style, &kPanelStyle);
    // The area runs from the first cell's corner to the last cell's far edge, without a trailing
    // gap: 38 * 7 + 35 = 301 wide and 13 * 7 + 11 = 102 high.
    UiRect area{kGridX, kGridY, kGridPitchX * (kGridColumns - 1) + kGridCellW,
                kGridPitchY * (kGridCells / kGridColumns - 1) + kGridCellH};
    Ui_SetPointer(&g.panel.head, UiProp_Rect, &area);
    GlobalChannelGrid_AppendTo(Self());
    for (int k = 0; k < kGridCells; ++k) {
        Frame* cell = &g.cells[k];
        Frame_Create(cell, &GlobalGridCell_Proc, &Frame_Proc, &g.panel.head);
        Ui_SetPointer(&cell->head, UiProp_Style, &g_cellStyle);
        Ui_Append(&g.panel.head, &cell->head);
        UiRect r = GlobalGridCell_Rect(k);
        Ui_SetPointer(&cell->head, UiProp_Rect, &r);
    }
    ChildList_Select(&g.panel.children, 0, nullptr);
}

}  // namespace

// ---- Pages ------------------------------------------------------------------------------------

namespace {

// The device list read again, and with it which channels are present. Absent channels are not
// skipped meanwhile: a channel that goes absent is no reason to move the current channel here.
void RefreshDevices()
{
    UiObject* skip = &SkipAbsentChannels.head;
    // The former value is kept and put back, not a fixed 1, so a user who has skipping switched
    // off keeps it off.
    const intptr_t former = Ui_Send(skip, UiMsg_Get, UiProp_Value);
    Ui_Send(skip, UiMsg_Set, UiProp_Value, 0, 0);
    Ui_Send(&DeviceListObject.head, UiMsg_Build, 0, 0, 0);
    Ui_Send(skip, UiMsg_Set, UiProp_Value, former, 0);
}

}  // namespace

intptr_t GlobalSubPage_Activate(UiObject* page, intptr_t a, intptr_t b)
{
    UiObject* skip = &SkipAbsentChannels.head;
    const intptr_t former = Ui_Send(skip, UiMsg_Get, UiProp_Value);
    Ui_Send(skip, UiMsg_Set, UiProp_Value, 0, 0);
    // Both the page's activation and the status link's must run while skipping is off, so the
    // setting is restored after the second. The caller gets the page's answer.
    const intptr_t answer = PageBase_Activate(page, a, b, Hub());
    ChannelStateLink_Proc(nullptr, UiMsg_Activate, a, b, Ui_Word(Hub()));
    Ui_Send(skip, UiMsg_Set, UiProp_Value, former, 0);
    return answer;
}

intptr_t GlobalViewPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    // The device list is read before activation, so that fields and grid start from the channels
    // present now.
    case UiMsg_Activate: RefreshDevices(); return GlobalSubPage_Activate(object, a, b);
    case UiMsg_Update: PageBase_Proc(object, msg, a, b, c); return Ui_Send(object, UiMsg_Paint, 0, 0, 0);
    case UiMsg_Build:
        BuildFields();
        ChannelBar_Create(&GlobalViewPage.bar, nullptr, nullptr, object);
        BuildGrid();
        return 1;
    default: return PageBase_Proc(object, msg, a, b, c);
    }
}

// Activation puts the overview back as the current sub-page before the switcher acts on it, so
// entering the Global view starts there even if it was left on another sub-page.
intptr_t GlobalViewGroup_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Activate:
        Ui_Send(object, UiMsg_Set, UiProp_Current, GlobalSubPage_View, 0);
        Switcher_Proc(object, msg, a, b, c);
        return 1;
    case UiMsg_Ok: return GroupOk(a, b, c);
    case UiMsg_Update:
        // A unit that came or went, or a new cluster: the grid of the shown sub-page follows the
        // channels present now, not those of the last activation.
        RefreshDevices();
        return Switcher_Proc(object, msg, a, b, c);
    case UiMsg_Build:
        // The order of these three calls fixes the sub-page indexes 0, 1 and 2 that GroupOk and
        // the hit test compare with.
        Ui_Append(object, Self());
        Ui_Append(object, IoSettingsPage_Object());
        Ui_Append(object, ChannelConfigPage_Object());
        Ui_Send(object, UiMsg_Set, UiProp_Current, GlobalSubPage_View, 0);
        Switcher_Proc(object, msg, a, b, c);
        return 1;
    default: break;
    }
    return Switcher_Proc(object, msg, a, b, c);
}

// The reset must come first, as it would erase the registrations that follow. Nothing is appended
// to the group yet; that waits for its build message.
UiObject* GlobalViewGroup_Create(UiObject* root)
{
    GlobalView_ResetForTest();
    Switcher_InitStatic(&GlobalViewGroup, &GlobalViewGroup_Proc, root);
    PageRecord_InitStatic(&GlobalViewPage.page, &GlobalViewPage_Proc, Group(), kImageGlobal0);
    IoSettingsPage_Init(Group());
    ChannelConfigPage_Init(Group());
    return Group();
}

int32_t GlobalViewGroup_FocusedId()
{
    UiObject* page = nullptr;
    Ui_GetCurrentChild(Group(), &page);
    UiObject* panel = page != nullptr ? page->firstChild : nullptr;
    UiObject* field = nullptr;
    // A missing page, panel or current child gives 0, which matches neither EXIT id in GroupOk.
    if (panel == nullptr || Ui_GetCurrentChild(panel, &field) < 0 || field == nullptr) {
        return 0;
    }
    return static_cast<int32_t>(Ui_Send(field, UiMsg_Get, UiProp_RowId));
}

// On the grid a click is turned into a cell by whole pitches: (100, 40) gives column (100 - 9) /
// 38 = 2 and row (40 - 23) / 13 = 1, thus channel 10. A click in the gap between cells counts for
// the cell to its left or above, and one beside the grid goes to the nearest edge cell.
int GlobalViewGroup_HitTest(int x, int y)
{
    if (y < kGridClickLimitY) {
        const UiRect grid = GlobalChannelGrid_Rect();
        const int column = std::clamp((x - grid.x) / kGridPitchX, 0, kGridColumns - 1);
        const int row = std::clamp((y - grid.y) / kGridPitchY, 0, kGridCells / kGridColumns - 1);
        Ui_Send(&CurrentChannel.head, UiMsg_Set, UiProp_Value, kGridColumns * row + column, 0);
        // The update carries the channel read back after the set, not the number computed from the
        // click. It reaches the group, which refreshes the devices and passes the message to the
        // switcher.
        Ui_Send(Group(), UiMsg_Update, Current(), 0, 0);
        return 1;
    }
    UiObject* page = nullptr;
    const intptr_t index = Ui_GetCurrentChild(Group(), &page);
    if (index == GlobalSubPage_IoSettings) {
        return Page_HitTest(x, y, page, IoSettingsPage_Rows());
    }
    if (index == GlobalSubPage_ChannelConfig) {
        return Page_HitTest(x, y, page, ChannelConfigPage_Rows());
    }
    return 0;
}

// GlobalViewGroup_Create runs this as well, so it is part of normal start-up. The records of the
// two editing sub-pages are cleared by their own Init functions.
void GlobalView_ResetForTest()
{
    GlobalViewGroup = Switcher{};
    GlobalViewPage = GlobalViewPageRecord{};
    GlobalChannelGrid = GlobalChannelGridRecord{};
    GlobalViewSelector = ParamModel{};
    GlobalClusterLetter = ParamModel{};
}

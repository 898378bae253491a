/*
 * Runs a page with two children, a field panel and a 64-cell channel grid, where which of them is
 * current decides how keys, encoders and clicks are read. Build binds each cell to a GroupFlag
 * object, so membership changes go out as Set messages to those flags and the cells draw whatever
 * the flags hold. GroupPage_Proc sends row steps through OnAdjust, which moves within the grid or
 * switches child through EnterOrLeave. Curve edits go to the field panel and the shared curve
 * code, which work on GroupEqBand. Activation selects the fields first, then activates the base
 * page, then polls the members' bands so that the markers start from fresh values.
 */
#include "pages/geq/GroupPage.h"

#include "pages/channel/ChannelStatus.h"
#include "pages/channel/CopyPasteBox.h"
#include "pages/eq/EqParamStore.h"
#include "pages/geq/GeqCurvePanel.h"
#include "pages/geq/GraEqPage.h"
#include "pages/channel/EqResetDialog.h"
#include "pages/views/EqSectionKeys.h"
#include "pages/channel/GeqEditors.h"
#include "panel/draw/Lcd.h"
#include "panel/object/NotifyHub.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/SharedStyles.h"
#include "panel/widgets/WidgetSupport.h"

#include <algorithm>

GroupPageRecord GroupPage;
ParamModel GroupEqBand[kGeqBands];
ParamModel GroupMenu;
// Looked up by the menu's value, so the order must match the GroupMenu_ constants; value 3 shows
// "Exit Group Select".
const char* const GroupMenuNames[] = {"Set Group", "Clear Group", "Reset Graph", "Exit Group Select", nullptr};

namespace {

constexpr int kChildFields = 0;
constexpr int kChildGrid = 1;
constexpr int32_t kGridTop = 197;
// The state is added as two bits: a focused member is 78 + 1 + 2 = 81.
constexpr int kImageNotMember = 78;  // + 1 member, + 2 focused
// Subtracted from a cell's panel position to get its position inside the grid.
constexpr UiRect kGridOrigin{7, 197, 0, 0};

// Row order is also field order: GroupPage_FocusedId uses the focused child's index to pick an id
// from this table.
const LayoutRow kFieldRows[] = {
    {kGeqIdBandCursor, 9, 173, 61, 14, GeqBandNames, nullptr, 0, 0, PaintReq_Text, nullptr},
    {kGroupIdBand, 75, 173, 61, 14, nullptr, "dB", 2, 0, PaintReq_ValueQuarter, nullptr},
    {kGroupIdMenu, 153, 173, 93, 14, GroupMenuNames, nullptr, 0, 0, PaintReq_Text, nullptr},
    {kTableEnd, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr},
};
// One row serves all 64 cells. Its position stays 0, 0 because GroupCell_Proc answers the
// rectangle requests from the channel number.
const LayoutRow kCellRows[] = {
    {kGroupIdFlag, 0, 0, 18, 9, nullptr, nullptr, 0, 0, 0, nullptr},
    {kTableEnd, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr},
};
constexpr ParamDescriptor kMenuRows[] = {
    {kGroupIdMenu, 0, 0, 2, kLockClassGeq, {}},
    {kParamDescriptorEnd, 0, 0, 0, 0, {}},
};

UiObject* Self() { return &GroupPage.page.head; }
UiObject* Modal() { return GroupPage.page.modal; }
UiObject* Grid() { return &GroupPage.grid.head; }
UiObject* Fields() { return &GroupPage.fields.head; }
UiObject* Editor() { return &GroupPage.editor.head; }

bool Locked() { return LockGate_IsLocked(kLockClassGeq); }

// Bundles pointers to this page's static bands, editor and value field for the shared curve code;
// it holds no state of its own, so it is made anew for each call.
GeqCurvePage Curve() { return GeqCurvePage{GroupEqBand, &GroupPage.editor, &GroupPage.field[1], kGeqQueryGroup}; }

// A negative index becomes 0, so callers can use the result as a channel number without checking
// it.
int FocusedCell() { return std::max(0, ChildList_CurrentIndex(&GroupPage.grid.children)); }

int CellIndex(UiObject* object)
{
    const auto* f = ValueField_Of(object);
    const ptrdiff_t k = f - &GroupPage.cell[0];
    return k >= 0 && k < kGroupChannels ? static_cast<int>(k) : 0;
}

// Acts on the panel's current child only, so clear the flag before moving to another child and set
// it afterwards.
void SetFocusFlag(UiObject* panel, intptr_t on)
{
    UiObject* current = ChildList_Current(&Panel_Of(panel)->children, nullptr);
    Ui_Send(current, UiMsg_Set, UiProp_Focus, on);
}

void RepaintMarkers()
{
    GeqBandEditor& e = GroupPage.editor;
    for (int b = 0; b < e.markerCount; ++b) {
        Ui_Send(&e.marker[b].head, UiMsg_Update);
        Ui_Send(&e.marker[b].head, UiMsg_Paint);
    }
}

// The flag of channel k through its object (so the lock gate and the membership words follow);
// a stereo-linked pair joins and leaves together.
void SetMember(int k, int32_t v)
{
    // The range first..last covers the channels whose bands are re-read below: one channel, or
    // both halves of a linked pair. Channel 7 in a pair gives 7 & ~1 = 6, so 6 and 7.
    int first = k;
    int last = k;
    if (Status_PairLink(k) == 0) {
        Ui_Send(&GroupFlag[k].head, UiMsg_Set, UiProp_Value, v);
    } else {
        first = k & ~1;
        last = first + 1;
        Ui_Send(&GroupFlag[first].head, UiMsg_Set, UiProp_Value, v);
        // The second half takes the value the first one really holds after its Set, not v. If the
        // first refused the change, the pair still ends up equal.
        Ui_Send(&GroupFlag[last].head, UiMsg_Set, UiProp_Value, GroupFlag[first].value);
    }
    // A new member's bands count for the markers from now on: read them fresh.
    for (int ch = first; ch <= last; ++ch) {
        for (int b = 0; b < kGeqBands; ++b) {
            Ui_Send(&EqParams.graEqGain[GraEqIndex(ch, b)].head, UiMsg_Update, 1);
        }
    }
    // Comes after the gain updates, so the markers are judged on the new values.
    RepaintMarkers();
}

void Toggle(int k)
{
    // A linked pair is judged by its even channel. With 4 and 5 linked, toggling 5 looks at flag 4
    // and gives both channels the opposite of it.
    const int e = Status_PairLink(k) == 0 ? k : (k & ~1);
    SetMember(k, GroupFlag[e].value == 0 ? 1 : 0);
}

void FocusCell(int ch) { Panel_FocusChild(&GroupPage.grid, ch, true, nullptr); }

intptr_t EnterOrLeave(bool enter)
{
    // Each panel keeps its own current child, so the focus flag is taken off one panel and put on
    // the other; otherwise both would show a focused child. The menu value is written directly,
    // without a Set message, and shows what the menu offers in the new state.
    if (enter) {
        GroupMenu.value = GroupMenu_Exit;
        SetFocusFlag(Fields(), 0);
        ChildList_Select(&GroupPage.page.children, kChildGrid, nullptr);
        SetFocusFlag(Grid(), 1);
    } else {
        GroupMenu.value = GroupMenu_Set;
        SetFocusFlag(Grid(), 0);
        ChildList_Select(&GroupPage.page.children, kChildFields, nullptr);
        SetFocusFlag(Fields(), 1);
    }
    Ui_Send(Fields(), UiMsg_Paint);
    Ui_Send(Grid(), UiMsg_Paint);
    return 1;
}

intptr_t OnAdjust(intptr_t a, intptr_t b, intptr_t c)
{
    const bool grid = GroupPage_GridCurrent();
    if (a == UiProp_FocusRow) {
        if (grid) {
            // A row is 16 cells. From cell 20 one step up gives 4; from cell 5 it gives -11, which
            // is above the grid and returns to the fields. The 64-bit sum keeps a large step from
            // wrapping.
            const int64_t target = int64_t{FocusedCell()} + 16 * int64_t{b};
            if (target >= 0) {
                return Panel_FocusChild(&GroupPage.grid, target, true, nullptr);
            }
            return EnterOrLeave(false);
        }
        // Only a downward step enters the grid from the fields; the size of the step does not
        // matter.
        return b >= 1 ? EnterOrLeave(true) : 0;
    }
    if (a == UiProp_CurrentChannelStep) {
        // The step moves the focus between cells and is ignored while the fields are current.
        return grid ? Ui_Send(Grid(), UiMsg_Adjust, UiProp_Focus, b) : 0;
    }
    return PageBase_Proc(Self(), UiMsg_Adjust, a, b, c);
}

// Asks for the present state, band gains and low cut of each member, skipping the other channels.
// The markers are updated last because they depend on those values.
void PollMembers()
{
    for (int ch = 0; ch < kGroupChannels; ++ch) {
        if (GroupModel_IsMember(ch) == 0) {
            continue;
        }
        Ui_Send(&ChannelPresent.head, UiMsg_Update, 1, ch, 0);
        for (int b = 0; b < kGeqBands; ++b) {
            Ui_Send(&EqParams.graEqGain[GraEqIndex(ch, b)].head, UiMsg_Update, 1);
        }
        Ui_Send(&EqParams.graEqLowCut[ch].head, UiMsg_Update, 1);
    }
    GeqBandEditor& e = GroupPage.editor;
    for (int b = 0; b < e.markerCount; ++b) {
        Ui_Send(&e.marker[b].head, UiMsg_Update, 1);
    }
}

void Build(UiObject* object)
{
    GroupPageRecord& p = GroupPage;
    // The shared objects and the flags have to exist before the fields and cells below are bound
    // to them.
    GeqShared_Build(object);
    GroupModel_Build(object);
    Panel_Create(&p.fields, &GroupFieldPanel_Proc, &Panel_Proc, object);
    Ui_SetPointer(Fields(), UiProp_Style, &kPanelStyle);
    Ui_Append(object, Fields());
    GeqCurve_BuildBands(GroupEqBand, kGroupIdBand, object);
    ParamModel_Create(&GroupMenu, nullptr, nullptr, object);
    Ui_SetDescriptors(&GroupMenu.head, kGroupIdMenu, kMenuRows);
    Ui_SetPointer(&GroupMenu.head, UiProp_NotifyTarget, &ParamNotifyHub.head);
    Ui_Send(&GroupMenu.head, UiMsg_Build, kGroupIdMenu, 0, 0);
    GeqCurve_BuildFields(p.field, Fields(), GroupEqBand, &GroupMenu.head, &GroupMenuAction, kFieldRows);
    // Starts on the last field, the menu, so that OK acts on "Set Group" at once.
    Panel_FocusChild(&p.fields, kGroupFields - 1, false, nullptr);

    Panel_Create(&p.grid, &GroupChannelGrid_Proc, &Panel_Proc, object);
    Ui_SetPointer(Grid(), UiProp_Style, &kPanelStyle);
    Ui_Append(object, Grid());
    for (int ch = 0; ch < kGroupChannels; ++ch) {
        ValueField* f = &p.cell[ch];
        ValueField_Create(f, &GroupCell_Proc, &ValueField_Proc, Grid());
        // The cell keeps no membership of its own; it reads the flag through this binding, so a
        // change made elsewhere shows at its next paint.
        Ui_SetPointer(&f->head, UiProp_Binding, &GroupFlag[ch].head);
        Ui_SetLayout(&f->head, kGroupIdFlag, kCellRows);
        Ui_SetPointer(&f->head, UiProp_Style, &kPanelStyle);
        Ui_Append(Grid(), &f->head);
    }

    ParamModel* bands[kGeqBands];
    for (int b = 0; b < kGeqBands; ++b) {
        bands[b] = &GroupEqBand[b];
    }
    GeqBandEditor_Create(&p.editor, &GroupEqEditor_Proc, object, bands, kGeqQueryGroup);
    ChildList_Select(&p.page.children, kChildFields, nullptr);
    Ui_Append(object, &GroupMembership);
    // Reads the present hooks and replaces two of them, so hooks set by others survive.
    GeqEditorsHooks hooks = GeqEditors_Hooks();
    hooks.groupEqEditor = Editor();
    hooks.groupFlag = &GroupModel_IsMember;
    GeqEditors_SetHooks(hooks);
}

}  // namespace

// ---- Grid -------------------------------------------------------------------------------------

UiRect GroupCell_Rect(int ch)
{
    // Columns 8 to 15 start 6 pixels further right, leaving a gap in the middle of each row.
    // Channel 24 is column 8, row 1: x = 17 + 144 = 161, y = 197 + 9 = 206.
    const int c = ch % 16;
    const int r = ch / 16;
    return UiRect{(c <= 7 ? 11 : 17) + 18 * c, kGridTop + 9 * r, 18, 9};
}

int GroupCell_AtPoint(int x, int y)
{
    // Only points on the panel can be on the grid; far ones would overflow the arithmetic below.
    if (x < 0 || x >= kLcdWidth || y < 0 || y >= kLcdHeight) {
        return -1;
    }
    // Tries the left half's origin first, then the right half's. A point in the gap goes to column
    // 7: x = 158 gives 147 / 18 = 8, then 141 / 18 = 7. At x = 161 both give 8.
    int c = (x - 11) / 18;
    if (c > 7) {
        c = (x - 17) / 18;
    }
    const int r = (y - kGridTop) / 9;
    return 16 * r + c;
}

intptr_t GroupCell_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    auto* f = ValueField_Of(object);
    const int ch = CellIndex(object);
    const UiRect r = GroupCell_Rect(ch);
    switch (msg) {
    case UiMsg_Get:
        if (a == UiProp_Image) {
            const int member = f->model != nullptr && Ui_Send(f->model, UiMsg_Get, UiProp_Value) != 0 ? 1 : 0;
            // Focus is part of the image number, so a cell needs no separate focus drawing.
            return kImageNotMember + member + (f->frame.focused != 0 ? 2 : 0);
        }
        if (a == UiProp_PlaceRect && c != 0) {
            *Ui_Ptr<UiRect>(c) = r;
            return 1;
        }
        // Relative to the grid and one pixel lower in height than the 9-pixel row pitch. Channel
        // 24 becomes 154, 9, 18, 8.
        if (a == UiProp_Rect && c != 0) {
            *Ui_Ptr<UiRect>(c) = UiRect{r.x - kGridOrigin.x, r.y - kGridOrigin.y, 18, 8};
            return 1;
        }
        break;
    case UiMsg_Paint:
    // Both messages paint the whole image, because the image already carries the focus state.
    case UiMsg_PaintFocus: Ui_PaintWidget(UiMsg_Paint, PaintReq_ImagePart, 0, object); return 1;
    default: break;
    }
    return ValueField_Proc(object, msg, a, b, c);
}

intptr_t GroupChannelGrid_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Adjust:
        // Curve encoders keep working while the grid is current; the field panel handles them.
        if (a == UiProp_Encoder2 || a == UiProp_Encoder3 || a == UiProp_Encoder4) {
            return Ui_Send(Fields(), msg, a, b, c);
        }
        if (a == UiProp_Value) {
            // The value encoder joins (up) or leaves (down) the focused channel.
            if (b != 0) {
                SetMember(FocusedCell(), b > 0 ? 1 : 0);
            }
            return 1;
        }
        return Panel_Proc(object, msg, a, b, c);
    case UiMsg_Activate: {
        const intptr_t answer = Panel_Proc(object, msg, a, b, c);
        // The grid opens on the current channel. This happens even when the fields are current, so
        // the flag set next depends on which child has the focus.
        Panel_FocusChild(&GroupPage.grid, Ui_CurrentChannel(), false, nullptr);
        SetFocusFlag(object, GroupPage_GridCurrent() ? 1 : 0);
        Ui_Subscribe(&ParamNotifyHub.head, kUiIdCurrentChannel, object);
        return answer;
    }
    case UiMsg_Notify:
        // The cell focus follows a channel selected elsewhere, but is shown only if the grid is
        // current.
        if (a == kUiNotifyChange && b == kUiIdCurrentChannel) {
            FocusCell(Ui_CurrentChannel());
            SetFocusFlag(object, GroupPage_GridCurrent() ? 1 : 0);
            return 1;
        }
        return Panel_Proc(object, msg, a, b, c);
    case UiMsg_Ok: Toggle(FocusedCell()); return 1;
    case UiMsg_Action:
        // Clears each flag directly rather than through SetMember: pairs need no care when all
        // flags go to 0, and no bands have to be re-read for an empty group.
        for (ParamModel& flag : GroupFlag) {
            Ui_Send(&flag.head, UiMsg_Set, UiProp_Value, 0);
        }
        Ui_Send(object, UiMsg_Paint);
        RepaintMarkers();
        return 1;
    case UiMsg_Paint:
        for (ValueField& cell : GroupPage.cell) {
            Ui_Send(&cell.head, UiMsg_Paint);
        }
        return 1;
    default: return Panel_Proc(object, msg, a, b, c);
    }
}

// ---- Fields -----------------------------------------------------------------------------------

intptr_t GroupFieldPanel_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    intptr_t answer = 0;
    // The shared curve code gets the first chance at each message; a true result means that answer
    // holds the reply.
    if (GeqCurvePanel_Handle(Curve(), object, msg, a, b, c, &answer)) {
        return answer;
    }
    return Panel_Proc(object, msg, a, b, c);
}

intptr_t GroupMenuAction(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    // Puts the menu back to its first entry, then leaves the rest of the activation to the base
    // procedure.
    case UiMsg_Activate: GroupMenu.value = GroupMenu_Set; break;
    case UiMsg_Ok:
        switch (GroupMenu.value) {
        // Sends the page the same one-row step as the encoder, so OnAdjust does the switch to the
        // grid.
        case GroupMenu_Set: return Ui_Send(Self(), UiMsg_Adjust, UiProp_FocusRow, 1);
        // The lock is tested here, before the grid or the editor is asked to clear anything. A
        // locked request still answers 1, as handled.
        case GroupMenu_Clear: return Locked() ? 1 : Ui_Send(Grid(), UiMsg_Action);
        case GroupMenu_ResetGraph: return Locked() ? 1 : Ui_Send(Editor(), UiMsg_Action);
        default: return 1;
        }
    default: break;
    }
    return ValueField_Proc(object, msg, a, b, c);
}

// ---- Editor -----------------------------------------------------------------------------------

intptr_t GroupEqEditor_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Activate: {
        // The base activation runs first; the markers are then updated so that they show current
        // values.
        GeqBandEditor_Proc(object, msg, a, b, c);
        GeqBandEditor& e = GroupPage.editor;
        for (int k = 0; k < e.markerCount; ++k) {
            Ui_Send(&e.marker[k].head, UiMsg_Update);
        }
        return 1;
    }
    // Reached from "Reset Graph" in the menu, which has already tested the lock.
    case UiMsg_Action: GeqCurve_Zero(Curve()); return 1;
    default: return GeqBandEditor_Proc(object, msg, a, b, c);
    }
}

// ---- The page ---------------------------------------------------------------------------------

UiObject* GroupPage_Create(UiObject* root)
{
    // Wipes the widgets of an earlier build before the page head is set up. The bands and the menu
    // live outside the record and are created again by Build.
    GroupPage = GroupPageRecord{};
    PageRecord_InitStatic(&GroupPage.page, &GroupPage_Proc, root, kImageGroup);
    return Self();
}

// The page's selected child is the only record of which mode it is in, so changing the selection
// changes how input is routed.
bool GroupPage_GridCurrent() { return ChildList_CurrentIndex(&GroupPage.page.children) == kChildGrid; }

namespace {

// OK without an open box: the current child's (the grid or the field panel).
intptr_t CurrentChildOk(UiObject*, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    return GroupPage_GridCurrent() ? Ui_Send(Grid(), msg, a, b, c) : Ui_Send(Fields(), msg, a, b, c);
}

}  // namespace

intptr_t GroupPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Get:
        if (a == UiProp_PageChannel) {
            // Answers the focused cell, even while the fields are current.
            return FocusedCell();
        }
        return PageBase_Proc(object, msg, a, b, c);
    case UiMsg_Adjust:
        // An open box takes adjustments through the base page, so neither the grid nor the curve
        // moves behind it.
        if (Modal() != nullptr) {
            return PageBase_Proc(object, msg, a, b, c);
        }
        return OnAdjust(a, b, c);
    case UiMsg_Set:
        // Drags edit the curve whichever child is current.
        if (Modal() == nullptr && (a == UiProp_Encoder2 || a == UiProp_Encoder4)) {
            return Ui_Send(Fields(), msg, a, b, c);
        }
        return PageBase_Proc(object, msg, a, b, c);
    case UiMsg_Activate:
        // Every visit starts on the fields ("Set Group"), whatever was current when we left.
        ChildList_Select(&GroupPage.page.children, kChildFields, nullptr);
        PageBase_Activate(object, a, b, &ParamNotifyHub.head);
        // The members' shown bands, fresh for the markers (the flags were read back above).
        PollMembers();
        // Last, because the grid's activation handler touches its own focus flag and the fields
        // are to be the visible focus.
        SetFocusFlag(Fields(), 1);
        return 0;
    case UiMsg_Update:
        // A refresh of the whole group is dropped while locked. Values 0 to 63 below name a single
        // channel instead, and those still go on to the base page.
        if (a == kTargetGroup) {
            if (Locked()) {
                return 0;
            }
            PollMembers();
            return 0;
        }
        if (a >= 0 && a < kGroupChannels) {
            // A band of a member pushed to its limit elsewhere lights its marker at once.
            GeqCurve_FollowChannels(Curve(), static_cast<int32_t>(a), static_cast<int32_t>(a), Modal() == nullptr);
        }
        return PageBase_Proc(object, msg, a, b, c);
    case UiMsg_Paint:
    case UiMsg_PaintFocus: {
        PageBase_Proc(object, msg, a, b, c);
        // Painted after the page, so the box stays on top.
        if (Modal() != nullptr) {
            Ui_Send(Modal(), UiMsg_Paint);
        }
        return 1;
    }
    case UiMsg_Ok:
    case UiMsg_Copy:
    case UiMsg_Paste:
    case UiMsg_Reset:
        return EqSectionKeys_Route(&GroupPage.page, msg, a, b, c,
                                   {kSectionGraEq, kTargetGroup, false, &CurrentChildOk});
    case UiMsg_Build: Build(object); return 1;
    default: return PageBase_Proc(object, msg, a, b, c);
    }
}

int GroupPage_HitTest(int x, int y)
{
    if (Modal() != nullptr) {
        return Page_HitTest(x, y, Self(), kFieldRows);
    }
    if (GroupPage_GridCurrent()) {
        // A click above the grid first returns to the fields, then is tested against them as
        // usual.
        if (y < kGridTop) {
            EnterOrLeave(false);
            return Page_HitTest(x, y, Self(), kFieldRows);
        }
        // The clamp turns the -1 of a point off the panel into cell 0 and keeps the result inside
        // the 64 cells.
        const int cell = std::clamp(GroupCell_AtPoint(x, y), 0, kGroupChannels - 1);
        FocusCell(cell);
        return 1;
    }
    if (y < kGridTop) {
        return Page_HitTest(x, y, Self(), kFieldRows);
    }
    EnterOrLeave(true);
    // Runs once more at most: the grid is now current and y is not above it, so the second call
    // picks the cell.
    return GroupPage_HitTest(x, y);
}

int32_t GroupPage_FocusedId()
{
    if (Modal() != nullptr) {
        return 0;
    }
    if (GroupPage_GridCurrent()) {
        return GroupId_Flag(FocusedCell());
    }
    const int32_t index = ChildList_CurrentIndex(&GroupPage.fields.children);
    // A missing or out-of-range child gives 0 instead of reading past the table.
    return index >= 0 && index < kGroupFields ? kFieldRows[index].id : 0;
}

void GroupPage_ResetForTest()
{
    // Clears what this page owns; the flags and words have their own reset in
    // GroupModel_ResetForTest.
    static const ParamModel kZero{};
    GroupPage = GroupPageRecord{};
    for (ParamModel& m : GroupEqBand) {
        m = kZero;
    }
    GroupMenu = kZero;
}

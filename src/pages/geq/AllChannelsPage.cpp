/*
 * Puts one graphic-EQ curve on a page and passes edits, keys and channel updates on to the shared
 * curve code. Build creates the band models before the fields and the editor that point at them;
 * they all live in static storage, so those pointers stay good. Curve() packs the models, the
 * editor, the gain field and the query for the shared handlers. While no box is open, the page
 * procedure hands encoder values to the body panel, and changes on the channels reach the markers
 * through Follow.
 */
#include "pages/geq/AllChannelsPage.h"

#include "pages/channel/CopyPasteBox.h"
#include "pages/eq/EqParamStore.h"
#include "pages/geq/GeqCurvePanel.h"
#include "pages/geq/GraEqPage.h"
#include "pages/channel/EqResetDialog.h"
#include "pages/views/EqSectionKeys.h"
#include "pages/channel/GeqEditors.h"
#include "panel/object/NotifyHub.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/SharedStyles.h"
#include "panel/widgets/WidgetSupport.h"

AllChannelsPageRecord AllChannelsPage;
ParamModel AllEqBand[kGeqBands];
ParamModel AllResetEntry;

namespace {

constexpr int kResetEntry = 29;  // "Reset Graph" in the band-name list

// The rows stand in the order of the field array: index 1 is the gain field that Curve() hands
// out, index 2 the reset field. The reset row's name list starts at entry 29, so its model needs
// only the value 0, which kResetRows gives as both ends of its range.
const LayoutRow kFieldRows[] = {
    {kGeqIdBandCursor, 9, 173, 61, 14, GeqBandNames, nullptr, 0, 0, PaintReq_Text, nullptr},
    {kAllIdBand, 75, 173, 61, 14, nullptr, "dB", 2, 0, PaintReq_ValueQuarter, nullptr},
    {kAllIdReset, 153, 173, 93, 14, &GeqBandNames[kResetEntry], nullptr, 0, 0, PaintReq_Text, nullptr},
    {kTableEnd, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr},
};
constexpr ParamDescriptor kResetRows[] = {
    {kAllIdReset, 0, 0, 0, kLockClassGeq, {}},
    {kParamDescriptorEnd, 0, 0, 0, 0, {}},
};

UiObject* Self() { return &AllChannelsPage.page.head; }
UiObject* Modal() { return AllChannelsPage.page.modal; }
UiObject* Body() { return &AllChannelsPage.body.head; }
UiObject* Editor() { return &AllChannelsPage.editor.head; }

bool Locked() { return LockGate_IsLocked(kLockClassGeq); }

GeqCurvePage Curve()
{
    return GeqCurvePage{AllEqBand, &AllChannelsPage.editor, &AllChannelsPage.field[1], kGeqQueryAll};
}

// Markers repaint on their own only while no box covers the page; closing the box repaints the
// page with them.
void Follow(int32_t first, int32_t last) { GeqCurve_FollowChannels(Curve(), first, last, Modal() == nullptr); }

// GeqShared_Build comes first because the first field shows the shared band cursor, which must
// exist by then. The band models and the reset entry follow, since the fields and the editor's
// bars are given their addresses.
void Build(UiObject* object)
{
    AllChannelsPageRecord& p = AllChannelsPage;
    GeqShared_Build(object);
    Panel_Create(&p.body, &AllBodyPanel_Proc, &Panel_Proc, object);
    Ui_SetPointer(Body(), UiProp_Style, &kPanelStyle);
    Ui_Append(object, Body());
    GeqCurve_BuildBands(AllEqBand, kAllIdBand, object);
    ParamModel_Create(&AllResetEntry, nullptr, nullptr, object);
    Ui_SetDescriptors(&AllResetEntry.head, kAllIdReset, kResetRows);
    Ui_Send(&AllResetEntry.head, UiMsg_Build, kAllIdReset, 0, 0);
    GeqCurve_BuildFields(p.field, Body(), AllEqBand, &AllResetEntry.head, &AllResetField_Proc, kFieldRows);
    Panel_FocusChild(&p.body, kAllFields - 1, false, nullptr);
    // This local array may end with the function: GeqBandEditor_Create stores the address of each
    // model's head in its bars and does not keep the array.
    ParamModel* bands[kGeqBands];
    for (int b = 0; b < kGeqBands; ++b) {
        bands[b] = &AllEqBand[b];
    }
    GeqBandEditor_Create(&p.editor, &AllEqEditor_Proc, object, bands, kGeqQueryAll);
    ChildList_Select(&p.page.children, 0, nullptr);
    // The hooks are read, changed in one member and written back, so that the hooks other pages
    // have set survive.
    GeqEditorsHooks hooks = GeqEditors_Hooks();
    hooks.allEqEditor = Editor();
    GeqEditors_SetHooks(hooks);
}

}  // namespace

intptr_t AllBodyPanel_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    intptr_t answer = 0;
    if (GeqCurvePanel_Handle(Curve(), object, msg, a, b, c, &answer)) {
        return answer;
    }
    return Panel_Proc(object, msg, a, b, c);
}

// Swallows value steps, since this field is a button and has nothing to count. OK runs the
// editor's zero action unless the lock is on; it answers 1 in both cases, so a locked OK counts as
// handled and does not go on to ValueField_Proc.
intptr_t AllResetField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Adjust:
        if (a == UiProp_Value) {
            return 0;
        }
        break;
    case UiMsg_Ok:
        if (!Locked()) {
            Ui_Send(Editor(), UiMsg_Action);
        }
        return 1;
    default: break;
    }
    return ValueField_Proc(object, msg, a, b, c);
}

// UiMsg_Action is how the reset field asks for a flat curve. Everything else, encoders included,
// is the ordinary band editor's work.
intptr_t AllEqEditor_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Action) {
        GeqCurve_Zero(Curve());
        return 1;
    }
    return GeqBandEditor_Proc(object, msg, a, b, c);
}

UiObject* AllChannelsPage_Create(UiObject* root)
{
    // Wipes the page, panel, fields and editor of an earlier run before setting up again. The band
    // models lie outside this record and are created when UiMsg_Build arrives.
    AllChannelsPage = AllChannelsPageRecord{};
    PageRecord_InitStatic(&AllChannelsPage.page, &AllChannelsPage_Proc, root, kImageAll);
    return Self();
}

namespace {

// OK without an open box: the body panel's.
intptr_t BodyOk(UiObject*, int msg, intptr_t a, intptr_t b, intptr_t c) { return Ui_Send(Body(), msg, a, b, c); }

}  // namespace

intptr_t AllChannelsPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Activate:
        // The markers judge every channel's shown bands: read them fresh, as the page only steps
        // them locally afterwards.
        GeqCurve_FollowChannels(Curve(), 0, kEqChannels - 1, false);
        PageBase_Activate(object, a, b, &ParamNotifyHub.head);
        return 0;
    case UiMsg_Update:
        // The all-channels target is not a channel number, so it is answered here and never
        // reaches the base procedure. A single channel refreshes the markers for itself alone and
        // then goes on to the base as well.
        if (a == kTargetAllChannels) {
            Follow(0, kEqChannels - 1);
            return 0;
        }
        if (a >= 0 && a < kEqChannels) {
            Follow(static_cast<int32_t>(a), static_cast<int32_t>(a));
        }
        return PageBase_Proc(object, msg, a, b, c);
    case UiMsg_Paint:
    case UiMsg_PaintFocus:
        PageBase_Proc(object, msg, a, b, c);
        // The base has just painted the page, so an open box is painted after it to stay on top.
        if (Modal() != nullptr) {
            Ui_Send(Modal(), UiMsg_Paint);
        }
        return 1;
    case UiMsg_Set:
        // Drags edit the curve.
        if (Modal() == nullptr && (a == UiProp_Encoder2 || a == UiProp_Encoder4)) {
            return Ui_Send(Body(), msg, a, b, c);
        }
        return PageBase_Proc(object, msg, a, b, c);
    case UiMsg_Ok:
    case UiMsg_Copy:
    case UiMsg_Paste:
    case UiMsg_Reset:
        return EqSectionKeys_Route(&AllChannelsPage.page, msg, a, b, c,
                                   {kSectionGraEq, kTargetAllChannels, false, &BodyOk});
    case UiMsg_Build: Build(object); return 1;
    default: return PageBase_Proc(object, msg, a, b, c);
    }
}

int AllChannelsPage_HitTest(int x, int y) { return Page_HitTest(x, y, Self(), kFieldRows); }

int32_t AllChannelsPage_FocusedId()
{
    const int32_t index = ChildList_CurrentIndex(&AllChannelsPage.body.children);
    // The table has a closing row behind the fields, so the bound is kAllFields and not the
    // table's size. An open box or a missing focus gives 0.
    if (Modal() != nullptr || index < 0 || index >= kAllFields) {
        return 0;
    }
    return kFieldRows[index].id;
}

void AllChannelsPage_ResetForTest()
{
    static const ParamModel kZero{};
    AllChannelsPage = AllChannelsPageRecord{};
    for (ParamModel& m : AllEqBand) {
        m = kZero;
    }
    AllResetEntry = kZero;
}

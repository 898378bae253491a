/*
 * Runs the page on which a preset is picked and recalled. All its objects live in one static
 * record, which the group's creation resets before anything is linked to it. Header input moves
 * the selection and repaints through the callbacks handed along with it; OK on the preset field
 * starts a recall. An operation still pending in the library state is executed by a later Done
 * message and dropped by Cancel. While a box is open on the page, it gets Cancel and the clicks
 * first.
 */
#include "pages/presets/RecallPage.h"

#include "device/notify/UiNotify.h"
#include "pages/channel/ChannelStatus.h"
#include "pages/presets/PresetLib.h"
#include "pages/presets/PresetMsgBox.h"
#include "panel/draw/Palette.h"
#include "panel/object/NotifyHub.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

RecallPageRecord RecallPage;

namespace {

UiObject* Self() { return &RecallPage.page.head; }
UiObject* Header() { return &RecallPage.header.panel.head; }
UiObject* List() { return &RecallPage.list.panel.head; }
UiObject* Modal() { return RecallPage.page.modal; }

void Repaint()
{
    Ui_Send(Header(), UiMsg_Paint, 0, 0, 0);
    Ui_Send(List(), UiMsg_Paint, 0, 0, 0);
    // A recall that runs on keeps its busy box over the list.
    if (Modal() != nullptr) {
        Ui_Send(Modal(), UiMsg_Paint, 0, 0, 0);
    }
    Ui_Paint(UiMsg_Flush, 0, 0, 0);
}

void ShowBar(bool repaint) { PresetPage_ShowBar(&RecallPage.bar, repaint); }
void ShowBarQuietly() { ShowBar(false); }

void Build()
{
    PresetListPanel_Build(&RecallPage.list, Self(), &RecallList_Proc, &RecallPage_ListCell, kColourFocus);
    PresetHeader_Build(&RecallPage.header, Self(), &RecallHeader_Proc, kColourFocus);
    ChannelBar_Create(&RecallPage.bar, nullptr, nullptr, Self());
    // Children are numbered from 0 in the order they were appended: the list is 0, the header 1.
    // This selects the header, so swapping the two builds above would select the list instead.
    Ui_Send(Self(), UiMsg_Set, UiProp_ChildIndex, 1, 0);
    PresetLib_State().entry[0] = '\0';
}

intptr_t Activate(intptr_t a, intptr_t b)
{
    PresetPage_BeginActivate(&RecallPage.page, &RecallPage.header);
    Ui_Send(Self(), UiMsg_Set, UiProp_ChildIndex, 1, 0);
    return PresetPage_EndActivate(&RecallPage.page, &RecallPage.bar, a, b);
}

}  // namespace

UiObject* RecallPageGroup_Create(UiObject* root)
{
    // The reset must come before the group is created: done later, it would wipe the links just
    // made.
    RecallPage = RecallPageRecord{};
    return PresetPage_CreateGroup(&RecallPage.group, &RecallPageGroup_Proc, &RecallPage.page, &RecallPage_Proc, root,
                                  kImageRecall);
}

intptr_t RecallPageGroup_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    // The message box is created in this build and not in the Store group's. The build message
    // still goes on to the switcher, with the page already appended.
    if (msg == UiMsg_Build) {
        PresetMsgBox_Create();
        Ui_Append(object, Self());
    }
    return Switcher_Proc(object, msg, a, b, c);
}

intptr_t RecallPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Activate: return Activate(a, b);
    case UiMsg_Notify: ShowBar(true); return 1;
    case UiMsg_Update:
        // The lists are read again before the paint below, so that the cells show the new entries.
        if (a == UI_NOTIFY_PRESET_LISTS) {
            PresetLib_Reload();
            ShowBar(false);
        }
        PageBase_Proc(object, msg, a, b, c);
        Ui_Send(object, UiMsg_Paint, 0, 0, 0);
        return 1;
    case UiMsg_Paint: return PresetPage_Paint(&RecallPage.page, &RecallPage.bar, msg, a, b, c);
    case UiMsg_Cancel:
        // A box open on the page closes; a question answered "no" drops what it asked about.
        if (Modal() != nullptr) {
            return Ui_SendPointer(Modal(), msg, a, b, object);
        }
        PresetLib_State().op = PresetOp_None;
        return 1;
    case UiMsg_Done: {
        PresetLibState& s = PresetLib_State();
        // The operation is read and cleared before it runs, so a second Done finds nothing to
        // execute. Anything pending other than a recall is dropped here.
        const int32_t pending = s.op;
        s.op = PresetOp_None;
        if (pending == PresetOp_Recall) {
            PresetLib_Execute(PresetOp_Recall);
            Repaint();
        }
        return 1;
    }
    case UiMsg_Build: Build(); return 0;
    default: return PageBase_Proc(object, msg, a, b, c);
    }
}

intptr_t RecallHeader_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Adjust: return PresetHeader_Adjust(&RecallPage.header, object, a, b, c, &Repaint, &ShowBarQuietly);
    case UiMsg_Activate: return 1;
    case UiMsg_Paint: PresetHeader_Paint(&RecallPage.header, 0); return 1;
    case UiMsg_Ok:
        // On the folder and mode fields OK starts nothing and answers 0.
        if (PresetHeader_Focused(&RecallPage.header) != PresetLevel_Preset) {
            return 0;
        }
        // An answer of 0 repaints at once; a recall left pending repaints when the page's Done
        // executes it.
        if (PresetLib_Start(PresetOp_Recall) == 0) {
            Repaint();
        }
        return 1;
    case UiMsg_Done: return 1;
    default: return Panel_Proc(object, msg, a, b, c);
    }
}

intptr_t RecallList_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    // The object pointer is taken for the whole PresetListPanel, which holds only while the panel
    // is its first member.
    static_assert(offsetof(PresetListPanel, panel) == 0);
    auto* list = UiObject_AsClassOf<PresetListPanel, Panel>(object, &RecallList_Proc);
    switch (msg) {
    case UiMsg_Adjust: return 1;
    case UiMsg_Paint:
        if (list->panel.frame.hidden != 0) {
            return 0;
        }
        Ui_SendPointer(&list->panel.frame.head, UiMsg_Paint, 0, 0, object);
        // Two cells a row: with 7 rows, cells 0 to 13 are painted, after the frame they lie on.
        for (int k = 0; k < 2 * list->rows; ++k) {
            Ui_Send(&list->cells[k].head, UiMsg_Paint, 0, 0, 0);
        }
        return 1;
    default: return Panel_Proc(object, msg, a, b, c);
    }
}

intptr_t RecallPage_ListCell(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Paint || msg == UiMsg_PaintFocus) {
        auto* list = UiObject_AsClassOf<PresetListPanel, Panel>(object->owner, &RecallList_Proc);
        PresetListCell_Paint(list, UiObject_AsClass<LabelBox>(object, &LabelBox_Proc));
        return 1;
    }
    return LabelBox_Proc(object, msg, a, b, c);
}

bool RecallPage_HitTest(int x, int y)
{
    bool taken = false;
    // An open box shuts off the page beneath: a click beside its buttons answers false and does
    // not reach the header or list.
    if (Modal() != nullptr) {
        taken = Page_HitTest(x, y, Self(), nullptr) != 0;
    } else {
        // The split is 126, so in the list x = 125 selects the folder column and x = 127 the
        // preset column, while x = 126 belongs to neither.
        taken =
            PresetPage_HitParts(&RecallPage.header, &RecallPage.list, x, y, kPresetColumnSplit, kPresetColumnSplit + 1);
        if (taken) {
            Repaint();
        }
    }
    return taken;
}

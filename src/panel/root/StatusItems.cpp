/*
 * Builds and paints two status displays, an overload picture and an I/O message, each a value
 * field bound to a parameter model stored inside the same item. One shared constructor sets up
 * both, and the tables supply their ids, positions and styles. A nonzero value makes an item draw
 * itself; at zero an ordinary paint restores the strip's background instead. Messages an item does
 * not handle go on to its base procedure.
 */
#include "panel/root/StatusItems.h"

#include "panel/draw/Palette.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

namespace {

// The tables are passed on without a count, so the end row must stay last in each.
const ParamDescriptor kOverloadDescriptors[] = {
    {kStatusOverloadId, 0, 0, 1, 0, {}},
    {kParamDescriptorEnd, 0, 0, 0, 0, {}},
};
// The I/O status is a word of bits (clock error, no lock on each input pair, other errors): a
// range of 0..1 would clamp every status to a clock error, so its model takes the word unclamped.
const ParamDescriptor kIoDescriptors[] = {
    {kStatusIoId, 0, 0, 0, 0, {}},
    {kParamDescriptorEnd, 0, 0, 0, 0, {}},
};
const LayoutRow kOverloadRows[] = {
    {kStatusOverloadId, 260, 5, 52, 10, nullptr, nullptr, 0, 0, 0, nullptr},
    {kTableEnd, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr},
};
// Both items end at x 312 (212 + 100 here, 260 + 52 for the overload picture), so this one spans
// the other's area.
const LayoutRow kIoRows[] = {
    {kStatusIoId, 212, 3, 100, 12, nullptr, nullptr, 0, 0, 0, nullptr},
    {kTableEnd, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr},
};
const FrameStyle g_overloadStyle{.id = kStatusOverloadId, .colourA = kColourDark};
const FrameStyle g_ioStyle{.id = kStatusIoId, .marginX = 3, .colourA = kColourDark};

// The order is tied to StatusIoItem_TextIndex: 0 is the fallback, 1 the clock error, 2 to 5 the
// input pairs.
constexpr const char* kStatusTexts[] = {"ERROR",       "CLOCK ERROR", "NO LOCK 1-2",
                                        "NO LOCK 3-4", "NO LOCK 5-6", "NO LOCK 7-8"};

constexpr uint32_t kClockErrorText = kColourWell;
constexpr uint32_t kClockErrorFill = kColourAlert;
constexpr uint32_t kWarningText = kColourInk;
constexpr uint32_t kWarningFill = kColourNotice;

StatusItem* AsItem(UiObject* o, UiProc itemProc) { return UiObject_AsClassOf<StatusItem, ValueField>(o, itemProc); }

int32_t Value(StatusItem* item) { return item->model.value; }
bool Hidden(StatusItem* item) { return item->field.frame.hidden != 0; }

void RestoreStrip()
{
    UiRect strip = kStatusStrip;
    Ui_PaintRect(UiMsg_Paint, PaintReq_RestoreBackground, 0, strip);
}

UiRect RowRect(StatusItem* item) { return Frame_Rect(item->field.frame); }

// Overwrites the whole item first, so nothing set earlier survives. The model and the field are
// given each other's addresses, so the item must not be moved or copied to another place
// afterwards.
void Construct(StatusItem* item, UiProc classProc, UiProc procedure, UiProc baseProcedure, UiObject* owner,
               const ParamDescriptor* descriptors, const LayoutRow* rows, const FrameStyle* style, int32_t id)
{
    *item = StatusItem{};
    UiObject* self = &item->field.head;
    ParamModel_Create(&item->model, nullptr, nullptr, self);
    UiObject* model = &item->model.head;
    Ui_SetDescriptors(model, id, descriptors);
    Ui_Send(model, UiMsg_Set, UiProp_NotifyTarget, 0, 0);
    ValueField_Create(&item->field, nullptr, nullptr, owner);
    // The usual rule: a null procedure is the item's class; a null base is the class when a
    // procedure was given, else the value field the item is made of.
    self->proc = procedure != nullptr ? procedure : classProc;
    self->baseProc = baseProcedure != nullptr ? baseProcedure : (procedure != nullptr ? classProc : &ValueField_Proc);
    Ui_SendPointer(self, UiMsg_Set, UiProp_Binding, id, model);
    Ui_SetLayout(self, id, rows);
    Ui_SendPointer(self, UiMsg_Set, UiProp_Style, id, style);
    Ui_Send(self, UiMsg_Set, UiProp_NoFocus, 1, 0);
}

// Prevents endless recursion. An item created with its own procedure and a null base has the class
// procedure as its base; when that procedure passes a message on, it would call itself, so the
// message goes to ValueField_Proc instead.
intptr_t Base(UiObject* object, UiProc classProc, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    const UiProc base = object->baseProc;
    if (base == nullptr || base == classProc || base == object->proc) {
        return ValueField_Proc(object, msg, a, b, c);
    }
    return base(object, msg, a, b, c);
}

void PaintOverload(StatusItem* item, int msg)
{
    if (Hidden(item)) {
        return;
    }
    if (Value(item) != 0) {
        UiRect r = RowRect(item);
        // Restoring is left to the ordinary paint; a focus paint at value zero draws nothing.
        Ui_PaintRect(msg, PaintReq_ImageAt, kImageOverflow, r);
    } else if (msg == UiMsg_Paint) {
        RestoreStrip();
    }
}

void PaintIo(StatusItem* item, int msg)
{
    if (Hidden(item)) {
        return;
    }
    const int32_t v = Value(item);
    if (v != 0) {
        // Bit 0 outranks the other bits, as in StatusIoItem_TextIndex, so colours and text agree:
        // 0x101 is shown as a clock error in the clock colours.
        const bool clock = (v & 1) != 0;
        Ui_Send(&item->field.head, UiMsg_Set, UiProp_TextColour, clock ? kClockErrorText : kWarningText, 0);
        UiRect r = RowRect(item);
        // The fill comes before the text, which it would otherwise cover; the text colour has to
        // be set before the text is painted.
        Ui_PaintRect(msg, PaintReq_Fill, clock ? kClockErrorFill : kWarningFill, r);
        Ui_PaintWidget(msg, PaintReq_Text, 0, &item->field.head);
    } else if (msg == UiMsg_Paint) {
        RestoreStrip();
    }
}

}  // namespace

// Picks one text for a word that may have several bits set, the lowest pair winning: 0x300 gives
// index 2, "NO LOCK 1-2", and 0x400 gives 4, "NO LOCK 5-6". A value with none of the tested bits,
// such as 2, falls back to "ERROR". So does 0, which PaintIo does not draw.
int StatusIoItem_TextIndex(int32_t value)
{
    if ((value & 1) != 0) {
        return 1;
    }
    for (int i = 0; i < 4; ++i) {
        if ((value & (0x100 << i)) != 0) {
            return 2 + i;
        }
    }
    return 0;
}

const char* StatusIoItem_Text(int32_t value) { return kStatusTexts[StatusIoItem_TextIndex(value)]; }

void StatusOverloadItem_Create(StatusItem* item, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    Construct(item, &StatusOverloadItem_Proc, procedure, baseProcedure, owner, kOverloadDescriptors, kOverloadRows,
              &g_overloadStyle, kStatusOverloadId);
}

void StatusIoItem_Create(StatusItem* item, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    Construct(item, &StatusIoItem_Proc, procedure, baseProcedure, owner, kIoDescriptors, kIoRows, &g_ioStyle,
              kStatusIoId);
    // Sent after Construct, which clears the item and would wipe earlier settings.
    Ui_Send(&item->field.head, UiMsg_Set, UiProp_Font, 2, 0);
    Ui_Send(&item->field.head, UiMsg_Set, UiProp_Align, 0, 0);
}

intptr_t StatusOverloadItem_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Paint || msg == UiMsg_PaintFocus) {
        PaintOverload(AsItem(object, &StatusOverloadItem_Proc), msg);
        return 1;
    }
    // The base procedure's answer is not passed on; callers get 1 for every message.
    Base(object, &StatusOverloadItem_Proc, msg, a, b, c);
    return 1;
}

intptr_t StatusIoItem_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Get:
        // The text is derived from the current status bits at each request. Here c is the
        // destination and b its size, with the default size used when b is zero or negative; a
        // null destination copies nothing but still answers 1. Other properties go to the base.
        if (a == UiProp_Text) {
            if (c != 0) {
                Ui_CopyText(Ui_Ptr<char>(c), b > 0 ? static_cast<size_t>(b) : kUiTextCopyDefault,
                            StatusIoItem_Text(Value(AsItem(object, &StatusIoItem_Proc))));
            }
            return 1;
        }
        break;
    case UiMsg_Paint:
    case UiMsg_PaintFocus: PaintIo(AsItem(object, &StatusIoItem_Proc), msg); return 1;
    default: break;
    }
    return Base(object, &StatusIoItem_Proc, msg, a, b, c);
}

#include "panel/root/ConfirmBox.h"

#include "panel/draw/Palette.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/SharedStyles.h"
#include "panel/widgets/WidgetSupport.h"

#include <cstdio>

namespace {

// The styles the boxes share: the pop-up, the text lines and the buttons. The buttons show
// their focus in the focus colour every other widget uses, so the user sees which one OK presses.
// The box's picture fills the whole pop-up (no margin): the preset box's Press OK label reaches
// column 225, and a picture from the margin's inner edge would end there, under the label.
// The lines keep their words 3 pixels clear of the yellow's edges.
const FrameStyle g_lineStyle{.marginX = 3, .colourA = kColourNotice};
const FrameStyle g_buttonStyle{
    .marginX = 5, .marginY = 3, .colourA = kColourNotice, .focusColour = kColourFocus, .kind = FrameKind_BorderNoFill};

constexpr UiRect kPopupRect{80, 80, 150, 100};
constexpr UiRect kButtonRects[2] = {{137, 151, 32, 21}, {188, 151, 32, 21}};

// The "Press OK" button of a notice: the yellow of the box's lines with an edge that sets it off,
// its words in the middle.
const FrameStyle g_noticeButtonStyle{
    .marginX = 8, .marginY = 3, .colourA = kColourNotice, .kind = FrameKind_Complement};

// The box's picture lies at the pop-up's origin (80, 80); left of its buttons it holds nothing but
// the box's own shading, which is drawn over each button to take it away.
constexpr int32_t kPictureY = 80;
constexpr int32_t kPlainSourceX = 10;

UiRect g_coverPlace{};
UiRect g_coverPart{};
intptr_t Cover_Proc(UiObject*, int msg, intptr_t a, intptr_t, intptr_t c)
{
    if (msg == UiMsg_Get && c != 0 && (a == UiProp_PlaceRect || a == UiProp_Rect)) {
        *Ui_Ptr<UiRect>(c) = a == UiProp_PlaceRect ? g_coverPlace : g_coverPart;
        return 1;
    }
    return 0;
}
UiObject g_cover = StaticHead(&Cover_Proc);

// The one "Press OK" button of the notices (the preset pages' box keeps its own).
LabelBox g_pressOk;
bool g_pressOkBuilt = false;

void BuildPressOk()
{
    LabelBox* label = &g_pressOk;
    LabelBox_Create(label, nullptr, nullptr, nullptr);
    UiRect r = kNoticeButtonRect;
    Ui_SetPointer(&label->frame.head, UiProp_Rect, &r);
    Ui_SetPointer(&label->frame.head, UiProp_Style, &g_noticeButtonStyle);
    Ui_Send(&label->frame.head, UiMsg_Set, UiProp_NoFocus, 1, 0);
    Ui_Send(&label->text.head, UiMsg_Set, UiProp_Font, kNarrowFont, 0);
    Ui_Send(&label->text.head, UiMsg_Set, UiProp_TextColour, kColourInk, 0);
    Ui_SetText(&label->text.head, "Press OK");
}

ConfirmBox* AsBox(UiObject* o) { return UiObject_AsClass<ConfirmBox>(o, &ConfirmBox_Proc); }

void SetRect(UiObject* o, const UiRect& r)
{
    UiRect copy = r;
    Ui_SetPointer(o, UiProp_Rect, &copy);
}

int32_t CurrentChild(ConfirmBox* box) { return ChildList_CurrentIndex(&box->popup.children); }

int64_t LimitButton(int64_t t)
{
    return t < kConfirmLeftButton ? kConfirmLeftButton : (t > kConfirmRightButton ? kConfirmRightButton : t);
}

// Moves the focus to button t (3..4); adjust repaints both buttons, set repaints the whole box.
intptr_t MoveFocus(ConfirmBox* box, int64_t t, bool adjust)
{
    const int32_t target = static_cast<int32_t>(LimitButton(t));
    ChildList* list = &box->popup.children;
    if (target == CurrentChild(box)) {
        return target;
    }
    UiObject* old = ChildList_Current(list, nullptr);
    Ui_Send(old, UiMsg_Set, UiProp_Focus, 0, 0);
    if (adjust) {
        Ui_Send(old, UiMsg_Paint, 0, 0, 0);
    }
    UiObject* now = nullptr;
    ChildList_Select(list, target, &now);
    Ui_Send(now, UiMsg_Set, UiProp_Focus, 1, 0);
    if (adjust) {
        Ui_Send(now, UiMsg_Paint, 0, 0, 0);
    } else {
        Ui_Send(&box->head, UiMsg_PaintFocus, 0, 0, 0);
    }
    return target;
}

}  // namespace

void ConfirmBox_HideButtons()
{
    for (const UiRect& b : kButtonRects) {
        g_coverPlace = b;
        // A picture part takes one line more than asked.
        g_coverPart = UiRect{kPlainSourceX, b.y - kPictureY, b.w, b.h - 1};
        Ui_PaintWidget(UiMsg_Paint, PaintReq_ImagePart, kImageConfirm, &g_cover);
    }
}

void ConfirmBox_PaintNotice(ConfirmBox* box, bool pressOk)
{
    ConfirmBox_Paint(box, UiMsg_Paint, 0, 0, 0);
    ConfirmBox_HideButtons();
    if (pressOk) {
        if (!g_pressOkBuilt) {
            BuildPressOk();
            g_pressOkBuilt = true;
        }
        Ui_Send(&g_pressOk.head, UiMsg_Paint, 0, 0, 0);
    }
    box->pressOkShown = pressOk ? 1 : 0;
    Ui_Paint(UiMsg_Flush, 0, 0, 0);
}

void ConfirmBox_Create(ConfirmBox* box, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    UiObject_Construct(box, &ConfirmBox_Proc, procedure, baseProcedure, owner);
    UiObject* self = &box->head;
    PopupBox_Create(&box->popup, nullptr, nullptr, self);
    UiObject* popup = &box->popup.head;
    Ui_SetPointer(popup, UiProp_Style, &kDarkStyle);
    SetRect(popup, kPopupRect);
    Ui_Send(popup, UiMsg_Set, UiProp_Background, kImageConfirm, 0);
    for (int i = 0; i < kConfirmLines; ++i) {
        LabelBox* line = &box->lines[i];
        LabelBox_Create(line, nullptr, nullptr, popup);
        Ui_SetPointer(&line->frame.head, UiProp_Style, &g_lineStyle);
        SetRect(&line->frame.head, kConfirmLineRects[i]);
        Ui_Send(&line->frame.head, UiMsg_Set, UiProp_NoFocus, 1, 0);
        Ui_Send(&line->text.head, UiMsg_Set, UiProp_Font, 0, 0);
        Ui_Send(&line->text.head, UiMsg_Set, UiProp_TextColour, kColourInk, 0);
        Ui_Append(popup, &line->head);
    }
    for (int i = 0; i < 2; ++i) {
        Frame* button = &box->buttons[i];
        Frame_Create(button, nullptr, nullptr, popup);
        Ui_SetPointer(&button->head, UiProp_Style, &g_buttonStyle);
        SetRect(&button->head, kButtonRects[i]);
        Ui_Append(popup, &button->head);
    }
    ChildList_Select(&box->popup.children, kConfirmRightButton, nullptr);
    Ui_Send(&box->buttons[1].head, UiMsg_Set, UiProp_Focus, 1, 0);
}

void ConfirmBox_ShowLineBuffers(UiObject* box, char* first, size_t lineSize)
{
    for (int i = 0; i < kConfirmLines; ++i) {
        Ui_SendPointer(box, UiMsg_Set, UiProp_TextBuffer, i, first + i * lineSize);
    }
}

void ConfirmBox_WriteLineBuffers(char* first, size_t lineSize, const char* l0, const char* l1, const char* l2)
{
    const char* texts[kConfirmLines] = {l0, l1, l2};
    for (int i = 0; i < kConfirmLines; ++i) {
        std::snprintf(first + i * lineSize, lineSize, "%s", texts[i]);
    }
}

intptr_t ConfirmBox_Set(ConfirmBox* box, intptr_t a, intptr_t b, intptr_t c)
{
    UiObject* popup = &box->popup.head;
    switch (a) {
    case UiProp_Rect:
        if (b == 0) {
            Ui_Send(popup, UiMsg_Set, UiProp_Rect, 0, c);
            return 1;
        }
        if (b >= 1 && b <= kConfirmLines) {
            Ui_Send(&box->lines[b - 1].frame.head, UiMsg_Set, UiProp_Rect, 0, c);
            return 1;
        }
        return 0;
    case UiProp_Proc:
    case UiProp_BaseProc:
    case UiProp_Owner: return UiObject_DefaultProc(&box->head, UiMsg_Set, a, b, c);
    case UiProp_ChildIndex:
        ChildList_Select(&box->popup.children, static_cast<int32_t>(b < 0 ? 0 : (b > INT32_MAX ? INT32_MAX : b)),
                         nullptr);
        return 1;
    case UiProp_Focus:
    case UiProp_FocusColumn: return MoveFocus(box, b, false);
    case UiProp_TextBuffer:
        // The lines show the caller's texts as they are (a line's text is not copied).
        if (b < 0 || b >= kConfirmLines) {
            return 0;
        }
        Ui_Send(&box->lines[b].text.head, UiMsg_Set, UiProp_TextPtr, 0, c);
        return 1;
    default: return Ui_Send(popup, UiMsg_Set, a, b, c);
    }
}

intptr_t ConfirmBox_Adjust(ConfirmBox* box, intptr_t a, intptr_t b, intptr_t c)
{
    if (a == UiProp_Focus || a == UiProp_FocusColumn) {
        return MoveFocus(box, int64_t{CurrentChild(box)} + b, true);
    }
    return Ui_Send(&box->popup.head, UiMsg_Adjust, a, b, c);
}

intptr_t ConfirmBox_Paint(ConfirmBox* box, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    const intptr_t answer = Ui_Send(&box->popup.head, msg, a, b, c);
    if (answer != 0) {
        Ui_Send(&box->buttons[0].head, msg, a, b, c);
        Ui_Send(&box->buttons[1].head, msg, a, b, c);
    }
    return answer;
}

intptr_t ConfirmBox_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    ConfirmBox* box = AsBox(object);
    UiObject* popup = &box->popup.head;
    switch (msg) {
    case UiMsg_Get:
        if (a == UiProp_FirstItem) {
            if (c != 0) {
                *Ui_Ptr<UiObject*>(c) = box->popup.children.first;
            }
            return 1;
        }
        if (a == UiProp_PressOkRect) {
            if (box->pressOkShown == 0) {
                return 0;
            }
            if (c != 0) {
                *Ui_Ptr<UiRect>(c) = kNoticeButtonRect;
            }
            return 1;
        }
        if (Ui_IsHeadProperty(a)) {
            return UiObject_DefaultProc(object, msg, a, b, c);
        }
        return Ui_Send(popup, msg, a, b, c);
    case UiMsg_Set: return ConfirmBox_Set(box, a, b, c);
    case UiMsg_Adjust: return ConfirmBox_Adjust(box, a, b, c);
    case UiMsg_Activate: {
        // Opening: the right-hand button has the focus, the box belongs to the page that opened it.
        box->pressOkShown = 0;
        ChildList* list = &box->popup.children;
        Ui_Send(ChildList_Current(list, nullptr), UiMsg_Set, UiProp_Focus, 0, 0);
        ChildList_Select(list, kConfirmRightButton, nullptr);
        Ui_Send(&box->buttons[1].head, UiMsg_Set, UiProp_Focus, 1, 0);
        object->owner = Ui_Ptr<UiObject>(c);
        box->popup.head.owner = object->owner;
        Ui_SetPointer(object->owner, UiProp_Modal, object);
        return Ui_Send(popup, msg, a, b, c);
    }
    case UiMsg_Paint:
    case UiMsg_PaintFocus: box->pressOkShown = 0; return ConfirmBox_Paint(box, msg, a, b, c);
    case UiMsg_Ok:
        return Ui_Send(object->owner, CurrentChild(box) == kConfirmRightButton ? UiMsg_Done : UiMsg_Cancel, a, b, c);
    default: return Ui_Send(popup, msg, a, b, c);
    }
}

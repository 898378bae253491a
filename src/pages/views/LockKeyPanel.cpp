/*
 * Runs a modal state machine over four digits and two buttons. Activate picks the mode and clears
 * the entry; Adjust then steers a digit or the buttons, depending on the row, and OK compares or
 * stores the number the digits make. A refused or newly stored key leaves a notice, and control
 * returns to the owner through HandBack. LockKeyPanel_Create must run first, as it wires the box,
 * the digit models and the fields to the panel.
 */
#include "pages/views/LockKeyPanel.h"

#include "pages/channel/UiSettings.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

#include <algorithm>

LockKeyPanel LockKeyPanelObject;

namespace {

const FrameStyle g_digitStyle{
    .marginX = 3, .marginY = 2, .colourA = kColourNotice, .focusColour = kColourKeyFocus, .kind = FrameKind_Border};

const ParamDescriptor kDigitDescriptors[] = {
    {kLockKeyDigitId, 0, 0, 9, 0, {}},     {kLockKeyDigitId + 1, 0, 0, 9, 0, {}}, {kLockKeyDigitId + 2, 0, 0, 9, 0, {}},
    {kLockKeyDigitId + 3, 0, 0, 9, 0, {}}, {kParamDescriptorEnd, 0, 0, 0, 0, {}},
};

// The digits start 22 apart and are 18 wide, so 4 stay free between them. The ids rise from left
// to right, in step with the weights in LockKeyPanel_Key.
const LayoutRow kDigitRows[] = {
    {kLockKeyDigitId, 100, 125, 18, 18, nullptr, nullptr, 0, 0, PaintReq_ValueUnit, nullptr},
    {kLockKeyDigitId + 1, 122, 125, 18, 18, nullptr, nullptr, 0, 0, PaintReq_ValueUnit, nullptr},
    {kLockKeyDigitId + 2, 144, 125, 18, 18, nullptr, nullptr, 0, 0, PaintReq_ValueUnit, nullptr},
    {kLockKeyDigitId + 3, 166, 125, 18, 18, nullptr, nullptr, 0, 0, PaintReq_ValueUnit, nullptr},
    {kTableEnd, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr},
};

// Indexed by the mode, so the order must follow modes 0 to 2; the outcome mode has no prompt.
const char* const kPrompt[] = {"Enter lock key:", "Enter old lock key:", "Enter new lock key:"};

LockKeyPanel* AsPanel(UiObject* o) { return UiObject_AsClass<LockKeyPanel>(o, &LockKeyPanel_Proc); }

UiObject* Box(LockKeyPanel* p) { return &p->box.head; }

UiObject* FocusedButton(LockKeyPanel* p) { return ChildList_Current(&p->box.popup.children, nullptr); }

bool RightButtonFocused(LockKeyPanel* p)
{
    return ChildList_CurrentIndex(&p->box.popup.children) == kConfirmRightButton;
}

// Starts a fresh entry for the present mode: its prompt, four zeros and the focus on the first
// digit. It paints nothing, so the panel has to be painted afterwards.
void Reset(LockKeyPanel* p)
{
    ConfirmBox_SetLines(p->lines, p->mode >= 0 && p->mode < 3 ? kPrompt[p->mode] : "", "", "");
    // The focus mark is taken off before the selection moves, because FocusedButton follows the
    // selection and would then name the new button.
    Ui_Send(FocusedButton(p), UiMsg_Set, UiProp_Focus, 0);
    // Each opening starts on the right-hand button, as every confirm box does, whichever button
    // the last user left focused.
    ChildList_Select(&p->box.popup.children, kConfirmRightButton, nullptr);
    // The old digit loses its focus while focusedDigit still names it.
    Ui_Send(&p->fields[p->focusedDigit].head, UiMsg_Set, UiProp_Focus, 0);
    p->row = 0;
    p->focusedDigit = 0;
    Ui_Send(&p->fields[0].head, UiMsg_Set, UiProp_Focus, 1);
    for (ParamModel& d : p->digits) {
        d.value = 0;
    }
}

// Only reports the result; taking the panel off as the page's modal is left to the owner's Done
// handling.
void HandBack(LockKeyPanel* p, intptr_t result)
{
    p->open = 0;
    Ui_SendPointer(p->head.owner, UiMsg_Done, result, 0, &p->head);
}

// The outcome stays on the screen as a notice with its one button until the user presses OK.
void ShowOutcome(LockKeyPanel* p, const char* text)
{
    p->mode = LockKeyMode_Outcome;
    ConfirmBox_SetLines(p->lines, text, "", "");
    ConfirmBox_PaintNotice(&p->box, true);
}

void PaintDigit(LockKeyPanel* p, int i) { Ui_Send(&p->fields[i].head, UiMsg_Paint, 0, 0, 0); }

intptr_t Input(LockKeyPanel* p, intptr_t a, intptr_t b, intptr_t c)
{
    // The outcome stays as it is until OK (or cancel): no key may paint a digit or a button
    // over it.
    if (p->mode == LockKeyMode_Outcome) {
        return 0;
    }
    switch (a) {
    case UiProp_Value:
        // A value step counts only while the digits have the input, so the key cannot change
        // behind the buttons.
        if (p->row == 0) {
            Ui_Send(&p->digits[p->focusedDigit].head, UiMsg_Adjust, UiProp_Value, b, 0);
            PaintDigit(p, p->focusedDigit);
            Ui_Paint(UiMsg_Flush, 0, 0, 0);
        }
        return 0;
    // Only the sign of b matters, as there are two rows. The digit index and the chosen button
    // both survive the move, so going down and up again returns to the same digit.
    case UiProp_FocusRow:
        if (b < 0 && p->row == 1) {
            Ui_Send(FocusedButton(p), UiMsg_Set, UiProp_Focus, 0);
            Ui_Send(FocusedButton(p), UiMsg_Paint, 0, 0, 0);
            Ui_Send(&p->fields[p->focusedDigit].head, UiMsg_Set, UiProp_Focus, 1);
            PaintDigit(p, p->focusedDigit);
            p->row = 0;
        } else if (b > 0 && p->row == 0) {
            Ui_Send(FocusedButton(p), UiMsg_Set, UiProp_Focus, 1);
            Ui_Send(FocusedButton(p), UiMsg_Paint, 0, 0, 0);
            Ui_Send(&p->fields[p->focusedDigit].head, UiMsg_Set, UiProp_Focus, 0);
            PaintDigit(p, p->focusedDigit);
            p->row = 1;
        }
        return 0;
    case UiProp_FocusColumn: {
        if (p->row == 1) {
            return Ui_Send(Box(p), UiMsg_Adjust, a, b, c);
        }
        // The sum is made in 64 bits so that a large step cannot wrap before the clamp. From digit
        // 2 a step of 5 gives 7 and lands on 3; from digit 0 a step of -1 stays at 0 and repaints
        // nothing.
        const int32_t next =
            static_cast<int32_t>(std::clamp<int64_t>(int64_t{p->focusedDigit} + b, 0, kLockKeyDigits - 1));
        if (next != p->focusedDigit) {
            Ui_Send(&p->fields[p->focusedDigit].head, UiMsg_Set, UiProp_Focus, 0);
            PaintDigit(p, p->focusedDigit);
            p->focusedDigit = next;
            Ui_Send(&p->fields[next].head, UiMsg_Set, UiProp_Focus, 1);
            PaintDigit(p, next);
        }
        return p->focusedDigit;
    }
    default: return Ui_Send(Box(p), UiMsg_Adjust, a, b, c);
    }
}

// Stores the new key through the lock-key object (which clamps it) and in the station's settings;
// answers the key that is stored now.
int32_t StoreKey(int32_t key)
{
    if (ParamModel* model = UiSettings_Model(kUiIdLockKey)) {
        Ui_Send(&model->head, UiMsg_Set, UiProp_Value, key, 0);
        // The value is read back from the object after its clamp, so the settings get what the row
        // shows rather than the raw input.
        UiSettings_Write(kUiIdLockKey, model->value);
        return model->value;
    }
    UiSettings_Write(kUiIdLockKey, key);
    return UiSettings_LockKey();
}

intptr_t OnOk(LockKeyPanel* p)
{
    if (p->mode == LockKeyMode_Outcome) {
        HandBack(p, 0);
        return 0;
    }
    // OK on the digits does nothing: the user has to move down to a button first.
    if (p->row == 0) {
        return 0;
    }
    if (!RightButtonFocused(p)) {
        HandBack(p, 0);
        return 0;
    }
    const int32_t key = LockKeyPanel_Key(p);
    switch (p->mode) {
    case LockKeyMode_Enter:
        if (key == UiSettings_LockKey()) {
            HandBack(p, 1);
            return 1;
        }
        ShowOutcome(p, "Key not accepted");
        return 0;
    case LockKeyMode_Old:
        if (key == UiSettings_LockKey()) {
            // The owner hears nothing of this step. The same open panel goes on in the new mode,
            // and Reset changes the prompt and clears the old key from the digits.
            p->mode = LockKeyMode_New;
            Reset(p);
            Ui_Send(&p->head, UiMsg_Paint, 0, 0, 0);
            Ui_Paint(UiMsg_Flush, 0, 0, 0);
            return 1;
        }
        ShowOutcome(p, "Key not accepted");
        return 0;
    // Only the new-key mode gets here: the outcome was handled above and both ways of setting the
    // mode clamp it.
    default: {
        const int32_t stored = StoreKey(key);
        ShowOutcome(p, stored == key ? "New key set" : "Failed to set key");
        return stored;
    }
    }
}

}  // namespace

int32_t LockKeyPanel_Key(const LockKeyPanel* panel)
{
    // Digits 0, 4, 2, 7 give 427, so leading zeros vanish, and 0000 gives 0, which the Utility
    // page treats as no key set.
    return 1000 * panel->digits[0].value + 100 * panel->digits[1].value + 10 * panel->digits[2].value +
           panel->digits[3].value;
}

void LockKeyPanel_Create(LockKeyPanel* panel, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    *panel = LockKeyPanel{};
    UiObject_Init(&panel->head, procedure != nullptr ? procedure : &LockKeyPanel_Proc, baseProcedure, owner);
    UiObject* self = &panel->head;
    ConfirmBox_Create(&panel->box, nullptr, nullptr, self);
    ConfirmBox_ShowLines(Box(panel), panel->lines);
    for (int i = 0; i < kLockKeyDigits; ++i) {
        const int32_t id = kLockKeyDigitId + i;
        ParamModel* digit = &panel->digits[i];
        ParamModel_Create(digit, nullptr, nullptr, self);
        Ui_SetDescriptors(&digit->head, id, kDigitDescriptors);
        Ui_Send(&digit->head, UiMsg_Set, UiProp_Id, id, 0);
        ValueField* field = &panel->fields[i];
        ValueField_Create(field, nullptr, nullptr, self);
        // The field shows the model bound to it, so after a digit changes a repaint of the field
        // is enough.
        Ui_SetPointer(&field->head, UiProp_Binding, &digit->head);
        Ui_SetLayout(&field->head, id, kDigitRows);
        Ui_SetPointer(&field->head, UiProp_Style, &g_digitStyle);
        Ui_Send(&field->head, UiMsg_Set, UiProp_Font, 0, 0);
    }
    panel->open = 0;
    Ui_Send(&panel->fields[0].head, UiMsg_Set, UiProp_Focus, 1);
}

// The panel answers its mode as the channel array answers its base id: the shape of a get, no
// shared work.
intptr_t LockKeyPanel_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    LockKeyPanel* p = AsPanel(object);
    switch (msg) {
    case UiMsg_Get:
        if (a == UiProp_LockKeyMode) {
            return p->mode;
        }
        if (Ui_IsHeadProperty(a)) {
            return UiObject_DefaultProc(object, msg, a, b, c);
        }
        return Ui_Send(Box(p), msg, a, b, c);
    case UiMsg_Set:
        if (a == UiProp_LockKeyMode) {
            p->mode = static_cast<int32_t>(std::clamp<intptr_t>(b, 0, 3));
            return 1;
        }
        // A button picked by the pointer takes the input from the digits, as Down would.
        if (a == UiProp_Focus && (b == kConfirmLeftButton || b == kConfirmRightButton) &&
            p->mode != LockKeyMode_Outcome) {
            // This does nothing when the buttons already have the input. Otherwise it focuses the
            // button chosen so far, and the box then picks the new one, which is why the focus is
            // set once more below.
            Input(p, UiProp_FocusRow, 1, 0);
            const intptr_t answer = Ui_Send(Box(p), msg, a, b, c);
            Ui_Send(FocusedButton(p), UiMsg_Set, UiProp_Focus, 1);
            return answer;
        }
        if (Ui_IsHeadProperty(a)) {
            return UiObject_DefaultProc(object, msg, a, b, c);
        }
        return Ui_Send(Box(p), msg, a, b, c);
    case UiMsg_Adjust: return Input(p, a, b, c);
    case UiMsg_Activate:
        // A zero c keeps the owner given at creation.
        if (c != 0) {
            object->owner = Ui_Ptr<UiObject>(c);
        }
        // Opening stops at mode 2, while a Set may reach 3: an outcome needs a text that only
        // ShowOutcome supplies.
        p->mode = static_cast<int32_t>(std::clamp<intptr_t>(a, 0, 2));
        p->open = 1;
        Reset(p);
        return 1;
    case UiMsg_Paint:
    case UiMsg_PaintFocus: {
        // Only the notice is painted here, since the digit fields would be drawn over it.
        if (p->mode == LockKeyMode_Outcome) {
            ConfirmBox_PaintNotice(&p->box, true);
            return 1;
        }
        const intptr_t answer = Ui_Send(Box(p), msg, a, b, c);
        for (ValueField& f : p->fields) {
            Ui_Send(&f.head, msg, 0, 0, 0);
        }
        return answer;
    }
    case UiMsg_Ok: return OnOk(p);
    // Cancel leaves from every mode with result 0, so it never counts as an accepted key.
    case UiMsg_Cancel: HandBack(p, 0); return 1;
    default: return Ui_Send(Box(p), msg, a, b, c);
    }
}

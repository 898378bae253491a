/*
 * Turns a key press into one view action by a stateless switch, and typed text into single-byte
 * characters. Whether the on-screen keyboard is shown decides only Backspace, Delete, Escape, Home
 * and End; an unmapped key yields the default action of kind None.
 */
#include "shell/KeyMap.h"

#include "shell/PanelPort.h"

ViewAction ViewKey_Map(int key, Qt::KeyboardModifiers, bool keyboardShown)
{
    using K = ViewActionKind;
    switch (key) {
    case Qt::Key_Backspace: return keyboardShown ? ViewAction{K::KeyboardDelete, 1} : ViewAction{};
    case Qt::Key_Delete: return keyboardShown ? ViewAction{K::KeyboardDelete, 0} : ViewAction{};
    case Qt::Key_Return:
    case Qt::Key_Enter: return {K::RootKey, kKeyOk};
    case Qt::Key_Escape: return keyboardShown ? ViewAction{K::KeyboardCancel, 0} : ViewAction{K::RootCancel, 0};
    case Qt::Key_PageUp: return {K::StepChannel, +1};
    case Qt::Key_PageDown: return {K::StepChannel, -1};
    // 40 is past the end of any text the field holds, so the cursor lands at its end.
    case Qt::Key_End: return keyboardShown ? ViewAction{K::KeyboardCursor, 40} : ViewAction{K::StepChannel, +2};
    case Qt::Key_Home: return keyboardShown ? ViewAction{K::KeyboardCursor, 0} : ViewAction{K::StepChannel, -2};
    case Qt::Key_Left: return {K::RootKey, kKeyLeft};
    case Qt::Key_Up: return {K::RootKey, kKeyUp};
    case Qt::Key_Right: return {K::RootKey, kKeyRight};
    case Qt::Key_Down: return {K::RootKey, kKeyDown};
    // The +/= key and the keypad's + step up; the -/_ key and the keypad's - step down.
    case Qt::Key_Plus:
    case Qt::Key_Equal: return {K::StepParameter, +1};
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return {K::StepParameter, -1};
    case Qt::Key_F1:
    case Qt::Key_F2:
    case Qt::Key_F3:
    // Qt numbers the function keys consecutively, so F3 gives kKeyChannelInOut + 2.
    case Qt::Key_F4: return {K::PressKey, kKeyChannelInOut + (key - Qt::Key_F1)};
    case Qt::Key_F5: return {K::GotoPage, kPageChannel};
    case Qt::Key_F6: return {K::GotoPage, kPageParEq};
    case Qt::Key_F7: return {K::GotoPage, kPageGraEq};
    case Qt::Key_F8: return {K::GotoPage, kPageDynEq};
    default: return {};
    }
}

std::string ViewChar_Filter(const QString& text)
{
    std::string out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Codes 127 to 159 are left out as DEL and the C1 controls. A character beyond U+FFFF
        // arrives as two surrogates, both above 255, so it is dropped whole.
        if ((u >= 32 && u <= 126) || (u >= 160 && u <= 255)) {
            // One byte per character, not UTF-8: U+00E9 becomes the byte 0xE9.
            out.push_back(static_cast<char>(static_cast<unsigned char>(u)));
        }
    }
    return out;
}

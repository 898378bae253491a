// The PC keyboard of the view as front-panel actions: a pure table from a Qt key (with its
// modifiers) and whether the on-screen keyboard is shown to the one action it stands for, and
// the filter that turns typed text into the panel's Latin-1 characters.
#pragma once

#include <QString>
#include <Qt>

#include <string>

enum class ViewActionKind {
    None,
    RootKey,         // UiRoot gets (UiMsg_Key, code)
    RootCancel,      // UiRoot gets UiMsg_Cancel
    KeyboardDelete,  // the keyboard deletes: code 1 before the cursor, 0 at it
    KeyboardCursor,  // the keyboard's cursor goes to position code
    KeyboardCancel,  // the keyboard is cancelled and its owner repaints
    StepChannel,     // the channel encoder by code steps
    StepParameter,   // the focused parameter's encoder by code steps
    PressKey,        // a section key (then the bypass buttons follow)
    GotoPage,        // a page key the view remembers
};

struct ViewAction {
    ViewActionKind kind = ViewActionKind::None;
    int code = 0;
    bool operator==(const ViewAction&) const = default;
};

// The keypad's + and - act as the main keys do, so the modifiers decide nothing today.
ViewAction ViewKey_Map(int key, Qt::KeyboardModifiers modifiers, bool keyboardShown);

// The characters of a key's text that the keyboard's text field takes: printable Latin-1 only
// (no controls, no DEL, nothing the panel's fonts cannot draw).
std::string ViewChar_Filter(const QString& text);

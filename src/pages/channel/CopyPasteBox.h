// The copy key copies one section of the current channel into the one clipboard; the paste key
// opens a prompt that says what would be pasted where, and confirming it has the device model
// copy that section from the source channel into the current channel, into all channels or into
// every channel of the group. One confirm box shows the copy notice, the paste prompt and the
// lock notice; pages open it as their modal child and pass it the copy, paste and OK keys as
// (msg, section, target or channel, page).
#pragma once

#include "pages/channel/EqResetDialog.h"
#include "panel/root/ConfirmBox.h"

#include <cstdint>

struct CopyPasteClipboard {
    int32_t section;  // one of the five section codes, 0 when nothing was copied
    int32_t source;
    int32_t target;  // of the prompt open now or opened last
};

struct CopyPasteBoxRecord {
    ConfirmBox box;
    char lines[kConfirmLines][kDialogLineSize];
    int32_t notice;  // 1 while the lock notice ("... is locked.") waits for OK
};

extern CopyPasteBoxRecord CopyPasteBox;

// The device copy is ParamBridge_CopyChannel. A test seam: only tests install a recorder; null
// restores the default.
using CopyChannelProc = int32_t (*)(int32_t destination, int32_t source, uint32_t uiClass);
void CopyPasteBox_SetCopyForTest(CopyChannelProc proc);

UiObject* CopyPasteBox_Create(UiObject* root);
intptr_t CopyPasteBox_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

// The clipboard (tests, and pages that grey out their paste key).
const CopyPasteClipboard& CopyPasteBox_Clipboard();
// Records a copy of a known section; any other code changes nothing.
void CopyPasteBox_Copy(int32_t section, int32_t channel);

// The three prompt lines for what was copied, for a paste into target (a channel, 0x40 or 0x41);
// answers the layout: 2 or 3 lines.
int CopyPasteBox_ComposePrompt(const CopyPasteClipboard& clip, int32_t target,
                               char lines[kConfirmLines][kDialogLineSize]);

// Tests: the clipboard emptied, the copy procedure restored.
void CopyPasteBox_ResetForTest();

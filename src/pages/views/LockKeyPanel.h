// The four-digit entry of the unit-lock key, a modal child of the Utility page. Mode 0 asks for the
// key before the lock level may change; mode 1 asks for the old key and then (mode 2) for the new
// one; mode 3 shows the outcome until the user presses OK. The panel hands control back to its
// owner with (UiMsg_Done, result, 0, panel): result 1 only for a key accepted in mode 0.
#pragma once

#include "panel/object/ParamModel.h"
#include "panel/root/ConfirmBox.h"
#include "panel/widgets/TextWidgets.h"

#include <cstdint>

inline constexpr int kLockKeyDigits = 4;
inline constexpr int32_t kLockKeyDigitId = 0xA11F;  // ..0xA122, leftmost digit first
inline constexpr int kLockKeyLineSize = 30;

enum : int32_t {
    LockKeyMode_Enter = 0,
    LockKeyMode_Old = 1,
    LockKeyMode_New = 2,
    LockKeyMode_Outcome = 3,
};

struct LockKeyPanel {
    UiObject head;
    ConfirmBox box;
    ParamModel digits[kLockKeyDigits];
    ValueField fields[kLockKeyDigits];
    int32_t mode;
    int32_t row;           // 0: the digits take the input; 1: the buttons do
    int32_t focusedDigit;  // 0..3
    int32_t open;
    char lines[kConfirmLines][kLockKeyLineSize];
};

extern LockKeyPanel LockKeyPanelObject;

void LockKeyPanel_Create(LockKeyPanel* panel, UiProc procedure, UiProc baseProcedure, UiObject* owner);
intptr_t LockKeyPanel_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
// The key the digits show: 1000·d0 + 100·d1 + 10·d2 + d3.
int32_t LockKeyPanel_Key(const LockKeyPanel* panel);

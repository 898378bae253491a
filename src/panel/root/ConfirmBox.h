// The panel's modal question box: a 150 x 100 pop-up in the middle of the screen with three text
// lines and two buttons. A page opens it by activating it with itself as c; the box becomes the
// page's modal child, takes the input and answers the page with UiMsg_Done when the right-hand
// button is pressed, UiMsg_Cancel otherwise. Every dialog of the pages installs its own procedure
// over ConfirmBox_Proc.
#pragma once

#include "panel/widgets/Containers.h"
#include "panel/widgets/Frame.h"
#include "panel/widgets/TextWidgets.h"

inline constexpr int kConfirmLines = 3;
inline constexpr int kConfirmLeftButton = 3;
inline constexpr int kConfirmRightButton = 4;
inline constexpr int kImageConfirm = 17;

struct ConfirmBox {
    UiObject head;
    PopupBox popup;
    LabelBox lines[kConfirmLines];
    Frame buttons[2];
};

void ConfirmBox_Create(ConfirmBox* box, UiProc procedure, UiProc baseProcedure, UiObject* owner);
intptr_t ConfirmBox_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t ConfirmBox_Set(ConfirmBox* box, intptr_t a, intptr_t b, intptr_t c);
intptr_t ConfirmBox_Adjust(ConfirmBox* box, intptr_t a, intptr_t b, intptr_t c);
intptr_t ConfirmBox_Paint(ConfirmBox* box, int msg, intptr_t a, intptr_t b, intptr_t c);

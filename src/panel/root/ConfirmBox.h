// The panel's modal question box: a 150 x 100 pop-up in the middle of the screen with three text
// lines and two buttons. A page opens it by activating it with itself as c; the box becomes the
// page's modal child, takes the input and answers the page with UiMsg_Done when the right-hand
// button is pressed, UiMsg_Cancel otherwise. Every dialog of the pages installs its own procedure
// over ConfirmBox_Proc.
#pragma once

#include "panel/widgets/Containers.h"
#include "panel/widgets/Frame.h"
#include "panel/widgets/TextWidgets.h"

#include <cstddef>

inline constexpr int kConfirmLines = 3;
inline constexpr int kConfirmLeftButton = 3;
inline constexpr int kConfirmRightButton = 4;
inline constexpr int kImageConfirm = 17;
// Where the three lines lie unless a box places them otherwise.
inline constexpr UiRect kConfirmLineRects[kConfirmLines] = {{90, 104, 130, 16}, {90, 119, 130, 16}, {90, 134, 130, 16}};

struct ConfirmBox {
    UiObject head;
    PopupBox popup;
    LabelBox lines[kConfirmLines];
    Frame buttons[2];
    int32_t pressOkShown;  // painted last as a notice with its "Press OK" button
};

// A notice: the box's lines without the question's two buttons. The picture's buttons are taken
// away with the box's own shading (no fill over the row), and a notice that waits for OK shows
// one "Press OK" button in the place of the right-hand button, its edge on the well's edge.
inline constexpr UiRect kNoticeButtonRect{164, 151, 56, 21};

// Covers the picture's two buttons with the box's own shading.
void ConfirmBox_HideButtons();
// Paints the box as a notice: its lines, no buttons, and the "Press OK" button when pressOk; then
// flushes the painter.
void ConfirmBox_PaintNotice(ConfirmBox* box, bool pressOk);

// A box shows the texts of its owner's line buffers as they are at each paint (a line's text is
// not copied). ShowLines hands the box the three buffers; SetLines writes the three texts into
// them, each cut to its buffer.
void ConfirmBox_ShowLineBuffers(UiObject* box, char* first, size_t lineSize);
void ConfirmBox_WriteLineBuffers(char* first, size_t lineSize, const char* l0, const char* l1, const char* l2);
template <size_t N>
void ConfirmBox_ShowLines(UiObject* box, char (&lines)[kConfirmLines][N])
{
    ConfirmBox_ShowLineBuffers(box, lines[0], N);
}
template <size_t N>
void ConfirmBox_SetLines(char (&lines)[kConfirmLines][N], const char* l0, const char* l1, const char* l2)
{
    ConfirmBox_WriteLineBuffers(lines[0], N, l0, l1, l2);
}

void ConfirmBox_Create(ConfirmBox* box, UiProc procedure, UiProc baseProcedure, UiObject* owner);
intptr_t ConfirmBox_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t ConfirmBox_Set(ConfirmBox* box, intptr_t a, intptr_t b, intptr_t c);
intptr_t ConfirmBox_Adjust(ConfirmBox* box, intptr_t a, intptr_t b, intptr_t c);
intptr_t ConfirmBox_Paint(ConfirmBox* box, int msg, intptr_t a, intptr_t b, intptr_t c);

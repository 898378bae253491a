// The ordered children of a container (panel, popup box, tree view, switcher, page, keyboard),
// with the current child (the focused widget, the shown page) and the previous one (the child
// that was current before the last selection, so closing a modal child can return to it).
// Embedded in its container, whose record is the list's owner; the children are never owned by
// the list (they are static records or parts of them).
#pragma once

#include "panel/object/UiObject.h"

#include <cstdint>

struct ChildList {
    UiObject head;
    UiObject* first;        // first child; the children link through their next words
    int32_t count;          // number of children
    int32_t currentIndex;   // position of the current child; -1 or 0 when there is none
    UiObject* current;      // the current child, null when there is none
    int32_t previousIndex;  // position of the previous child
    UiObject* previous;     // the previous child
};

// Zeroes the list (empty, index 0, no current, no previous); a null proc becomes ChildList_Proc.
void ChildList_Create(ChildList* list, UiProc proc, UiProc base, UiObject* owner);

// Get 18 (*c := current, answer its index), 22 (count), 2/11/12 (head), other gets asked of the
// children in order until one answers non-zero. Set 18 (select b, *c := child), 20/21 (next /
// previous, -1 when impossible), 2/11/12. 14 append c (count - 1), 21 insert c first, 24 insert c
// at a, 25 remove at a, 26 exchange a and b, 27 move a to the end, 28 message record c to child
// a, 32 with a = 0 to every child. Anything
// else 0. A list never passes the same message down again while it is passing it down (a list
// inside its own subtree answers 0 there instead of passing it round for ever).
intptr_t ChildList_Proc(UiObject* list, int msg, intptr_t a, intptr_t b, intptr_t c);

// The list record behind a head; debug builds check that the object is a child list.
inline ChildList* ChildList_Of(UiObject* object) { return UiObject_AsClass<ChildList>(object, &ChildList_Proc); }

// ---- Direct operations for the containers (same rules as the messages) ------------------------

// Null when out of range or negative.
UiObject* ChildList_At(const ChildList* list, int32_t index);
int32_t ChildList_Count(const ChildList* list);
int32_t ChildList_CurrentIndex(const ChildList* list);
// The current child (null when none), its index into *index when index is not null.
UiObject* ChildList_Current(const ChildList* list, int32_t* index);

// Clamps index to 0..count - 1 (an empty list changes nothing and answers 0); previous := current.
int32_t ChildList_Select(ChildList* list, int32_t index, UiObject** child);
int32_t ChildList_SelectNext(ChildList* list, UiObject** child);
int32_t ChildList_SelectPrevious(ChildList* list, UiObject** child);
// current := previous (the previous entry is kept).
void ChildList_RestorePrevious(ChildList* list);

// Links the child (and any chain behind it) behind the owner's first-child chain; answers
// count - 1, or -1 when the child is null or already linked there.
int32_t ChildList_Append(ChildList* list, UiObject* child);
int32_t ChildList_InsertFirst(ChildList* list, UiObject* child);
int32_t ChildList_InsertAt(ChildList* list, int32_t index, UiObject* child);
int32_t ChildList_Remove(ChildList* list, int32_t index);
// Reorder the list's own chain; the current and previous entries keep naming the same children.
// 0 when an index names no child.
int32_t ChildList_Exchange(ChildList* list, int32_t first, int32_t second);
int32_t ChildList_MoveToEnd(ChildList* list, int32_t index);

// Sends to the current child; 0 when there is none.
intptr_t ChildList_SendCurrent(ChildList* list, int msg, intptr_t a, intptr_t b, intptr_t c);
// Sends to every child in order; answers the last child's answer, or the list itself (as a word)
// when it is empty.
intptr_t ChildList_SendAll(ChildList* list, int msg, intptr_t a, intptr_t b, intptr_t c);
// Sends to the children in order until one answers non-zero; that answer, 0 when none.
intptr_t ChildList_SendUntil(ChildList* list, int msg, intptr_t a, intptr_t b, intptr_t c);

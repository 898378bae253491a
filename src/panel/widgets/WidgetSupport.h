// Small helpers the widget classes share: sending a message, the fallback rule of the class
// procedures and typed access to the words a message carries.
#pragma once

#include "panel/draw/Geometry.h"
#include "panel/object/UiObject.h"

#include <cstddef>
#include <cstdint>

struct LayoutRow;
struct ParamDescriptor;

// Sends (msg, a, b, c) to an object through its own procedure; a null object answers 0.
inline intptr_t Ui_Send(UiObject* object, int msg, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0)
{
    return UiObject_Send(object, msg, a, b, c);
}

inline UiProc UiObject_Base(const UiObject* object) { return object->baseProc; }

// The fallback of a class procedure (the base procedure, or `own` when the chain would call the
// class procedure itself).
inline intptr_t Ui_Fallback(UiObject* object, UiProc classProc, int msg, intptr_t a, intptr_t b, intptr_t c,
                            UiProc own = &UiObject_DefaultProc)
{
    return UiObject_PassOn(object, classProc, own, msg, a, b, c);
}

inline bool Ui_IsHeadProperty(intptr_t a) { return a == UiProp_Proc || a == UiProp_BaseProc || a == UiProp_Owner; }

template <typename T>
inline T* Ui_Ptr(intptr_t word)
{
    return reinterpret_cast<T*>(word);
}

template <typename T>
inline intptr_t Ui_Word(T* pointer)
{
    return reinterpret_cast<intptr_t>(pointer);
}

// Typed forms of the messages that carry a pointer in their last word, so that call sites do not
// cast by hand: a pointer property set (style, rectangle, layout, descriptors, notify target...),
// appending a child, setting a text by pointer, reading a text into a buffer or by pointer, and
// any other message whose c word is a pointer.
template <typename T>
inline intptr_t Ui_SendPointer(UiObject* object, int msg, intptr_t a, intptr_t b, T* pointer)
{
    return Ui_Send(object, msg, a, b, Ui_Word(pointer));
}

template <typename T>
inline intptr_t Ui_SetPointer(UiObject* object, int property, T* pointer)
{
    return Ui_Send(object, UiMsg_Set, property, 0, Ui_Word(pointer));
}

inline intptr_t Ui_Append(UiObject* container, UiObject* child)
{
    return Ui_Send(container, UiMsg_Append, 0, 0, Ui_Word(child));
}

// A field takes its place and style from the row `id` of a layout table.
inline intptr_t Ui_SetLayout(UiObject* field, intptr_t id, const LayoutRow* rows)
{
    return Ui_Send(field, UiMsg_Set, UiProp_Layout, id, Ui_Word(rows));
}

// A model takes its range and lock class from the row `id` of a descriptor table (0: the first row).
inline intptr_t Ui_SetDescriptors(UiObject* model, intptr_t id, const ParamDescriptor* table)
{
    return Ui_Send(model, UiMsg_Set, UiProp_Descriptors, id, Ui_Word(table));
}

// A model takes the parameter id and the procedure that reads and writes its value.
inline intptr_t Ui_Attach(UiObject* model, intptr_t id, UiProc link)
{
    return Ui_Send(model, UiMsg_Build, id, 0, Ui_Word(link));
}

// The container's current child into *child; answers its index.
template <typename T>
inline intptr_t Ui_GetCurrentChild(UiObject* container, T** child)
{
    return Ui_Send(container, UiMsg_Get, UiProp_ChildIndex, 0, Ui_Word(child));
}

// The listener hears the hub's notifications of parameter id `id`.
inline intptr_t Ui_Subscribe(UiObject* hub, intptr_t id, UiObject* listener)
{
    return Ui_Send(hub, UiMsg_Subscribe, id, 0, Ui_Word(listener));
}

// The object shows `text` (not copied: it must outlive the object's use of it).
inline intptr_t Ui_SetText(UiObject* object, const char* text)
{
    return Ui_Send(object, UiMsg_Set, UiProp_TextPtr, 0, Ui_Word(text));
}

// The object's text copied into buffer (size bytes, terminated).
inline intptr_t Ui_GetText(UiObject* object, char* buffer, size_t size)
{
    return Ui_Send(object, UiMsg_Get, UiProp_Text, static_cast<intptr_t>(size), Ui_Word(buffer));
}

// The text the object shows, or null.
inline const char* Ui_GetTextPointer(UiObject* object)
{
    const char* text = nullptr;
    Ui_Send(object, UiMsg_Get, UiProp_TextPtr, 0, Ui_Word(&text));
    return text;
}

// The notify target of a parameter model (null for a null model or one without a target).
UiObject* Ui_ModelNotifyTarget(UiObject* model);

// Small helpers the widget classes share: sending a message, the fallback rule of the class
// procedures and typed access to the words a message carries.
#pragma once

#include "panel/draw/Geometry.h"
#include "panel/object/UiObject.h"

#include <cstdint>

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

// The notify target of a parameter model (null for a null model or one without a target).
UiObject* Ui_ModelNotifyTarget(UiObject* model);

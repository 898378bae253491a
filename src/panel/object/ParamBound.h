// The procedure that ties parameter ids to the device model through the parameter bridge. It is
// the source procedure of the pages' parameter models (they read with (null, 4, id, type, out))
// and the base procedure of the pages' parameter links, which subscribe to the hub for the
// page's ids and so write every change of those ids into the device model.
#pragma once

#include "panel/object/UiObject.h"

// 4 read (a = id; b = UiParamType_String: the text into c, which holds kUiParamTextSize bytes;
// else the value into *(int32_t*)c); 5 write (b = UiParamType_String: text c; else the value of
// the model c); 8 a change notification (a = 1001, b = id, c = model) writes the model's value.
// Anything else: 0 for a null object, else UiObject_DefaultProc.
intptr_t ParamBound_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

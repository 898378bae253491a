/*
 * Carries parameter values and texts between panel messages and the parameter bridge, keeping no
 * state of its own. Reads fill the caller's buffer, while numeric writes and change notifications
 * first ask the model in c for its current value.
 */
#include "panel/object/ParamBound.h"

#include "device/bridge/ParamBridge.h"
#include "panel/object/ParamModel.h"

#include <cstring>
#include <string_view>

intptr_t ParamBound_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    // No case before the default touches object, so models can poll with a null one.
    switch (msg) {
    case UiMsg_Get: {
        if (c == 0) {
            return 0;
        }
        const auto id = static_cast<uint32_t>(a);
        if (b == UiParamType_String) {
            ParamBridge_GetString(id, reinterpret_cast<char*>(c), kUiParamTextSize);
        } else {
            ParamBridge_Get(id, reinterpret_cast<int32_t*>(c));
        }
        return 1;
    }
    case UiMsg_Set: {
        if (c == 0) {
            return 0;
        }
        const auto id = static_cast<uint32_t>(a);
        if (b == UiParamType_String) {
            const char* text = reinterpret_cast<const char*>(c);
            // The scan stops after kUiParamTextSize - 1 characters, so longer text is cut.
            ParamBridge_SetString(id, std::string_view(text, strnlen(text, kUiParamTextSize - 1)));
        } else {
            const auto value = UiObject_Send(reinterpret_cast<UiObject*>(c), UiMsg_Get, UiProp_Value, 0, 0);
            ParamBridge_Set(id, static_cast<int32_t>(value));
        }
        return 1;
    }
    case UiMsg_Notify:
        // Only a change notification carries a model; the every-listener notification (a = -1)
        // and meter data carry other words in b and c and write nothing.
        if (a == kUiNotifyChange && c != 0) {
            // The hub swaps the words: a model's (8, 25, 1001, model) arrives as (8, 1001, 25,
            // model), so the id is in b here.
            const auto value = UiObject_Send(reinterpret_cast<UiObject*>(c), UiMsg_Get, UiProp_Value, 0, 0);
            ParamBridge_Set(static_cast<uint32_t>(b), static_cast<int32_t>(value));
        }
        return 1;
    default: return object != nullptr ? UiObject_DefaultProc(object, msg, a, b, c) : 0;
    }
}

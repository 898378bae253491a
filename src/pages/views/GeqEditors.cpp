/*
 * Keeps a copy of the installed editor hooks; group flags come through it as 0 or 1, outside
 * channels 0..63 as 0.
 */
#include "pages/views/GeqEditors.h"

namespace {
GeqEditorHooks g_hooks;
}

void GeqEditors_Set(const GeqEditorHooks* hooks) { g_hooks = hooks != nullptr ? *hooks : GeqEditorHooks{}; }

const GeqEditorHooks& GeqEditors_Get() { return g_hooks; }

int32_t GeqEditors_GroupFlag(int32_t ch)
{
    if (ch < 0 || ch > 63 || g_hooks.groupFlag == nullptr) {
        return 0;
    }
    return g_hooks.groupFlag(ch) != 0 ? 1 : 0;
}

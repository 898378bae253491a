/*
 * Keeps a copy of the graphic-EQ editor hooks for the dialogs and normalises group membership to 0
 * or 1, answering 0 for channels outside 0..63 or without a hook.
 */
#include "pages/channel/GeqEditors.h"

namespace {
GeqEditorsHooks g_hooks;
}

void GeqEditors_SetHooks(const GeqEditorsHooks& hooks) { g_hooks = hooks; }

const GeqEditorsHooks& GeqEditors_Hooks() { return g_hooks; }

int32_t GeqEditors_GroupFlag(int32_t ch)
{
    if (ch < 0 || ch > 63 || g_hooks.groupFlag == nullptr) {
        return 0;
    }
    return g_hooks.groupFlag(ch) != 0 ? 1 : 0;
}

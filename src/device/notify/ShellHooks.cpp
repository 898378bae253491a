#include "device/notify/ShellHooks.h"

#include <mutex>

namespace {

// The calls come from the window thread, the main task and the meter task; the record is copied
// out under the mutex and called outside it, so a repaint never runs under our lock.
std::mutex viewMutex;
ShellHooks installed;

}  // namespace

void Shell_SetHooks(const ShellHooks& hooks)
{
    std::lock_guard lock(viewMutex);
    installed = hooks;
}

ShellHooks Shell_Hooks()
{
    std::lock_guard lock(viewMutex);
    return installed;
}

void Shell_InvalidateRect(int x0, int y0, int x1, int y1)
{
    const ShellHooks view = Shell_Hooks();
    if (view.invalidate != nullptr) {
        view.invalidate(view.context, x0, y0, x1 + 1, y1 + 1);
    }
}

void Shell_RefreshView(int now)
{
    const ShellHooks view = Shell_Hooks();
    if (view.refresh != nullptr) {
        view.refresh(view.context, now);
    }
}

#include "device/bridge/ShellHooks.h"

#include <mutex>

namespace {

// The calls come from the window thread, the main task and the meter task; the view is copied
// out under the mutex and called outside it, so a repaint never runs under our lock.
std::mutex viewMutex;
ShellView installed;
bool hasView = false;

bool CurrentView(ShellView* out)
{
    std::lock_guard lock(viewMutex);
    *out = installed;
    return hasView;
}

} // namespace

void Shell_SetView(const ShellView* view)
{
    std::lock_guard lock(viewMutex);
    installed = view != nullptr ? *view : ShellView{};
    hasView = view != nullptr;
}

void Shell_InvalidateRect(int x0, int y0, int x1, int y1)
{
    ShellView view;
    if (CurrentView(&view) && view.invalidate != nullptr) {
        view.invalidate(view.context, x0, y0, x1 + 1, y1 + 1);
    }
}

void Shell_RefreshView(int now)
{
    ShellView view;
    if (CurrentView(&view) && view.refresh != nullptr) {
        view.refresh(view.context, now);
    }
}

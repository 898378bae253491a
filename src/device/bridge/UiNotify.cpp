/*
 * Hands a change notice to an optional route hook, whose answer becomes the result (0 without
 * one), then asks the shell to refresh its view; atomic hooks can be replaced while notices run.
 */
#include "device/bridge/UiNotify.h"

#include "VQKernel/VQDebug.h"
#include "device/bridge/ShellHooks.h"

#include <atomic>

namespace {
std::atomic<int (*)(int)> routeHook{nullptr};
std::atomic<bool (*)()> traceHook{nullptr};
} // namespace

void UiNotify_SetHooks(const UiNotifyHooks* hooks)
{
    routeHook = hooks != nullptr ? hooks->route : nullptr;
    traceHook = hooks != nullptr ? hooks->traceEnabled : nullptr;
}

int UiNotify(int code)
{
    if (auto trace = traceHook.load(); trace != nullptr && trace()) {
        Trace_Printf("UiNotify:: Ch[%i]\n", code + 1);
    }
    int result = 0;
    if (auto route = routeHook.load()) {
        result = route(code);
    }
    Shell_RefreshView(0);
    return result;
}

/*
 * Handles a notification on the calling thread: the trace line, then the routed call, then the
 * repaint request, so the router has returned before the view is invalidated.
 */
#include "device/notify/UiNotify.h"

#include "RORiv/Node/Node.h"
#include "VQKernel/VQDebug.h"
#include "device/notify/ShellHooks.h"

#include <atomic>

namespace {
std::atomic<int (*)(int)> routeHook{nullptr};

// The Global node's endpoint: its trace flag switches these lines on.
constexpr int kGlobalEndpoint = 8;

bool TraceOn()
{
    const VQM_Node* global = Endpoint_Node(kGlobalEndpoint);
    return global != nullptr && (global->flags.load() & VQM_FLAG_TRACE) != 0;
}
}  // namespace

void UiNotify_SetHooks(const UiNotifyHooks& hooks) { routeHook.store(hooks.route); }

UiNotifyHooks UiNotify_Hooks() { return {routeHook.load()}; }

int UiNotify(int code)
{
    if (TraceOn()) {
        // Channels are shown from one: code 0 prints Ch[1], and code 64 prints Ch[65].
        Trace_Printf("UiNotify:: Ch[%i]\n", code + 1);
    }
    int result = 0;
    if (auto route = routeHook.load()) {
        result = route(code);
    }
    Shell_RefreshView(0);
    return result;
}

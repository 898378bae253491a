#include "shell/ShellBridge.h"

#include "shell/PanelView.h"

#include "device/notify/ShellHooks.h"
#include "panel/draw/Lcd.h"
#include "panel/root/PanelQueue.h"
#include "panel/widgets/ScreenPainter.h"
#include "pages/PagesBuild.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<bool> g_open{false};
// One drain is enough for any number of wake-ups before it runs.
std::atomic<bool> g_drainPosted{false};

bool OnWindowThread()
{
    return QCoreApplication::instance() != nullptr && QThread::currentThread() == ShellBridge::Instance()->thread();
}

void HookInvalidate(void*, int left, int top, int right, int bottom)
{
    if (!g_open.load()) {
        return;
    }
    const QRect rect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    ShellBridge* bridge = ShellBridge::Instance();
    QMetaObject::invokeMethod(
        bridge, [bridge, rect] { bridge->invalidate(rect); }, Qt::QueuedConnection);
}

void HookRefresh(void*, int now)
{
    if (!g_open.load()) {
        return;
    }
    ShellBridge* bridge = ShellBridge::Instance();
    if (now != 0 && OnWindowThread()) {
        bridge->refresh(true);  // a page shows its message before it blocks the window thread
        return;
    }
    QMetaObject::invokeMethod(
        bridge, [bridge] { bridge->refresh(false); }, Qt::QueuedConnection);
}

void HookWake(void*)
{
    if (!g_open.load() || g_drainPosted.exchange(true)) {
        return;
    }
    ShellBridge* bridge = ShellBridge::Instance();
    QMetaObject::invokeMethod(
        bridge, [bridge] { bridge->drain(); }, Qt::QueuedConnection);
}

// The frame buffer's flush callback (window thread): the cells reach the display image, and the
// view repaints their area at its size.
void FlushToImage(const uint32_t* cells, const LcdRect* rect)
{
    if (rect == nullptr || !Shell_ConvertCells(cells, rect->x0, rect->y0, rect->x1, rect->y1, &Shell_DisplayImage())) {
        return;
    }
    // With SONVALE_FLUSH_TRACE set, each converted rectangle is written to standard error, so a
    // measurement can count what reached the window (scripts/idle-wakeups meters).
    static const bool trace = std::getenv("SONVALE_FLUSH_TRACE") != nullptr;
    if (trace) {
        std::fprintf(stderr, "flush %d %d %d %d\n", rect->x0, rect->y0, rect->x1, rect->y1);
    }
    if (PanelView* view = PanelView::Current()) {
        view->panelFlushed(QRect(QPoint(rect->x0, rect->y0), QPoint(rect->x1, rect->y1)));
    }
}

}  // namespace

ShellBridge* ShellBridge::Instance()
{
    static ShellBridge* bridge = new ShellBridge();
    return bridge;
}

void ShellBridge::Install()
{
    Instance();
    g_open.store(true);
    Lcd_Init(&FlushToImage);
    // One record for the queue: the wake-up is the window's, the meter data go to the pages'
    // meter widgets.
    UiPanelHooks panel;
    panel.wake = &HookWake;
    Pages_FillPanelHooks(&panel);
    UiPanel_SetHooks(panel);
    ShellHooks hooks;
    hooks.invalidate = &HookInvalidate;
    hooks.refresh = &HookRefresh;
    Shell_SetHooks(hooks);
}

void ShellBridge::Close()
{
    g_open.store(false);
    Shell_SetHooks(ShellHooks{});
    UiPanel_SetHooks({});
}

void ShellBridge::invalidate(const QRect& rect)
{
    if (PanelView* view = PanelView::Current()) {
        view->invalidatePanel(rect);
    }
}

void ShellBridge::refresh(bool now)
{
    if (PanelView* view = PanelView::Current()) {
        view->refreshPanel(now);
    }
}

void ShellBridge::drain()
{
    g_drainPosted.store(false);
    if (!g_open.load()) {
        return;
    }
    if (UiPanel_Drain() > 0) {
        ScreenPainter_Send(UiMsg_Flush, 0, 0, 0);
    }
}

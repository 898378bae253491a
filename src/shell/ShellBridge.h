// How the device software and the front panel reach the window from any thread: the two shell
// hooks (invalidate a rectangle, refresh the whole view), the panel queue's wake-up, and the frame
// buffer's flush callback. Requests from other threads are posted, queued, to one object that
// lives as long as the process and acts only on the view that exists at that moment.
#pragma once

#include <QObject>
#include <QRect>

class ShellBridge : public QObject {
    Q_OBJECT
public:
    // The process's one bridge, made on the window thread on first use (after the application
    // object exists) and never destroyed.
    static ShellBridge* Instance();

    // Fills the shell hooks, the panel queue's wake-up and the flush callback with this bridge.
    // Once, on the window thread, before the front panel is built.
    static void Install();
    // Stops acting on requests (at the end, before the device software stops): later requests
    // are dropped.
    static void Close();

    // Window thread.
    void invalidate(const QRect& rect);
    void refresh(bool now);
    void drain();

private:
    ShellBridge() = default;
};

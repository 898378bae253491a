// The two ways the device code reaches the desktop window: invalidate a rectangle of the view,
// or the whole view (and repaint it at once when asked). Both act on the view the shell installs
// once it has created it, and do nothing before. They only ask for repaints; they never draw.
#pragma once

// The hooks are called on whichever thread asks (window thread, main task, meter task); a view
// that must be touched on its own thread posts the request there.
struct ShellHooks {
    // The view's rectangle {left, top, right, bottom} (right and bottom exclusive) is to be
    // repainted, without erasing.
    void (*invalidate)(void* context, int left, int top, int right, int bottom) = nullptr;
    // The whole view is to be repainted without erasing; now != 0 repaints before returning.
    void (*refresh)(void* context, int now) = nullptr;
    void* context = nullptr;
};

// The shell installs its view after creating it and an empty record before destroying it.
// The record is copied.
void Shell_SetHooks(const ShellHooks& hooks);
ShellHooks Shell_Hooks();

// Inclusive corners of the frame buffer, taken as window pixels: invalidates
// {x0, y0, x1 + 1, y1 + 1}.
void Shell_InvalidateRect(int x0, int y0, int x1, int y1);
void Shell_RefreshView(int now);

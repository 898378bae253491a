// Screens of the UI root's own widgets drawn in a built panel with the real images and fonts:
// the on-screen keyboard on each pane, the confirm box with each button focused and the status
// items in each state. The golden pictures of the root tests and pages of panel-snap.
#pragma once

inline constexpr int kRootScreenCount = 10;

// "keyboard-letters", ...; null out of range.
const char* RootScreens_Name(int index);

// Builds the panel when it is not built yet, shows the Channel page and draws screen `index` over
// it. Answers false for an unknown index.
bool RootScreens_Draw(int index);

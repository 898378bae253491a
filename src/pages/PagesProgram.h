// The pages as the programs meet them. The desktop station, panel-drive, the monkey and the
// benchmarks build the same panel and route a pointer the same way, so both live here once:
// every page family's build hooks, and the pointer's entries by top-level page index
// (UiPage_*): a click's hit test, the focused field the desktop's parameter steps act on, and a
// drag step.
#pragma once

#include "panel/root/UiBuild.h"

#include <cstdint>

// The pages' own hooks (status model, EQ store, meters) and every page family's pages.
void PagesProgram_FillBuildHooks(UiBuildHooks* hooks);
// The pages every family stands beside, without the status model: the Channel, Setup and Utility
// pages, the Global and Local views, the EQ reset dialog and the copy and paste box. A family's
// tests build their own pages on top of these.
void PagesProgram_FillViewPages(UiBuildHooks* hooks);
// The panel wired as the programs without a window wire it: the device software reaches the panel
// through its queue, and the pages fill the panel's and the UI build's hooks. The desktop adds
// its window's hooks to the panel's and so fills them itself.
void PagesProgram_InstallHooks();

// A click at panel pixel (x, y) on top-level page `page`: true when something took it. Pages
// without pointer areas of their own take no click.
bool PagesProgram_HitTest(int page, int x, int y);
// While the shown page has a box open: true when (x, y) is on one of the box's buttons (its
// "Press OK" while it shows a notice), which then has the focus, so that an OK presses it.
bool PagesProgram_BoxButtonAt(int x, int y);
// The parameter id of the focused field on pages whose fields answer the desktop's parameter
// steps; 0 elsewhere.
int32_t PagesProgram_FocusedId(int page);

// ---- Drags on the EQ graphs, in panel pixels ---------------------------------------------------
// The pages draw the graphs and so own where a drag lands on them; the desktop asks here.

// The bar and gain (quarter dB) a drag at (x, y) sets on the graphic-EQ, All-channels and Group
// pages: false between two bars, off the plot, or below the lowest gain a drag sets.
bool PagesProgram_GeqDragAt(int x, int y, int* band, int* gain);
// Whether a press at (x, y) on the parametric graph picks the band point at (frequency index,
// gain).
bool PagesProgram_PeqPicks(int x, int y, int32_t frequency, int32_t gain);
// The frequency index and gain a drag of parametric band `band` to (x, y) sets, held to what the
// band takes: false off the graph.
bool PagesProgram_PeqDragTo(int band, int x, int y, int32_t* frequency, int32_t* gain);

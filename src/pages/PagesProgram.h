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
// The parameter id of the focused field on pages whose fields answer the desktop's parameter
// steps; 0 elsewhere.
int32_t PagesProgram_FocusedId(int page);

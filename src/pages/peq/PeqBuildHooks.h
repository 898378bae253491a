// The build hooks of the parametric-EQ page and the dynamic-EQ page group, and the pointer hit
// test of whichever of them is shown. They need the pages' status model and EQ parameter store
// (Pages_FillBuildHooks) in the same record.
#pragma once

#include "panel/root/UiBuild.h"

void PeqBuildHooks_Fill(UiBuildHooks* hooks);
// A click at panel pixel (x, y) on top-level page `index` when it is one of these pages: 1 when
// the page took it, 0 when not (or when the page is another one).
int PeqPages_HitTest(int index, int x, int y);

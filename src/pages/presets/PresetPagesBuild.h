// The build hooks of the preset pages (Recall and Store), and the pointer hit test of whichever
// of them is shown, for the programs that route clicks by page.
#pragma once

#include "panel/root/UiBuild.h"

void PresetPages_FillBuildHooks(UiBuildHooks* hooks);
// The hit test of top-level page `index` when it is a preset page: 1 taken, 0 not taken; -1 when
// the page is not a preset page.
int PresetPages_HitTest(int index, int x, int y);

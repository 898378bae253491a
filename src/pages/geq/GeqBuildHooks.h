// The graphic-EQ family's pages as the UI build and the programs reach them: the build hooks of
// the graphic-EQ, All-channels and Group pages, and the pointer entries (click, focused field,
// drag) by top-level page index, so the desktop and panel-drive route a pointer the same way.
#pragma once

#include "panel/root/UiBuild.h"

#include <cstdint>

void GeqBuildHooks_Fill(UiBuildHooks* hooks);

// A click at panel pixel (x, y) on top-level page `page`: non-zero when a field took it.
int GeqPages_HitTest(int page, int x, int y);
// The id of the focused field of a graphic-EQ page (0 for other pages).
int32_t GeqPages_FocusedId(int page);
// A pointer drag to band `band` at gain `gain` (quarter dB): the band cursor moves there and the
// band (graphic-EQ page) or the page curve (All-channels and Group pages) takes the gain, each
// through the graphic-EQ lock.
void GeqPages_Drag(int page, int32_t band, int32_t gain);
// True for the three pages of the family.
bool GeqPages_Owns(int page);

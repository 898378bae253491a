// The build hooks of the parametric-EQ page and the dynamic-EQ page group, the pointer hit test of
// whichever of them is shown, and where a drag on the parametric graph lands. They need the pages' status model and EQ parameter store
// (Pages_FillBuildHooks) in the same record.
#pragma once

#include "panel/root/UiBuild.h"

void PeqBuildHooks_Fill(UiBuildHooks* hooks);
// A click at panel pixel (x, y) on top-level page `index` when it is one of these pages: 1 when
// the page took it, 0 when not (or when the page is another one).
int PeqPages_HitTest(int index, int x, int y);

// ---- Drags on the parametric graph, in panel pixels -------------------------------------------

// The frequency index under panel column x (1.6 per column from column 7), -1 off the graph.
int ParEqGraph_FreqAtX(int x);
// The gain (quarter dB) of panel row y: the gain whose marker the graph draws on that row (one
// per row, 0 dB on row 76), -100 above the graph.
int ParEqGraph_GainAtY(int y);
// Whether a press at (x, y) picks the band point at (frequency index, gain): within 5 indexes and
// 2 quarter dB of it.
bool ParEqGraph_Picks(int x, int y, int32_t frequency, int32_t gain);
// The point a drag of band `band` (0..5) to (x, y) sets, held to what the units take: a gain of
// +-24 dB and the band's own frequencies. False off the graph.
bool ParEqGraph_DragTo(int band, int x, int y, int32_t* frequency, int32_t* gain);

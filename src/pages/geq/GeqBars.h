// The widgets the three graphic-EQ pages share: one bar per band, one limit marker per band (on
// the All-channels and Group pages) and the band editor that holds both rows and turns the
// encoders into band edits. The editor keeps one band cursor, a selection of cursor ± width and a
// snapshot of the band gains from which the shaping modes compute; that editing state is one for
// all three editors, so the cursor stays where it was when the user changes page.
//
// Window thread only.
#pragma once

#include "pages/eq/engine/EqResponseEngine.h"
#include "pages/geq/GeqGraph.h"
#include "pages/geq/GeqLimits.h"
#include "panel/draw/Geometry.h"
#include "panel/draw/Palette.h"
#include "panel/object/ParamModel.h"
#include "panel/widgets/Containers.h"

#include <cstdint>

inline constexpr int kGeqBands = kGraphicEqBands;
inline constexpr int kGeqLastBand = kGeqBands - 1;

// The page-level ids of the graphic-EQ family (front-panel values only).
inline constexpr int32_t kGeqIdBandCursor = 0x4000;
inline constexpr int32_t kGeqIdRangeWidth = 0x4001;
inline constexpr int32_t kGeqIdSweepOffset = 0x4024;

// Edit modes (the Utility page's "GraphEQ edit:"), the setting's stored values.
enum : int32_t {
    GeqMode_Frequency = 0,
    GeqMode_Sweep = 1,
    GeqMode_Width = 2,
    GeqMode_Curve = 3,
    GeqMode_Mirror = 4,
};

// What a bar is asked to look like (set UiProp_Focus); the bar keeps it as one of its looks below.
enum class GeqBarFocus : int32_t { Normal = 0, Cursor = 1, Selected = 2 };
// Bar looks, as the bar paints them.
inline constexpr int32_t kGeqLookNone = 0;
inline constexpr int32_t kGeqLookNormal = 2;
inline constexpr int32_t kGeqLookCursor = 4;
inline constexpr int32_t kGeqLookSelected = 5;

// The band a marker watches (get and set).
inline constexpr int kGeqPropBand = 17;

inline constexpr int kImageGBar = 49;
inline constexpr int kImageGBarCursor = 50;
inline constexpr int kImageGCursor = 51;

struct GeqBar {
    UiObject head;
    UiRect rect;
    UiObject* object;  // the band's gain model
    int32_t look;
    int32_t hidden;
};

struct GeqBandMarker {
    UiObject head;
    UiRect rect;
    int32_t query;
    int32_t band;
    int32_t state;     // 1 while some channel's band sits at a range limit
    UiObject* object;  // the page's band model
    GeqBar* bar;       // its band's bar, whose cursor line runs through the marker
};

struct GeqBandEditor {
    UiObject head;
    UiRect rect;
    Panel bars;     // the 29 bars in band order; its current child is the cursor bar
    Panel markers;  // the markers, when the page has any (else hidden)
    GeqBar bar[kGeqBands];
    GeqBandMarker marker[kGeqBands];
    int32_t markerCount;
};

struct GeqSnapshotEntry {
    int32_t value;
    int32_t weight;
};

// Where a range sweep of the cursor stands.
enum class GeqSweep : int32_t { Running = -1, Idle = 0, Kept = 1 };

struct GeqEditState {
    GeqSnapshotEntry snapshot[kGeqBands];
    int32_t sweepMoved;  // 0/1
    GeqSweep sweepState;
};

// The shared editing state and the three page-level objects (created by GeqShared_Build).
extern GeqEditState GeqEdit;
extern ParamModel GeqBandCursor;
extern ParamModel GeqRangeWidth;
extern ParamModel GeqSweepOffset;

// Creates the cursor (at band 15), width and sweep-offset objects once per build.
void GeqShared_Build(UiObject* owner);
bool GeqShared_IsBuilt();
int32_t GeqCursor();
int32_t GeqWidth();
int32_t GeqEditMode();
// What the graphic-EQ page draws, in the order of the Utility page's list.
enum class GeqGraph : int32_t { Bars = 0, Curve = 1, BarsAndCurve = 2 };
GeqGraph GeqGraphMode();

void GeqBar_Create(GeqBar* bar, UiProc procedure, UiProc baseProcedure, UiObject* owner);
intptr_t GeqBar_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

void GeqBandMarker_Create(GeqBandMarker* marker, UiProc procedure, UiProc baseProcedure, UiObject* owner, int32_t band);
intptr_t GeqBandMarker_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

// The editor with its 29 bars (bound to models[b]) and, with a query code, 29 markers bound to
// the same models. The cursor bar is band 15.
void GeqBandEditor_Create(GeqBandEditor* editor, UiProc procedure, UiObject* owner, ParamModel* const* models,
                          int32_t query);
intptr_t GeqBandEditor_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
void GeqBandEditor_SetRange(GeqBandEditor* editor, int32_t cursorBar, int32_t p1, int32_t p2, int32_t p3, int32_t p4,
                            bool repaint);
void GeqBandEditor_Snapshot(GeqBandEditor* editor);
int32_t GeqBandEditor_CursorIndex(const GeqBandEditor* editor);
// Rebinds bar b to models[b] (the graphic-EQ page follows the current channel).
void GeqBandEditor_Bind(GeqBandEditor* editor, ParamModel* const* models);
// The selection's first and last band.
void GeqBandEditor_Selection(const GeqBandEditor* editor, int32_t* first, int32_t* last);
int32_t GeqBandEditor_Gain(const GeqBandEditor* editor, int band);
// While set, bars are painted within a whole page paint that has just laid the page's background
// under them, and leave out their own restore of it. Only a page's whole paint sets it.
void GeqBars_SetOnFreshBackground(bool fresh);

// The limit of the width at cursor index i: 28 - i below band 15, else i.
int32_t GeqWidthLimit(int32_t i);

// Tests: the shared state and objects back to zero, not built.
void GeqShared_ResetForTest();

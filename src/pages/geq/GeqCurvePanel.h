// What the All-channels and Group pages share: a relative graphic-EQ curve of 29 band objects
// whose every step goes to many channels at once through the graphic-EQ page's range adjust,
// and the field panel procedure that turns drags and encoders into those steps.
#pragma once

#include "pages/geq/GeqBars.h"
#include "panel/object/ParamModel.h"
#include "panel/widgets/Containers.h"
#include "panel/widgets/LayoutRow.h"
#include "panel/widgets/TextWidgets.h"

#include <cstdint>

struct GeqCurvePage {
    ParamModel* bands;  // 29 page-curve objects
    GeqBandEditor* editor;
    ValueField* gainField;  // shows bands[cursor]
    int32_t query;          // kGeqQueryAll or kGeqQueryGroup
};

// Builds the 29 curve objects (ids base + b, range -48..48, lock class 2, no source).
void GeqCurve_BuildBands(ParamModel* bands, int32_t baseId, UiObject* owner);
// The three fields both pages show in `panel`, bound to the band cursor, the page's curve and its
// own last object (the reset entry, the group menu), placed by `rows`; the last field takes
// `lastProc` before the value field's class.
void GeqCurve_BuildFields(ValueField (&fields)[3], UiObject* panel, ParamModel* bands, UiObject* last, UiProc lastProc,
                          const LayoutRow* rows);
// Steps the page's curve by delta over the graphic-EQ page's band range: the channels first
// (through the range adjust), then the page's own band objects. 0 while locked.
intptr_t GeqCurve_Step(const GeqCurvePage& page, int32_t delta);
// Every band of the page's curve back to 0 (each notifies, so bars and markers follow).
void GeqCurve_Zero(const GeqCurvePage& page);
// Channels first..last changed elsewhere (another station, a unit, the desktop): their presence
// and shown bands are read afresh and every marker judges them again while the page stays
// open; a marker whose state changed repaints when paint is set.
void GeqCurve_FollowChannels(const GeqCurvePage& page, int32_t first, int32_t last, bool paint);
// The field panel's share of a curve page; answers true with *answer when it took the message.
bool GeqCurvePanel_Handle(const GeqCurvePage& page, UiObject* panel, int msg, intptr_t a, intptr_t b, intptr_t c,
                          intptr_t* answer);

// Notify hubs: tables of subscriptions {id, listener}. A parameter model that changes sends one
// notification to its hub, and the hub passes it to every listener of that id: the value fields
// repaint, the page's parameter link writes the value into the device model. Two hubs exist,
// ParamNotifyHub for parameter ids and MeterNotifyHub for meter ids, chained as siblings
// (ParamNotifyHub's next) by the UI build; page activation clears both.
#pragma once

#include "panel/object/UiObject.h"

#include <cstdint>

struct NotifyRow {
    int32_t id;
    UiObject* listener;  // null: the row is empty (an empty row is all zero)
    intptr_t spare;
};

struct NotifyHub {
    UiObject head;
    NotifyRow* rows;    // a static table
    int32_t count;      // rows in use, counted from the start (holes inside stay until a clear)
    int32_t capacity;   // rows of the table
    int32_t walkDepth;  // notification walks of this hub running (nested through listeners)
};

// A listener may change another model while it is notified, so walks of one hub nest. A hub
// that gets a notification it is walking already (same id and word b, through hubs listening to
// each other) does not walk it again, and nesting deeper than this is not passed on either.
inline constexpr int32_t kNotifyHubMaxNesting = 8;

inline constexpr int32_t kParamHubRows = 400;
inline constexpr int32_t kMeterHubRows = 80;

// Static records: head with reserved word 4 and link count 1, count 0.
extern NotifyHub ParamNotifyHub;
extern NotifyHub MeterNotifyHub;

// 1 refused (0). 8 with id a (listeners get (8, b, a, c) in row order) or a = -1 (every listener
// gets (8, -1, b, c), then one flush to the painter when any was called), 0 when the same
// notification is being walked already or walks nest too deep;
// 13 subscribe c to id a (never the hub itself);
// 15 empty c's rows; 16 id a → b; 17 first row {a, c} → id b; 18 rows of id a → listener c;
// 19 and 44 clear; 25 empty rows {a, c}. Anything else: the base procedure.
intptr_t NotifyHub_Proc(UiObject* hub, int msg, intptr_t a, intptr_t b, intptr_t c);
// MeterNotifyHub's procedure: the installed meter hub hook, or NotifyHub_Proc.
intptr_t MeterNotifyHub_Proc(UiObject* hub, int msg, intptr_t a, intptr_t b, intptr_t c);

// The hub record behind a head; debug builds check that the object is a hub (the meter hub's
// procedure falls back to the hub class).
inline NotifyHub* NotifyHub_Of(UiObject* object) { return UiObject_AsClass<NotifyHub>(object, &NotifyHub_Proc); }

// Sets up a hub over a row table of the given capacity (procedure and base as for a static
// record); both static hubs are set up this way before main and by NotifyHub_ResetForTest.
void NotifyHub_Setup(NotifyHub* hub, NotifyRow* rows, int32_t capacity, UiProc proc, UiProc base);

// Tests: both static hubs back to their start state (empty tables, unchained).
void NotifyHub_ResetForTest();

#include "panel/object/NotifyHub.h"

#include "panel/object/PassGuard.h"
#include "panel/object/UiHooks.h"

namespace {

NotifyRow g_paramRows[kParamHubRows];
NotifyRow g_meterRows[kMeterHubRows];

NotifyHub* AsHub(UiObject* object) { return NotifyHub_Of(object); }

bool IdMatches(const NotifyRow& row, int32_t id) { return row.id == id; }

// Keeps count within the table whatever was written into the record.
int32_t CountOf(const NotifyHub* hub)
{
    if (hub->rows == nullptr || hub->count < 0) {
        return 0;
    }
    return hub->count > hub->capacity ? hub->capacity : hub->count;
}

void EmptyRow(NotifyHub* hub, int32_t i)
{
    hub->rows[i] = NotifyRow{};
    // Only the last row in use gives its place back; holes before it stay counted.
    if (i == CountOf(hub) - 1) {
        hub->count = i;
    }
}

intptr_t Subscribe(NotifyHub* hub, int32_t id, UiObject* listener)
{
    // A hub that listens to itself would pass every notification round for ever.
    if (listener == nullptr || listener == &hub->head || hub->rows == nullptr) {
        return 0;
    }
    const int32_t n = CountOf(hub);
    for (int32_t i = 0; i < n; ++i) {
        if (hub->rows[i].listener == listener && IdMatches(hub->rows[i], id)) {
            return 1;
        }
    }
    const NotifyRow row{id, listener, 0};
    if (n < hub->capacity) {
        hub->rows[n] = row;
        hub->count = n + 1;
        return 1;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (hub->rows[i].listener == nullptr) {
            hub->rows[i] = row;
            return 1;
        }
    }
    return 0;
}

// The notifications being walked right now, outermost first. A listener may change another
// value while it is notified, so walks nest; but a hub that gets the very notification it is
// already walking (through hubs listening to each other) would pass it round for ever, in as
// many copies as it has such rows.
struct Walking {
    const NotifyHub* hub;
    int32_t id;
    intptr_t b;
    bool operator==(const Walking&) const = default;
};
PassGuard<Walking, 64> g_walking;

intptr_t Notify(NotifyHub* hub, int32_t id, intptr_t b, intptr_t c)
{
    // Listeners may subscribe and unsubscribe while they are called: rows never move, and both
    // the row and the count are read afresh at every step, so no row is skipped or visited twice.
    if (hub->walkDepth >= kNotifyHubMaxNesting || !g_walking.Enter({hub, id, b})) {
        return 0;
    }
    ++hub->walkDepth;
    bool called = false;
    for (int32_t i = 0; i < CountOf(hub); ++i) {
        const NotifyRow row = hub->rows[i];
        if (row.listener == nullptr) {
            continue;
        }
        if (id == kUiNotifyAll) {
            UiObject_Send(row.listener, UiMsg_Notify, kUiNotifyAll, b, c);
            called = true;
        } else if (IdMatches(row, id)) {
            UiObject_Send(row.listener, UiMsg_Notify, b, id, c);
        }
    }
    g_walking.Leave();
    --hub->walkDepth;
    if (called) {
        UiPainter_Send(UiMsg_Flush, 0, 0, 0);
    }
    return 1;
}

template <class Match, class Edit>
intptr_t EditRows(NotifyHub* hub, Match&& match, Edit&& edit, bool firstOnly)
{
    intptr_t changed = 0;
    for (int32_t i = 0; i < CountOf(hub); ++i) {
        if (hub->rows[i].listener != nullptr && match(hub->rows[i])) {
            edit(i);
            changed = 1;
            if (firstOnly) {
                break;
            }
        }
    }
    return changed;
}

void Clear(NotifyHub* hub)
{
    const int32_t n = CountOf(hub);
    for (int32_t i = 0; i < n; ++i) {
        hub->rows[i] = NotifyRow{};
    }
    hub->count = 0;
}

}  // namespace

constinit NotifyHub ParamNotifyHub{StaticHead(NotifyHub_Proc, UiObject_DefaultProc), g_paramRows, 0, kParamHubRows, 0};
constinit NotifyHub MeterNotifyHub{StaticHead(MeterNotifyHub_Proc, NotifyHub_Proc), g_meterRows, 0, kMeterHubRows, 0};

void NotifyHub_Setup(NotifyHub* hub, NotifyRow* rows, int32_t capacity, UiProc proc, UiProc base)
{
    if (hub == nullptr) {
        return;
    }
    *hub = NotifyHub{};
    UiObject_InitStatic(&hub->head, proc, base, nullptr);
    hub->rows = rows;
    hub->capacity = rows != nullptr && capacity > 0 ? capacity : 0;
    for (int32_t i = 0; i < hub->capacity; ++i) {
        rows[i] = NotifyRow{};
    }
}

void NotifyHub_ResetForTest()
{
    NotifyHub_Setup(&ParamNotifyHub, g_paramRows, kParamHubRows, NotifyHub_Proc, UiObject_DefaultProc);
    NotifyHub_Setup(&MeterNotifyHub, g_meterRows, kMeterHubRows, MeterNotifyHub_Proc, NotifyHub_Proc);
}

intptr_t NotifyHub_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (object == nullptr) {
        return 0;
    }
    NotifyHub* hub = AsHub(object);
    // Ids are 16-bit parameter and meter ids; -1 addresses every listener.
    const auto id = static_cast<int32_t>(a);
    auto* listener = reinterpret_cast<UiObject*>(c);
    switch (msg) {
    case 1: return 0;
    case UiMsg_Notify: return Notify(hub, id, b, c);
    case UiMsg_Subscribe: return Subscribe(hub, id, listener);
    case UiMsg_RemoveFirst:
        return EditRows(
            hub, [&](const NotifyRow& r) { return r.listener == listener; }, [&](int32_t i) { EmptyRow(hub, i); },
            false);
    case UiMsg_ReplaceId:
        return EditRows(
            hub, [&](const NotifyRow& r) { return IdMatches(r, id); },
            [&](int32_t i) { hub->rows[i].id = static_cast<int32_t>(b); }, false);
    case UiMsg_Rebind:
        return EditRows(
            hub, [&](const NotifyRow& r) { return IdMatches(r, id) && r.listener == listener; },
            [&](int32_t i) { hub->rows[i].id = static_cast<int32_t>(b); }, true);
    case UiMsg_MoveRows:
        // A null listener would leave rows that look used but call nobody.
        if (listener == nullptr) {
            return 0;
        }
        return EditRows(
            hub, [&](const NotifyRow& r) { return IdMatches(r, id); },
            [&](int32_t i) { hub->rows[i].listener = listener; }, false);
    case UiMsg_Clear:
    case UiMsg_Build: Clear(hub); return 1;
    case UiMsg_Remove:
        return EditRows(
            hub, [&](const NotifyRow& r) { return IdMatches(r, id) && r.listener == listener; },
            [&](int32_t i) { EmptyRow(hub, i); }, false);
    default: return UiObject_PassOn(object, NotifyHub_Proc, UiObject_DefaultProc, msg, a, b, c);
    }
}

intptr_t MeterNotifyHub_Proc(UiObject* hub, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    const UiProc proc = UiHooks_MeterHubProc();
    if (proc == nullptr || proc == MeterNotifyHub_Proc) {
        return NotifyHub_Proc(hub, msg, a, b, c);
    }
    return proc(hub, msg, a, b, c);
}

// Probe objects for the object-model tests: each records every message it receives in one
// shared log and answers a chosen word, so tests see who got what, in which order.
#pragma once

#include "panel/object/NotifyHub.h"
#include "panel/object/UiHooks.h"
#include "panel/object/UiObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace objtest {

struct Call {
    const UiObject* who;
    int msg;
    intptr_t a;
    intptr_t b;
    intptr_t c;
    bool operator==(const Call&) const = default;
};

inline std::vector<Call>& Log()
{
    static std::vector<Call> log;
    return log;
}

// A probe: records the call, runs its reaction (if any), answers `answer`; messages it does not
// take (answer word 0 and `passOn`) go on to the default procedure, as a class procedure's would.
struct Probe {
    UiObject head;
    intptr_t answer;
    bool passOn;
    std::function<void(Probe*, int, intptr_t, intptr_t, intptr_t)>* react;
};

inline intptr_t Probe_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    auto* p = UiObject_As<Probe>(object);
    Log().push_back({object, msg, a, b, c});
    if (p->react != nullptr && *p->react) {
        (*p->react)(p, msg, a, b, c);
    }
    if (p->passOn) {
        return UiObject_DefaultProc(object, msg, a, b, c);
    }
    return p->answer;
}

inline void Probe_Init(Probe* p, intptr_t answer = 1, bool passOn = false)
{
    *p = Probe{};
    UiObject_Init(&p->head, Probe_Proc, nullptr, nullptr);
    p->answer = answer;
    p->passOn = passOn;
}

// The objects that got message msg, in order.
inline std::vector<const UiObject*> Receivers(int msg)
{
    std::vector<const UiObject*> who;
    for (const Call& call : Log()) {
        if (call.msg == msg) {
            who.push_back(call.who);
        }
    }
    return who;
}

// Painter requests, recorded through the painter hook.
inline std::vector<Call>& PainterLog()
{
    static std::vector<Call> log;
    return log;
}

class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log().clear();
        PainterLog().clear();
        UiHooks_Reset();
        NotifyHub_ResetForTest();
        UiPainterHooks painter;
        painter.send = [](int msg, intptr_t a, intptr_t b, intptr_t c) -> intptr_t {
            PainterLog().push_back({nullptr, msg, a, b, c});
            return 1;
        };
        UiPainter_SetHooks(painter);
    }
    void TearDown() override
    {
        UiHooks_Reset();
        NotifyHub_ResetForTest();
    }
};

inline intptr_t W(const void* p) { return reinterpret_cast<intptr_t>(p); }

}  // namespace objtest

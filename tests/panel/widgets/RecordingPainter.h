// A painter that records the requests widgets send it instead of drawing: the global painter
// pointer is swapped for it while a test runs.
#pragma once

#include "panel/object/UiObject.h"
#include "panel/widgets/ScreenPainter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace widgettest {

// One request: message, code, word and either the rectangle it carried or the object.
struct Req {
    int msg;
    int code;
    int64_t b;
    UiRect rect;         // for requests that carry a rectangle
    const void* object;  // for requests that carry a widget (null otherwise)

    bool operator==(const Req& o) const
    {
        return msg == o.msg && code == o.code && b == o.b && rect.x == o.rect.x && rect.y == o.rect.y &&
               rect.w == o.rect.w && rect.h == o.rect.h && object == o.object;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Req& r)
{
    return os << "{msg " << r.msg << ", code " << r.code << ", b 0x" << std::hex << r.b << std::dec << ", rect {"
              << r.rect.x << "," << r.rect.y << "," << r.rect.w << "," << r.rect.h << "}, obj " << r.object << "}";
}

// Requests whose c is a rectangle.
inline bool CarriesRect(int code)
{
    switch (code) {
    case PaintReq_Outline:
    case PaintReq_Fill:
    case PaintReq_RestoreBackground:
    case PaintReq_ImageAt:
    case PaintReq_ChannelSlash:
    case PaintReq_ParEqBand:
    case PaintReq_ParEqType:
    case PaintReq_BarPart: return true;
    default: return false;
    }
}

inline Req Fill(UiRect r, int64_t colour, int msg = UiMsg_Paint) { return {msg, PaintReq_Fill, colour, r, nullptr}; }
inline Req Outline(UiRect r, int64_t colour, int msg = UiMsg_Paint)
{
    return {msg, PaintReq_Outline, colour, r, nullptr};
}
inline Req On(int code, int64_t b, const void* widget, int msg = UiMsg_Paint) { return {msg, code, b, {}, widget}; }
inline Req Plain(int msg) { return {msg, 0, 0, {}, nullptr}; }

struct Recorder {
    UiObject head;
    std::vector<Req> log;
};

inline Recorder*& CurrentRecorder()
{
    static Recorder* r = nullptr;
    return r;
}

inline intptr_t RecorderProc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    Recorder* r = reinterpret_cast<Recorder*>(object);
    Req q{msg, 0, 0, {}, nullptr};
    if (msg == UiMsg_Paint || msg == UiMsg_PaintFocus) {
        q.code = static_cast<int>(a);
        q.b = b;
        if (CarriesRect(q.code)) {
            if (c != 0) {
                q.rect = *reinterpret_cast<const UiRect*>(c);
            }
        } else {
            q.object = reinterpret_cast<const void*>(c);
        }
    } else if (msg == UiMsg_Get) {
        return 0;
    }
    r->log.push_back(q);
    return 1;
}

// Installs a recorder as the painter for the test's lifetime.
class RecordingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScreenPainter_ResetForTest();
        UiObject_Init(&rec.head, &RecorderProc, nullptr, nullptr);
        ScreenPainter_SetPointer(&rec.head);
    }
    void TearDown() override { ScreenPainter_ResetForTest(); }
    std::vector<Req>& Log() { return rec.log; }
    Recorder rec;
};

}  // namespace widgettest

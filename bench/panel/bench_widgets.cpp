// A synthetic page (no page of the station):
// A full repaint of a composed page through the screen painter (background, 30 value fields with
// their texts, flush) beside a plain copy of the frame buffer, in one run.
#include "panel/draw/Lcd.h"
#include "panel/object/ParamModel.h"
#include "panel/widgets/Containers.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/TextWidgets.h"

#include "BenchFrameCopy.h"
#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kFields = 30;

template <typename T>
intptr_t W(T* p)
{
    return reinterpret_cast<intptr_t>(p);
}
// Takes the record itself, not its head. The cast from void pointer works only while the UiObject
// head is the first member of every record passed in, since no offset is applied.
intptr_t S(void* o, int msg, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0)
{
    return UiObject_Send(static_cast<UiObject*>(o), msg, a, b, c);
}

// Everything the page needs sits in one object, because Build hands the widgets and models
// addresses of its styles, tables and records. It must stay in place while the page is painted.
// Both tables have one entry more than there are fields, for the closing row.
struct Screen {
    PageRecord page;
    Panel body;
    ValueField fields[kFields];
    ParamModel models[kFields];
    ParamDescriptor descriptors[kFields + 1];
    LayoutRow rows[kFields + 1];
    FrameStyle bodyStyle{0, 0, 0, 0xBDF7, 0, 0, 0, 23, 0};
    FrameStyle fieldStyle{0, 3, 0, 0xFFFE, 0, 0, 0x07E0, 20, 0};
};

// Three columns of ten fields: levels, frequencies and gains with units.
void Build(Screen* s)
{
    PageRecord_InitStatic(&s->page, nullptr, nullptr, 2);
    Panel_Create(&s->body, nullptr, nullptr, &s->page.head);
    S(&s->body, UiMsg_Set, UiProp_Style, 0, W(&s->bodyStyle));
    UiRect r{0, 19, 320, 221};
    S(&s->body, UiMsg_Set, UiProp_Rect, 0, W(&r));
    S(&s->page, UiMsg_Append, 0, 0, W(&s->body));
    static const int32_t styles[3] = {PaintReq_LevelDb, PaintReq_FreqUnit, PaintReq_ValueHalf};
    for (int i = 0; i < kFields; ++i) {
        const int column = i / 10;
        s->descriptors[i] = ParamDescriptor{0x2000 + i, 0, 0, 720, 0, {}};
        // Ten rows per column at a pitch of 21. Field 29 is column 2, row 9: x = 8 + 208 = 216 and
        // y = 24 + 189 = 213, so it ends at 312 by 227 and still fits the 320 by 240 frame.
        s->rows[i] = LayoutRow{0x2000 + i,
                               8 + 104 * column,
                               24 + 21 * (i % 10),
                               96,
                               14,
                               nullptr,
                               column == 2 ? "dB" : nullptr,
                               column == 2 ? 2 : 0,
                               0,
                               styles[column],
                               nullptr};
    }
    // The id -1 closes each table behind the 30 real entries.
    s->descriptors[kFields] = ParamDescriptor{-1, 0, 0, 0, 0, {}};
    s->rows[kFields] = LayoutRow{-1, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr};
    for (int i = 0; i < kFields; ++i) {
        ParamModel_Create(&s->models[i], nullptr, nullptr, nullptr);
        S(&s->models[i], UiMsg_Set, UiProp_Descriptors, 0x2000 + i, W(s->descriptors));
        // Values run from 100 for field 0 to 680 for field 29, inside the descriptors' 0..720, and
        // no two fields hold the same one.
        S(&s->models[i], UiMsg_Set, UiProp_Value, 100 + 20 * i);
        ValueField_Create(&s->fields[i], nullptr, nullptr, &s->body.head);
        S(&s->fields[i], UiMsg_Set, UiProp_Style, 0, W(&s->fieldStyle));
        S(&s->fields[i], UiMsg_Set, UiProp_Layout, 0x2000 + i, W(s->rows));
        S(&s->fields[i], UiMsg_Set, UiProp_Binding, 0, W(&s->models[i]));
        S(&s->fields[i], UiMsg_Set, UiProp_TextColour, 0x0841);
        S(&s->body, UiMsg_Append, 0, 0, W(&s->fields[i]));
    }
}

// Given to Lcd_Init as the flush callback, so no conversion for a window enters the measured time.
void NoFlush(const uint32_t*, const LcdRect*) {}

void BM_PageRepaintSyntheticPage(benchmark::State& state)
{
    // The library may call this function several times to settle its iteration count. Static
    // storage keeps the addresses given out by Build valid between those calls.
    static Screen screen;
    Build(&screen);
    Lcd_Init(&NoFlush);
    ScreenPainter_ResetForTest();
    for (auto _ : state) {
        S(&screen.page, UiMsg_Paint, 0);
        ScreenPainter_Send(UiMsg_Flush, 0, 0, 0);
        Lcd_Flush();
        benchmark::ClobberMemory();
    }
}

// The floor: copying the frame buffer's bytes once.
void BM_FrameBufferMemcpy(benchmark::State& state) { Bench_FrameBufferCopy(state); }

BENCHMARK(BM_PageRepaintSyntheticPage);
BENCHMARK(BM_FrameBufferMemcpy);

}  // namespace

int main(int c, char** v)
{
    // These strings must match the function names given to BENCHMARK, so renaming a function means
    // changing them too.
    BenchRatio_Pair("BM_PageRepaintSyntheticPage", "BM_FrameBufferMemcpy");
    return BenchRatio_Main(c, v);
}

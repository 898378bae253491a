// A synthetic page (no page of the station):
// The UI root's value-encoder step on a focused value field (speed measurement, adjust through
// page and model, notification, repaint of the field, flush) beside a copy of the frame buffer in
// the same run. Page switches are measured between the real pages, through the desktop's
// conversion, in bench_shell.
#include "panel/draw/Lcd.h"
#include "panel/object/NotifyHub.h"
#include "panel/object/ParamBound.h"
#include "panel/object/ParamModel.h"
#include "panel/root/UiBuild.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/Containers.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/TextWidgets.h"
#include "panel/widgets/WidgetSupport.h"

#include "BenchFrameCopy.h"
#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// The Channel slot holds a page with one value field (a gain, -96..96) that has the focus.
PageRecord g_page;
ValueField g_field;
ParamModel g_model;
FrameStyle g_fieldStyle{0, 2, 0, 0xFFFE, 0, 0, 0x07E0, 0, 0};
const ParamDescriptor kGain[] = {{0x3004, 0, -96, 96, 0, {}}, {kParamDescriptorEnd, 0, 0, 0, 0, {}}};
const LayoutRow kRows[] = {{0x3004, 120, 100, 60, 14, nullptr, "dB", 2, 0, 582, nullptr},
                           {kTableEnd, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr}};

UiObject* MakeValuePage(UiObject* root)
{
    PageRecord_InitStatic(&g_page, nullptr, root, 1);
    ParamModel_Create(&g_model, nullptr, nullptr, &g_page.head);
    Ui_Send(&g_model.head, UiMsg_Set, UiProp_Descriptors, 0x3004, Ui_Word(kGain));
    Ui_Send(&g_model.head, UiMsg_Set, UiProp_NotifyTarget, 0, Ui_Word(&ParamNotifyHub.head));
    Ui_Send(&g_model.head, UiMsg_Build, 0x3004, 0, Ui_Word(&ParamBound_Proc));
    ValueField_Create(&g_field, nullptr, nullptr, &g_page.head);
    Ui_Send(&g_field.head, UiMsg_Set, UiProp_Binding, 0x3004, Ui_Word(&g_model.head));
    Ui_Send(&g_field.head, UiMsg_Set, UiProp_Layout, 0x3004, Ui_Word(kRows));
    Ui_Send(&g_field.head, UiMsg_Set, UiProp_Style, 0, Ui_Word(&g_fieldStyle));
    Ui_Send(&g_field.head, UiMsg_Set, UiProp_Focus, 1, 0);
    Ui_Send(&g_page.head, UiMsg_Append, 0, 0, Ui_Word(&g_field.head));
    return &g_page.head;
}

void Build()
{
    static bool built = false;
    if (built) {
        return;
    }
    built = true;
    Lcd_Init(nullptr);
    UiBuildHooks hooks;
    hooks.page[UiPage_Channel] = &MakeValuePage;
    UiBuild_SetHooks(hooks);
    Ui_Send(UiRoot_Object(), UiMsg_Build, 0, 0, 0);
    Ui_Send(UiRoot_Object(), UiMsg_Activate, 0, 0, 0);
}

void BM_EncoderStepOnValueFieldSyntheticPage(benchmark::State& state)
{
    Build();
    UiObject* root = UiRoot_Object();
    Ui_Send(root, UiMsg_Key, PanelKey_Page0 + UiPage_Channel, 0, 0);
    Ui_Send(&ParamNotifyHub.head, UiMsg_Subscribe, 0x3004, 0, Ui_Word(&g_field.head));
    // The step must really reach the field: its value and its picture change.
    std::vector<uint32_t> area;
    auto snap = [&area] {
        area.clear();
        for (int y = kRows[0].y; y < kRows[0].y + kRows[0].height; ++y) {
            for (int x = kRows[0].x; x < kRows[0].x + kRows[0].width; ++x) {
                area.push_back(Lcd_GetPixel(x, y));
            }
        }
        return area;
    };
    const std::vector<uint32_t> old = snap();
    const int32_t start = g_model.value;
    Ui_Send(root, UiMsg_Encoder, PanelEncoder_Value, start > 0 ? -5 : 5, 0);
    if (snap() == old || g_model.value != start + (start > 0 ? -5 : 5)) {
        state.SkipWithError("the encoder step did not reach the value field");
        return;
    }
    intptr_t step = 1;
    for (auto _ : state) {
        Ui_Send(root, UiMsg_Encoder, PanelEncoder_Value, step, 0);
        step = -step;
        benchmark::ClobberMemory();
    }
    state.counters["value"] = g_model.value;
}

// The floor: copying the frame buffer's bytes once.
void BM_FrameBufferMemcpyRoot(benchmark::State& state) { Bench_FrameBufferCopy(state); }

BENCHMARK(BM_EncoderStepOnValueFieldSyntheticPage);
BENCHMARK(BM_FrameBufferMemcpyRoot);

}  // namespace

int main(int c, char** v)
{
    BenchRatio_Pair("BM_EncoderStepOnValueFieldSyntheticPage", "BM_FrameBufferMemcpyRoot");
    return BenchRatio_Main(c, v);
}

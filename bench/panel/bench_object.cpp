// The object model's hot paths beside plain loops doing the same work in one run: one change
// notification through a full 400-row parameter hub, and 1,000 parameter adjusts that each
// notify the value's listeners through the hub.
#include "panel/object/NotifyHub.h"
#include "panel/object/ParamModel.h"
#include "panel/object/UiHooks.h"
#include "panel/object/UiObject.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace {

constexpr int kIds = 8;
constexpr int32_t kFirstId = 0x2000;
constexpr int32_t kNotifiedId = kFirstId + 3;

// A listener that counts what it gets in its data word: the least any value field does.
intptr_t Counter(UiObject* object, int msg, intptr_t, intptr_t, intptr_t)
{
    if (msg == UiMsg_Notify) {
        ++object->data;
    }
    return 1;
}

std::array<UiObject, kParamHubRows> g_listeners;

// A full parameter hub: 400 listeners over 8 ids, so one notification calls 50 of them.
void FillHub()
{
    NotifyHub_ResetForTest();
    UiHooks_Reset();
    for (int i = 0; i < kParamHubRows; ++i) {
        UiObject_Init(&g_listeners[static_cast<size_t>(i)], Counter, nullptr, nullptr);
        UiObject_Send(&ParamNotifyHub.head, UiMsg_Subscribe, kFirstId + i % kIds, 0,
                      reinterpret_cast<intptr_t>(&g_listeners[static_cast<size_t>(i)]));
    }
}

// The same rows as a plain table walked by a plain loop: compare, call.
std::vector<NotifyRow> PlainRows()
{
    return std::vector<NotifyRow>(ParamNotifyHub.rows, ParamNotifyHub.rows + ParamNotifyHub.count);
}

void PlainNotify(const std::vector<NotifyRow>& rows, int32_t id, intptr_t source)
{
    for (const NotifyRow& row : rows) {
        if (row.id == id && row.listener != nullptr) {
            row.listener->proc(row.listener, UiMsg_Notify, kUiNotifyChange, id, source);
        }
    }
}

void BM_HubNotifyFull(benchmark::State& state)
{
    FillHub();
    for (auto _ : state) {
        UiObject_Send(&ParamNotifyHub.head, UiMsg_Notify, kNotifiedId, kUiNotifyChange, 0);
        benchmark::ClobberMemory();
    }
}

void BM_HubNotifyPlainLoop(benchmark::State& state)
{
    FillHub();
    const std::vector<NotifyRow> rows = PlainRows();
    for (auto _ : state) {
        PlainNotify(rows, kNotifiedId, 0);
        benchmark::ClobberMemory();
    }
}

const ParamDescriptor kRows[] = {
    {kNotifiedId, 0, -48, 48, 0, {}},
    {kParamDescriptorEnd, 0, 0, 0, 0, {}},
};

void BM_ParamAdjust1000(benchmark::State& state)
{
    FillHub();
    ParamModel model;
    ParamModel_Create(&model, nullptr, nullptr, nullptr);
    UiObject_Send(&model.head, UiMsg_Set, UiProp_Descriptors, kNotifiedId, reinterpret_cast<intptr_t>(kRows));
    UiObject_Send(&model.head, UiMsg_Set, UiProp_NotifyTarget, 0, reinterpret_cast<intptr_t>(&ParamNotifyHub.head));
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            UiObject_Send(&model.head, UiMsg_Adjust, UiProp_Value, (i & 1) != 0 ? -1 : 1, 0);
        }
        benchmark::ClobberMemory();
    }
}

// The same 1,000 changes done bare: add, clamp, compare, and the same listener calls over the
// same rows.
void BM_ParamAdjustPlainLoop(benchmark::State& state)
{
    FillHub();
    const std::vector<NotifyRow> rows = PlainRows();
    int32_t value = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            int32_t v = value + ((i & 1) != 0 ? -1 : 1);
            v = v < -48 ? -48 : (v > 48 ? 48 : v);
            if (v != value) {
                value = v;
                PlainNotify(rows, kNotifiedId, reinterpret_cast<intptr_t>(&value));
            }
        }
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_HubNotifyFull);
BENCHMARK(BM_HubNotifyPlainLoop);
BENCHMARK(BM_ParamAdjust1000);
BENCHMARK(BM_ParamAdjustPlainLoop);

int main(int c, char** v)
{
    BenchRatio_Pair("BM_HubNotifyFull", "BM_HubNotifyPlainLoop");
    BenchRatio_Pair("BM_ParamAdjust1000", "BM_ParamAdjustPlainLoop");
    return BenchRatio_Main(c, v);
}

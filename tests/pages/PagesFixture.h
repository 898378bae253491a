// A built front panel whose channel status model, EQ parameter store and meter hub are the pages'
// own (the top-level pages are recording plain pages), with metering selections recorded instead
// of sent.
#pragma once

#include "pages/PagesBuild.h"
#include "pages/channel/ChannelStatus.h"
#include "pages/channel/MeterBars.h"
#include "pages/eq/EqGraph.h"
#include "pages/eq/EqParamStore.h"
#include "panel/root/RootFixture.h"

#include <utility>
#include <vector>

namespace pagestest {

inline std::vector<std::pair<int32_t, int32_t>>& Selections()
{
    static std::vector<std::pair<int32_t, int32_t>> s;
    return s;
}
inline void RecordSelect(int32_t first, int32_t count) { Selections().emplace_back(first, count); }

// The front-panel key that shows top-level page `page`.
inline int PageKey(int page)
{
    if (page <= 5) {
        return PanelKey_Page0 + page;
    }
    if (page <= 9) {
        return PanelKey_Page6 + page - 6;
    }
    return page == 10 ? PanelKey_Page10 : PanelKey_Page11;
}

inline void ResetPages()
{
    ChannelStatus_ResetForTest();
    EqParamStore_ResetForTest();
    EqGraphs_ResetForTest();
    EqResponseEngine_Reset();
    MeterUi_SetSelectForTest(&RecordSelect);
    Selections().clear();
}

class PagesTest : public roottest::RootTest {
protected:
    void SetUp() override
    {
        ResetPages();
        roottest::RootTest::SetUp();
        Selections().clear();
    }
    void TearDown() override
    {
        roottest::RootTest::TearDown();
        ResetPages();
        MeterUi_SetSelectForTest(nullptr);
    }
    void Customise(UiBuildHooks& hooks) override { Pages_FillBuildHooks(&hooks); }

    // Status values written as a device refresh would leave them (no notification).
    static void SetPresent(int ch, int v) { ChannelPresent.elements[ch].value = v; }
    static void SetLink(int e, int v)
    {
        PairLink.elements[e].value = v;
        PairLink.elements[e + 1].value = v;
    }
    // The current channel as the device holds it too (a poll of the model reads it back).
    static void SetCurrentQuiet(int ch)
    {
        CurrentChannel.value = ch;
        ParamBridge_Set(static_cast<uint32_t>(kUiIdCurrentChannel), ch);
    }
};

}  // namespace pagestest

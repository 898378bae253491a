/*
 * Ties the page families into one panel and routes pointer input to them by top-level page index.
 * PagesProgram_InstallHooks connects the device side first, then gives the panel its meter entry
 * and the UI build its page constructors. At run time a click is offered to the graphic-EQ pages,
 * then the preset pages, then the remaining pages by index. The drag functions turn panel pixels
 * into bands, gains and frequencies without changing a parameter themselves.
 */
#include "pages/PagesProgram.h"

#include "RORiv/Node/LocalNode.h"

#include "pages/PagesBuild.h"
#include "pages/channel/ChannelPage.h"
#include "pages/geq/GeqBuildHooks.h"
#include "pages/geq/GeqGraph.h"
#include "pages/global/GlobalView.h"
#include "pages/local/LocalView.h"
#include "pages/peq/PeqBuildHooks.h"
#include "pages/presets/PresetPagesBuild.h"
#include "pages/setup/SetupPage.h"
#include "pages/views/UtilityPage.h"
#include "panel/root/PanelQueue.h"
#include "pages/views/ViewsBuildHooks.h"
#include "panel/draw/Lcd.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/Containers.h"

namespace {

// This unit is the one the Setup page's "Device name:" names: the name the front panel shows and
// renames. Before that page is built it holds the station's node name, as the page starts with.
void SetupDeviceName(char* out, size_t size)
{
    // Until the Setup page is built, or while its object has no text storage, the lookup gives
    // nothing usable and the node name below is used.
    const ParamModel* name = SetupPage_Object(kSetupIdDeviceName);
    if (name != nullptr && name->text != nullptr && name->textSize > 0) {
        Ui_CopyText(out, size, name->text);
        return;
    }
    char node[LOCAL_NODE_NAME_SIZE] = {};
    uint32_t serial = 0;
    LocalNode_GetInfo(node, &serial);
    Ui_CopyText(out, size, node);
}

}  // namespace

void PagesProgram_FillBuildHooks(UiBuildHooks* hooks)
{
    LocalViewHooks local;
    // Handed over as a function rather than a text, so each call reads the name as it stands then,
    // a rename included.
    local.unitName = &SetupDeviceName;
    LocalView_SetHooks(local);
    Pages_FillBuildHooks(hooks);
    PagesProgram_FillViewPages(hooks);
    GeqBuildHooks_Fill(hooks);
    PeqBuildHooks_Fill(hooks);
    PresetPages_FillBuildHooks(hooks);
}

void PagesProgram_FillViewPages(UiBuildHooks* hooks)
{
    // The slots are written directly below, so a null record has to be turned away before the
    // first of them.
    if (hooks == nullptr) {
        return;
    }
    ViewsBuildHooks_Fill(hooks);
    hooks->page[UiPage_Setup] = &SetupPage_Create;
    hooks->page[UiPage_GlobalView] = &GlobalViewGroup_Create;
    hooks->page[UiPage_LocalView] = &LocalViewGroup_Create;
}

bool PagesProgram_HitTest(int page, int x, int y)
{
    // No page has a pointer area off the panel.
    if (x < 0 || x >= kLcdWidth || y < 0 || y >= kLcdHeight) {
        return false;
    }
    // For a page this family owns its answer is final: a miss returns false and is not offered to
    // the pages below.
    if (GeqPages_Owns(page)) {
        return GeqPages_HitTest(page, x, y) != 0;
    }
    // The answer has three cases: negative means the page is not theirs and the search goes on, 0
    // is a miss on their page, and above 0 is a hit.
    if (const int taken = PresetPages_HitTest(page, x, y); taken >= 0) {
        return taken != 0;
    }
    switch (page) {
    case UiPage_Channel: return ChannelPage_HitTest(x, y);
    case UiPage_Utility: return UtilityPage_HitTest(x, y);
    case UiPage_Setup: return SetupPage_HitTest(x, y);
    case UiPage_GlobalView: return GlobalViewGroup_HitTest(x, y) != 0;
    case UiPage_LocalView: return LocalViewGroup_HitTest(x, y) != 0;
    case UiPage_ParEq:
    case UiPage_DynEq: return PeqPages_HitTest(page, x, y) != 0;
    default: return false;
    }
}

bool PagesProgram_BoxButtonAt(int x, int y)
{
    UiObject* page = nullptr;
    Ui_ShownPage(UiRoot_Object(), &page);
    // The order matters: Page_HitTest can move the focus, so it runs only once a page is shown and
    // has a box open.
    return page != nullptr && Ui_PageModal(page) != nullptr && Page_HitTest(x, y, page, nullptr) != 0;
}

int32_t PagesProgram_FocusedId(int page)
{
    switch (page) {
    case UiPage_GlobalView: return GlobalViewGroup_FocusedId();
    case UiPage_LocalView: return LocalViewGroup_FocusedId();
    // Pages other than the two views go to the graphic-EQ family, which therefore also has to
    // answer for page indexes that are not its own.
    default: return GeqPages_FocusedId(page);
    }
}

bool PagesProgram_GeqDragAt(int x, int y, int* band, int* gain)
{
    const int b = GeqBar_AtX(x);
    const int g = GeqBar_GainAtY(y);
    // Both outputs are written only after both tests pass, so a drag that lands nowhere leaves the
    // caller's last band and gain as they were.
    if (b == -1 || g < kGeqBarDragGainMin) {
        return false;
    }
    *band = b;
    *gain = g;
    return true;
}

bool PagesProgram_PeqPicks(int x, int y, int32_t frequency, int32_t gain)
{
    return ParEqGraph_Picks(x, y, frequency, gain);
}

bool PagesProgram_PeqDragTo(int band, int x, int y, int32_t* frequency, int32_t* gain)
{
    return ParEqGraph_DragTo(band, x, y, frequency, gain);
}

void PagesProgram_InstallHooks()
{
    UiPanel_InstallDeviceHooks();
    // Both records start from their defaults, so a slot that no fill function writes stays at its
    // default when the record is installed.
    UiPanelHooks panelHooks{};
    Pages_FillPanelHooks(&panelHooks);
    UiPanel_SetHooks(panelHooks);
    UiBuildHooks buildHooks{};
    PagesProgram_FillBuildHooks(&buildHooks);
    UiBuild_SetHooks(buildHooks);
}

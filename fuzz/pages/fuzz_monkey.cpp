// The front-panel monkey driven by the fuzzer: the input is a sequence of events (a kind byte and
// three words each), played on the panel as the programs build it over the device software's
// model, bridge and notification path. The panel and the model are built once and walked on by
// every input, so sequences that need a state an earlier one left still find it.
#include "Monkey.h"

#include "VQKernel/VQDebug.h"
#include "device/model/FsPort.h"
#include "device/model/Model.h"
#include "device/presets/Preset.h"
#include "pages/PagesBuild.h"
#include "pages/PagesProgram.h"
#include "pages/presets/PresetMsgBox.h"
#include "panel/draw/Lcd.h"
#include "panel/root/PanelQueue.h"
#include "panel/root/UiBuild.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/WidgetSupport.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

void NoWait(uint32_t) {}

void BuildOnce()
{
    static bool built = false;
    if (built) {
        return;
    }
    built = true;
    Trace_SetOutputFlags(0);
    char pattern[] = "/tmp/sonvale-fuzz-monkey-XXXXXX";
    const char* root = ::mkdtemp(pattern);
    const std::string folder = root != nullptr ? root : "/tmp";
    FsPort_SetRoot(folder);
    Preset_InitFolders(folder);
    Model_Clear();
    // The preset pages' half-second notices would only slow the walk down.
    PresetMsgBox_SetSleepForTest(&NoWait);
    PagesProgram_InstallHooks();
    Lcd_Init(nullptr);
    Ui_Send(UiRoot_Object(), UiMsg_Build, 0, 0, 0);
    Ui_Send(UiRoot_Object(), UiMsg_Activate, 0, 0, 0);
    std::mt19937 random(1);
    Monkey_HostileModel(random);
    UiPanel_Drain();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BuildOnce();
    // A bounded walk per input, so one input never runs long.
    for (int events = 0; size > 0 && events < 2000; ++events) {
        size_t used = 0;
        const MonkeyEvent e = Monkey_FromBytes(data, size, &used);
        if (used == 0) {
            break;
        }
        Monkey_Play(e);
        data += used;
        size -= used;
    }
    if (!Lcd_GuardsIntactForTest()) {
        __builtin_trap();
    }
    return 0;
}

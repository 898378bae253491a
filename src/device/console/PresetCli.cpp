/*
 * Implements the console tools that list, store and recall presets, reset or flatten channels, and
 * alternate two presets on one channel. A record per tool ties the typed command to its function,
 * and one table hands the records to the installer. A tool checks its raw arguments first; if it
 * recalls or stores by name, it then enters the console's folder through a scope object, runs the
 * preset operation and turns the answer into a tool code. The listing passes the folder itself,
 * and the reset and flat tools use none.
 */
#include "device/console/PresetCli.h"

#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTasking.h"
#include "device/console/ConsoleGroup.h"
#include "device/services/ChanApply.h"
#include "device/console/FileCli.h"
#include "device/presets/Preset.h"

#include <string>
#include <vector>

namespace {

// While one lives, the console task's preset folder is the console's current folder.
class ConsoleFolder {
public:
    // Entering can fail, and a constructor has no return value, so the outcome is kept for
    // Entered(), which callers test before they touch a preset.
    ConsoleFolder() : entered_(Preset_EnterFolder(FileCli_CurrentFolder()) == 0) {}
    ~ConsoleFolder()
    {
        // Leave only pairs with an enter that succeeded; a refused enter has nothing to undo.
        if (entered_) {
            Preset_LeaveFolder();
        }
    }
    // A copy would leave the same folder a second time when it is destroyed.
    ConsoleFolder(const ConsoleFolder&) = delete;
    ConsoleFolder& operator=(const ConsoleFolder&) = delete;
    bool Entered() const { return entered_; }

private:
    bool entered_;
};

// The preset and channel operations succeed with 0 only: a short preset file answers a positive
// code (the net group's client calls differ: any non-negative answer is no failure).
uint32_t Result(int32_t result) { return result == 0 ? NO_ERROR : E_TOOL_FAIL; }

// The title and the empty text bring their own line ends. Names go through "%s", so a percent sign
// in a preset name is not read as a format.
void PrintList(const char* title, const char* empty, const std::vector<std::string>& names)
{
    if (names.empty()) {
        Trace_Printf("%s", empty);
        return;
    }
    Trace_Printf("%s", title);
    for (const std::string& name : names) {
        Trace_Printf("\t%s\n", Text_Escaped(name).c_str());
    }
}

// Records of one shape with each other and the other groups': each one tool's data, not logic to share.
#define LE "\n\r"

const CliToolDescriptor kList =
    Cli_ToolDescriptor({.name = "list",
                        .group = "preset",
                        .function = CliFunction(&PresetCli_List),
                        .help = "Display list of presets",
                        .usage = "use: list" LE CLI_DASHES LE "List channel and scene presets" LE});
// The letters of the pattern follow the function's parameters: "channel store Hall 5" calls
// PresetCli_Channel with 1, the text "Hall" and 5. A new action needs its constant here and a
// wider range check in the function.
const CliToolDescriptor kChannel =
    Cli_ToolDescriptor({.name = "channel",
                        .group = "preset",
                        .function = CliFunction(&PresetCli_Channel),
                        .pattern = "ksd",
                        .constants = "load=0,store=1",
                        .help = "Handling of channel presets",
                        .usage = "use: channel <action> <presetname> <channel>" LE CLI_DASHES LE
                                 "action: load | store channel preset" LE});
const CliToolDescriptor kScene =
    Cli_ToolDescriptor({.name = "scene",
                        .group = "preset",
                        .function = CliFunction(&PresetCli_Scene),
                        .pattern = "ks",
                        .constants = "load=0,store=1,loadDir=2,storeDir=3",
                        .help = "Handling of scene presets",
                        .usage = "use: scene <action> <presetname>" LE CLI_DASHES LE
                                 "action: load | loadDir | store | storeDir scene preset" LE});
// The capital D makes the channel optional; left out, it arrives as 0, the same as a typed 0.
const CliToolDescriptor kDefault =
    Cli_ToolDescriptor({.name = "default",
                        .group = "preset",
                        .function = CliFunction(&PresetCli_Default),
                        .pattern = "D",
                        .help = "Set channel setting to default values",
                        .usage = "use: default [channel 1-64]" LE CLI_DASHES LE "Set channel to default setting" LE});
const CliToolDescriptor kFlat = Cli_ToolDescriptor(
    {.name = "flat",
     .group = "preset",
     .function = CliFunction(&PresetCli_Flat),
     .pattern = "kD",
     .constants = "graph=0,param=1",
     .help = "Flat gains for graph or param",
     .usage = "use: flat <graph|param> [channel 1-64]" LE CLI_DASHES LE "Flat gains (0 dB) for graph or param Eq" LE});
const CliToolDescriptor kToggle =
    Cli_ToolDescriptor({.name = "toggle",
                        .group = "preset",
                        .function = CliFunction(&PresetCli_Toggle),
                        .pattern = "ssddd",
                        .help = "Test recall of channel presets",
                        .usage = "use: toggle <name1> <name2> <channel> <speed> <times>" LE CLI_DASHES LE
                                 "toggle between channel preset name1 and name2 a number of times" LE});

#undef LE

// A tool is installed only if its record stands here. The entries point into the records above,
// which live as long as the program.
const CliDescriptor* const kPresetTools[] = {kList.data(),    kChannel.data(), kScene.data(),
                                             kDefault.data(), kFlat.data(),    kToggle.data()};

}  // namespace

// AppHost_GetStartHooks uses this as the default preset group installer, and the station starts
// even when it fails.
uint32_t PresetCli_Install() { return ConsoleGroup_Install(kPresetTools, "error installing preset cli"); }

uint32_t PresetCli_List()
{
    const std::string folder = FileCli_CurrentFolder();
    std::vector<std::string> scenes;
    std::vector<std::string> channels;
    // The limit holds for each list on its own, so a long scene list takes no room from the
    // channel presets.
    Preset_ListScenePresets(folder, &scenes, PRESETCLI_LIST_MAX);
    Preset_ListChannelPresets(folder, &channels, PRESETCLI_LIST_MAX);
    PrintList("Scene presets:\n", "Scene presets empty\n", scenes);
    Trace_Printf("\n");
    PrintList("Channel presets:\n", "Channel presets empty\n", channels);
    return NO_ERROR;
}

uint32_t PresetCli_Channel(uintptr_t action, uintptr_t name, uintptr_t channel)
{
    int32_t target = 0;
    const char* text = ConsoleGroup_Text(name);
    // The action is unsigned, so a negative value arrives as a huge number and fails the same
    // test. The target is used only after every check has passed.
    if (action > 1 || text == nullptr || !ConsoleGroup_Index(channel, MODEL_CHANNELS, &target)) {
        return E_TOOL_FAIL;
    }
    // Entered after the argument checks, so a refused call never changes the folder. The object
    // leaves it again on every return below.
    ConsoleFolder folder;
    if (!folder.Entered()) {
        return E_TOOL_FAIL;
    }
    return Result(action == 1 ? Preset_StoreChannelOp(text, target) : Preset_RecallChannelOp(text, target));
}

uint32_t PresetCli_Scene(uintptr_t action, uintptr_t name)
{
    const char* text = ConsoleGroup_Text(name);
    if (action > 3 || text == nullptr) {
        return E_TOOL_FAIL;
    }
    ConsoleFolder folder;
    if (!folder.Entered()) {
        return E_TOOL_FAIL;
    }
    switch (action) {
    case 0: return Result(Preset_RecallSceneOp(text));
    case 1: return Result(Preset_StoreSceneOp(text));
    case 2: return Result(Preset_LoadSceneDir(text));
    // The check above admits 0 to 3 only, so what is left here is 3, storeDir.
    default: return Result(Preset_StoreSceneDir(text));
    }
}

// No preset file is named here, so no folder is entered.
uint32_t PresetCli_Default(uintptr_t channel)
{
    int32_t target = 0;
    if (!ConsoleGroup_ChannelOrAll(channel, &target)) {
        return E_TOOL_FAIL;
    }
    return Result(Chan_ResetToDefault(target));
}

uint32_t PresetCli_Flat(uintptr_t kind, uintptr_t channel)
{
    int32_t target = 0;
    if (kind > 1 || !ConsoleGroup_ChannelOrAll(channel, &target)) {
        return E_TOOL_FAIL;
    }
    return Result(kind == 0 ? Chan_FlatGraph(target) : Chan_FlatParam(target));
}

// Recalls the two presets in turn on one channel, with a pause after each. With a speed of 500 and
// 3 times it makes six recalls and six pauses, about three seconds plus the recalls, and ends on
// the second preset.
uint32_t PresetCli_Toggle(uintptr_t name1, uintptr_t name2, uintptr_t channel, uintptr_t speedMs, uintptr_t times)
{
    int32_t target = 0;
    uint32_t speed = 0;
    const char* first = ConsoleGroup_Text(name1);
    const char* second = ConsoleGroup_Text(name2);
    // Times counts the passes (at least one), unlike the net group's test loops, which counts
    // repeats after the first.
    const intptr_t rounds = ConsoleGroup_Signed(times);
    if (first == nullptr || second == nullptr || !ConsoleGroup_Index(channel, MODEL_CHANNELS, &target) ||
        !ConsoleGroup_Milliseconds(speedMs, &speed) || rounds < 1 || rounds > INT32_MAX) {
        return E_TOOL_FAIL;
    }
    // Held for the whole run, so all passes resolve both names in the same folder.
    ConsoleFolder folder;
    if (!folder.Entered()) {
        return E_TOOL_FAIL;
    }
    // A stop requested before the first pass skips the loop and answers NO_ERROR.
    int32_t result = 0;
    // The loop looks for a stop only between passes, so a pass that has begun also recalls the
    // second preset.
    for (intptr_t round = 0; round < rounds && !Task_StopRequested(); ++round) {
        result = Preset_RecallChannelOp(first, target);
        Task_Sleep(speed);
        result = Preset_RecallChannelOp(second, target);
        Task_Sleep(speed);
    }
    return Result(result);
}

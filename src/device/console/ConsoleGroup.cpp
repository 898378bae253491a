/*
 * Turns the raw words of console arguments into checked values and installs a group's tools. The
 * number checks read each word through ConsoleGroup_Signed first, so a typed negative is refused
 * instead of passing as a huge unsigned number. A failed check leaves its output untouched.
 */
#include "device/console/ConsoleGroup.h"

#include "VQKernel/VQDebug.h"
#include "device/model/SettingsImage.h"

intptr_t ConsoleGroup_Signed(uintptr_t word) { return static_cast<intptr_t>(word); }

// With last 64, a typed 1 becomes 0 and 64 becomes 63, while 0, -1 and 65 are refused.
bool ConsoleGroup_Index(uintptr_t word, intptr_t last, int32_t* index)
{
    const intptr_t typed = ConsoleGroup_Signed(word);
    if (typed < 1 || typed > last) {
        return false;
    }
    *index = static_cast<int32_t>(typed - 1);
    return true;
}

bool ConsoleGroup_ChannelOrAll(uintptr_t word, int32_t* channel)
{
    // Zero is taken here because ConsoleGroup_Index would refuse it.
    if (ConsoleGroup_Signed(word) == 0) {
        *channel = MODEL_ALL_CHANNELS;
        return true;
    }
    return ConsoleGroup_Index(word, MODEL_CHANNELS, channel);
}

bool ConsoleGroup_Milliseconds(uintptr_t word, uint32_t* milliseconds)
{
    const intptr_t typed = ConsoleGroup_Signed(word);
    if (typed < 0 || typed > INT32_MAX) {
        return false;
    }
    *milliseconds = static_cast<uint32_t>(typed);
    return true;
}

const char* ConsoleGroup_Text(uintptr_t word)
{
    const char* text = reinterpret_cast<const char*>(word);
    return text != nullptr && text[0] != '\0' ? text : nullptr;
}

uint32_t ConsoleGroup_Install(std::span<const CliDescriptor* const> tools, const char* failureText)
{
    const uint32_t result = Cli_InstallDescriptors(tools);
    if (result != NO_ERROR) {
        Trace_Printf("%s\n\r", failureText);
    }
    return result;
}

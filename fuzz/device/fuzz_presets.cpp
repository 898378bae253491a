// The preset loaders on any file content: the first byte picks a channel, scene or system
// preset, the rest is the file.
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTasking.h"
#include "device/model/FsPort.h"
#include "device/presets/Preset.h"
#include "device/model/Setting.h"
#include "device/model/Model.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {
const std::string& Root()
{
    // The first call does the whole setup, so Root must run before any preset is recalled;
    // building the path below sees to that.
    static const std::string root = [] {
        char pattern[] = "/tmp/sonvale-fuzz-presets-XXXXXX";
        std::string path = mkdtemp(pattern);
        FsPort_SetRoot(path);
        Trace_SetOutputFlags(0);
        Task_SetSleepHookForTest([](uint32_t) {});
        Setting_LoadBytes({});
        // The handler captures nothing and asks FsPort for the directory at exit. The error code
        // keeps a failed removal from throwing.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(FsPort_GetRoot(), ec);
        });
        return path;
    }();
    return root;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 70000) {
        return 0;
    }
    // The extension must agree with the switch below: a first byte of 4 leaves remainder 1, so it
    // writes a .psc file and recalls a scene.
    const char* ext = data[0] % 3 == 0 ? ".pch" : (data[0] % 3 == 1 ? ".psc" : ".pss");
    const std::string path = Root() + "/input" + ext;
    // Truncating matters because the file is reused: a shorter input would otherwise keep the
    // previous one's tail.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return 0;
    }
    (void)!write(fd, data + 1, size - 1);
    close(fd);
    switch (data[0] % 3) {
    // Only multiples of three get here, so byte 66 recalls into channel 2.
    case 0: Preset_RecallChannel("input", data[0] % 64); break;
    case 1: Preset_RecallScene("input"); break;
    default: Preset_LoadSystem("input"); break;
    }
    return 0;
}

// A small peer for end-to-end tests: a station without a console that waits until it has
// found the station of a given serial number as its observer, sends it one remote preset
// operation (Global command 142), prints "sent <result>" and ends.
//   preset_peer ROOT UDP_PORT SERIAL NAME TARGET_SERIAL OP FOLDER PRESET CHANNEL
#include "RORiv/Slot/SocketDev.h"
#include "VQKernel/VQDebug.h"
#include "device/host/AppHost.h"
#include "device/model/FsPort.h"
#include "device/presets/GlobPresetMsg.h"
#include "device/services/VQMGlob.h"
#include "device/model/Model.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

GlobNode scratch;

// The To bytes of the observer with this serial number, or 0 when there is none yet.
int AddressOf(uint32_t serial, uint8_t* to)
{
    ModelLockGuard lock;
    for (int o = 0; o < GLOB_OBSERVERS; ++o) {
        const ObserverRecord* observer = Glob_Observer(o);
        if (observer != nullptr && observer->state != OBSERVER_FREE && observer->info.serial == serial) {
            scratch.to = VQM_Block{0, scratch.toBytes};
            Glob_AddressObserver(&scratch, o);
            std::memcpy(to, scratch.toBytes, static_cast<size_t>(scratch.to.length));
            return scratch.to.length;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 10) {
        std::fprintf(stderr, "usage: preset_peer ROOT UDP_PORT SERIAL NAME TARGET_SERIAL OP FOLDER PRESET CHANNEL\n");
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    FsPort_SetRoot(argv[1]);
    SocketDev_SetServicePort(static_cast<uint16_t>(std::atoi(argv[2])));
    if (AppHost_Start(0, static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0)), argv[4]) != NO_ERROR) {
        return 1;
    }
    const uint32_t target = static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 0));
    uint8_t to[GLOB_TO_CAPACITY] = {};
    int toLength = 0;
    for (int i = 0; i < 600 && toLength == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        toLength = AddressOf(target, to);
    }
    if (toLength == 0) {
        std::printf("no target\n");
        std::fflush(stdout);
        ::_exit(1);
    }
    GlobRemotePreset request;
    request.op = std::atoi(argv[6]);
    std::snprintf(request.folder, sizeof request.folder, "%s", argv[7]);
    std::snprintf(request.name, sizeof request.name, "%s", argv[8]);
    request.channel = std::atoi(argv[9]);
    uint8_t payload[256];
    const int length = GlobPreset_EncodeRemote(payload, request);
    const int result =
        length < 0 ? length
                   : Glob_ClientRequest(Glob_Node(), std::span<const uint8_t>(to, static_cast<size_t>(toLength)), 0,
                                        std::span<const uint8_t>(payload, static_cast<size_t>(length)), 0,
                                        "preset_peer: node busy\n");
    std::printf("sent %d\n", result);
    std::fflush(stdout);
    // Time for the request to leave before the tasks end.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    AppHost_Stop();
    std::fflush(stdout);
    ::_exit(0);
}

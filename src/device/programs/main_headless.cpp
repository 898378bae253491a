// The station's device software without a window: started as the desktop program starts it
// (the preset root, then AppHost_Start with the COM port, serial number and name), driven from
// its console on standard input. "exit", SIGTERM, SIGINT and SIGHUP stop it cleanly: every task ends
// and unsaved settings are written. At the end of the input it runs on without a console, as a
// service would.
#include "RORiv/Slot/SocketDev.h"
#include "VQKernel/VQDebug.h"
#include "device/host/AppHost.h"
#include "device/model/FsPort.h"
#include "device/presets/Preset.h"
#include "platform/Output.h"
#include "platform/Process.h"
#include "platform/Signals.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

struct Options {
    std::string root;
    long com = APPHOST_DEFAULT_COM;
    unsigned long serial = APPHOST_DEFAULT_SERIAL;
    std::string name = APPHOST_DEFAULT_NAME;
    long udpPort = -1;
};

void Usage(FILE* to)
{
    std::fprintf(to,
                 "usage: sonvale-headless [options]\n"
                 "  --root DIR    preset root, also where settings.svl lives (default %s)\n"
                 "  --com N       COM port of the serial slot, 0..255 (default %d)\n"
                 "  --serial N    this station's serial number (default 0x%X)\n"
                 "  --name TEXT   this station's node name, at most 63 characters (default %s)\n"
                 "  --udp-port N  UDP service port of discovery, for tests (default 17)\n"
                 "  --help        this text\n",
                 AppHost_DefaultRoot().c_str(), APPHOST_DEFAULT_COM, static_cast<unsigned>(APPHOST_DEFAULT_SERIAL),
                 APPHOST_DEFAULT_NAME);
}

bool Number(const char* text, unsigned long max, unsigned long* out)
{
    if (text == nullptr || *text == '\0' || *text == '-') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 0);
    if (errno != 0 || *end != '\0' || value > max) {
        return false;
    }
    *out = value;
    return true;
}

// 0 to run, 1 for a bad option, 2 after --help.
int Parse(int argc, char** argv, Options* options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        unsigned long number = 0;
        if (option == "--help" || option == "-h") {
            return 2;
        }
        if (value == nullptr) {
            std::fprintf(stderr, "sonvale-headless: %s needs a value\n", argv[i]);
            return 1;
        }
        ++i;
        if (option == "--root") {
            options->root = value;
        } else if (option == "--com" && Number(value, 255, &number)) {
            options->com = static_cast<long>(number);
        } else if (option == "--serial" && Number(value, 0xFFFFFFFFul, &number)) {
            options->serial = number;
        } else if (option == "--name") {
            options->name = value;
        } else if (option == "--udp-port" && Number(value, 65535, &number) && number > 0) {
            options->udpPort = static_cast<long>(number);
        } else {
            std::fprintf(stderr, "sonvale-headless: bad option %s %s\n", argv[i - 1], value);
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    options.root = AppHost_DefaultRoot();
    switch (Parse(argc, argv, &options)) {
    case 1:
        Usage(stderr);
        return 2;
    case 2:
        Usage(stdout);
        return 0;
    default:
        break;
    }
    // A new root is made and filled with the preset folders; the folder it lies in may be new too.
    std::error_code error;
    std::filesystem::path root = std::filesystem::path(options.root).lexically_normal();
    if (!root.has_filename()) {
        root = root.parent_path(); // "dir/" names dir
    }
    if (root.has_parent_path()) {
        std::filesystem::create_directories(root.parent_path(), error);
    }
    Preset_InitFolders(options.root);
    if (FsPort_SetRoot(options.root) != 0) {
        std::fprintf(stderr, "sonvale-headless: the root %s is too long\n", options.root.c_str());
        return 2;
    }
    if (options.udpPort > 0) {
        SocketDev_SetServicePort(static_cast<uint16_t>(options.udpPort));
    }
    // Every thread the start creates inherits the blocked stop signals, so they reach only the
    // wait below, where the stop can run as on "exit".
    plat::Signals_BlockStop();

    const uint32_t result =
        AppHost_Start(static_cast<uint8_t>(options.com), static_cast<uint32_t>(options.serial), options.name.c_str());
    if (result != NO_ERROR) {
        std::fprintf(stderr, "sonvale-headless: start-up failed with 0x%08X\n", static_cast<unsigned>(result));
        return 1;
    }
    plat::Signals_WaitStop();
    AppHost_Stop();
    std::fflush(stdout);
    plat::Output_DrainAll(plat::PROCESS_EXIT_DRAIN_MS);
    return 0;
}

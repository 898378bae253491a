// The station's device software without a window: started as the desktop program starts it
// (the preset root, then AppHost_Start with the COM port, serial number and name), driven from
// its console on standard input. "exit", SIGTERM, SIGINT and SIGHUP stop it cleanly: every task
// ends and unsaved settings are written; when they cannot be, the exit status is 1. At the end of
// the input it runs on without a console, as a service would. Once the tree is up it prints a
// short report of what it found: the root, the settings, the COM port, the discovery port and
// its identity.
#include "BuildVersion.h"
#include "RORiv/Node/LocalNode.h"
#include "RORiv/Slot/SerlWin.h"
#include "RORiv/Slot/SocketDev.h"
#include "VQKernel/VQDebug.h"
#include "device/host/AppHost.h"
#include "device/model/FsPort.h"
#include "device/model/Setting.h"
#include "device/presets/Preset.h"
#include "platform/Output.h"
#include "platform/Process.h"
#include "platform/SerialPort.h"
#include "platform/Signals.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

constexpr const char* kProgram = "sonvale-headless";

struct Options {
    std::string root;
    long com = APPHOST_DEFAULT_COM;
    std::string comPath;
    unsigned long serial = APPHOST_DEFAULT_SERIAL;
    std::string name = APPHOST_DEFAULT_NAME;
    long udpPort = -1;
    bool noNetwork = false;
};

void Usage(FILE* to)
{
    std::fprintf(to,
                 "usage: sonvale-headless [options]\n"
                 "  --root DIR       preset root, also where settings.svl lives (default %s)\n"
                 "  --com N          COM port of the serial slot, 0..255 (default %d)\n"
                 "  --com-path PATH  the device COM port N stands for: a USB adapter (/dev/ttyUSB0,\n"
                 "                   /dev/ttyACM0) or a pseudo-terminal (default /dev/ttyS<N-1>)\n"
                 "  --serial N       this station's serial number; stations that should find each\n"
                 "                   other need different ones (default %u = 0x%X)\n"
                 "  --name TEXT      this station's node name, at most 63 characters (default %s)\n"
                 "  --udp-port N     UDP service port of discovery, 1..65535; below 1024 needs\n"
                 "                   privilege (default %u)\n"
                 "  --no-network     run without the network: bind no discovery port and search for\n"
                 "                   nobody (without it, a discovery port that cannot be bound, such\n"
                 "                   as one another station has, ends the start)\n"
                 "  --version        the version and the commit it was built from\n"
                 "  --help           this text\n",
                 AppHost_DefaultRoot().c_str(), APPHOST_DEFAULT_COM, static_cast<unsigned>(APPHOST_DEFAULT_SERIAL),
                 static_cast<unsigned>(APPHOST_DEFAULT_SERIAL), APPHOST_DEFAULT_NAME,
                 static_cast<unsigned>(SOCKET_SERVICE_PORT));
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

// 0 to run, 1 for a bad option (its line printed), 2 for --help, 3 for --version.
int Parse(int argc, char** argv, Options* options)
{
    static constexpr std::string_view kTakeValues[] = {"--root",   "--com",  "--com-path",
                                                       "--serial", "--name", "--udp-port"};
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--help" || option == "-h") {
            return 2;
        }
        if (option == "--version") {
            return 3;
        }
        if (option == "--no-network") {
            options->noNetwork = true;
            continue;
        }
        bool known = false;
        for (std::string_view name : kTakeValues) {
            known = known || option == name;
        }
        if (!known) {
            std::fprintf(stderr, "%s: unknown option %s\n", kProgram, argv[i]);
            return 1;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s: %s needs a value\n", kProgram, argv[i]);
            return 1;
        }
        const char* value = argv[++i];
        unsigned long number = 0;
        const char* wanted = nullptr;
        if (option == "--root") {
            options->root = value;
        } else if (option == "--com-path") {
            options->comPath = value;
        } else if (option == "--name") {
            options->name = value;
        } else if (option == "--com") {
            wanted = Number(value, 255, &number) ? nullptr : "a number 0..255";
            options->com = static_cast<long>(number);
        } else if (option == "--serial") {
            wanted = Number(value, 0xFFFFFFFFul, &number) ? nullptr : "a number 0..0xFFFFFFFF";
            options->serial = number;
        } else {
            wanted = Number(value, 65535, &number) && number > 0 ? nullptr : "a number 1..65535";
            options->udpPort = static_cast<long>(number);
        }
        if (wanted != nullptr) {
            std::fprintf(stderr, "%s: %s takes %s, not \"%s\"\n", kProgram, argv[i - 1], wanted, value);
            return 1;
        }
    }
    if (options->root.empty()) {
        std::fprintf(stderr, "%s: --root needs a folder\n", kProgram);
        return 1;
    }
    return 0;
}

// Printed on the console task once the tree is up, before the first prompt, as one block.
void PrintStartupReport()
{
    const std::string text = AppHost_StartReport("--com, --com-path", "--udp-port");
    // One write through the writer the trace lines take, so a trace from another task (a slot
    // without a port refusing the first discovery pass, say) comes before the report or after
    // it, never between its lines, and a stalled reader does not stop the console task.
    plat::Output_Stdout().Write(text.data(), text.size());
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    options.root = AppHost_DefaultRoot();
    switch (Parse(argc, argv, &options)) {
    case 1: Usage(stderr); return 2;
    case 2: Usage(stdout); return 0;
    case 3: std::printf("%s %s (commit %s)\n", kProgram, SONVALE_VERSION, SONVALE_COMMIT); return 0;
    default: break;
    }
    if (const AppHost_RootOpening root = AppHost_OpenRoot(options.root); !root.why.empty()) {
        if (root.lockRefused) {
            std::fprintf(stderr, "%s: %s\n", kProgram, root.why.c_str());
        } else {
            std::fprintf(stderr, "%s: cannot use %s as the preset root: %s\n", kProgram, root.root.c_str(),
                         root.why.c_str());
        }
        return 2;
    }
    if (options.udpPort > 0) {
        SocketDev_SetServicePort(static_cast<uint16_t>(options.udpPort));
    }
    SocketDev_SetDiscovery(!options.noNetwork);
    // A station that nobody can find (or, beside another on the same port, only sometimes) is
    // worse than none: it says so now, before it starts anything.
    if (!options.noNetwork) {
        if (const std::string why = AppHost_CheckDiscoveryPort("--udp-port", "--no-network"); !why.empty()) {
            std::fprintf(stderr, "%s: %s\n", kProgram, why.c_str());
            return 2;
        }
    }
    if (!options.comPath.empty()) {
        plat::SerialPort_ConfigurePath(static_cast<int>(options.com), options.comPath);
    }
    AppHost_StartHooks hooks;
    hooks.ready = &PrintStartupReport;
    AppHost_SetStartHooks(hooks);
    // Every thread the start creates inherits the blocked stop signals, so they reach only the
    // wait below, where the stop can run as on "exit".
    plat::Signals_BlockStop();

    const uint32_t result =
        AppHost_Start(static_cast<uint8_t>(options.com), static_cast<uint32_t>(options.serial), options.name.c_str());
    if (result != NO_ERROR) {
        std::fprintf(stderr, "sonvale-headless: start-up failed with 0x%08X\n", static_cast<unsigned>(result));
        return 1;
    }
    // Another station took the port between the check and the bind.
    if (const std::string why = AppHost_DiscoveryRefusal("--udp-port", "--no-network"); !why.empty()) {
        std::fprintf(stderr, "%s: %s\n", kProgram, why.c_str());
        (void)AppHost_Stop();
        plat::Output_DrainAll(plat::PROCESS_EXIT_DRAIN_MS);
        return 2;
    }
    plat::Signals_WaitStop();
    // Changes that could not be written are lost with the process: a script or a service
    // manager must see that, not a clean exit.
    const bool saved = AppHost_Stop() != APPHOST_STOP_NOT_SAVED;
    std::fflush(stdout);
    if (!saved) {
        std::fprintf(stderr, "sonvale-headless: unsaved settings could not be written\n");
    }
    plat::Output_DrainAll(plat::PROCESS_EXIT_DRAIN_MS);
    if (!saved) {
        return 1;
    }
    return 0;
}

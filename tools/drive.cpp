// panel-drive: plays the front panel against the real device software, without a window.
//
//   panel-drive [--root DIR] [--out DIR] [--com N] [--com-path PATH] [--udp-port N] [--console]
//               [--serial N] [--name NAME] [--script FILE] [--interactive] [step...]
//
// Starts the station's device software in this process on the preset root DIR as every station
// program does (the root made absolute and locked, what cut-short stores left removed, the
// start-up report on standard error), builds the front panel, shows its first page, then plays
// the steps given in FILE and on the command line, in that order. Each step is a word and its arguments; '#' starts
// a comment that runs to the end of the line:
//   key NAME|CODE        a front-panel key: ok up down left right page0..page11 chin peqin
//                        geqin dynin copy paste reset, or a code such as 0x52a
//   turn ENC STEPS       an encoder turn: wheel value enc2 enc3 enc4, STEPS signed
//   click X Y            a click at panel pixel (X, Y): the keyboard's keys and field while it is
//                        shown, else the page's own pointer areas as in the window (the Setup
//                        and Utility rows, the fields of the parametric, dynamic and graphic EQ
//                        pages, the Global and Local views' grid and fields), else the buttons of
//                        an open box
//   drag PAGE BAND GAIN  a pointer drag on graphic-EQ page PAGE (4, 10 or 11) to band 0..28 at
//                        gain -48..48 (quarter dB), as the desktop sends it
//   point N GAIN FREQ    a pointer drag of point N (0..5) on the parametric-EQ page (3) to the
//                        gain GAIN (as a drag on the graph gives it, -163..49) and the frequency index FREQ (0..480), as the
//                        desktop sends it
//   wait MS              lets the device software run for MS milliseconds
//   await ID VALUE MS    lets it run until the parameter ID (a panel id such as 0x3004) holds
//                        VALUE; stops with exit code 1 when MS milliseconds pass first
//   snap NAME            writes the panel, doubled as the view shows it, to OUT/NAME.png, once
//                        what the device software has told the panel so far has reached it
//   type TEXT            types TEXT into the shown keyboard's field
//   expect page N | channel N | keyboard shown|hidden | modal open|closed | listed NAME |
//          shown TEXT | work running|idle
//                        stops with exit code 1 when the panel is not in that state (listed: the
//                        preset list holds NAME; shown: the last message box text holds TEXT;
//                        work: a recall, store, copy or backup of the panel is still going on)
//   await present CH MS | absent CH MS | observers N MS | shown TEXT MS | work idle MS
//                        lets the device software and the panel run until a unit of the cluster
//                        feeds channel CH (or no unit feeds it any more), N stations observe
//                        this one, the message box shows TEXT, or the panel's work is done;
//                        exit code 1 after MS
//   console LINE         runs the rest of the line as a command of the station's console
// With --interactive the driver then reads steps from standard input, a line at a time, and
// answers each line with "panel-drive: ok" or "panel-drive: failed: <why>" (a failed line does
// not end the run; end of input or "quit" does). The station's console never reads that input.
// --udp-port sets the discovery port as the station's own option does; --console keeps the
// station's console on standard input (not with --interactive); --com-path gives the COM port
// a device other than the machine's serial port.
// Notifications of the device software are applied to the panel between steps; an await that is
// met and a snap first let the station's main task end its pass, so that the notification of a
// change it has made reaches the panel before the step ends. The station
// opens its UDP device, so run the driver inside a network namespace of its own
// (scripts/netns panel-drive ...); it refuses to start where another network is up unless given
// --any-network.
#include "PngWrite.h"
#include "RORiv/Slot/SocketDev.h"
#include "VQCli/cli.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQWake.h"
#include "device/bridge/ParamBridge.h"
#include "device/host/AppHost.h"
#include "device/model/FsPort.h"
#include "device/model/Model.h"
#include "device/presets/Preset.h"
#include "device/services/VQMGlob.h"
#include "pages/PagesBuild.h"
#include "pages/PagesProgram.h"
#include "pages/channel/ChannelStatus.h"
#include "pages/eq/EqGraph.h"
#include "pages/geq/GeqBuildHooks.h"
#include "pages/peq/PeqBuildHooks.h"
#include "pages/presets/PresetLib.h"
#include "pages/presets/PresetMsgBox.h"
#include "panel/draw/Lcd.h"
#include "panel/object/ParamModel.h"
#include "panel/root/Keyboard.h"
#include "panel/root/PanelQueue.h"
#include "panel/root/PanelWork.h"
#include "panel/root/UiBuild.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"
#include "platform/SerialPort.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// What a drag on the parametric-EQ graph can send: the gains of the rows from just above the plot
// to the screen's foot, as the window maps them, and the frequency index of columns 7..307.
long PeqDragGainMin() { return ParEqGraph_GainAtY(kLcdHeight - 1); }
long PeqDragGainMax() { return ParEqGraph_GainAtY(kParEqPlot.y - 1); }
constexpr long kPeqDragFrequencyMax = 480;

struct Options {
    std::string root;
    std::string out = ".";
    long com = APPHOST_DEFAULT_COM;
    std::string comPath;  // the device the COM port opens instead of its serial port
    long udpPort = 0;     // 0: the default service port
    long serial = APPHOST_DEFAULT_SERIAL;
    std::string name = APPHOST_DEFAULT_NAME;
    bool anyNetwork = false;
    bool console = false;
    bool interactive = false;
    std::vector<std::string> words;
};

void Usage(FILE* to)
{
    std::fprintf(
        to,
        "usage: panel-drive [--root DIR] [--out DIR] [--com N] [--com-path PATH] [--udp-port N] [--console]\n"
        "                   [--serial N] [--name NAME] [--script FILE] [--any-network] [--interactive] [step...]\n"
        "steps: key NAME|CODE, turn wheel|value|enc2|enc3|enc4 STEPS, click X Y, drag PAGE BAND GAIN,\n"
        "       point N GAIN FREQ, wait MS, snap NAME, type TEXT, console LINE,\n"
        "       expect page N | channel N | keyboard shown|hidden | modal open|closed | listed NAME | shown TEXT |\n"
        "              work running|idle,\n"
        "       await present CH MS | absent CH MS | observers N MS | shown TEXT MS | work idle MS | ID VALUE MS\n"
        "keys: ok up down left right page0..page11 chin peqin geqin dynin copy paste reset\n");
}

// Splits a script into words, dropping '#' comments.
void AddWords(const std::string& text, std::vector<std::string>* words)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) {
            line.resize(hash);
        }
        std::istringstream in(line);
        std::string word;
        while (in >> word) {
            words->push_back(word);
            if (word == "console") {
                // The rest of the line is one console command.
                std::string rest;
                std::getline(in, rest);
                const size_t first = rest.find_first_not_of(" \t");
                words->push_back(first == std::string::npos ? std::string() : rest.substr(first));
                break;
            }
        }
    }
}

bool ParseLong(const std::string& text, long* out)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0') {
        return false;
    }
    *out = v;
    return true;
}

int Parse(int argc, char** argv, Options* o)
{
    std::vector<std::string> tail;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h") {
            return 2;
        }
        if (a == "--any-network") {
            o->anyNetwork = true;
        } else if (a == "--console") {
            o->console = true;
        } else if (a == "--udp-port" && hasValue) {
            if (!ParseLong(argv[++i], &o->udpPort) || o->udpPort < 1 || o->udpPort > 65535) {
                std::fprintf(stderr, "panel-drive: bad UDP port %s\n", argv[i]);
                return 1;
            }
        } else if (a == "--interactive") {
            o->interactive = true;
        } else if (a == "--root" && hasValue) {
            o->root = argv[++i];
        } else if (a == "--out" && hasValue) {
            o->out = argv[++i];
        } else if (a == "--com" && hasValue) {
            if (!ParseLong(argv[++i], &o->com) || o->com < 0 || o->com > 255) {
                std::fprintf(stderr, "panel-drive: bad COM port %s\n", argv[i]);
                return 1;
            }
        } else if (a == "--com-path" && hasValue) {
            o->comPath = argv[++i];
        } else if (a == "--serial" && hasValue) {
            if (!ParseLong(argv[++i], &o->serial) || o->serial < 1 || o->serial > 0x7FFFFFFF) {
                std::fprintf(stderr, "panel-drive: bad serial number %s\n", argv[i]);
                return 1;
            }
        } else if (a == "--name" && hasValue) {
            o->name = argv[++i];
        } else if (a == "--script" && hasValue) {
            std::ifstream in(argv[++i]);
            if (!in) {
                std::fprintf(stderr, "panel-drive: cannot read %s\n", argv[i]);
                return 1;
            }
            std::stringstream text;
            text << in.rdbuf();
            AddWords(text.str(), &o->words);
        } else if (a.rfind("--", 0) == 0) {
            std::fprintf(stderr, "panel-drive: bad option %s\n", a.c_str());
            return 1;
        } else {
            tail.push_back(a);
        }
    }
    for (const std::string& w : tail) {
        AddWords(w, &o->words);
    }
    return 0;
}

// True when an interface other than loopback is up: the station's discovery would reach it.
bool OtherNetworkUp()
{
    ifaddrs* head = nullptr;
    if (getifaddrs(&head) != 0) {
        return true;
    }
    bool up = false;
    for (ifaddrs* i = head; i != nullptr; i = i->ifa_next) {
        if ((i->ifa_flags & IFF_UP) != 0 && (i->ifa_flags & IFF_LOOPBACK) == 0) {
            up = true;
        }
    }
    freeifaddrs(head);
    return up;
}

const std::map<std::string, int>& KeyNames()
{
    static const std::map<std::string, int> names = [] {
        std::map<std::string, int> m{{"chin", PanelKey_ChannelInOut},
                                     {"peqin", PanelKey_ParEqInOut},
                                     {"geqin", PanelKey_GraEqInOut},
                                     {"dynin", PanelKey_DynEqInOut},
                                     {"ok", PanelKey_Ok},
                                     {"up", PanelKey_Up},
                                     {"right", PanelKey_Right},
                                     {"down", PanelKey_Down},
                                     {"left", PanelKey_Left},
                                     {"copy", PanelKey_Copy},
                                     {"paste", PanelKey_Paste},
                                     {"reset", PanelKey_Reset},
                                     {"page10", PanelKey_Page10},
                                     {"page11", PanelKey_Page11}};
        for (int i = 0; i < 6; ++i) {
            m["page" + std::to_string(i)] = PanelKey_Page0 + i;
        }
        for (int i = 6; i < 10; ++i) {
            m["page" + std::to_string(i)] = PanelKey_Page6 + i - 6;
        }
        return m;
    }();
    return names;
}

const std::map<std::string, int>& EncoderNames()
{
    static const std::map<std::string, int> names{{"wheel", PanelEncoder_Wheel},
                                                  {"value", PanelEncoder_Value},
                                                  {"enc2", PanelEncoder_2},
                                                  {"enc3", PanelEncoder_3},
                                                  {"enc4", PanelEncoder_4}};
    return names;
}

// Applies what the device software queued for the panel and shows it.
void Settle()
{
    UiPanel_Drain();
    ScreenPainter_Send(UiMsg_Flush, 0, 0, 0);
}

// Settle once the main task has finished the pass it may be in and one more begun after this
// call: a value the model holds already may have its notification still to come in that pass
// (or in the next, where a pass hands work on), and the page must not be read before it.
constexpr auto kPassWait = std::chrono::seconds(5);

void SettleAfterPass()
{
    if (AppHost_MainLoopRunning()) {
        const uint32_t seen = AppHost_TickCount();
        Wake_Signal();
        const auto until = std::chrono::steady_clock::now() + kPassWait;
        while (AppHost_TickCount() - seen < 2 && AppHost_MainLoopRunning() &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    Settle();
}

class Player {
public:
    explicit Player(const Options& o) : options_(o) {}

    // 0 when every step ran and every expectation held.
    int Run() { return Play(options_.words); }

    // Steps from the input, a line at a time, each line answered; 0 at the end of the input.
    int RunInteractive(FILE* input)
    {
        char line[4096];
        while (std::fgets(line, sizeof line, input) != nullptr) {
            std::vector<std::string> words;
            AddWords(line, &words);
            if (words.size() == 1 && words[0] == "quit") {
                break;
            }
            const int result = Play(words);
            std::fflush(stdout);
            if (result == 0) {
                std::printf("panel-drive: ok\n");
            } else {
                std::printf("panel-drive: failed: %s\n", error_.c_str());
            }
            std::fflush(stdout);
        }
        return 0;
    }

private:
    int Play(const std::vector<std::string>& w)
    {
        for (size_t i = 0; i < w.size();) {
            const std::string& step = w[i];
            auto arg = [&](size_t k) -> std::string { return i + k < w.size() ? w[i + k] : std::string(); };
            int used = 0;
            const int result = Step(step, arg(1), arg(2), arg(3), &used);
            if (result != 0) {
                std::fprintf(stderr, "panel-drive: step %zu (%s): %s\n", i + 1, step.c_str(), error_.c_str());
                return result;
            }
            Settle();
            i += static_cast<size_t>(used) + 1;
        }
        return 0;
    }

    int Fail(const std::string& why, int code = 2)
    {
        error_ = why;
        return code;
    }

    int Step(const std::string& step, const std::string& a1, const std::string& a2, const std::string& a3, int* used)
    {
        UiObject* root = UiRoot_Object();
        long n = 0;
        long m = 0;
        if (step == "key") {
            *used = 1;
            const auto it = KeyNames().find(a1);
            if (it != KeyNames().end()) {
                n = it->second;
            } else if (!ParseLong(a1, &n)) {
                return Fail("unknown key " + a1);
            }
            Ui_Send(root, UiMsg_Key, n, 0, 0);
            return 0;
        }
        if (step == "turn") {
            *used = 2;
            const auto it = EncoderNames().find(a1);
            if (it == EncoderNames().end() || !ParseLong(a2, &n)) {
                return Fail("turn needs an encoder and a step count");
            }
            Ui_Send(root, UiMsg_Encoder, it->second, n, 0);
            return 0;
        }
        if (step == "click") {
            *used = 2;
            if (!ParseLong(a1, &n) || !ParseLong(a2, &m)) {
                return Fail("click needs X and Y");
            }
            if (Ui_Send(UiBuild_Keyboard(), UiMsg_Get, UiProp_Hidden, 0, 0) == 0) {
                Keyboard_HitTest(static_cast<int>(n), static_cast<int>(m));
            } else {
                UiObject* page = nullptr;
                const int shown = Ui_ShownPage(root, &page);
                const int x = static_cast<int>(n);
                const int y = static_cast<int>(m);
                // The page's own hit test, as in the window; else a box's buttons.
                if (!PagesProgram_HitTest(shown, x, y)) {
                    Page_HitTest(x, y, page, nullptr);
                }
            }
            ScreenPainter_Send(UiMsg_Flush, 0, 0, 0);
            return 0;
        }
        if (step == "drag") {
            *used = 3;
            long g = 0;
            if (!ParseLong(a1, &n) || !ParseLong(a2, &m) || !ParseLong(a3, &g)) {
                return Fail("drag needs a page, a band and a gain");
            }
            if (!GeqPages_Owns(static_cast<int>(n)) || m < 0 || m > 28 || g < -48 || g > 48) {
                return Fail("drag takes a graphic-EQ page (4, 10, 11), a band 0..28 and a gain -48..48");
            }
            UiObject* shown = nullptr;
            if (Ui_ShownPage(root, &shown) != n) {
                return Fail("drag: that page is not shown");
            }
            GeqPages_Drag(static_cast<int>(n), static_cast<int32_t>(m), static_cast<int32_t>(g));
            ScreenPainter_Send(UiMsg_Flush, 0, 0, 0);
            return 0;
        }
        if (step == "point") {
            *used = 3;
            long g = 0;
            long f = 0;
            if (!ParseLong(a1, &n) || !ParseLong(a2, &g) || !ParseLong(a3, &f) || n < 0 || n >= MODEL_PEQ_BANDS ||
                g < PeqDragGainMin() || g > PeqDragGainMax() || f < 0 || f > kPeqDragFrequencyMax) {
                return Fail("point takes a point 0..5, a gain " + std::to_string(PeqDragGainMin()) + ".." +
                            std::to_string(PeqDragGainMax()) + " and a frequency index 0..480");
            }
            UiObject* shown = nullptr;
            if (Ui_ShownPage(root, &shown) != UiPage_ParEq) {
                return Fail("point: the parametric-EQ page is not shown");
            }
            // A drag is an edit like any other: the unit lock refuses it, as in the window.
            if (!LockGate_IsLocked(kLockClassChannel)) {
                ParamBridge_SetPeqPoint(static_cast<int32_t>(n), static_cast<int32_t>(g), static_cast<int32_t>(f));
            }
            ScreenPainter_Send(UiMsg_Flush, 0, 0, 0);
            return 0;
        }
        if (step == "wait") {
            *used = 1;
            if (!ParseLong(a1, &n) || n < 0 || n > 600000) {
                return Fail("wait needs milliseconds (0..600000)");
            }
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(n);
            while (std::chrono::steady_clock::now() < until) {
                Settle();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return 0;
        }
        if (step == "await" && ParseLong(a1, &n)) {
            *used = 3;
            long ms = 0;
            if (!ParseLong(a1, &n) || !ParseLong(a2, &m) || !ParseLong(a3, &ms) || n < 0 || n > 0xFFFF || ms < 0 ||
                ms > 600000) {
                return Fail("await needs an id, a value and milliseconds (0..600000)");
            }
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            int32_t value = 0;
            while (ParamBridge_Get(static_cast<uint32_t>(n), &value) != 0 || value != m) {
                if (std::chrono::steady_clock::now() >= until) {
                    return Fail("parameter " + a1 + " holds " + std::to_string(value), 1);
                }
                Settle();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            SettleAfterPass();
            return 0;
        }
        if (step == "snap") {
            *used = 1;
            if (a1.empty() || a1.find('/') != std::string::npos) {
                return Fail("snap needs a plain name");
            }
            const std::string path = options_.out + "/" + a1 + ".png";
            SettleAfterPass();
            if (!Png_WriteFrameBuffer(path)) {
                return Fail("cannot write " + path);
            }
            // Whoever reads the driver's output learns of the picture as soon as it is written.
            std::printf("%s\n", path.c_str());
            std::fflush(stdout);
            return 0;
        }
        if (step == "expect") {
            *used = 2;
            return Expect(a1, a2);
        }
        if (step == "await") {
            *used = 3;
            return Await(a1, a2, a3);
        }
        if (step == "type") {
            *used = 1;
            Keyboard* keyboard = Keyboard_Instance();
            if (keyboard == nullptr || Ui_Send(&keyboard->head, UiMsg_Get, UiProp_Hidden, 0, 0) != 0) {
                return Fail("type needs the keyboard shown");
            }
            for (const char c : a1) {
                Ui_Send(&keyboard->field.head, UiMsg_InsertAt, UiProp_Char, 0, Ui_Word(&c));
            }
            Ui_Send(&keyboard->field.head, UiMsg_Paint, 0, 0, 0);
            return 0;
        }
        if (step == "console") {
            *used = 1;
            std::vector<char> text(a1.begin(), a1.end());
            text.push_back('\0');
            char* argv[32] = {};
            int argc = 0;
            std::fflush(stdout);
            if (Cli_Tokenize(text.data(), argv, 32, &argc) != NO_ERROR) {
                return Fail("console line has too many words");
            }
            if (argc > 0) {
                Cli_Execute(argc, argv);
            }
            return 0;
        }
        return Fail("unknown step");
    }

    // Runs the device software and the panel until the condition holds or ms have passed.
    int Await(const std::string& what, const std::string& value, const std::string& limit)
    {
        long n = 0;
        long ms = 0;
        if (what == "shown" || (what == "work" && value == "idle")) {
            if (!ParseLong(limit, &ms) || ms < 0 || ms > 600000) {
                return Fail("await needs shown TEXT MS or work idle MS");
            }
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            for (;;) {
                Settle();
                const bool met = what == "shown" ? PresetMsgBox_LastShown().text.find(value) != std::string::npos
                                                 : !PanelWork_Busy();
                if (met) {
                    return 0;
                }
                if (std::chrono::steady_clock::now() >= until) {
                    return Fail(what == "shown" ? "the message box showed \"" + PresetMsgBox_LastShown().text + "\""
                                                : "the panel's work still runs",
                                1);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        if (!ParseLong(value, &n) || !ParseLong(limit, &ms) || ms < 0 || ms > 600000 ||
            (what != "present" && what != "absent" && what != "observers")) {
            return Fail("await needs present CH MS, absent CH MS or observers N MS");
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            Settle();
            char unit[64] = {};
            int32_t input = 0;
            // Absent: the channel's own presence is down, as the model tells the pages (a unit
            // that went unseen for a pass is not yet gone).
            int32_t present = 1;
            const bool met =
                what == "present" ? ParamBridge_FindInput(static_cast<int32_t>(n), unit, &input) >= 0
                : what == "absent"
                    ? ParamBridge_Get(static_cast<uint32_t>(kIdChannelPresent + n), &present) == 0 && present == 0
                    : Glob_AcceptedObservers() >= n;
            if (met) {
                SettleAfterPass();
                return 0;
            }
            if (std::chrono::steady_clock::now() >= until) {
                return Fail(what + " " + value + " not reached", 1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    int Expect(const std::string& what, const std::string& value)
    {
        long n = 0;
        if (what == "page" && ParseLong(value, &n)) {
            const int shown = Ui_ShownPage(UiRoot_Object(), nullptr);
            return shown == n ? 0 : Fail("page " + std::to_string(shown) + " is shown", 1);
        }
        if (what == "channel" && ParseLong(value, &n)) {
            const int32_t ch = Ui_CurrentChannel();
            return ch == n ? 0 : Fail("channel " + std::to_string(ch) + " is current", 1);
        }
        if (what == "keyboard" && (value == "shown" || value == "hidden")) {
            const bool shown = Ui_Send(UiBuild_Keyboard(), UiMsg_Get, UiProp_Hidden, 0, 0) == 0;
            return shown == (value == "shown")
                       ? 0
                       : Fail(std::string("the keyboard is ") + (shown ? "shown" : "hidden"), 1);
        }
        if (what == "listed") {
            const bool listed = PresetList_FindIndex(PresetLib_State().presets, value) >= 0;
            return listed ? 0 : Fail("the preset list does not hold " + value, 1);
        }
        if (what == "shown") {
            const std::string& text = PresetMsgBox_LastShown().text;
            return text.find(value) != std::string::npos ? 0 : Fail("the message box showed \"" + text + "\"", 1);
        }
        if (what == "work" && (value == "running" || value == "idle")) {
            const bool running = PanelWork_Busy();
            return running == (value == "running")
                       ? 0
                       : Fail(std::string("the panel's work is ") + (running ? "running" : "idle"), 1);
        }
        if (what == "modal" && (value == "open" || value == "closed")) {
            const bool open = Ui_IsModalOpen();
            return open == (value == "open") ? 0 : Fail(std::string("a box is ") + (open ? "open" : "closed"), 1);
        }
        return Fail("unknown expectation " + what + " " + value);
    }

    const Options& options_;
    std::string error_;
};

// The start-up report of every station program, on standard error: standard output carries the
// driver's own answers.
void PrintStartReport()
{
    const std::string text = AppHost_StartReport("--com, --com-path", "--udp-port");
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    options.root = (std::filesystem::temp_directory_path() / "panel-drive-root").string();
    switch (Parse(argc, argv, &options)) {
    case 1: Usage(stderr); return 2;
    case 2: Usage(stdout); return 0;
    default: break;
    }
    if (!options.anyNetwork && OtherNetworkUp()) {
        std::fprintf(stderr,
                     "panel-drive: a network other than loopback is up; run me inside a namespace of my own "
                     "(scripts/netns panel-drive ...) or pass --any-network\n");
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(options.out, error);
    // The root is opened as every station program opens it: absolute, locked against a second
    // station, and cleared of what stores cut short left.
    if (const AppHost_RootOpening root = AppHost_OpenRoot(options.root); !root.why.empty()) {
        if (root.lockRefused) {
            std::fprintf(stderr, "panel-drive: %s\n", root.why.c_str());
        } else {
            std::fprintf(stderr, "panel-drive: cannot use %s as the preset root: %s\n", root.root.c_str(),
                         root.why.c_str());
        }
        return 2;
    }
    // The station's console reads standard input unless asked to keep it; the driver's input is
    // its script, or with --interactive the steps that arrive on the input it keeps for itself.
    FILE* steps = options.interactive ? fdopen(dup(STDIN_FILENO), "r") : nullptr;
    if (options.interactive && steps == nullptr) {
        std::fprintf(stderr, "panel-drive: cannot keep standard input for the steps\n");
        return 2;
    }
    if ((!options.console || options.interactive) && std::freopen("/dev/null", "r", stdin) == nullptr) {
        std::fprintf(stderr, "panel-drive: cannot detach standard input\n");
    }
    if (options.udpPort > 0) {
        SocketDev_SetServicePort(static_cast<uint16_t>(options.udpPort));
    }
    if (!options.comPath.empty()) {
        plat::SerialPort_ConfigurePath(static_cast<int>(options.com), options.comPath);
    }
    PagesProgram_InstallHooks();
    AppHost_StartHooks startHooks;
    startHooks.ready = &PrintStartReport;
    AppHost_SetStartHooks(startHooks);
    const uint32_t started =
        AppHost_Start(static_cast<uint8_t>(options.com), static_cast<uint32_t>(options.serial), options.name.c_str());
    if (started != NO_ERROR) {
        std::fprintf(stderr, "panel-drive: start-up failed with 0x%08X\n", static_cast<unsigned>(started));
        return 1;
    }
    // The panel is built on what the device has read: its settings, loaded by the main task.
    AppHost_WaitFirstTick(APPHOST_FIRST_TICK_WAIT_MS);
    Lcd_Init(nullptr);
    UiObject* root = UiRoot_Object();
    Ui_Send(root, UiMsg_Build, 0, 0, 0);
    Ui_Send(root, UiMsg_Activate, 0, 0, 0);
    Settle();
    Player player(options);
    int result = player.Run();
    if (result == 0 && steps != nullptr) {
        std::printf("panel-drive: ready\n");
        std::fflush(stdout);
        result = player.RunInteractive(steps);
    }
    if (steps != nullptr) {
        std::fclose(steps);
    }
    AppHost_Stop();
    std::fflush(stdout);
    return result;
}

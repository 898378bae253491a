// The monkey: seeded random walks of keys, encoder turns at every speed, clicks over the whole
// panel and beyond it, drag steps, typing, OK and cancel, and peers' values, played on the panel
// as the programs build it (every page, the device software's model, bridge and notification
// path), after a hostile settings file and values at and past every range end. Nothing may crash,
// read or write outside a buffer (the suite runs under ASan and UBSan too), or take longer than a
// second for one event; afterwards the station still saves and reloads its settings. Each walk
// writes its events as a panel-drive script to build/test-artifacts, so a failing seed can be
// replayed; SONVALE_MONKEY_EVENTS sets the walk's length (scripts/fuzz runs a long one).
#include "Monkey.h"

#include "panel/PanelTestSupport.h"
#include "support/ScratchFolder.h"

#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTasking.h"
#include "device/model/FsPort.h"
#include "device/model/Model.h"
#include "device/model/Setting.h"
#include "device/model/Sys.h"
#include "device/presets/Preset.h"
#include "pages/PagesBuild.h"
#include "pages/PagesProgram.h"
#include "pages/presets/PresetMsgBox.h"
#include "panel/draw/Lcd.h"
#include "panel/root/PanelQueue.h"
#include "panel/root/UiBuild.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// The panel's notices pause on purpose (a system backup shows its outcome for seconds): a walk
// times the work an event does, not those pauses.
void NoPause(uint32_t) {}

int WalkLength()
{
    const char* text = std::getenv("SONVALE_MONKEY_EVENTS");
    const int n = text != nullptr ? std::atoi(text) : 0;
    return n > 0 ? n : 25000;
}

class MonkeyWalk : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override
    {
        paneltest::UseEmbedded();
        Trace_SetOutputFlags(0);
        Lcd_ResetForTest();
        Model_Clear();
        ASSERT_EQ(FsPort_SetRoot(folder_.Path()), 0);
        Preset_InitFolders(folder_.Path());
        // The preset pages' half-second notices would only slow the walk down.
        PresetMsgBox_SetSleepForTest(&NoPause);
        PagesProgram_InstallHooks();
        Lcd_Init(nullptr);
        Ui_Send(UiRoot_Object(), UiMsg_Build, 0, 0, 0);
        Ui_Send(UiRoot_Object(), UiMsg_Activate, 0, 0, 0);
        UiPanel_Drain();
        Task_SetSleepHookForTest(&NoPause);
    }
    void TearDown() override
    {
        Task_SetSleepHookForTest(nullptr);
        EXPECT_TRUE(Lcd_GuardsIntactForTest());
    }

    ScratchFolder folder_;
};

TEST_P(MonkeyWalk, NothingBreaksAndTheSettingsStillSaveAndLoad)
{
    const unsigned seed = GetParam();
    std::mt19937 random(seed);
    Monkey_HostileModel(random);
    // Half the walks on a panel the hostile settings may have locked, half on an unlocked one, so
    // the boxes that only an unlocked panel opens are walked through too.
    const bool unlocked = seed % 2 == 1;
    if (unlocked) {
        Sys_SetC00(ModelId_Make(MODEL_CLASS_SYSTEM, SYS_LOCK_LEVEL), 0);
    }
    UiPanel_Drain();

    const std::filesystem::path artifacts = SONVALE_TEST_ARTIFACTS;
    std::filesystem::create_directories(artifacts);
    const std::string scriptPath = (artifacts / ("monkey-seed-" + std::to_string(seed) + ".panel")).string();
    std::FILE* script = std::fopen(scriptPath.c_str(), "w");
    ASSERT_NE(script, nullptr) << scriptPath;
    std::fprintf(script, "# monkey walk, seed %u, after a hostile model (see tests/pages/MonkeyTest.cpp)\n", seed);

    const int events = WalkLength();
    std::set<int> pagesShown;
    int boxesOpen = 0;
    int keyboardShown = 0;
    for (int i = 0; i < events; ++i) {
        const MonkeyEvent e = Monkey_Random(random);
        // Written before it is played: a crash leaves the event that caused it last in the file.
        std::fprintf(script, "%s\n", Monkey_Script(e).c_str());
        std::fflush(script);
        const auto start = std::chrono::steady_clock::now();
        Monkey_Play(e);
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_LT(took, std::chrono::seconds(1))
            << "event " << i << " (" << Monkey_Script(e) << ") hung; see " << scriptPath;
        pagesShown.insert(Ui_ShownPage(UiRoot_Object(), nullptr));
        boxesOpen += Ui_IsModalOpen() ? 1 : 0;
        keyboardShown += Ui_Send(UiBuild_Keyboard(), UiMsg_Get, UiProp_Hidden, 0, 0) == 0 ? 1 : 0;
    }
    // A walk that never left a corner of the panel would prove nothing.
    EXPECT_EQ(pagesShown.size(), size_t(UiPage_Count));
    if (unlocked) {
        EXPECT_GT(boxesOpen, 0);
    }
    std::printf("seed %u: %d events, %zu pages, %d events with a box open, %d with the keyboard shown\n", seed, events,
                pagesShown.size(), boxesOpen, keyboardShown);
    std::fclose(script);

    // The station still keeps its settings: written, and read back as its own file.
    ASSERT_EQ(Setting_Write(), 1);
    Setting_Load();
    EXPECT_EQ(Setting_LastLoad(), SettingLoadOutcome::Loaded);
}

INSTANTIATE_TEST_SUITE_P(Seeds, MonkeyWalk, ::testing::Values(1u, 2u, 3u, 4u));

// A page paint that draws only what changed must leave exactly the cells that complete paints
// leave, whatever came before. The built panel is forked: each copy plays the same walk, one
// with every page paint complete, and the frames after every event are compared. Two copies
// with complete paints are compared too: a walk repeats itself only until an event that goes
// by the clock (an encoder's speed) plays out differently, and only that far are the frames
// compared.
class PartialPaintWalk : public MonkeyWalk {
protected:
    static constexpr int kEvents = 1500;

    std::vector<uint64_t> Walk(bool partial)
    {
        ScreenPainter_SetPartialForTest(partial);
        std::mt19937 random(GetParam());
        Sys_SetC00(ModelId_Make(MODEL_CLASS_SYSTEM, SYS_LOCK_LEVEL), 0);
        UiPanel_Drain();
        std::vector<uint64_t> frames;
        for (int i = 0; i < kEvents; ++i) {
            Monkey_Play(Monkey_Random(random));
            UiPanel_Drain();
            uint64_t h = 1469598103934665603ull;
            for (size_t k = 0; k < size_t(kLcdWidth) * kLcdHeight; ++k) {
                h = (h ^ Lcd_Cells()[k]) * 1099511628211ull;
            }
            frames.push_back(h);
        }
        return frames;
    }

    // The frames of the walk played in a copy of this process.
    std::vector<uint64_t> WalkInCopy(bool partial)
    {
        int fds[2];
        if (pipe(fds) != 0) {
            return {};
        }
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            const std::vector<uint64_t> frames = Walk(partial);
            const size_t bytes = frames.size() * sizeof(uint64_t);
            const char* at = reinterpret_cast<const char*>(frames.data());
            for (size_t done = 0; done < bytes;) {
                const ssize_t n = write(fds[1], at + done, bytes - done);
                if (n <= 0) {
                    _exit(1);
                }
                done += static_cast<size_t>(n);
            }
            _exit(0);
        }
        close(fds[1]);
        std::vector<uint64_t> frames(kEvents);
        const size_t bytes = frames.size() * sizeof(uint64_t);
        char* at = reinterpret_cast<char*>(frames.data());
        size_t done = 0;
        while (done < bytes) {
            const ssize_t n = read(fds[0], at + done, bytes - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (done != bytes) {
            return {};
        }
        return frames;
    }
};

size_t FirstDifference(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        ++i;
    }
    return i;
}

TEST_P(PartialPaintWalk, EveryEventLeavesTheCellsOfCompletePaints)
{
    const std::vector<uint64_t> complete = WalkInCopy(false);
    ASSERT_EQ(complete.size(), size_t(kEvents));
    const size_t repeated = FirstDifference(WalkInCopy(false), complete);
    if (repeated < 100) {
        GTEST_SKIP() << "the walk repeated itself for " << repeated << " events only: too few to compare";
    }
    const std::vector<uint64_t> partial = Walk(true);
    EXPECT_GE(FirstDifference(partial, complete), repeated) << "the frames part after this event";
}

INSTANTIATE_TEST_SUITE_P(Seeds, PartialPaintWalk, ::testing::Values(11u, 12u, 13u, 14u));

}  // namespace

// A store of the Store page against a unit that answers late: the page checks its folder, the
// store asks the unit for the channel and waits, and while it waits someone exchanges the folder
// for a link that leads out of the root. Nothing may land outside the root, and the box says why
// the store did not happen.
// The Global tests' frame record shares its name with the panel's frame widget.
#define Frame GlobFrame
#include "device/GlobFixture.h"
#undef Frame
#include "device/presets/Preset.h"
#include "pages/presets/PresetLib.h"
#include "pages/presets/PresetMsgBox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const Bytes kUnit{0x64, 0x02, 0x00, 0x00, 0x0A, 0x62, 0x10, 0x27};
constexpr int32_t kChannel = 3;

int32_t TheChannel() { return kChannel; }
void ChannelPresetName(int32_t, char* out, size_t size) { std::snprintf(out, size, "%s", "default | Vocal"); }
int32_t Unlocked() { return 0; }
void NoSleep(uint32_t) {}

class PresetStoreRace : public GlobFixture {
protected:
    void SetUp() override
    {
        GlobFixture::SetUp();
        Preset_ResetForTest();
        AddUnit(1, "unit", 77, 0x01, 1, kUnit);
        {
            ModelLockGuard lock;
            Model_Image().devices[1].inputMap[0] = kChannel;  // the unit feeds the channel
            Model_Image().devices[0].inputMask = 0;
            Model_Image().channels[kChannel].present = 1;
        }
        ASSERT_EQ(Preset_InitFolders(folder), 0u);
        outside = folder + ".outside";
        fs::create_directory(outside);
        fs::create_directory_symlink(outside, folder + "/elsewhere");
        PresetLib_ResetForTest();
        PresetMsgBox_ResetForTest();
        PresetMsgBox_SetSleepForTest(&NoSleep);
        PresetLib_SetHooks({&TheChannel, &ChannelPresetName, &Unlocked});
        PresetLib_Reload();
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(folder + "/^factory", fs::perms::owner_all, ignored);
        fs::remove_all(outside, ignored);
        PresetLib_ResetForTest();
        PresetMsgBox_ResetForTest();
        Preset_ResetForTest();
        GlobFixture::TearDown();
    }

    // Answers the unit's get request, but only after the folder "default" and the link
    // "elsewhere" have changed places.
    void ExchangeThenAnswer(const GlobFrame& f)
    {
        if (f.payload.empty() || f.payload[0] != GLOB_CMD_GET) {
            return;
        }
        ++gets;
        ASSERT_EQ(::renameat2(AT_FDCWD, (folder + "/default").c_str(), AT_FDCWD, (folder + "/elsewhere").c_str(),
                              RENAME_EXCHANGE),
                  0);
        GlobItem item;
        item.address = ModelId_WireAddress(kChannel, 0x503);
        item.value = 33;
        Bytes out(128);
        out.resize(static_cast<size_t>(GlobMsg_EncodeItems(out, GLOB_CMD_GET, 5, std::vector<GlobItem>{item})));
        Respond(socket, f.address, out);
    }

    std::string outside;
    int gets = 0;
};

TEST_F(PresetStoreRace, AFolderExchangedForALinkWhileTheStoreWaitsForTheUnitReceivesNothing)
{
    PresetLibState& state = PresetLib_State();
    std::snprintf(state.folder, sizeof state.folder, "%s", "default");
    PresetLib_Reload();
    ASSERT_STREQ(state.folder, "default");
    for (const int32_t op : {PresetOp_StoreNew, PresetOp_QuickStore}) {
        SCOPED_TRACE(op);
        std::snprintf(state.entry, sizeof state.entry, "%s", "Vocal");
        gets = 0;
        // "New" once its name is typed, and "Quick store", which names the preset itself.
        const int r = RunClient(
            [op] { return static_cast<int>(op == PresetOp_StoreNew ? PresetLib_Execute(op) : PresetLib_Start(op)); },
            [this](const GlobFrame& f) { ExchangeThenAnswer(f); });
        EXPECT_EQ(gets, 1);
        EXPECT_NE(r, 0);
        EXPECT_TRUE(fs::is_empty(outside));
        EXPECT_EQ(PresetMsgBox_LastShown().text, "Folder unavailable:\ndefault\nFAILED!");
        // The real folder, now under the link's name, took nothing either.
        EXPECT_FALSE(fs::exists(folder + "/elsewhere/Vocal.pch"));
        // Back as it was for the next way of storing.
        ASSERT_EQ(::renameat2(AT_FDCWD, (folder + "/default").c_str(), AT_FDCWD, (folder + "/elsewhere").c_str(),
                              RENAME_EXCHANGE),
                  0);
        std::snprintf(state.folder, sizeof state.folder, "%s", "default");
        PresetLib_Reload();
    }
}

}  // namespace

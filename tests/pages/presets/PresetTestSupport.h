// A preset root of its own for each test (made as the programs make it: "default", "^factory"
// holding "empty"), an empty device model, the library with a fixed current channel, a preset
// name and a lock level the test sets, and info messages that do not wait.
#pragma once

#include "device/model/FsPort.h"
#include "device/model/GlobValue.h"
#include "device/model/Model.h"
#include "device/presets/Preset.h"
#include "pages/presets/PresetLib.h"
#include "pages/presets/PresetMsgBox.h"
#include "platform/Files.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace presettest {

inline constexpr int32_t kChannel = 3;
// What the two hooks below hand out. They are read at each call, so a test may change them at any
// time after SetUp, which sets both back to empty and 0.
inline std::string g_channelPresetText;
inline int32_t g_lockLevel = 0;

inline int32_t TestChannel() { return kChannel; }
// Gives the same text for every channel; a text longer than the buffer is cut to size - 1
// characters and still terminated.
inline void TestPresetName(int32_t, char* out, size_t size)
{
    std::snprintf(out, size, "%s", g_channelPresetText.c_str());
}
inline int32_t TestLockLevel() { return g_lockLevel; }
inline void NoSleep(uint32_t) {}

// SetUp builds the root and clears the state the modules keep between tests. A test then arranges
// files with MakeFolder and Write, picks names with Select and Type, runs the library, and checks
// the disk with Read, Exists or Entries and the message with Shown.
class PresetLibFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here skips the test body, but TearDown still runs.
        ASSERT_FALSE(scratch_.Path().empty());
        root_ = scratch_.Path() + "/Presets";
        Model_Clear();
        Preset_ResetForTest();
        ASSERT_EQ(Preset_InitFolders(root_), 0u);
        ASSERT_EQ(FsPort_SetRoot(root_), 0);
        PresetLib_ResetForTest();
        PresetMsgBox_ResetForTest();
        PresetMsgBox_SetSleepForTest(&NoSleep);
        g_channelPresetText.clear();
        g_lockLevel = 0;
        PresetLib_SetHooks({&TestChannel, &TestPresetName, &TestLockLevel});
        // Last, so that the lists are read with the root and the hooks already in place.
        PresetLib_Reload();
    }
    void TearDown() override
    {
        // The factory folder is read-only; the scratch folder must be able to go.
        std::error_code ignored;
        // Has to happen here, since scratch_ is destroyed only after TearDown. A folder the test
        // never made just sets the ignored error code.
        for (const char* f : {"/^factory", "/^default"}) {
            std::filesystem::permissions(root_ + f, std::filesystem::perms::owner_all, ignored);
        }
        PresetLib_ResetForTest();
        PresetMsgBox_ResetForTest();
        Preset_ResetForTest();
        FsPort_ResetForTest();
        Model_Clear();
    }

    static PresetLibState& State() { return PresetLib_State(); }
    std::string Path(const std::string& relative) const { return root_ + "/" + relative; }
    void MakeFolder(const std::string& relative) const { std::filesystem::create_directories(Path(relative)); }
    void Write(const std::string& folder, const std::string& name, const std::string& bytes) const
    {
        // An empty folder name means the root itself. An existing file is replaced, and the
        // temporary stream closes at the end of the statement, so the library can read the bytes
        // at once.
        std::ofstream(Path(folder.empty() ? name : folder + "/" + name), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& relative) const
    {
        std::ifstream in(Path(relative), std::ios::binary);
        // A missing file also reads as an empty string; Exists tells the two apart.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(const std::string& relative) const { return std::filesystem::is_regular_file(Path(relative)); }
    bool IsFolder(const std::string& relative) const { return std::filesystem::is_directory(Path(relative)); }
    void RemoveFile(const std::string& relative) const { std::filesystem::remove(Path(relative)); }
    std::vector<std::string> Entries(const std::string& relative) const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Path(relative))) {
            names.push_back(e.path().filename().string());
        }
        // Directory iteration has no fixed order; sorting lets a test compare against a plain
        // list. Subfolders are listed too, but not their contents.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The folder (by visible name) and optionally the preset selected, the lists read afresh.
    static void Select(const char* folder, const char* preset = nullptr)
    {
        std::snprintf(State().folder, sizeof State().folder, "%s", folder);
        // Without a preset the name selected before stays in the state when the lists are
        // reloaded.
        if (preset != nullptr) {
            std::snprintf(State().preset, sizeof State().preset, "%s", preset);
        }
        PresetLib_Reload();
    }
    static void Type(const char* text) { std::snprintf(State().entry, sizeof State().entry, "%s", text); }
    static std::string Shown() { return PresetMsgBox_LastShown().text; }
    static int32_t ShownType() { return PresetMsgBox_LastShown().type; }
    static void ClearShown()
    {
        // Fetched before the reset so the same host can be put back afterwards; the sleep hook is
        // set again for the same reason.
        UiObject* host = PresetMsgBox_Host();
        PresetMsgBox_ResetForTest();
        PresetMsgBox_SetHost(host);
        PresetMsgBox_SetSleepForTest(&NoSleep);
    }
    static std::string ChannelText(int32_t ch)
    {
        // Zeroed, so the result is an empty string if nothing gets written.
        char text[PRESET_NAME_MAX + 1] = {};
        Glob_GetString(ch, MODEL_CLASS_PRESET_NAME, text, sizeof text);
        return text;
    }

    ScratchFolder scratch_{"sonvale-presetlib"};
    std::string root_;
};

}  // namespace presettest

// A device model with a preset root in a fresh temporary folder, sleeps that return at once,
// and recorders for what is queued to the observers, for the front panel's notifications and
// for the meter widgets.
#pragma once

#include "DeviceFixture.h"
#include "VQKernel/VQTasking.h"
#include "device/services/ChanApply.h"
#include "device/presets/Preset.h"
#include "device/services/VQMGlobNode.h"
#include "device/services/VQMeter.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

struct Queued {
    int32_t channel;
    uint32_t id;
    int32_t value;
    std::string text;
    bool operator==(const Queued&) const = default;
};

// Guards the recorders below, since hooks may run on a thread other than the test's. Everything is
// inline so that several sources can include this header and share one set.
inline std::mutex g_recordMutex;
inline std::vector<Queued> g_queued;
inline std::vector<int> g_notes;
inline std::vector<bool> g_meterAtNote;  // the meter poll's state at each notification
inline uint64_t g_sleptMs = 0;

inline int32_t RecordValue(int32_t channel, uint32_t id, int32_t value)
{
    std::lock_guard lock(g_recordMutex);
    g_queued.push_back({channel, id, value, {}});
    return 0;
}
inline int32_t RecordString(int32_t channel, uint32_t id, std::string_view text)
{
    std::lock_guard lock(g_recordMutex);
    g_queued.push_back({channel, id, 0, std::string(text)});
    return 0;
}
inline int RecordNote(int code)
{
    std::lock_guard lock(g_recordMutex);
    g_notes.push_back(code);
    // Stored in step with g_notes, so equal indexes describe the same notification.
    g_meterAtNote.push_back(Meter_Enabled());
    return 0;
}
// Adds up the requested time instead of waiting, so tests can check delays without spending them.
inline void CountSleep(uint32_t ms)
{
    std::lock_guard lock(g_recordMutex);
    g_sleptMs += ms;
}

class PresetFixture : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        Glob_Reset();
        Meter_Reset();
        Preset_ResetForTest();
        {
            std::lock_guard lock(g_recordMutex);
            g_queued.clear();
            g_notes.clear();
            g_meterAtNote.clear();
            g_sleptMs = 0;
        }
        ObserverQueue_SetHooks({&RecordValue, &RecordString});
        UiNotify_SetHooks({&RecordNote});
        GlobHooks glob;
        // Connects the real meter switch, so that the state recorded with each notification is the
        // one the code under test has set.
        glob.meterEnable = &Meter_Enable;
        Glob_SetHooks(glob);
        Task_SetSleepHookForTest(&CountSleep);
        root = folder + "/presets";
        // The folders are made before the file port is pointed at the root. A failure stops the
        // setup here, as the tests depend on both.
        ASSERT_EQ(Preset_InitFolders(root), 0u);
        ASSERT_EQ(FsPort_SetRoot(root), 0);
        // Drops the trace lines of the setup itself, so a test sees only its own.
        trace.Take();
    }

    void TearDown() override
    {
        Task_SetSleepHookForTest(nullptr);
        ObserverQueue_SetHooks({});
        Glob_SetHooks({});
        Preset_ResetForTest();
        Meter_Reset();
        Glob_Reset();
        UiNotify_SetHooks({});
        // The read-only factory folder would keep the temporary tree from being removed.
        chmod((root + "/^factory").c_str(), 0755);
        DeviceFixture::TearDown();
    }

    // Hands out what was queued so far and leaves the list empty, so a second call returns only
    // newer entries.
    static std::vector<Queued> TakeQueued()
    {
        std::lock_guard lock(g_recordMutex);
        std::vector<Queued> out;
        out.swap(g_queued);
        return out;
    }
    // Empties g_notes alone. g_meterAtNote keeps its entries until the next SetUp, so indexes of
    // the two match only while no notes have been taken.
    static std::vector<int> TakeNotes()
    {
        std::lock_guard lock(g_recordMutex);
        std::vector<int> out;
        out.swap(g_notes);
        return out;
    }
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    static std::vector<uint8_t> ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    static void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<uint8_t> Encode(const ChannelRecord& r)
    {
        std::vector<uint8_t> out(ChannelLayout::Size);
        ChannelRecord_Encode(r, ChannelBytes(out.data(), ChannelLayout::Size));
        return out;
    }
    // Returns a copy taken under the lock, which stays unchanged while the model moves on.
    static ChannelRecord Live(int ch)
    {
        ModelLockGuard lock;
        return Model_Image().channels[static_cast<size_t>(ch)];
    }
    // Replaces the record directly in the model, so nothing is queued or announced for it.
    static void SetLive(int ch, const ChannelRecord& r)
    {
        ModelLockGuard lock;
        Model_Image().channels[static_cast<size_t>(ch)] = r;
    }
    static std::string PresetName(int ch)
    {
        // Zeroed first, so the result is an empty string if the read writes nothing.
        char text[300] = {};
        Glob_GetString(ch, MODEL_CLASS_PRESET_NAME, text, sizeof text);
        return text;
    }

    std::string root;
};

// A clean device model for each test: factory state, no hooks, the file-system root in a fresh
// temporary folder, trace output captured.
#pragma once

#include "VQKernel/VQTime.h"
#include "device/model/FsPort.h"
#include "device/notify/ObserverQueue.h"
#include "device/bridge/ParamBridge.h"
#include "device/model/Setting.h"
#include "device/notify/ShellHooks.h"
#include "device/notify/UiNotify.h"
#include "device/model/GlobValue.h"
#include "device/model/Model.h"
#include "device/model/Sys.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Gives each test a factory-state device model over its own temporary folder. SetUp clears the
// process-wide hooks, time source, model and settings, which would otherwise carry over from the
// test before, and TearDown puts the time source and settings back and deletes the folder. A
// derived fixture has to run this SetUp before it uses folder or the model.
class DeviceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/sonvale-device-XXXXXX";
        // mkdtemp writes the final name into the array, so it cannot be a string literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        FsPort_ResetForTest();
        ASSERT_EQ(FsPort_SetRoot(folder), 0);
        UiNotify_SetHooks({});
        ObserverQueue_SetHooks({});
        Shell_SetHooks({});
        Time_SetSourceForTest(nullptr);
        Model_Clear();
        Model_SetHooks({});
        Setting_ResetForTest();
        Setting_LoadBytes({});
        // Drops what the set-up itself printed.
        trace.Take();
    }

    void TearDown() override
    {
        Time_SetSourceForTest(nullptr);
        Setting_ResetForTest();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    std::string SettingsPath() const { return folder + "/settings.svl"; }

    std::string folder;
    TraceCapture trace;
};

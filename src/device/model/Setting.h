// The settings store: makes the SettingsImage persistent in "settings.svl" under the file-system
// root, fills it with factory defaults, and holds the channel default tables.
//
// Saving: every writer of the model marks the image dirty; the Global node's idle tick calls
// Setting_SaveIfIdle, which writes once 5,000 ms have passed since the latest change, so a burst
// of changes gives one write. The image is copied under the model lock and written outside it,
// to a temporary file in the same folder that is flushed to disk and renamed over the old file:
// a crash or a full disk leaves the old settings or the new ones, never a broken file. A failed
// write keeps the image dirty and is tried again later; it prints "Setting::Settings not saved
// [reason]" once per run of failures with one reason (a success ends the run, another reason
// starts a new one). The application host calls Setting_SaveAtStop after the tasks have ended,
// so no change is lost at exit, or the loss is reported.
#pragma once

#include "device/model/SettingsImage.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

inline constexpr char SETTINGS_FILE_NAME[] = "settings.svl";
// Where a settings file that could not be used is kept (the newest one only), so the first save
// does not destroy what a user might still recover.
inline constexpr char SETTINGS_KEPT_SUFFIX[] = ".unreadable";
inline constexpr uint32_t SETTINGS_SAVE_DELAY_MS = 5000;

// Results of the save functions.
inline constexpr int SETTING_SAVE_NOTHING = 0;  // clean, or the last change is too recent
inline constexpr int SETTING_SAVE_WRITTEN = 1;
inline constexpr int SETTING_SAVE_FAILED = -8;  // still dirty; tried again on a later tick

// The five default tables of a channel's sections.
extern const std::array<int16_t, CHANNEL_SECTION_COUNT> kChannelSectionDefaults;
extern const std::array<int16_t, PEQ_COUNT> kParamEqDefaults;
extern const std::array<int16_t, GEQ_COUNT> kGraphicEqDefaults;
extern const std::array<int16_t, DYN2_COUNT> kDyn2Defaults;
extern const std::array<int16_t, DYN3_COUNT> kDyn3Defaults;

// root + "settings.svl".
std::string Setting_FilePath();

// Loads the file, or factory defaults when it is missing, short, of another version or has a
// wrong magic; validates what it loaded, compacts the cluster table and makes entry 0 this
// station. Temporary files that a save cut short by a crash left (a minute old or more) are
// removed first. Prints "Setting::Settings loaded\n", or "Setting::Default settings used\n" when
// the defaults took the file's place. Called once by the Global node's init.
uint32_t Setting_Load();
// The part of the load after the read, on bytes already in memory (a file shorter than the
// image counts as missing). Fuzzing and benchmarks drive it directly.
uint32_t Setting_LoadBytes(std::span<const uint8_t> bytes);
// How the latest load went, for the program's start-up report: the file was used, or the
// factory defaults were, and why.
enum class SettingLoadOutcome { NotLoaded, Loaded, NoFile, Unreadable, Short, WrongMagic, OtherVersion };
SettingLoadOutcome Setting_LastLoad();
// The path the last load moved an unusable settings file to, or empty when it moved none.
std::string Setting_KeptAside();
// "loaded", or the reason the defaults are used ("no settings file yet", ...).
const char* Setting_LoadOutcomeText(SettingLoadOutcome outcome);
// Reads the whole file into out; 1 when all 39,356 bytes were read, else 0.
int Setting_Read(std::span<uint8_t, ImageLayout::Size> out);
// Snapshot of the image (dirty 0 in the copy) written atomically; 1 when written, else 0.
int Setting_Write();
void Setting_FactoryDefaults();

// The save functions take the model lock themselves for the snapshot: never call them while
// holding it.
// Called on every idle tick of the Global node with the current time.
int Setting_SaveIfIdle(uint32_t nowMs);
// Writes a dirty image at once, whatever the time.
int Setting_SaveIfDirty();
// The same at the application host's stop, after which nothing tries again: a failure prints
// "Setting::Settings not saved at stop, changes lost [reason]" even when the run of failures it
// belongs to was reported already.
int Setting_SaveAtStop();
// Why the latest save failed (a negative errno, for plat::File_ErrorText), 0 before the first
// failure and once a save succeeded: while it is not 0, changes are not reaching the file.
int Setting_SaveError();

// Sets the dirty flag and the last-change time; returns the time.
uint32_t Setting_MarkDirty();
uint32_t Setting_LastChangeMs();
bool Setting_IsDirty();

// One record's defaults: input index = channel, on 1, link 0, the five sections from their
// tables. Leaves the counter, present, icon, colour and name.
void Setting_ChannelDefaults(ChannelRecord* record, uint16_t channel);
// Resets one section (0x500..0x900; any other value: the whole record) of the live record of
// the channel, or of all 64 for channel 64; the record's counter becomes 0. Nothing is queued
// and the front panel is not told. 0, or -1 for a channel outside 0..64.
int32_t Setting_SectionDefaults(int32_t channel, uint32_t section);

// Tests: a probe called at each step of a save (after the temporary file is opened, after each
// block written, after the flush, after the rename), so a test can end the process at any step.
using SettingSaveProbe = void (*)(int step);
void Setting_SetSaveProbeForTest(SettingSaveProbe probe);
// Forgets the last-change time and the failure state; the image is the model's (Model_Clear).
void Setting_ResetForTest();

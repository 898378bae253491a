#include "device/model/Setting.h"

#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTime.h"
#include "VQKernel/VQWake.h"
#include "device/model/FsPort.h"
#include "device/model/Model.h"
#include "platform/Files.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

const std::array<int16_t, CHANNEL_SECTION_COUNT> kChannelSectionDefaults = {0, 0, 720, 720, 250, 9};

const std::array<int16_t, PEQ_COUNT> kParamEqDefaults = {
    0, 1, 144, 12, 0, 1, 208, 12, 0, 2, 256, 12, 0, 2, 359, 12, 0, 2, 402, 12, 0, 2, 416, 12, 0, 1,
};

const std::array<int16_t, GEQ_COUNT> kGraphicEqDefaults = {0, 0, 1, 0, -1};

const std::array<int16_t, DYN2_COUNT> kDyn2Defaults = {
    1, 0, 0, -52, 16, 7, 2, 160, 18, -64, 18, 5, 1, 208, 0,
};

const std::array<int16_t, DYN3_COUNT> kDyn3Defaults = {
    0, 12, 7, -42, 9, 9, 0, 22, 7, -42, 9, 9, 0, 0, 7, -42, 9, 9, 0,
};

namespace {

constexpr unsigned SETTINGS_FILE_MODE = 0600;
// A save takes milliseconds: a temporary file this old belongs to no save in progress.
constexpr int SETTINGS_STALE_TEMPORARY_S = 60;

// Guarded by the model lock, like the dirty flag it goes with.
uint32_t lastChangeMs = 0;

// One save at a time (the main task's tick and the host's stop); never the model lock.
std::mutex saveMutex;
// Under saveMutex: the error of the current run of failures once it has been reported; 0 when
// the last save succeeded. A failure with another reason starts a new run and is reported too.
int reportedError = 0;
// The error of the latest save (0 once one succeeded), read by whoever shows it.
std::atomic<int> lastSaveError{0};
std::atomic<SettingSaveProbe> saveProbe{nullptr};

void FactoryImage(SettingsImage& image)
{
    image = SettingsImage{};
    image.magic = SETTINGS_MAGIC;
    image.version = SETTINGS_VERSION;
    for (int ch = 0; ch < MODEL_CHANNELS; ++ch) {
        Setting_ChannelDefaults(&image.channels[ch], static_cast<uint16_t>(ch));
    }
    for (ClusterDeviceEntry& entry : image.devices) {
        for (int i = 0; i < CLUSTER_INPUTS; ++i) {
            entry.inputMap[i] = static_cast<int16_t>(i);
        }
        entry.adGain.fill(3);
        entry.daGain.fill(6);
    }
    image.devices[0].present = CLUSTER_PRESENT;
    image.devices[0].deviceNumber = 32;
    image.deviceCount = 1;
    image.c00[SYS_CLUSTER_ID] = 'A';
    image.c00[SYS_INTENSE_LCD] = 7;
    image.c00[SYS_INTENSE_LED] = 7;
}

// A file is untrusted: every count, length, text and ranged value is brought within what the
// rest of the station indexes with.
void Validate(SettingsImage& image)
{
    image.dirty = 0;
    image.deviceCount = std::clamp<int16_t>(image.deviceCount, 1, CLUSTER_ENTRIES);
    for (ClusterDeviceEntry& entry : image.devices) {
        entry.node.addressLength = std::clamp<int32_t>(entry.node.addressLength, 0, NODE_ADDRESS_SIZE);
        entry.node.name.back() = '\0';
        for (int16_t& gain : entry.adGain) {
            gain = std::clamp<int16_t>(gain, 0, 9);
        }
        for (int16_t& gain : entry.daGain) {
            gain = std::clamp<int16_t>(gain, 0, 7);
        }
    }
    for (ChannelRecord& record : image.channels) {
        Model_ClampChannelRecord(record);
    }
    for (PresetNameRecord& name : image.presetNames) {
        name.text.back() = '\0';
        if (name.kind > PRESET_KIND_SCENE) {
            name.kind = PRESET_KIND_NONE;
        }
    }
    for (int i = 0; i < SYSTEM_VALUES; ++i) {
        image.c00[i] = static_cast<int16_t>(Model_ClampC00(i, image.c00[i]));
    }
}

// Units seen last time are listed again only once the network sees them again: the present
// ones are packed to the front, absent until confirmed. Entry 0 is this station and keeps its
// place, so a unit is never overwritten by the station's own identity.
void CompactCluster(SettingsImage& image)
{
    if (image.deviceCount <= 1) {
        return;
    }
    auto packed = std::make_unique<std::array<ClusterDeviceEntry, CLUSTER_ENTRIES>>();
    int count = 0;
    (*packed)[count++] = image.devices[0];
    for (int i = 1; i < image.deviceCount; ++i) {
        if (image.devices[i].present != CLUSTER_ABSENT) {
            ClusterDeviceEntry entry = image.devices[i];
            entry.present = CLUSTER_ABSENT;
            (*packed)[count++] = entry;
        }
    }
    image.devices = *packed;
    image.deviceCount = static_cast<int16_t>(count);
}

void MakeEntryZeroThisStation(SettingsImage& image)
{
    ClusterDeviceEntry& self = image.devices[0];
    char name[NODE_NAME_SIZE] = {};
    uint32_t serial = 0;
    Model_GetLocalInfo(name, &serial);
    self.present = CLUSTER_PRESENT;
    self.inputMask = 0;
    self.node.serial = serial;
    self.node.name.fill('\0');
    std::memcpy(self.node.name.data(), name, strnlen(name, NODE_NAME_SIZE - 1));
    self.slotEndpoint = -1;
    self.node.productId = STATION_PRODUCT_ID;
}

enum class SaveCall { Tick, Stop };

int Save(uint32_t nowMs, bool onlyIfDirty, SaveCall call)
{
    std::lock_guard save(saveMutex);
    auto snapshot = std::make_unique<SettingsImage>();
    {
        ModelLockGuard lock;
        SettingsImage& image = Model_Image();
        if (onlyIfDirty && image.dirty == 0) {
            return SETTING_SAVE_NOTHING;
        }
        *snapshot = image;
        image.dirty = 0;
    }
    snapshot->dirty = 0;
    auto bytes = std::make_unique<std::array<uint8_t, ImageLayout::Size>>();
    SettingsImage_Encode(*snapshot, *bytes);
    const int err = FsPort_WriteAtomic(Setting_FilePath(), *bytes, SETTINGS_FILE_MODE, saveProbe.load());
    {
        ModelLockGuard lock;
        lastChangeMs = nowMs;
        if (err != 0) {
            Model_Image().dirty = 1;
        }
    }
    lastSaveError.store(err);
    if (err == 0) {
        reportedError = 0;
        return SETTING_SAVE_WRITTEN;
    }
    if (call == SaveCall::Stop) {
        // Nothing will try again: whatever was reported before, the operator must learn that
        // these changes are gone.
        Trace_Printf("Setting::Settings not saved at stop, changes lost [%s]\n", plat::File_ErrorText(err));
        reportedError = err;
    } else if (err != reportedError) {
        reportedError = err;
        Trace_Printf("Setting::Settings not saved [%s]\n", plat::File_ErrorText(err));
    }
    return SETTING_SAVE_FAILED;
}

}  // namespace

std::string Setting_FilePath() { return FsPort_Path(SETTINGS_FILE_NAME); }

int Setting_Read(std::span<uint8_t, ImageLayout::Size> out)
{
    const int64_t got = plat::File_ReadUpTo(Setting_FilePath(), out, plat::FILE_OPEN_NONBLOCK);
    return got == static_cast<int64_t>(out.size()) ? 1 : 0;
}

namespace {
std::atomic<SettingLoadOutcome> lastLoad{SettingLoadOutcome::NotLoaded};
}  // namespace

SettingLoadOutcome Setting_LastLoad() { return lastLoad.load(); }

namespace {
std::mutex keptMutex;
std::string keptAside;

void SetKeptAside(const std::string& path)
{
    std::lock_guard<std::mutex> lock(keptMutex);
    keptAside = path;
}

// The file the load could not use goes out of the way of the next save, replacing an older one.
void KeepAside()
{
    const std::string kept = Setting_FilePath() + SETTINGS_KEPT_SUFFIX;
    const int error = plat::File_Rename(Setting_FilePath(), kept);
    if (error != 0) {
        Trace_Printf("Setting::Unusable settings file not kept aside [%s]\n", plat::File_ErrorText(error));
        return;
    }
    Trace_Printf("Setting::Unusable settings file kept as [%s]\n", kept.c_str());
    SetKeptAside(kept);
}
}  // namespace

std::string Setting_KeptAside()
{
    std::lock_guard<std::mutex> lock(keptMutex);
    return keptAside;
}

const char* Setting_LoadOutcomeText(SettingLoadOutcome outcome)
{
    switch (outcome) {
    case SettingLoadOutcome::NotLoaded: return "not loaded yet";
    case SettingLoadOutcome::Loaded: return "loaded";
    case SettingLoadOutcome::NoFile: return "no settings file yet";
    case SettingLoadOutcome::Unreadable: return "the file cannot be read";
    case SettingLoadOutcome::Short: return "the file is shorter than a settings image";
    case SettingLoadOutcome::WrongMagic: return "the file is not a settings file (wrong magic)";
    case SettingLoadOutcome::OtherVersion: return "the file is of another version";
    }
    return "";
}

uint32_t Setting_Load()
{
    // A save cut short by a crash or a power loss left its temporary file; nothing else will.
    plat::File_RemoveStaleTemporaries(Setting_FilePath(), SETTINGS_STALE_TEMPORARY_S);
    SetKeptAside({});
    auto bytes = std::make_unique<std::array<uint8_t, ImageLayout::Size>>();
    if (Setting_Read(*bytes) == 1) {
        const uint32_t result = Setting_LoadBytes(*bytes);
        if (lastLoad.load() != SettingLoadOutcome::Loaded) {
            KeepAside();
        }
        return result;
    }
    // Why the read gave nothing, for the report; the load itself treats every case alike.
    std::error_code error;
    const std::filesystem::path path = Setting_FilePath();
    const SettingLoadOutcome why =
        !std::filesystem::exists(path, error) ? SettingLoadOutcome::NoFile
        : std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) < ImageLayout::Size
            ? SettingLoadOutcome::Short
            : SettingLoadOutcome::Unreadable;
    const uint32_t result = Setting_LoadBytes({});
    lastLoad.store(why);
    if (why != SettingLoadOutcome::NoFile) {
        KeepAside();
    }
    return result;
}

uint32_t Setting_LoadBytes(std::span<const uint8_t> bytes)
{
    auto loaded = std::make_unique<SettingsImage>();
    SettingLoadOutcome outcome = SettingLoadOutcome::Short;
    if (bytes.size() >= ImageLayout::Size) {
        SettingsImage_Decode(ConstImageBytes(bytes.data(), ImageLayout::Size), *loaded);
        outcome = loaded->magic != SETTINGS_MAGIC       ? SettingLoadOutcome::WrongMagic
                  : loaded->version != SETTINGS_VERSION ? SettingLoadOutcome::OtherVersion
                                                        : SettingLoadOutcome::Loaded;
    }
    lastLoad.store(outcome);
    const bool usable = outcome == SettingLoadOutcome::Loaded;
    if (!usable) {
        // Another version is replaced as a whole, never read field by field.
        FactoryImage(*loaded);
    }
    Validate(*loaded);
    CompactCluster(*loaded);
    MakeEntryZeroThisStation(*loaded);
    {
        ModelLockGuard lock;
        Model_Image() = *loaded;
        auto& preset = Model_PresetImage();
        std::copy(loaded->channels.begin(), loaded->channels.end(), preset.begin());
    }
    Model_IdentityChanged();
    // One line that says which: the file's values, or the defaults in their place.
    return static_cast<uint32_t>(
        Trace_Printf(usable ? "Setting::Settings loaded\n" : "Setting::Default settings used\n"));
}

int Setting_Write() { return Save(Time_GetMs(), false, SaveCall::Tick) == SETTING_SAVE_WRITTEN ? 1 : 0; }

void Setting_FactoryDefaults()
{
    auto image = std::make_unique<SettingsImage>();
    FactoryImage(*image);
    {
        ModelLockGuard lock;
        Model_Image() = *image;
    }
    Trace_Printf("Setting::Default settings used\n");
}

int Setting_SaveIfIdle(uint32_t nowMs)
{
    {
        ModelLockGuard lock;
        if (Model_Image().dirty == 0 || static_cast<uint32_t>(nowMs - lastChangeMs) <= SETTINGS_SAVE_DELAY_MS) {
            return SETTING_SAVE_NOTHING;
        }
    }
    return Save(nowMs, true, SaveCall::Tick);
}

int Setting_SaveIfDirty() { return Save(Time_GetMs(), true, SaveCall::Tick); }

int Setting_SaveAtStop() { return Save(Time_GetMs(), true, SaveCall::Stop); }

int Setting_SaveError() { return lastSaveError.load(); }

uint32_t Setting_MarkDirty()
{
    // The save is due a while from now; the main task learns it at its next pass.
    WakeAtScopeEnd wake;
    ModelLockGuard lock;
    Model_Image().dirty = 1;
    lastChangeMs = Time_GetMs();
    return lastChangeMs;
}

uint32_t Setting_LastChangeMs()
{
    ModelLockGuard lock;
    return lastChangeMs;
}

bool Setting_IsDirty()
{
    ModelLockGuard lock;
    return Model_Image().dirty != 0;
}

void Setting_ChannelDefaults(ChannelRecord* record, uint16_t channel)
{
    if (record == nullptr) {
        return;
    }
    record->inputIndex = static_cast<int16_t>(channel);
    record->on = 1;
    record->link = 0;
    record->chan = kChannelSectionDefaults;
    record->peq = kParamEqDefaults;
    record->geq = kGraphicEqDefaults;
    record->dyn2 = kDyn2Defaults;
    record->dyn3 = kDyn3Defaults;
}

int32_t Setting_SectionDefaults(int32_t channel, uint32_t section)
{
    if (channel < 0 || channel > MODEL_ALL_CHANNELS) {
        return -1;
    }
    const int first = channel == MODEL_ALL_CHANNELS ? 0 : channel;
    const int last = channel == MODEL_ALL_CHANNELS ? MODEL_CHANNELS - 1 : channel;
    ModelLockGuard lock;
    for (int ch = first; ch <= last; ++ch) {
        ChannelRecord& record = Model_Image().channels[ch];
        switch (section) {
        case MODEL_CLASS_CHANNEL:
            record.chan = kChannelSectionDefaults;
            record.inputIndex = static_cast<int16_t>(ch);
            record.on = 1;
            record.link = 0;
            break;
        case MODEL_CLASS_PEQ: record.peq = kParamEqDefaults; break;
        case MODEL_CLASS_GEQ: record.geq = kGraphicEqDefaults; break;
        case MODEL_CLASS_DYN2: record.dyn2 = kDyn2Defaults; break;
        case MODEL_CLASS_DYN3: record.dyn3 = kDyn3Defaults; break;
        default: Setting_ChannelDefaults(&record, static_cast<uint16_t>(ch)); break;
        }
        record.counter = 0;
    }
    Setting_MarkDirty();
    return 0;
}

void Setting_SetSaveProbeForTest(SettingSaveProbe probe) { saveProbe = probe; }

void Setting_ResetForTest()
{
    std::lock_guard save(saveMutex);
    ModelLockGuard lock;
    lastChangeMs = 0;
    reportedError = 0;
    lastSaveError = 0;
    saveProbe = nullptr;
}

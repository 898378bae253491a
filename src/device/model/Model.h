// The device parameter model: the one SettingsImage, the PresetImage beside it, the lock that
// guards them and the ranges of their values. The values are read and written through
// Glob_SetValue and its kin (GlobValue.h) and the system tables through Sys_ (Sys.h).
//
// Every value is addressed by a channel and a 16-bit ModelId. The writers clamp, keep
// stereo-linked pairs equal, count changes and mark the image dirty; they send nothing and tell
// nobody (queueing to other nodes and telling the front panel is the caller's business).
//
// Threads: the window thread, the main task and the console task all read and write the model.
// One recursive mutex (Model_Lock) guards the image, the PresetImage, the cluster table and the
// observer queues that the Global node keeps. Every function here takes it for itself; a caller
// that needs several steps to be one change (read, compare, write, queue) holds a
// ModelLockGuard around them. The lock is never held across a sleep, a wait for an answer or a
// call into the front panel.
#pragma once

#include "device/model/SettingsImage.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

// ModelId classes (bits 8..11).
inline constexpr uint32_t MODEL_CLASS_INPUT = 0x100;
inline constexpr uint32_t MODEL_CLASS_ON = 0x200;
inline constexpr uint32_t MODEL_CLASS_LINK = 0x300;
inline constexpr uint32_t MODEL_CLASS_PRESENT = 0x400;
inline constexpr uint32_t MODEL_CLASS_CHANNEL = 0x500;
inline constexpr uint32_t MODEL_CLASS_PEQ = 0x600;
inline constexpr uint32_t MODEL_CLASS_GEQ = 0x700;
inline constexpr uint32_t MODEL_CLASS_DYN2 = 0x800;
inline constexpr uint32_t MODEL_CLASS_DYN3 = 0x900;
inline constexpr uint32_t MODEL_CLASS_NAME = 0xA00;
inline constexpr uint32_t MODEL_CLASS_DEVICE = 0xB00;
inline constexpr uint32_t MODEL_CLASS_SYSTEM = 0xC00;
inline constexpr uint32_t MODEL_CLASS_LOOK = 0xD00;
inline constexpr uint32_t MODEL_CLASS_PRESET_NAME = 0xE00;
inline constexpr uint32_t MODEL_CLASS_F00 = 0xF00;

// ModelId modes (bits 12..13) and targets (bits 14..15).
inline constexpr uint32_t MODEL_MODE_SET = 0;
inline constexpr uint32_t MODEL_MODE_ADD = 1;
inline constexpr uint32_t MODEL_MODE_STRING = 2;
inline constexpr uint32_t MODEL_TARGET_LIVE = 0;
inline constexpr uint32_t MODEL_TARGET_PRESET = 1;
inline constexpr uint32_t MODEL_TARGET_BOTH = 2;
inline constexpr uint32_t MODEL_TARGET_NONE = 3;

struct ModelIdFields {
    uint32_t index;
    uint32_t cls;
    uint32_t mode;
    uint32_t target;
};

constexpr ModelIdFields ModelId_Decode(uint32_t id) { return {id & 0xFF, id & 0xF00, (id >> 12) & 3, (id >> 14) & 3}; }

constexpr uint32_t ModelId_Make(uint32_t cls, uint32_t index, uint32_t mode = MODEL_MODE_SET,
                                uint32_t target = MODEL_TARGET_LIVE)
{
    return (cls & 0xF00) | (index & 0xFF) | ((mode & 3) << 12) | ((target & 3) << 14);
}

// Channel value ids with a user in the station, one name or constructor per family. The index of
// an EQ value within its section is the index of its EQ parameter id (pages/eq/EqParamStore.h).
inline constexpr int MODEL_PEQ_BANDS = 6;
inline constexpr int MODEL_GEQ_BANDS = 29;
inline constexpr uint32_t MODEL_ID_CHANNEL_ON = MODEL_CLASS_ON;
inline constexpr uint32_t MODEL_ID_PRESENT = MODEL_CLASS_PRESENT;
inline constexpr uint32_t MODEL_ID_PEQ_ON = MODEL_CLASS_PEQ | 1;
constexpr uint32_t ModelId_PeqFreq(int band) { return MODEL_CLASS_PEQ | static_cast<uint32_t>(2 + 4 * band); }
constexpr uint32_t ModelId_PeqQ(int band) { return MODEL_CLASS_PEQ | static_cast<uint32_t>(3 + 4 * band); }
constexpr uint32_t ModelId_PeqGain(int band) { return MODEL_CLASS_PEQ | static_cast<uint32_t>(4 + 4 * band); }
constexpr uint32_t ModelId_PeqType(int band) { return MODEL_CLASS_PEQ | static_cast<uint32_t>(5 + 4 * band); }
inline constexpr uint32_t MODEL_ID_GEQ_ON = MODEL_CLASS_GEQ | 2;
inline constexpr uint32_t MODEL_ID_GEQ_STYLE = MODEL_CLASS_GEQ | 3;
inline constexpr uint32_t MODEL_ID_GEQ_LOW_CUT = MODEL_CLASS_GEQ | 4;
constexpr uint32_t ModelId_GeqGain(int band) { return MODEL_CLASS_GEQ | static_cast<uint32_t>(5 + band); }
inline constexpr uint32_t MODEL_ID_DYN2_ON = MODEL_CLASS_DYN2;
inline constexpr uint32_t MODEL_ID_DYN2_TYPE = MODEL_CLASS_DYN2 | 1;
// The class of copy section n (6 parametric EQ, 7 graphic EQ, 8 and 9 the dynamic EQs; 0 all).
constexpr uint32_t ModelClass_OfSection(uint32_t section) { return (section << 8) & 0xF00; }

// The address of a value on the wire and in the observers' queues.
constexpr uint32_t ModelId_WireAddress(int32_t channel, uint32_t id)
{
    return (static_cast<uint32_t>(channel & 0xFF) << 16) | (id & 0xFFFF);
}

// System table indexes with a user in the station.
inline constexpr int SYS_CLUSTER_ID = 0;
inline constexpr int SYS_ACTIVE_CHANNEL = 1;
inline constexpr int SYS_SYNC_CHANNEL = 2;
inline constexpr int SYS_INPUT_MODE = 3;
inline constexpr int SYS_SAMPLE_RATE = 4;
inline constexpr int SYS_CLOCK_SOURCE = 5;
inline constexpr int SYS_DA_OUTPUT_FIRST = 6;
inline constexpr int SYS_DA_OUTPUT_LAST = 13;
inline constexpr int SYS_INTENSE_LCD = 26;
inline constexpr int SYS_INTENSE_LED = 27;
inline constexpr int SYS_SHOW_PRESET_NAME = 28;
inline constexpr int SYS_SHOW_GRAPH = 34;
inline constexpr int SYS_FRAMERATE = 47;
inline constexpr int SYS_AES_SAMPLE_RATE = 48;
inline constexpr int SYS_CLOCK_POLICY = 49;
inline constexpr int SYS_GRAPH_WIDTH_MODE = 50;
inline constexpr int SYS_LOCK_KEY = 51;
inline constexpr int SYS_LOCK_LEVEL = 52;

// This station's own device words (class 0xB00).
inline constexpr int DEVICE_WORD_NUMBER = 9;
inline constexpr int DEVICE_WORD_AD_GAIN = 12;
inline constexpr int DEVICE_WORD_DA_GAIN = 16;

// The identity this station advertises before the cluster letter and input mask are added.
inline constexpr uint32_t STATION_PRODUCT_ID = 0x01030000;

// ---- The lock --------------------------------------------------------------------------------
void Model_Lock();
void Model_Unlock();

class ModelLockGuard {
public:
    ModelLockGuard() { Model_Lock(); }
    ~ModelLockGuard() { Model_Unlock(); }
    ModelLockGuard(const ModelLockGuard&) = delete;
    ModelLockGuard& operator=(const ModelLockGuard&) = delete;
};

// Whole-record access for the services that work on records (presets, channel apply, cluster
// functions, the Global node's get answers). Only while holding the lock; whoever writes through
// these keeps the counters and calls Setting_MarkDirty itself.
SettingsImage& Model_Image();
std::array<ChannelRecord, MODEL_CHANNELS>& Model_PresetImage();

// Clears the image and the PresetImage (start-up, and tests).
void Model_Clear();

// ---- Hooks that later layers fill --------------------------------------------------------------
struct ModelHooks {
    // The local node's name (up to 63 characters, terminated in a 64-byte buffer) and serial
    // number; the program installs LocalNode_GetInfo here. Empty: name "PC_Remote", serial
    // 1234567.
    void (*localInfo)(char* name64, uint32_t* serial) = nullptr;
    // Rebuilds the advertised identity and service text after this station's device words or
    // the settings changed (Glob_BuildInfoString: the ProductId of entry 0 and of the UDP and
    // serial slot devices, and the service text). The bridge may call it with the model lock
    // held (a device word set from the panel): it takes the lock itself for what it reads and
    // must not wait or call into the front panel. Empty: no rebuild.
    void (*identityChanged)() = nullptr;
};
// The record is copied; the program sets it at start.
void Model_SetHooks(const ModelHooks& hooks);
ModelHooks Model_Hooks();
void Model_GetLocalInfo(char* name64, uint32_t* serial);
void Model_IdentityChanged();

// ---- Ranges and helpers for the value writers ---------------------------------------------------
// The range a system value is kept in (values without a range answer INT16 limits); used on
// every write and when a settings file or system preset is loaded.
int32_t Model_ClampC00(int index, int32_t value);
// The clamp range of a channel value; false when the class or index does not exist.
bool Model_ChannelLimits(uint32_t cls, uint32_t index, int32_t* low, int32_t* high);
// Pulls every value of a channel record into its model range and terminates its name.
void Model_ClampChannelRecord(ChannelRecord& record);
// A channel record's field for a value class (0x100..0x900, 0xD00), or null.
int16_t* Model_ChannelField(ChannelRecord& record, uint32_t cls, uint32_t index);
// Prints the location line and "Error ModelId [0x%04x]"; answers -1.
int32_t Model_IdError(uint32_t id);
// Counts one change of the image (wraps like the 16-bit counter it is).
void Model_BumpCounter(SettingsImage& image);

// The station's persistent parameter state as plain records, and their byte layouts.
//
// The records are what the code works on; the byte layouts are what the settings file, the
// preset files and the wire hold. Every layout is read and written field by field at fixed
// little-endian offsets, so the in-memory records may be laid out however the compiler likes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr int MODEL_CHANNELS = 64;
// The channel argument that means "every channel" to the writers, and "a system value" on the wire.
inline constexpr int MODEL_ALL_CHANNELS = 64;
inline constexpr int CLUSTER_ENTRIES = 40;
inline constexpr int CLUSTER_INPUTS = 8;
inline constexpr int SYSTEM_VALUES = 73;
inline constexpr int SYSTEM_F00_VALUES = 256;

inline constexpr uint16_t SETTINGS_VERSION = 16;
inline constexpr uint32_t SETTINGS_MAGIC = 0x659A317C;

// Parameter counts of the five sections of a channel record.
inline constexpr int CHANNEL_SECTION_COUNT = 6;
inline constexpr int PEQ_COUNT = 26;
inline constexpr int GEQ_COUNT = 34;
inline constexpr int DYN2_COUNT = 15;
inline constexpr int DYN3_COUNT = 19;
inline constexpr int CHANNEL_NAME_SIZE = 32;
inline constexpr int PRESET_NAME_TEXT_SIZE = 256;
inline constexpr int NODE_NAME_SIZE = 64;
inline constexpr int NODE_ADDRESS_SIZE = 32;

// ChannelRecord byte layout (246 bytes).
namespace ChannelLayout {
inline constexpr size_t Counter = 0;
inline constexpr size_t InputIndex = 2;
inline constexpr size_t On = 4;
inline constexpr size_t Link = 6;
inline constexpr size_t Present = 8;
inline constexpr size_t Icon = 10;
inline constexpr size_t Colour = 12;
inline constexpr size_t Chan = 14;
inline constexpr size_t Peq = 26;
inline constexpr size_t Geq = 78;
inline constexpr size_t Dyn2 = 146;
inline constexpr size_t Dyn3 = 176;
inline constexpr size_t Name = 214;
inline constexpr size_t Size = 246;
static_assert(Chan + 2 * CHANNEL_SECTION_COUNT == Peq);
static_assert(Peq + 2 * PEQ_COUNT == Geq);
static_assert(Geq + 2 * GEQ_COUNT == Dyn2);
static_assert(Dyn2 + 2 * DYN2_COUNT == Dyn3);
static_assert(Dyn3 + 2 * DYN3_COUNT == Name);
static_assert(Name + CHANNEL_NAME_SIZE == Size);
}  // namespace ChannelLayout

// PresetNameRecord byte layout (258 bytes).
namespace PresetNameLayout {
inline constexpr size_t Kind = 0;
inline constexpr size_t Text = 2;
inline constexpr size_t Size = 258;
static_assert(Text + PRESET_NAME_TEXT_SIZE == Size);
}  // namespace PresetNameLayout

// ClusterDeviceEntry byte layout (152 bytes); the node information starts at 40.
namespace ClusterLayout {
inline constexpr size_t Present = 0;
inline constexpr size_t InputMask = 1;
inline constexpr size_t InputMap = 2;
inline constexpr size_t DeviceNumber = 18;
inline constexpr size_t SlotEndpoint = 20;
inline constexpr size_t UnseenPasses = 22;
inline constexpr size_t AdGain = 24;
inline constexpr size_t DaGain = 32;
inline constexpr size_t AddressLength = 40;
inline constexpr size_t AddressReference = 44;  // a pointer in memory once; always 0 here
inline constexpr size_t Address = 48;
inline constexpr size_t Serial = 80;
inline constexpr size_t Name = 84;
inline constexpr size_t ProductId = 148;
inline constexpr size_t Size = 152;
static_assert(InputMap + 2 * CLUSTER_INPUTS == DeviceNumber);
static_assert(AdGain + 8 == DaGain && DaGain + 8 == AddressLength);
static_assert(Address + NODE_ADDRESS_SIZE == Serial && Name + NODE_NAME_SIZE == ProductId);
static_assert(ProductId + 4 == Size);
}  // namespace ClusterLayout

// SettingsImage byte layout (39,356 bytes): the settings file holds it byte for byte.
namespace ImageLayout {
inline constexpr size_t Version = 0;
inline constexpr size_t Dirty = 2;
inline constexpr size_t ChangeCounter = 4;
inline constexpr size_t DeviceCount = 6;
inline constexpr size_t Cluster = 8;
inline constexpr size_t Channels = 6088;
inline constexpr size_t PresetNames = 21832;
inline constexpr size_t F00 = 38344;
inline constexpr size_t C00 = 38856;
inline constexpr size_t Reserved = 39002;
inline constexpr size_t ReservedSize = 350;
inline constexpr size_t Magic = 39352;
inline constexpr size_t Size = 39356;
static_assert(Cluster + CLUSTER_ENTRIES * ClusterLayout::Size == Channels);
static_assert(Channels + MODEL_CHANNELS * ChannelLayout::Size == PresetNames);
static_assert(PresetNames + MODEL_CHANNELS * PresetNameLayout::Size == F00);
static_assert(F00 + 2 * SYSTEM_F00_VALUES == C00);
static_assert(C00 + 2 * SYSTEM_VALUES == Reserved);
static_assert(Reserved + ReservedSize == Magic && Magic + 4 == Size);
}  // namespace ImageLayout

// The system table on its own (the system preset file holds it).
inline constexpr size_t SYSTEM_TABLE_SIZE = 2 * SYSTEM_VALUES;
static_assert(SYSTEM_TABLE_SIZE == 146);

struct ChannelRecord {
    uint16_t counter = 0;
    int16_t inputIndex = 0;
    int16_t on = 0;
    int16_t link = 0;
    int16_t present = 0;
    int16_t icon = 0;
    int16_t colour = 0;
    std::array<int16_t, CHANNEL_SECTION_COUNT> chan{};
    std::array<int16_t, PEQ_COUNT> peq{};
    std::array<int16_t, GEQ_COUNT> geq{};
    std::array<int16_t, DYN2_COUNT> dyn2{};
    std::array<int16_t, DYN3_COUNT> dyn3{};
    std::array<char, CHANNEL_NAME_SIZE> name{};
    bool operator==(const ChannelRecord&) const = default;
};

// Kind of the preset name text: none, a channel preset, a scene preset.
inline constexpr uint16_t PRESET_KIND_NONE = 0;
inline constexpr uint16_t PRESET_KIND_CHANNEL = 1;
inline constexpr uint16_t PRESET_KIND_SCENE = 2;

struct PresetNameRecord {
    uint16_t kind = 0;
    std::array<char, PRESET_NAME_TEXT_SIZE> text{};
    bool operator==(const PresetNameRecord&) const = default;
};

// A unit as a slot reported it. The file keeps a 4-byte address reference after the length;
// it is meaningless outside one run, so it is not kept here and is written as 0.
struct DeviceNodeInfo {
    int32_t addressLength = 0;
    std::array<uint8_t, NODE_ADDRESS_SIZE> address{};
    uint32_t serial = 0;
    std::array<char, NODE_NAME_SIZE> name{};
    uint32_t productId = 0;
    bool operator==(const DeviceNodeInfo&) const = default;
};

inline constexpr uint8_t CLUSTER_PRESENT = 1;
inline constexpr uint8_t CLUSTER_ABSENT = 0;
inline constexpr uint8_t CLUSTER_UNCONFIRMED = 0xFF;

struct ClusterDeviceEntry {
    uint8_t present = 0;
    uint8_t inputMask = 0;
    std::array<int16_t, CLUSTER_INPUTS> inputMap{};
    int16_t deviceNumber = 0;
    int16_t slotEndpoint = 0;
    int16_t unseenPasses = 0;
    std::array<int16_t, 4> adGain{};
    std::array<int16_t, 4> daGain{};
    DeviceNodeInfo node;
    bool operator==(const ClusterDeviceEntry&) const = default;
};

struct SettingsImage {
    uint16_t version = 0;
    uint16_t dirty = 0;
    int16_t changeCounter = 0;
    int16_t deviceCount = 0;
    std::array<ClusterDeviceEntry, CLUSTER_ENTRIES> devices{};
    std::array<ChannelRecord, MODEL_CHANNELS> channels{};
    std::array<PresetNameRecord, MODEL_CHANNELS> presetNames{};
    std::array<int16_t, SYSTEM_F00_VALUES> f00{};
    std::array<int16_t, SYSTEM_VALUES> c00{};
    uint32_t magic = 0;
    bool operator==(const SettingsImage&) const = default;
};

using ChannelBytes = std::span<uint8_t, ChannelLayout::Size>;
using ConstChannelBytes = std::span<const uint8_t, ChannelLayout::Size>;
using ImageBytes = std::span<uint8_t, ImageLayout::Size>;
using ConstImageBytes = std::span<const uint8_t, ImageLayout::Size>;

// Decoders always leave texts terminated (the last byte of each text field reads as 0), so a
// record taken from a file or a peer can be used as a C string at once.
void ChannelRecord_Encode(const ChannelRecord& record, ChannelBytes out);
void ChannelRecord_Decode(ConstChannelBytes in, ChannelRecord& record);
void PresetNameRecord_Encode(const PresetNameRecord& record, std::span<uint8_t, PresetNameLayout::Size> out);
void PresetNameRecord_Decode(std::span<const uint8_t, PresetNameLayout::Size> in, PresetNameRecord& record);
void ClusterDeviceEntry_Encode(const ClusterDeviceEntry& entry, std::span<uint8_t, ClusterLayout::Size> out);
void ClusterDeviceEntry_Decode(std::span<const uint8_t, ClusterLayout::Size> in, ClusterDeviceEntry& entry);
void SystemTable_Encode(const std::array<int16_t, SYSTEM_VALUES>& table, std::span<uint8_t, SYSTEM_TABLE_SIZE> out);
void SystemTable_Decode(std::span<const uint8_t, SYSTEM_TABLE_SIZE> in, std::array<int16_t, SYSTEM_VALUES>& table);
// The reserved bytes are written as zeros and ignored when read.
void SettingsImage_Encode(const SettingsImage& image, ImageBytes out);
void SettingsImage_Decode(ConstImageBytes in, SettingsImage& image);

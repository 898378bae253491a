/*
 * Turns the settings image and its records into a fixed byte layout and back, one field at a time
 * at named offsets, so neither struct padding nor member order reaches the stored bytes. The image
 * functions walk the arrays and hand each element to its record function, which uses the small
 * array and text helpers. The decoders check no ranges, magic or version: they carry over what the
 * bytes hold, and Setting_LoadBytes judges and clamps the result afterwards. An encoder and its
 * decoder must change together, since nothing but the shared offsets ties them.
 */
#include "device/model/SettingsImage.h"

#include "RORiv/Node/ByteOrder.h"

#include <cstring>

namespace {

// Value i takes the two bytes from 2 * i, so the parametric EQ value with index 6 (the frequency
// of band 1) lies at bytes 12 and 13 of its block. The caller must provide 2 * N bytes at p;
// nothing here checks it.
template <size_t N>
void PutI16s(uint8_t* p, const std::array<int16_t, N>& values)
{
    for (size_t i = 0; i < N; ++i) {
        Le_PutI16(p + 2 * i, values[i]);
    }
}

template <size_t N>
void GetI16s(const uint8_t* p, std::array<int16_t, N>& values)
{
    for (size_t i = 0; i < N; ++i) {
        values[i] = Le_GetI16(p + 2 * i);
    }
}

// Copies the whole field, including whatever follows the terminator, and adds no terminator
// itself.
template <size_t N>
void PutText(uint8_t* p, const std::array<char, N>& text)
{
    std::memcpy(p, text.data(), N);
}

// The last byte is forced to 0 so the text ends inside its field whatever the bytes held.
template <size_t N>
void GetText(const uint8_t* p, std::array<char, N>& text)
{
    std::memcpy(text.data(), p, N);
    // A text that fills the whole field loses its last character here.
    text[N - 1] = '\0';
}

}  // namespace

void ChannelRecord_Encode(const ChannelRecord& r, ChannelBytes out)
{
    using namespace ChannelLayout;
    uint8_t* p = out.data();
    Le_PutU16(p + Counter, r.counter);
    Le_PutI16(p + InputIndex, r.inputIndex);
    Le_PutI16(p + On, r.on);
    Le_PutI16(p + Link, r.link);
    Le_PutI16(p + Present, r.present);
    Le_PutI16(p + Icon, r.icon);
    Le_PutI16(p + Colour, r.colour);
    PutI16s(p + Chan, r.chan);
    PutI16s(p + Peq, r.peq);
    PutI16s(p + Geq, r.geq);
    PutI16s(p + Dyn2, r.dyn2);
    PutI16s(p + Dyn3, r.dyn3);
    PutText(p + Name, r.name);
}

// The values may be out of range afterwards; on a settings load Model_ClampChannelRecord pulls
// them in before the record reaches the model.
void ChannelRecord_Decode(ConstChannelBytes in, ChannelRecord& r)
{
    using namespace ChannelLayout;
    const uint8_t* p = in.data();
    r.counter = Le_GetU16(p + Counter);
    r.inputIndex = Le_GetI16(p + InputIndex);
    r.on = Le_GetI16(p + On);
    r.link = Le_GetI16(p + Link);
    r.present = Le_GetI16(p + Present);
    r.icon = Le_GetI16(p + Icon);
    r.colour = Le_GetI16(p + Colour);
    GetI16s(p + Chan, r.chan);
    GetI16s(p + Peq, r.peq);
    GetI16s(p + Geq, r.geq);
    GetI16s(p + Dyn2, r.dyn2);
    GetI16s(p + Dyn3, r.dyn3);
    GetText(p + Name, r.name);
}

void PresetNameRecord_Encode(const PresetNameRecord& r, std::span<uint8_t, PresetNameLayout::Size> out)
{
    Le_PutU16(out.data() + PresetNameLayout::Kind, r.kind);
    PutText(out.data() + PresetNameLayout::Text, r.text);
}

void PresetNameRecord_Decode(std::span<const uint8_t, PresetNameLayout::Size> in, PresetNameRecord& r)
{
    // Any 16-bit kind gets through; the load's Validate turns those above PRESET_KIND_SCENE into
    // PRESET_KIND_NONE.
    r.kind = Le_GetU16(in.data() + PresetNameLayout::Kind);
    GetText(in.data() + PresetNameLayout::Text, r.text);
}

void ClusterDeviceEntry_Encode(const ClusterDeviceEntry& e, std::span<uint8_t, ClusterLayout::Size> out)
{
    using namespace ClusterLayout;
    uint8_t* p = out.data();
    p[Present] = e.present;
    p[InputMask] = e.inputMask;
    PutI16s(p + InputMap, e.inputMap);
    Le_PutI16(p + DeviceNumber, e.deviceNumber);
    Le_PutI16(p + SlotEndpoint, e.slotEndpoint);
    Le_PutI16(p + UnseenPasses, e.unseenPasses);
    PutI16s(p + AdGain, e.adGain);
    PutI16s(p + DaGain, e.daGain);
    Le_PutU32(p + AddressLength, static_cast<uint32_t>(e.node.addressLength));
    // This slot has no counterpart in the entry: it is written as 0 and the decoder skips it.
    Le_PutU32(p + AddressReference, 0);
    // The full address field is stored whatever addressLength says, so the layout stays fixed.
    std::memcpy(p + Address, e.node.address.data(), NODE_ADDRESS_SIZE);
    Le_PutU32(p + Serial, e.node.serial);
    PutText(p + Name, e.node.name);
    Le_PutU32(p + ProductId, e.node.productId);
}

void ClusterDeviceEntry_Decode(std::span<const uint8_t, ClusterLayout::Size> in, ClusterDeviceEntry& e)
{
    using namespace ClusterLayout;
    const uint8_t* p = in.data();
    e.present = p[Present];
    e.inputMask = p[InputMask];
    GetI16s(p + InputMap, e.inputMap);
    e.deviceNumber = Le_GetI16(p + DeviceNumber);
    e.slotEndpoint = Le_GetI16(p + SlotEndpoint);
    e.unseenPasses = Le_GetI16(p + UnseenPasses);
    GetI16s(p + AdGain, e.adGain);
    GetI16s(p + DaGain, e.daGain);
    // The cast restores the sign, so stored 0xFFFFFFFF comes back as -1. The length must be
    // clamped to 0..NODE_ADDRESS_SIZE before anything indexes with it, as Validate does.
    e.node.addressLength = static_cast<int32_t>(Le_GetU32(p + AddressLength));
    std::memcpy(e.node.address.data(), p + Address, NODE_ADDRESS_SIZE);
    e.node.serial = Le_GetU32(p + Serial);
    GetText(p + Name, e.node.name);
    e.node.productId = Le_GetU32(p + ProductId);
}

// The system table alone, in the same form as the c00 block of the image: index 52
// (SYS_LOCK_LEVEL) lies at bytes 104 and 105.
void SystemTable_Encode(const std::array<int16_t, SYSTEM_VALUES>& table, std::span<uint8_t, SYSTEM_TABLE_SIZE> out)
{
    PutI16s(out.data(), table);
}

void SystemTable_Decode(std::span<const uint8_t, SYSTEM_TABLE_SIZE> in, std::array<int16_t, SYSTEM_VALUES>& table)
{
    GetI16s(in.data(), table);
}

void SettingsImage_Encode(const SettingsImage& image, ImageBytes out)
{
    using namespace ImageLayout;
    uint8_t* p = out.data();
    Le_PutU16(p + Version, image.version);
    Le_PutU16(p + Dirty, image.dirty);
    Le_PutI16(p + ChangeCounter, image.changeCounter);
    Le_PutI16(p + DeviceCount, image.deviceCount);
    // Runs over the full table, not deviceCount, so unused entries are stored too and later
    // offsets never move.
    for (int i = 0; i < CLUSTER_ENTRIES; ++i) {
        ClusterDeviceEntry_Encode(image.devices[i], std::span<uint8_t, ClusterLayout::Size>(
                                                        p + Cluster + i * ClusterLayout::Size, ClusterLayout::Size));
    }
    // Channels and preset names share the loop because both have MODEL_CHANNELS elements, but they
    // lie in separate blocks, each with its own stride.
    for (int i = 0; i < MODEL_CHANNELS; ++i) {
        ChannelRecord_Encode(image.channels[i],
                             ChannelBytes(p + Channels + i * ChannelLayout::Size, ChannelLayout::Size));
        PresetNameRecord_Encode(image.presetNames[i],
                                std::span<uint8_t, PresetNameLayout::Size>(p + PresetNames + i * PresetNameLayout::Size,
                                                                           PresetNameLayout::Size));
    }
    PutI16s(p + F00, image.f00);
    PutI16s(p + C00, image.c00);
    // Clears the reserved bytes so that the output does not depend on what the caller's buffer
    // held before.
    std::memset(p + Reserved, 0, ReservedSize);
    Le_PutU32(p + Magic, image.magic);
}

// The input must already be a full image, which is why Setting_LoadBytes compares the size before
// it builds the span.
void SettingsImage_Decode(ConstImageBytes in, SettingsImage& image)
{
    using namespace ImageLayout;
    const uint8_t* p = in.data();
    image.version = Le_GetU16(p + Version);
    image.dirty = Le_GetU16(p + Dirty);
    image.changeCounter = Le_GetI16(p + ChangeCounter);
    image.deviceCount = Le_GetI16(p + DeviceCount);
    for (int i = 0; i < CLUSTER_ENTRIES; ++i) {
        ClusterDeviceEntry_Decode(
            std::span<const uint8_t, ClusterLayout::Size>(p + Cluster + i * ClusterLayout::Size, ClusterLayout::Size),
            image.devices[i]);
    }
    for (int i = 0; i < MODEL_CHANNELS; ++i) {
        ChannelRecord_Decode(ConstChannelBytes(p + Channels + i * ChannelLayout::Size, ChannelLayout::Size),
                             image.channels[i]);
        PresetNameRecord_Decode(std::span<const uint8_t, PresetNameLayout::Size>(
                                    p + PresetNames + i * PresetNameLayout::Size, PresetNameLayout::Size),
                                image.presetNames[i]);
    }
    GetI16s(p + F00, image.f00);
    GetI16s(p + C00, image.c00);
    image.magic = Le_GetU32(p + Magic);
}

// Feeds arbitrary settings files to the loader. The first byte picks the form: 0 the rest is
// the file as read; otherwise the rest is a list of (u16 offset, u8 byte) patches applied to a
// valid image whose version and magic stay right, so the fuzzer reaches the validation of every
// field without having to find the magic first.
#include "RORiv/Node/ByteOrder.h"
#include "VQKernel/VQDebug.h"
#include "device/bridge/ParamBridge.h"
#include "device/model/Setting.h"
#include "device/model/Model.h"
#include "device/model/GlobValue.h"
#include "device/model/Sys.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const std::vector<uint8_t>& ValidImage()
{
    static const std::vector<uint8_t> bytes = [] {
        Setting_LoadBytes({});
        std::vector<uint8_t> out(ImageLayout::Size);
        ModelLockGuard lock;
        SettingsImage_Encode(Model_Image(), ImageBytes(out.data(), out.size()));
        return out;
    }();
    return bytes;
}

void Check(bool ok)
{
    if (!ok) {
        __builtin_trap();
    }
}

void CheckInvariants()
{
    auto image = std::make_unique<SettingsImage>();
    {
        ModelLockGuard lock;
        *image = Model_Image();
    }
    Check(image->deviceCount >= 1 && image->deviceCount <= CLUSTER_ENTRIES);
    Check(image->devices[0].present == CLUSTER_PRESENT);
    for (const ClusterDeviceEntry& e : image->devices) {
        Check(e.node.addressLength >= 0 && e.node.addressLength <= NODE_ADDRESS_SIZE);
        Check(e.node.name.back() == '\0');
    }
    for (const ChannelRecord& r : image->channels) {
        Check(r.name.back() == '\0');
        Check(r.link == 0 || r.link == 1);
    }
    for (const PresetNameRecord& p : image->presetNames) {
        Check(p.text.back() == '\0' && p.kind <= PRESET_KIND_SCENE);
    }
    for (int i = 0; i < SYSTEM_VALUES; ++i) {
        Check(Model_ClampC00(i, image->c00[i]) == image->c00[i]);
    }
    // What was loaded survives the trip to the file and back.
    std::vector<uint8_t> bytes(ImageLayout::Size);
    SettingsImage_Encode(*image, ImageBytes(bytes.data(), bytes.size()));
    auto back = std::make_unique<SettingsImage>();
    SettingsImage_Decode(ConstImageBytes(bytes.data(), bytes.size()), *back);
    Check(*back == *image);
    // Readers of every channel stay within their buffers.
    char text[PRESET_NAME_TEXT_SIZE];
    for (int ch = 0; ch < MODEL_CHANNELS; ++ch) {
        Check(Glob_GetString(ch, 0xE00, text, sizeof text) == 0 && std::strlen(text) < sizeof text);
        int32_t v = 0;
        Check(ParamBridge_Get(0x1000, &v) == 0 && v >= 0 && v < MODEL_CHANNELS);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Trace_SetOutputFlags(0);
    if (size == 0) {
        return 0;
    }
    std::vector<uint8_t> file;
    if (data[0] == 0) {
        file.assign(data + 1, data + size);  // exact size, so a read past the end is caught
    } else {
        file = ValidImage();
        for (size_t i = 1; i + 3 <= size; i += 3) {
            const size_t offset = (data[i] | (data[i + 1] << 8)) % ImageLayout::Size;
            file[offset] = data[i + 2];
        }
        if (data[0] != 2) {
            Le_PutU16(file.data() + ImageLayout::Version, SETTINGS_VERSION);
            Le_PutU32(file.data() + ImageLayout::Magic, SETTINGS_MAGIC);
        }
    }
    Setting_LoadBytes(file);
    CheckInvariants();
    return 0;
}

// The meter payloads a peer sends (meter data, meter requests) and the remote preset request,
// decoded and then re-encoded.
#include "device/presets/GlobPresetMsg.h"
#include "device/services/VQMeter.h"

#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> body(data, size);
    MeterData meter;
    if (MeterMsg_DecodeData(body, &meter) == 0) {
        // count is used as the loop bound, so a count beyond the entries array would itself show
        // as a bad read. Channels must be 0 to 63.
        for (int i = 0; i < meter.count; ++i) {
            if (meter.entries[i].channel < 0 || meter.entries[i].channel > 63 ||
                meter.entries[i].length < METER_BYTES) {
                __builtin_trap();
            }
        }
        uint8_t out[512];
        MeterMsg_EncodeData(out, meter);
    }
    MeterRequest request;
    if (MeterMsg_DecodeRequest(body, &request) == 0) {
        // Zero channels is a valid request; only a negative count or one above the maximum traps.
        if (request.n < 0 || request.n > METER_MAX_CHANNELS) {
            __builtin_trap();
        }
        uint8_t out[128];
        MeterMsg_EncodeRequest(out, request);
    }
    GlobRemotePreset remote;
    // The result is ignored, so a refusal is as acceptable as a decoded preset.
    GlobPreset_DecodeRemote(body, &remote);
    return 0;
}

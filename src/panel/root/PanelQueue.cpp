/*
 * Threads that have news set bits in two atomic words or overwrite a channel's meter record under
 * a lock, then call the installed wake hook. The drain takes all that is pending in one pass:
 * notification codes first, then meter records, then whatever the work hooks deliver. Repeats
 * before a drain merge, so a drain hands on the latest state and not a history. Hooks and routing
 * are called with no lock of this queue held, so they may post again.
 */
#include "panel/root/PanelQueue.h"

#include "device/notify/UiNotify.h"
#include "device/services/VQMeter.h"
#include "panel/root/UiRoot.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Pending notification codes as bits: 0..63 in the first word, 64..66 in the second.
std::atomic<uint64_t> g_channelBits{0};
std::atomic<uint64_t> g_otherBits{0};

// A set bit in pending means that channel's row in bytes has not been handed on yet; a row without
// its bit is stale.
struct MeterSlots {
    std::mutex lock;  // held only while bytes are copied, never across a call
    uint64_t pending = 0;
    uint8_t bytes[kMeterChannels][kMeterBytes] = {};
};
MeterSlots g_meter;

std::mutex g_hooksLock;
UiPanelHooks g_hooks;

// Returns a copy so that the hook runs outside the lock; a hook that called UiPanel_SetHooks under
// it would deadlock. A thread may still use an old copy just after a replacement, so the old
// context must stay valid that long.
UiPanelHooks Hooks()
{
    std::lock_guard<std::mutex> guard(g_hooksLock);
    return g_hooks;
}

void Wake()
{
    const UiPanelHooks hooks = Hooks();
    if (hooks.wake != nullptr) {
        hooks.wake(hooks.context);
    }
}

// Answers whether the channel was queued.
bool QueueMeterData(int32_t channel, const uint8_t* bytes9)
{
    if (channel < 0 || channel >= kMeterChannels || bytes9 == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> guard(g_meter.lock);
    std::memcpy(g_meter.bytes[channel], bytes9, kMeterBytes);
    // Set under the same lock as the copy, so the drain cannot see the bit with a half-written
    // row.
    g_meter.pending |= uint64_t{1} << channel;
    return true;
}

void OnMeterData(int32_t channel, const uint8_t* bytes9) { QueueMeterData(channel, bytes9); }

void OnMeterDelivered() { Wake(); }

}  // namespace

void UiPanel_SetHooks(const UiPanelHooks& hooks)
{
    std::lock_guard<std::mutex> guard(g_hooksLock);
    g_hooks = hooks;
}

int UiPanel_PostNotify(int code)
{
    if (code < 0 || code >= kUiNotifyCodeCount) {
        return 0;
    }
    // Shifting a 64-bit value by 64 or more is undefined, so the upper codes get their own word:
    // code 65 becomes bit 1 there.
    if (code < 64) {
        g_channelBits.fetch_or(uint64_t{1} << code, std::memory_order_acq_rel);
    } else {
        g_otherBits.fetch_or(uint64_t{1} << (code - 64), std::memory_order_acq_rel);
    }
    Wake();
    return 1;
}

int UiPanel_PostMeterData(int32_t channel, const uint8_t* bytes9)
{
    if (!QueueMeterData(channel, bytes9)) {
        return 0;
    }
    Wake();
    return 1;
}

void UiPanel_WakeForWork() { Wake(); }

namespace {
std::atomic<bool (*)()> g_workPending{nullptr};
std::atomic<int (*)()> g_workDeliver{nullptr};

bool WorkPending()
{
    const auto pending = g_workPending.load();
    return pending != nullptr && pending();
}
}  // namespace

void UiPanel_SetWorkHooks(const UiPanelWorkHooks& hooks)
{
    g_workPending.store(hooks.pending);
    g_workDeliver.store(hooks.deliver);
}

bool UiPanel_Pending()
{
    if (g_channelBits.load() != 0 || g_otherBits.load() != 0 || WorkPending()) {
        return true;
    }
    std::lock_guard<std::mutex> guard(g_meter.lock);
    return g_meter.pending != 0;
}

// Counts items, not posts: code 3 posted twice and one meter record for channel 5 give 2, plus
// what the work hook answers.
int UiPanel_Drain()
{
    int handled = 0;
    // Taking the bits clears them in one step: a code posted after this is kept for the next
    // drain, never lost between the read and the clear.
    const uint64_t channels = g_channelBits.exchange(0, std::memory_order_acq_rel);
    const uint64_t others = g_otherBits.exchange(0, std::memory_order_acq_rel);
    for (int code = 0; code < 64; ++code) {
        if ((channels >> code) & 1u) {
            Ui_RouteChannelNotify(code);
            ++handled;
        }
    }
    for (int code = 64; code < kUiNotifyCodeCount; ++code) {
        if ((others >> (code - 64)) & 1u) {
            Ui_RouteChannelNotify(code);
            ++handled;
        }
    }
    uint64_t pending = 0;
    uint8_t bytes[kMeterChannels][kMeterBytes];
    {
        // Rows are copied out so that the meter hook runs unlocked. Rows without a pending bit
        // stay uninitialised in the local array and must not be read.
        std::lock_guard<std::mutex> guard(g_meter.lock);
        pending = g_meter.pending;
        g_meter.pending = 0;
        for (int ch = 0; ch < kMeterChannels; ++ch) {
            if ((pending >> ch) & 1u) {
                std::memcpy(bytes[ch], g_meter.bytes[ch], kMeterBytes);
            }
        }
    }
    const UiPanelHooks hooks = Hooks();
    for (int ch = 0; ch < kMeterChannels; ++ch) {
        if ((pending >> ch) & 1u) {
            if (hooks.meterData != nullptr) {
                hooks.meterData(ch, bytes[ch]);
            }
            // Counted even when no meter hook is installed.
            ++handled;
        }
    }
    // After the notifications: a result finds the pages already showing the values its work set.
    if (const auto deliver = g_workDeliver.load()) {
        handled += deliver();
    }
    return handled;
}

void UiPanel_InstallDeviceHooks()
{
    UiNotify_SetHooks({.route = &UiPanel_PostNotify});
    MeterUi_SetHooks({&OnMeterData, &OnMeterDelivered});
}

void UiPanel_ResetForTest()
{
    g_channelBits.store(0);
    g_otherBits.store(0);
    {
        std::lock_guard<std::mutex> guard(g_meter.lock);
        g_meter.pending = 0;
        std::memset(g_meter.bytes, 0, sizeof g_meter.bytes);
    }
    UiPanel_SetHooks({});
}

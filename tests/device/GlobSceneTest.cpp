// A whole scene queued to a mix of observers: what every observer's five buffers hold afterwards
// (entries, their order, values, states, send counts) must be what the plain rules give when
// applied one observer and one value at a time, with a linear search of what waits. Peers rely
// on exactly this, so any shortcut in the queue functions has to leave it unchanged.
#include "GlobFixture.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The rules for one observer, written the straightforward way.
struct Reference {
    std::vector<ObserverRecord> records;
    uint32_t nextOrder = 1u << 30;  // newer than anything queued before the scene
    int refused = 0;
    int replaced = 0;

    static bool RemoteTakes(uint32_t address)
    {
        const uint32_t cls = address & 0xF00;
        for (uint32_t c : {MODEL_CLASS_INPUT, MODEL_CLASS_ON, MODEL_CLASS_LINK, MODEL_CLASS_PRESENT,
                           MODEL_CLASS_CHANNEL, MODEL_CLASS_GEQ, MODEL_CLASS_NAME, MODEL_CLASS_SYSTEM}) {
            if (c == cls) {
                return true;
            }
        }
        return false;
    }

    void Queue(ObserverRecord& o, int32_t channel, uint32_t address, int32_t value)
    {
        if (o.state == OBSERVER_FREE || o.updatesEnabled == 0) {
            return;
        }
        if (o.channelFilter != MODEL_ALL_CHANNELS && o.channelFilter != channel) {
            return;
        }
        if (ProductId_Kind(o.info.productId) == 2 && !RemoteTakes(address)) {
            return;
        }
        for (UpdateBuffer& b : o.buffers) {
            const bool pending = b.state == UpdateState::Pending;
            const bool inFlight = b.state == UpdateState::Sent || b.state == UpdateState::SendAgain;
            for (uint32_t i = pending ? 0 : b.sentCount; (pending || inFlight) && i < b.count; ++i) {
                if (b.addresses[i] != address) {
                    continue;
                }
                if (ModelId_Decode(address).mode == MODEL_MODE_ADD) {
                    b.values[i] =
                        static_cast<int32_t>(static_cast<uint32_t>(b.values[i]) + static_cast<uint32_t>(value));
                } else {
                    b.values[i] = value;
                }
                if (pending) {
                    b.sends = 0;
                }
                ++replaced;
                return;
            }
        }
        int pick = -1;
        for (int i = 0; i < GLOB_BUFFERS; ++i) {
            if (o.buffers[i].state == UpdateState::Pending &&
                (pick < 0 || o.buffers[i].order > o.buffers[pick].order)) {
                pick = i;
            }
        }
        if (pick >= 0 && o.buffers[pick].count >= GLOB_BUFFER_ENTRIES) {
            pick = -1;
        }
        for (int i = 0; pick < 0 && i < GLOB_BUFFERS; ++i) {
            if (o.buffers[i].state == UpdateState::Free) {
                pick = i;
            }
        }
        if (pick < 0) {
            ++refused;
            return;
        }
        UpdateBuffer& b = o.buffers[pick];
        if (b.state == UpdateState::Free) {
            b.count = 0;
            b.sentCount = 0;
            b.order = nextOrder++;
        }
        b.addresses[b.count] = address;
        b.values[b.count] = value;
        ++b.count;
        b.state = UpdateState::Pending;
        b.sends = 0;
    }

    template <typename Accept>
    void QueueAll(int32_t channel, uint32_t id, int32_t value, Accept accept)
    {
        for (ObserverRecord& o : records) {
            if (accept(o)) {
                Queue(o, channel, ModelId_WireAddress(channel, id), value);
            }
        }
    }
};

// The rank of each buffer among the observer's buffers by order (what decides which is sent
// first and which takes the next entry); free buffers have none.
std::vector<int> OrderRanks(const ObserverRecord& o)
{
    std::vector<int> ranks(GLOB_BUFFERS, -1);
    for (int i = 0; i < GLOB_BUFFERS; ++i) {
        if (o.buffers[i].state == UpdateState::Free) {
            continue;
        }
        ranks[i] = 0;
        for (const UpdateBuffer& other : o.buffers) {
            ranks[i] += other.state != UpdateState::Free && other.order < o.buffers[i].order ? 1 : 0;
        }
    }
    return ranks;
}

class GlobScene : public GlobFixture {
protected:
    static UpdateState Buffer0State(int observer)
    {
        ModelLockGuard lock;
        return Glob_Observer(observer)->buffers[0].state;
    }
    // Entries of varied classes, channels 0..63 and one outside the direct range, queued to one
    // observer before the scene.
    void Prefill(int observer, int count, bool remoteClasses)
    {
        for (int k = 0; k < count; ++k) {
            const uint32_t cls = remoteClasses ? (k % 2 == 0 ? MODEL_CLASS_GEQ : MODEL_CLASS_CHANNEL)
                                               : 0x100u * static_cast<uint32_t>(1 + k % 9);
            const int32_t channel = k % 5 == 4 ? 70 : (k * 7) % 64;
            const uint32_t address = ModelId_WireAddress(channel, ModelId_Make(cls, static_cast<uint32_t>(k / 9) % 40));
            Glob_QueueToObserver(observer, channel, address, 5000 + k);
        }
    }
};

TEST_F(GlobScene, EveryObserverHoldsWhatThePlainRulesGive)
{
    const Bytes serialB{0x61, 0x06};
    auto udp = [](uint8_t n) { return Bytes{0x64, 0x02, 0x00, 0x00, 0x0A, 0x62, n, 0x27}; };
    AddObserver(0, 10, GLOB_SLOT_SERIAL, kSerialPeer, kStationId);  // a buffer to be sent again
    AddObserver(1, 11, GLOB_SLOT_UDP, udp(1), kRemoteId);
    AddObserver(2, 12, GLOB_SLOT_UDP, udp(2), kStationId);  // partly full
    AddObserver(3, 13, GLOB_SLOT_UDP, udp(3), kStationId);  // a buffer in flight
    AddObserver(4, 14, GLOB_SLOT_UDP, udp(4), kStationId);  // one channel only
    AddObserver(5, 15, GLOB_SLOT_UDP, udp(5), 0x01050041);  // kind 5: no updates
    AddObserver(6, 16, GLOB_SLOT_UDP, udp(6), kRemoteId);   // nearly full
    AddObserver(7, 17, GLOB_SLOT_SERIAL, serialB, kStationId);
    AddObserver(9, 19, GLOB_SLOT_UDP, udp(9), kStationId);
    AddObserver(10, 20, GLOB_SLOT_SERIAL, Bytes{0x61, 0x07}, kRemoteId);
    AddObserver(12, 22, GLOB_SLOT_UDP, udp(12), kUnitId);
    AddObserver(49, 59, GLOB_SLOT_UDP, udp(49), kStationId);
    {
        ModelLockGuard lock;
        Glob_Observer(4)->channelFilter = 7;
    }
    Prefill(0, 400, false);
    Prefill(3, 100, false);
    Advance(120);
    ASSERT_EQ(Buffer0State(3), UpdateState::Sent);
    Ack(serial, kSerialPeer, -1);
    Tick();  // read, then taken in; the clock stands, so no pass runs
    Tick();
    ASSERT_EQ(Buffer0State(0), UpdateState::SendAgain);
    Prefill(2, 1200, false);
    Prefill(6, 1500, true);
    Prefill(7, 30, false);

    Reference ref;
    {
        ModelLockGuard lock;
        for (int i = 0; i < GLOB_OBSERVERS; ++i) {
            ref.records.push_back(*Glob_Observer(i));
        }
    }
    const auto all = [](const ObserverRecord&) { return true; };
    const auto notSerial = [](const ObserverRecord& o) { return o.slotEndpoint != GLOB_SLOT_SERIAL; };
    const auto serialOnly = [](const ObserverRecord& o) { return o.slotEndpoint == GLOB_SLOT_SERIAL; };
    auto queue = [&](int32_t channel, uint32_t id, int32_t value) {
        Glob_QueueToObservers(channel, id, value);
        ref.QueueAll(channel, id, value, all);
    };

    std::vector<uint32_t> ids;
    for (uint32_t cls : {0x100u, 0x200u, 0x300u, 0x400u, 0xD00u}) {
        ids.push_back(cls);
    }
    const struct {
        uint32_t cls;
        uint32_t count;
    } sections[] = {{0x500, 6}, {0x600, 26}, {0x700, 34}, {0x800, 15}, {0x900, 19}};
    for (const auto& s : sections) {
        for (uint32_t i = 0; i < s.count; ++i) {
            ids.push_back(s.cls | i);
        }
    }
    ids.push_back(ModelId_Make(MODEL_CLASS_NAME, 0, MODEL_MODE_STRING));
    ids.push_back(ModelId_Make(MODEL_CLASS_PRESET_NAME, 0, MODEL_MODE_STRING));
    const uint32_t add = ModelId_Make(MODEL_CLASS_GEQ, 40, MODEL_MODE_ADD);

    for (int32_t ch = 0; ch < MODEL_CHANNELS; ++ch) {
        for (size_t k = 0; k < ids.size(); ++k) {
            queue(ch, ids[k], ch * 1000 + static_cast<int32_t>(k));
        }
        // Changes made again while the scene is still waiting: earlier values, an add twice,
        // the whole-station channel, one outside the direct range, and the calls that skip or
        // serve only the serial slot.
        for (size_t k = static_cast<size_t>(ch) % 7; k < ids.size(); k += 13) {
            queue(ch / 2, ids[k], -ch - static_cast<int32_t>(k));
        }
        queue(ch, add, 3);
        queue(ch, add, -5);
        queue(MODEL_ALL_CHANNELS, 0xC00 | static_cast<uint32_t>(ch % 4), ch);
        queue(70, 0x700 | static_cast<uint32_t>(ch % 9), ch);
        Glob_QueueToObserversExceptSlot(ch, 0x200, 77 + ch, GLOB_SLOT_SERIAL);
        ref.QueueAll(ch, 0x200, 77 + ch, notSerial);
        Glob_QueueToSerialObservers(ch ^ 1, 0x701, 88 + ch);
        ref.QueueAll(ch ^ 1, 0x701, 88 + ch, serialOnly);
    }
    ASSERT_GT(ref.refused, 0);
    ASSERT_GT(ref.replaced, 0);

    ModelLockGuard lock;
    for (int i = 0; i < GLOB_OBSERVERS; ++i) {
        const ObserverRecord& got = *Glob_Observer(i);
        const ObserverRecord& want = ref.records[static_cast<size_t>(i)];
        EXPECT_EQ(OrderRanks(got), OrderRanks(want)) << "observer " << i;
        for (int b = 0; b < GLOB_BUFFERS; ++b) {
            const UpdateBuffer& g = got.buffers[b];
            const UpdateBuffer& w = want.buffers[b];
            SCOPED_TRACE(testing::Message() << "observer " << i << " buffer " << b);
            EXPECT_EQ(g.state, w.state);
            EXPECT_EQ(g.count, w.count);
            EXPECT_EQ(g.sentCount, w.sentCount);
            EXPECT_EQ(g.sends, w.sends);
            EXPECT_EQ(g.lastSendMs, w.lastSendMs);
            const uint32_t n = std::min<uint32_t>(g.count, GLOB_BUFFER_ENTRIES);
            ASSERT_EQ(std::vector<uint32_t>(g.addresses, g.addresses + n),
                      std::vector<uint32_t>(w.addresses, w.addresses + n));
            ASSERT_EQ(std::vector<int32_t>(g.values, g.values + n), std::vector<int32_t>(w.values, w.values + n));
        }
    }
}

}  // namespace

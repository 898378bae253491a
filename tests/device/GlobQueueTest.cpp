// Observer queues, the send pass, acknowledgements and resends, on a fake clock with the
// frames the slot devices would send recorded.
#include "GlobFixture.h"

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace {

const UpdateBuffer& Buffer(int observer, int index) { return Glob_Observer(observer)->buffers[index]; }

int CountState(int observer, UpdateState state)
{
    int n = 0;
    for (const UpdateBuffer& b : Glob_Observer(observer)->buffers) {
        n += b.state == state ? 1 : 0;
    }
    return n;
}

// Whether a new address would find a buffer.
bool HasRoom(int observer) { return Glob_PickQueueBuffer(observer) >= 0; }

class GlobQueue : public GlobFixture {};

TEST_F(GlobQueue, CoalescesSetsAndAddsIntoOneEntry)
{
    AddObserver(0, 11, GLOB_SLOT_SERIAL, kSerialPeer, kStationId);
    const uint32_t add = ModelId_Make(0x600, 4, MODEL_MODE_ADD);
    for (int v : {3, 5, 9}) {
        Glob_QueueToObservers(2, 0x604, v);
    }
    for (int i = 0; i < 3; ++i) {
        Glob_QueueToObservers(2, add, 1);
    }
    const UpdateBuffer& b = Buffer(0, 0);
    ASSERT_EQ(b.count, 2u);
    EXPECT_EQ(b.addresses[0], ModelId_WireAddress(2, 0x604));
    EXPECT_EQ(b.values[0], 9);
    EXPECT_EQ(b.addresses[1], ModelId_WireAddress(2, add));
    EXPECT_EQ(b.values[1], 3);

    Advance(120);
    auto frames = Sent(serial);
    ASSERT_EQ(frames.size(), 1u);
    Decoded d = DecodeItems(frames[0].payload);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.command, GLOB_CMD_UPDATE);
    ASSERT_EQ(d.items.size(), 2u);
    EXPECT_EQ(d.items[0].value, 9);
    EXPECT_EQ(d.items[1].value, 3);
    EXPECT_EQ(frames[0].address, kSerialPeer);
    // The add's delta went once; a resend carries 0 for it.
    Advance(1100);
    frames = Sent(serial);
    ASSERT_EQ(frames.size(), 1u);
    d = DecodeItems(frames[0].payload);
    ASSERT_EQ(d.items.size(), 2u);
    EXPECT_EQ(d.items[0].value, 9);
    EXPECT_EQ(d.items[1].value, 0);
}

TEST_F(GlobQueue, ChannelFilterRemoteClassesAndDisabledObservers)
{
    AddObserver(0, 11, GLOB_SLOT_SERIAL, kSerialPeer, kStationId);
    AddObserver(1, 12, GLOB_SLOT_UDP, kUdpPeer, kRemoteId);
    AddObserver(2, 13, GLOB_SLOT_UDP, Bytes{0x61, 0x09}, 0x01050041);  // kind 5: no updates
    {
        ModelLockGuard lock;
        Glob_Observer(0)->channelFilter = 5;
    }
    EXPECT_EQ(Glob_QueueToObserver(0, 6, ModelId_WireAddress(6, 0x200), 1), -1);
    EXPECT_EQ(Glob_QueueToObserver(0, 5, ModelId_WireAddress(5, 0x200), 1), 0);
    EXPECT_EQ(Glob_QueueToObserver(2, 5, ModelId_WireAddress(5, 0x200), 1), -1);
    EXPECT_EQ(Glob_QueueToObserver(7, 5, ModelId_WireAddress(5, 0x200), 1), -1);  // free record

    Glob_QueueToObservers(3, 0x705, 10);  // graphic EQ: a remote takes it
    Glob_QueueToObservers(3, 0x604, 10);  // parametric EQ: not for remotes
    Glob_QueueToObservers(3, 0x900, 10);
    const UpdateBuffer& r = Buffer(1, 0);
    ASSERT_EQ(r.count, 1u);
    EXPECT_EQ(r.addresses[0], ModelId_WireAddress(3, 0x705));
    EXPECT_EQ(Buffer(0, 0).count, 1u);  // only its channel 5 entry
    EXPECT_EQ(Buffer(2, 0).count, 0u);

    // The same node found again as a station takes every class from then on; freed, nothing.
    AddObserver(1, 12, GLOB_SLOT_UDP, kUdpPeer, kStationId);
    Glob_QueueToObservers(3, 0x605, 10);
    ASSERT_EQ(r.count, 2u);
    EXPECT_EQ(r.addresses[1], ModelId_WireAddress(3, 0x605));
    Glob_ClearObserver(1);
    AddObserver(1, 12, GLOB_SLOT_UDP, kUdpPeer, kRemoteId);
    Glob_QueueToObservers(3, 0x606, 10);
    EXPECT_EQ(Buffer(1, 0).count, 0u);
}

TEST_F(GlobQueue, GoldenUpdatePayload)
{
    AddObserver(0, 11, GLOB_SLOT_SERIAL, kSerialPeer, kStationId);
    {
        ModelLockGuard lock;
        Model_Image().changeCounter = 5;
    }
    Glob_QueueToObservers(0, 0x200, 0);
    Advance(120);
    auto frames = Sent(serial);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, 'Q');
    EXPECT_EQ(frames[0].payload, (Bytes{0x82, 0x61, 0x05, 0x61, 0x01, 0x62, 0x00, 0x02, 0x61, 0x00}));
    EXPECT_EQ(frames[0].to, (Bytes{0x61, 0x08}));
}

TEST_F(GlobQueue, ResendsAfterASecondFiveSendsThenTimesOut)
{
    AddObserver(0, 4711, GLOB_SLOT_SERIAL, kSerialPeer, kStationId);
    Glob_QueueToObservers(1, 0x500, 7);
    std::vector<uint32_t> sendTimes;
    for (int t = 0; t < 400; ++t) {
        g_globNow += 20;
        Tick();
        if (!Sent(serial).empty()) {
            sendTimes.push_back(g_globNow.load());
        }
    }
    ASSERT_EQ(sendTimes.size(), 5u);
    for (size_t i = 1; i < sendTimes.size(); ++i) {
        EXPECT_GT(sendTimes[i] - sendTimes[i - 1], GLOB_RESEND_MS);
        EXPECT_LE(sendTimes[i] - sendTimes[i - 1], GLOB_RESEND_MS + 200);
    }
    EXPECT_NE(trace.Take().find("Global::Timeout RmNode[SN4711] Prms[1] Retrans[5]\n"), std::string::npos);
    EXPECT_EQ(CountState(0, UpdateState::Free), GLOB_BUFFERS);
}

TEST_F(GlobQueue, IntervalFollowsTheAcceptedObserverCount)
{
    Glob_SetAcceptedObservers(5);
    EXPECT_EQ(Glob_UpdateInterval(), 100u);
    Glob_SetAcceptedObservers(6);
    EXPECT_EQ(Glob_UpdateInterval(), 120u);
    Glob_SetAcceptedObservers(7);
    EXPECT_EQ(Glob_UpdateInterval(), 140u);

    // With seven accepted observers consecutive passes are more than 140 ms apart.
    AddObserver(0, 11, GLOB_SLOT_SERIAL, kSerialPeer, kStationId);
    Advance(200);  // a pass runs and takes the new interval
    std::vector<uint32_t> times;
    for (int i = 0; i < 60; ++i) {
        Glob_QueueToObservers(0, 0x200, i & 1);
        g_globNow += 20;
        Tick();
        if (!Sent(serial).empty()) {
            times.push_back(g_globNow.load());
            Ack(serial, kSerialPeer, 0);
        }
    }
    ASSERT_GE(times.size(), 3u);
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_EQ(times[i] - times[i - 1], 160u);  // the first 20 ms tick after 140 ms
    }
}

TEST_F(GlobQueue, ClientCallHoldsThePassOff)
{
    AddObserver(0, 11, GLOB_SLOT_SERIAL, kSerialPeer, kStationId);
    Advance(200);
    Glob_QueueToObservers(0, 0x200, 1);
    EXPECT_EQ(Glob_WaitIdle(Glob_Node()), 1);
    Advance(900);
    EXPECT_TRUE(Sent(serial).empty());
    Advance(200);
    EXPECT_EQ(Sent(serial).size(), 1u);
}

TEST_F(GlobQueue, FourHundredAddressesArriveInPayloadsThatFit)
{
    AddObserver(0, 11, GLOB_SLOT_SERIAL, kSerialPeer, kStationId);
    std::set<uint32_t> queued;
    for (int ch = 0; ch < 16; ++ch) {
        for (int i = 0; i < 25; ++i) {
            Glob_QueueToObservers(ch, 0x600 | static_cast<uint32_t>(i), -1000 + i);
            queued.insert(ModelId_WireAddress(ch, 0x600 | static_cast<uint32_t>(i)));
        }
    }
    ASSERT_EQ(queued.size(), 400u);
    // A full pending buffer handed the rest to the next free one.
    EXPECT_EQ(Buffer(0, 0).count, 315u);
    EXPECT_EQ(Buffer(0, 1).count, 85u);

    std::set<uint32_t> delivered;
    int updates = 0;
    for (int t = 0; t < 100 && delivered.size() < queued.size(); ++t) {
        g_globNow += 20;
        Tick();
        for (const Frame& f : Sent(serial)) {
            EXPECT_LE(f.payload.size(), static_cast<size_t>(VQM_MESSAGE_BUFFER_SIZE));
            Decoded d = DecodeItems(f.payload);
            ASSERT_TRUE(d.ok) << "the count field must match the items carried";
            for (const GlobItem& item : d.items) {
                EXPECT_TRUE(delivered.insert(item.address).second);
            }
            ++updates;
            Ack(serial, kSerialPeer, 0);
        }
    }
    Advance(40);  // the last acknowledgement
    EXPECT_EQ(delivered, queued);
    EXPECT_GE(updates, 3);
    EXPECT_EQ(CountState(0, UpdateState::Free), GLOB_BUFFERS);
}

TEST_F(GlobQueue, NegativeAckSendsAgain)
{
    AddObserver(0, 11, GLOB_SLOT_SERIAL, kSerialPeer, kStationId);
    Glob_QueueToObservers(0, 0x500, 3);
    Advance(120);
    ASSERT_EQ(Sent(serial).size(), 1u);
    Ack(serial, kSerialPeer, enVQM_ccReceiverBusy);
    Advance(200);  // the acknowledgement is taken in a tick after it was read
    auto frames = Sent(serial);
    ASSERT_EQ(frames.size(), 1u) << "refused content goes again at the next pass";
    EXPECT_EQ(DecodeItems(frames[0].payload).items.at(0).value, 3);
    Ack(serial, kSerialPeer, 0);
    Advance(120);
    EXPECT_TRUE(Sent(serial).empty());
    EXPECT_EQ(CountState(0, UpdateState::Free), GLOB_BUFFERS);
}

// Observers that answer every update with an error code are sent the refused content five times
// at most, however often discovery finds them again; one that answers nothing is sent what it
// missed again once discovery finds it (the catch-up), so the two stay told apart.
TEST_F(GlobQueue, ContentAnObserverRefusesStopsAfterFiveSends)
{
    const struct {
        Bytes address;
        std::optional<int32_t> ack;  // none: it never answers
        bool sentAgainAfterDiscovery;
    } observers[] = {{{0x61, 0x05}, enVQM_ccErrorAck, false},
                     {{0x61, 0x06}, enVQM_ccUnsupported, false},
                     {{0x61, 0x07}, 1, false},
                     {{0x61, 0x09}, std::nullopt, true}};
    for (int i = 0; i < 4; ++i) {
        AddObserver(i, 20 + static_cast<uint32_t>(i), GLOB_SLOT_SERIAL, observers[i].address, kStationId);
    }
    Glob_QueueToObservers(3, 0x500, 17);
    int sends[4] = {};
    for (uint32_t t = 0; t < 60000; t += WAKE_TICK_MS) {
        g_globNow += WAKE_TICK_MS;
        Tick();
        for (const Frame& f : Sent(serial)) {
            for (int i = 0; i < 4; ++i) {
                if (f.address == observers[i].address) {
                    ++sends[i];
                    if (observers[i].ack) {
                        Ack(serial, f.address, *observers[i].ack);
                    }
                }
            }
        }
        if (t % 6000 == 0) {
            for (int i = 0; i < 4; ++i) {
                Glob_ObserverSeen(i);  // as every discovery pass that finds them
            }
        }
    }
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        if (observers[i].sentAgainAfterDiscovery) {
            EXPECT_GT(sends[i], static_cast<int>(GLOB_MAX_SENDS));
        } else {
            EXPECT_GE(sends[i], 1);
            EXPECT_LE(sends[i], static_cast<int>(GLOB_MAX_SENDS));
            EXPECT_EQ(CountState(i, UpdateState::Free), GLOB_BUFFERS);
        }
    }
}

TEST_F(GlobQueue, LostUpdateAndLaterAckLoseNothing)
{
    AddObserver(0, 11, GLOB_SLOT_SERIAL, kSerialPeer, kStationId);
    Glob_QueueToObservers(0, 0x500, 1);  // A
    Advance(120);
    ASSERT_EQ(Sent(serial).size(), 1u);  // this one is lost on the way
    Glob_QueueToObservers(1, 0x500, 2);  // B, queued while A is in flight
    Glob_QueueToObservers(0, 0x500, 5);  // a newer A waits behind the one in flight
    Advance(300);
    EXPECT_TRUE(Sent(serial).empty()) << "one buffer in flight at a time";
    EXPECT_EQ(CountState(0, UpdateState::Sent), 1);

    // An acknowledgement that answers nothing but A can free only A.
    Ack(serial, kSerialPeer, 0);
    std::vector<GlobItem> received;
    for (int t = 0; t < 30; ++t) {
        g_globNow += 20;
        Tick();
        for (const Frame& f : Sent(serial)) {
            Decoded d = DecodeItems(f.payload);
            received.insert(received.end(), d.items.begin(), d.items.end());
            Ack(serial, kSerialPeer, 0);
        }
    }
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].address, ModelId_WireAddress(1, 0x500));
    EXPECT_EQ(received[1].address, ModelId_WireAddress(0, 0x500));
    EXPECT_EQ(received[1].value, 5);
    EXPECT_EQ(CountState(0, UpdateState::Free), GLOB_BUFFERS);
}

TEST_F(GlobQueue, AnAckFromAnotherAddressFreesNothing)
{
    AddObserver(0, 11, GLOB_SLOT_SERIAL, kSerialPeer, kStationId);
    Glob_QueueToObservers(0, 0x500, 1);
    Advance(120);
    ASSERT_EQ(Sent(serial).size(), 1u);
    Ack(serial, Bytes{0x61, 0x06}, 0);
    Advance(40);
    EXPECT_EQ(CountState(0, UpdateState::Sent), 1);
}

TEST_F(GlobQueue, AllBuffersBusyRefusesWithoutTouchingTheOneInFlight)
{
    AddObserver(0, 11, GLOB_SLOT_SERIAL, kSerialPeer, kStationId);
    Glob_QueueToObservers(0, 0x500, 1);
    Advance(120);  // buffer 0 in flight
    int accepted = 0;
    int refused = 0;
    for (int i = 0; i < 4 * GLOB_BUFFER_ENTRIES + 10; ++i) {
        const int r =
            Glob_QueueToObserver(0, i % 64, ModelId_WireAddress(i % 64, 0x600 | static_cast<uint32_t>(i / 64)), i);
        (r == 0 ? accepted : refused) += 1;
    }
    EXPECT_EQ(accepted, 4 * GLOB_BUFFER_ENTRIES);
    EXPECT_EQ(refused, 10);
    EXPECT_EQ(Buffer(0, 0).state, UpdateState::Sent);
    EXPECT_EQ(Buffer(0, 0).count, 1u);
}

// Every address waits at most once: the entries still to go out, with their values.
std::map<uint32_t, int32_t> Waiting(int observer)
{
    std::map<uint32_t, int32_t> waiting;
    for (const UpdateBuffer& b : Glob_Observer(observer)->buffers) {
        const bool pending = b.state == UpdateState::Pending;
        const bool inFlight = b.state == UpdateState::Sent || b.state == UpdateState::SendAgain;
        for (uint32_t i = (pending ? 0 : b.sentCount); (pending || inFlight) && i < b.count; ++i) {
            EXPECT_TRUE(waiting.emplace(b.addresses[i], b.values[i]).second)
                << "address queued twice: " << std::hex << b.addresses[i];
        }
    }
    return waiting;
}

// Values of channels 0..64, of other channels, and more distinct value ids than the direct table
// numbers are all found again while they wait: through full queues, refusals, a send whose
// acknowledgement moves the rest of a buffer forward, and the room that frees.
TEST_F(GlobQueue, EveryWaitingAddressIsFoundAgainThroughFullQueuesSendsAndAcks)
{
    AddObserver(0, 11, GLOB_SLOT_SERIAL, kSerialPeer, kStationId);
    std::vector<std::pair<int32_t, uint32_t>> addresses;  // channel, address
    for (uint32_t k = 0; k < 700; ++k) {
        const int32_t channel = static_cast<int32_t>(k % 66);  // 65: outside the direct table
        const uint32_t id = ModelId_Make(0x100 * (1 + (k / 66) % 15), k % 256);
        addresses.emplace_back(channel, ModelId_WireAddress(channel, id));
    }
    for (uint32_t k = 0; k < 2000; ++k) {
        const uint32_t id = ModelId_Make(0x100 * (1 + k % 15), (k / 15) % 256, MODEL_MODE_SET, (k / 3840) % 4);
        addresses.emplace_back(static_cast<int32_t>(k % 3), ModelId_WireAddress(static_cast<int32_t>(k % 3), id));
    }
    std::map<uint32_t, int32_t> expected;
    int refused = 0;
    for (size_t k = 0; k < addresses.size(); ++k) {
        const auto [channel, address] = addresses[k];
        if (Glob_QueueToObserver(0, channel, address, static_cast<int32_t>(k)) == 0) {
            expected[address] = static_cast<int32_t>(k);
        } else {
            ++refused;
        }
    }
    ASSERT_EQ(expected.size(), static_cast<size_t>(GLOB_BUFFERS * GLOB_BUFFER_ENTRIES))
        << "distinct addresses fill every buffer, then are refused";
    ASSERT_GT(refused, 0);
    ASSERT_EQ(Waiting(0), expected);

    // While every buffer is full, a waiting address still takes its new value.
    for (size_t k = 0; k < addresses.size(); k += 7) {
        const auto [channel, address] = addresses[k];
        const int32_t r = Glob_QueueToObserver(0, channel, address, -static_cast<int32_t>(k));
        EXPECT_EQ(r, expected.count(address) != 0 ? 0 : -1);
        if (r == 0) {
            expected[address] = -static_cast<int32_t>(k);
        }
    }
    ASSERT_EQ(Waiting(0), expected);
    // The same through the call that serves every observer.
    for (size_t k = 0; k < addresses.size(); k += 11) {
        const auto [channel, address] = addresses[k];
        Glob_QueueToObservers(channel, address & 0xFFFF, 1000 + static_cast<int32_t>(k));
        if (expected.count(address) != 0) {
            expected[address] = 1000 + static_cast<int32_t>(k);
        }
    }
    ASSERT_EQ(Waiting(0), expected);

    // Updates go out and are acknowledged until a buffer is free: what they carried leaves, the
    // rest of a buffer moves forward and every waiting address is still found (a new value, no
    // second entry), and a new address is refused until a buffer is free, then taken. Room that
    // frees first takes the current state of the values refused before: each becomes a waiting
    // address too.
    const auto [newChannel, newAddress] = std::pair{int32_t{5}, ModelId_WireAddress(5, 0x9FF)};
    ASSERT_EQ(expected.count(newAddress), 0u);
    int round = 0;
    for (int t = 0; t < 60 && !HasRoom(0); ++t) {
        g_globNow += 20;
        Tick();
        for (const Frame& f : Sent(serial)) {
            for (const GlobItem& item : DecodeItems(f.payload).items) {
                expected.erase(item.address);
            }
            Ack(serial, kSerialPeer, 0);
        }
        Advance(20);  // the acknowledgement is taken
        ++round;
        for (const auto& [address, value] : Waiting(0)) {
            if (expected.count(address) == 0) {
                int32_t current = 0;
                Glob_GetValue(static_cast<int32_t>(address >> 16), address & 0xFFFF, &current);
                EXPECT_EQ(value, current) << std::hex << address;
                expected[address] = value;
            }
        }
        for (auto& [address, value] : expected) {
            value = round * 10000 + static_cast<int32_t>(address & 0xFFF);
            ASSERT_EQ(Glob_QueueToObserver(0, static_cast<int32_t>(address >> 16), address, value), 0);
        }
        ASSERT_EQ(Waiting(0), expected) << "round " << round;
        if (!HasRoom(0)) {
            EXPECT_EQ(Glob_QueueToObserver(0, newChannel, newAddress, 1), -1) << "round " << round;
        }
    }
    ASSERT_TRUE(HasRoom(0));
    EXPECT_GE(round, 2) << "a rest moved forward before a buffer was freed";
    EXPECT_EQ(Glob_QueueToObserver(0, newChannel, newAddress, 1), 0);
    expected[newAddress] = 1;
    EXPECT_EQ(Waiting(0), expected);
}

TEST_F(GlobQueue, StringEntriesCarryTheLiveTextWhenSent)
{
    AddObserver(0, 11, GLOB_SLOT_SERIAL, kSerialPeer, kStationId);
    Glob_SetString(3, 0xA00, "Kick");
    EXPECT_EQ(Glob_QueueStringToObservers(3, 0xA00, "ignored"), 0);
    EXPECT_EQ(Glob_QueueStringToObservers(3, 0x500, "x"), -1);
    Glob_SetString(3, 0xA00, "Snare");
    Advance(120);
    auto frames = Sent(serial);
    ASSERT_EQ(frames.size(), 1u);
    Decoded d = DecodeItems(frames[0].payload);
    ASSERT_EQ(d.items.size(), 1u);
    EXPECT_TRUE(d.items[0].isString);
    EXPECT_STREQ(d.items[0].text, "Snare");
    EXPECT_EQ(d.items[0].address, ModelId_WireAddress(3, 0x2A00));
}

TEST_F(GlobQueue, BridgeChangesReachTheQueues)
{
    AddObserver(0, 11, GLOB_SLOT_SERIAL, kSerialPeer, kStationId);
    EXPECT_EQ(ParamBridge_Set(0x2001, 7), 0);  // a channel-section value of the current channel
    EXPECT_GE(Buffer(0, 0).count, 1u);
}

}  // namespace

namespace {

// The DSP host-interface slot hands back what is written to a DSP: an observer reached through
// it is this station's own Global node. The update goes out as a frame, comes back in as a
// request, is applied, and its acknowledgement comes back the same way and frees the buffer.
TEST_F(GlobQueue, UpdateThroughTheDspLoopbackIsAppliedAndAcknowledged)
{
    const VQM_NodeInfo& dsp = HI08Dev_Device()->dsp[0].info;
    AddObserver(0, dsp.serial, 3, BlockBytes(dsp.address), kStationId);
    {
        ModelLockGuard lock;
        Model_Image().channels[6].chan[2] = 0;
    }
    Glob_QueueToObservers(6, 0x502, 321);
    bool freed = false;
    for (int t = 0; t < 50 && !freed; ++t) {
        g_globNow += 20;
        Tick();
        ModelLockGuard lock;
        freed = Glob_Observer(0)->buffers[0].state == UpdateState::Free && Glob_Observer(0)->buffers[0].sends == 0 &&
                Model_Image().channels[6].chan[2] == 321;
    }
    EXPECT_TRUE(freed);
    int32_t v = 0;
    Glob_GetValue(6, 0x502, &v);
    EXPECT_EQ(v, 321);
}

}  // namespace

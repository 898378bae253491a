// The meter service: which units get a request when the selection changes, what reaches the
// meter widgets, malformed meter data, the DSP poll and observers that ask for meters.
#include "PresetFixture.h"

#include "RORiv/Node/NodeSrlz.h"
#include "RORiv/Slot/HI08Dev.h"
#include "device/host/AppHost.h"

#include "VQKernel/VQTasking.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>

namespace {

using Bytes = std::vector<uint8_t>;

// One request as the hook saw it. The defaulted comparison includes the serial, which is why
// Requests() sets it to 0 before a test compares.
struct SentRequest {
    int entry;
    std::vector<int32_t> channels;
    uint32_t serial;
    bool operator==(const SentRequest&) const = default;
};
// Filled by the request hook, which runs on the meter task's thread once that task is running, so
// the hook and Requests() both take g_recordMutex.
std::vector<SentRequest> g_requests;
// Stands in for the sending of a request: it copies the channel list and returns 0 at once, so no
// test waits for a unit unless it installs a slower hook.
int32_t RecordRequest(int entry, const MeterRequest& r)
{
    std::lock_guard lock(g_recordMutex);
    g_requests.push_back({entry, std::vector<int32_t>(r.channels, r.channels + r.n), r.serial});
    return 0;
}

struct Delivered {
    int32_t channel;
    Bytes bytes;
    bool operator==(const Delivered&) const = default;
};
std::vector<Delivered> g_delivered;
// The deliveries, each as the count of channels given before it was declared complete.
std::vector<size_t> g_complete;
// Copies the METER_BYTES bytes behind the pointer, so the record does not depend on the caller's
// buffer afterwards.
void RecordMeter(int32_t channel, const uint8_t* bytes9)
{
    std::lock_guard lock(g_recordMutex);
    g_delivered.push_back({channel, Bytes(bytes9, bytes9 + METER_BYTES)});
}
// Stores how many channels have been recorded so far. A delivery of two channels that is declared
// complete once, at its end, leaves {2}; declaring it after each channel would leave {1, 2}.
void RecordComplete()
{
    std::lock_guard lock(g_recordMutex);
    g_complete.push_back(g_delivered.size());
}

// Runs the meter service against recording hooks. Selections come out as SentRequest entries, and
// meter data put in through Receive comes out as Delivered entries once Meter_Deliver is called.
// Entry 0 is this station with channels 0 to 3; units 1 and 2 feed channels 4 and 5, and unit 3
// feeds 6 and 7.
class Meter : public PresetFixture {
protected:
    void SetUp() override
    {
        PresetFixture::SetUp();
        g_requests.clear();
        g_delivered.clear();
        g_complete.clear();
        Meter_SetHooks({&RecordRequest});
        MeterUi_SetHooks({&RecordMeter, &RecordComplete});
        ModelLockGuard lock;
        SettingsImage& image = Model_Image();
        image.deviceCount = 4;
        // Maps the inputs from index 0 upwards and leaves later map entries as they were. The mask
        // has one bit for each mapped input: 0x0F for four, 0x03 for two. It writes the shared
        // model, so it is called with the guard above held.
        auto unit = [&](int e, uint8_t mask, std::initializer_list<int16_t> map) {
            ClusterDeviceEntry& d = image.devices[static_cast<size_t>(e)];
            d.present = CLUSTER_PRESENT;
            d.inputMask = mask;
            int i = 0;
            for (int16_t ch : map) {
                d.inputMap[static_cast<size_t>(i++)] = ch;
            }
        };
        unit(0, 0x0F, {0, 1, 2, 3});
        unit(1, 0x01, {4});
        unit(2, 0x01, {5});
        unit(3, 0x03, {6, 7});
    }
    // The tasks are stopped first, so that the meter task no longer runs when the service, the
    // tree and the fixture are reset under it.
    void TearDown() override
    {
        Task_StopAll();  // a test that ran the meter task and stopped short
        Meter_Reset();
        AppHost_Reset();
        PresetFixture::TearDown();
    }
    // Hands over the recorded requests and leaves the list empty, so each check sees just what was
    // sent since the previous call. Calling it without using the result discards what is there.
    static std::vector<SentRequest> Requests()
    {
        std::lock_guard lock(g_recordMutex);
        std::vector<SentRequest> out;
        out.swap(g_requests);
        for (auto& r : out) {
            r.serial = 0;
        }
        return out;
    }
    // Empties the list of deliveries in the same way, but leaves g_complete alone.
    static std::vector<Delivered> TakeDelivered()
    {
        std::lock_guard lock(g_recordMutex);
        std::vector<Delivered> out;
        out.swap(g_delivered);
        return out;
    }
    // Calls the service's receive handler directly, without a slot in between. The message only
    // points at the local copy of the payload, which therefore has to outlive the call.
    static int Receive(const Bytes& payload)
    {
        auto m = std::make_unique<VQM_Message>();
        Message_Reset(m.get());
        Bytes copy = payload;
        m->payload = VQM_Block{static_cast<int>(copy.size()), copy.data()};
        m->destEndpoint = METER_ENDPOINT;
        return Meter_OnMsgRx(Meter_Node(), m.get());
    }
    // Builds a data message: the command byte, the count, then channel, length and level bytes for
    // each entry. A count n of 0 or more replaces the true one, to make messages that lie about
    // it; a negative count cannot be made this way. Entry k, counted from 1, holds the bytes k*10,
    // k*10+1 and so on, so the third starts with 30.
    static Bytes Data(std::initializer_list<std::pair<int32_t, int32_t>> entries, int32_t n = -1,
                      size_t trailing = METER_BYTES)
    {
        Bytes out(600);
        out[0] = METER_CMD_DATA;
        SrlzCursor c{599, out.data() + 1};
        Srlz_PutInt(&c, n >= 0 ? n : static_cast<int32_t>(entries.size()));
        uint8_t k = 1;
        for (auto [channel, length] : entries) {
            Srlz_PutInt(&c, channel);
            Srlz_PutInt(&c, length);
            // Writes at most 64 bytes whatever length the entry claims, and none for a negative
            // length, so a false length cannot overrun the buffer.
            for (size_t i = 0; i < static_cast<size_t>(length > 0 ? length : 0) && i < 64; ++i) {
                *c.pos++ = static_cast<uint8_t>(k * 10 + i);
                --c.left;
            }
            ++k;
        }
        out.resize(static_cast<size_t>(c.pos - out.data()));
        // Cuts the end off the last entry: with trailing 4, five bytes go and 4 of its 9 level
        // bytes remain.
        if (trailing < METER_BYTES && out.size() > METER_BYTES - trailing) {
            out.resize(out.size() - (METER_BYTES - trailing));
        }
        return out;
    }
};

TEST_F(Meter, SelectionSendsOneRequestPerChangedUnit)
{
    Meter_Select(4, 2);
    EXPECT_EQ(Requests(), (std::vector<SentRequest>{{1, {4}, 0}, {2, {5}, 0}}));
    EXPECT_TRUE(Meter_IsSelected(4) && Meter_IsSelected(5) && !Meter_IsSelected(6));
    Meter_Select(4, 2);
    EXPECT_TRUE(Requests().empty());
    // Units 1 and 2 feed nothing that is selected any more, and an empty channel list tells them
    // so.
    Meter_Select(6, 2);
    EXPECT_EQ(Requests(), (std::vector<SentRequest>{{1, {}, 0}, {2, {}, 0}, {3, {6, 7}, 0}}));
    // This station's own channels never need a request.
    Meter_Select(0, 4);
    EXPECT_EQ(Requests(), (std::vector<SentRequest>{{3, {}, 0}}));
    // 99 and -3 are dropped while the valid channels are kept. The requests come in the order of
    // the units, not of the list: unit 1 before unit 3.
    const int32_t list[] = {7, 4, 99, -3};
    Meter_SelectChannels(4, list);
    EXPECT_EQ(Requests(), (std::vector<SentRequest>{{1, {4}, 0}, {3, {7}, 0}}));
    EXPECT_TRUE(Meter_Enabled());
    // Out of range: the selection stays.
    Meter_Select(64, 1);
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(Meter_IsSelected(7));
}

TEST_F(Meter, AUnitThatJoinsAfterTheSelectionIsAskedWhenTheSelectionIsTakenAgain)
{
    // The guard ends with each call, so the model is not locked when Meter_Select runs.
    const auto setPresent = [](int e, int16_t present, uint32_t serial) {
        ModelLockGuard lock;
        Model_Image().devices[static_cast<size_t>(e)].present = present;
        Model_Image().devices[static_cast<size_t>(e)].node.serial = serial;
    };
    setPresent(3, CLUSTER_ABSENT, 77);
    Meter_Select(6, 2);
    EXPECT_TRUE(Requests().empty());  // nobody feeds channels 7 and 8 yet
    // The unit joins; the panel takes its selection again and the newcomer alone is asked.
    setPresent(3, CLUSTER_PRESENT, 77);
    Meter_Select(6, 2);
    EXPECT_EQ(Requests(), (std::vector<SentRequest>{{3, {6, 7}, 0}}));
    Meter_Select(6, 2);
    EXPECT_TRUE(Requests().empty());
    // It leaves and comes back: asked again. Another unit in its place is a newcomer too.
    setPresent(3, CLUSTER_ABSENT, 77);
    // Taken while the unit is away, so that its absence is noticed; it returns with the same
    // serial and map. The next check covers both selections and so also shows that nothing was
    // sent to the absent unit.
    Meter_Select(6, 2);
    setPresent(3, CLUSTER_PRESENT, 77);
    Meter_Select(6, 2);
    EXPECT_EQ(Requests(), (std::vector<SentRequest>{{3, {6, 7}, 0}}));
    // The unit stays present and only the serial changes, which is enough to be asked again.
    setPresent(3, CLUSTER_PRESENT, 78);
    Meter_Select(6, 2);
    EXPECT_EQ(Requests(), (std::vector<SentRequest>{{3, {6, 7}, 0}}));
    // A unit that maps its inputs anew is asked for what it feeds now.
    {
        ModelLockGuard lock;
        // Unit 3 now feeds 6 and 9 while 6 and 7 are selected, so its new request names 6 alone.
        Model_Image().devices[3].inputMap[1] = 9;
    }
    Meter_Select(6, 2);
    EXPECT_EQ(Requests(), (std::vector<SentRequest>{{3, {6}, 0}}));
}

TEST_F(Meter, DataOfSelectedChannelsReachesTheWidgets)
{
    Meter_Select(4, 2);
    // Channel 6 is not selected and must be left out; channel 5 brings 12 bytes, more than a meter
    // takes.
    EXPECT_EQ(Receive(Data({{4, 9}, {6, 9}, {5, 12}})), enVQM_ccDoneNoResponse);
    // Still being delivered: the next data is dropped.
    EXPECT_EQ(Receive(Data({{4, 9}})), enVQM_ccDoneNoResponse);
    Meter_Deliver();
    const auto got = TakeDelivered();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (Delivered{4, {10, 11, 12, 13, 14, 15, 16, 17, 18}}));
    EXPECT_EQ(got[1].channel, 5);
    // 30 marks the third entry of the message: the bytes of the unselected second one were stepped
    // over, not taken for channel 5.
    EXPECT_EQ(got[1].bytes[0], 30);
    // Both channels were one delivery: the window is told once, after the second.
    EXPECT_EQ(g_complete, (std::vector<size_t>{2}));
    Meter_Deliver();
    EXPECT_TRUE(TakeDelivered().empty());
    // A delivery with nothing in it does not report completion.
    EXPECT_EQ(g_complete.size(), 1u);
}

TEST_F(Meter, MalformedDataIsHarmless)
{
    // With all 64 channels selected, a channel missing from a result was refused for its data and
    // not for being unselected.
    Meter_Select(0, 64);
    Requests();
    // A bad channel number costs only its own entry, and channel 3 behind it still arrives. A bad
    // length ends the reading but keeps the entries before it. An entry of 20 bytes is passed over
    // in full, so the next one is read from the right place. Of ten good entries the first eight
    // are delivered.
    const struct {
        const char* what;
        Bytes payload;
        std::vector<int32_t> delivered;
    } cases[] = {
        {"empty", Bytes{METER_CMD_DATA}, {}},
        {"count only, huge", Data({}, 100000), {}},
        {"negative count", Bytes{METER_CMD_DATA, 0x81, 0xFB, 0x61, 1, 0x61, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}},
        {"length below 9", Data({{1, 5}}), {}},
        {"length beyond the bytes",
         Bytes{METER_CMD_DATA, 0x61, 1, 0x61, 2, 0x62, 0xE8, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         {}},
        {"bytes cut short", Data({{2, 9}}, -1, 4), {}},
        {"channel 70", Data({{70, 9}, {3, 9}}), {3}},
        {"negative channel", Data({{-1, 9}, {3, 9}}), {3}},
        {"more than eight",
         Data({{0, 9}, {1, 9}, {2, 9}, {3, 9}, {4, 9}, {5, 9}, {6, 9}, {7, 9}, {8, 9}, {9, 9}}),
         {0, 1, 2, 3, 4, 5, 6, 7}},
        {"good then bad", Data({{2, 9}, {3, 2}}), {2}},
        {"longer entry skipped whole", Data({{2, 20}, {3, 9}}), {2, 3}},
    };
    for (const auto& c : cases) {
        Receive(c.payload);
        // Needed in each round: data still waiting for delivery would make the next case's message
        // be dropped.
        Meter_Deliver();
        std::vector<int32_t> channels;
        for (const auto& d : TakeDelivered()) {
            channels.push_back(d.channel);
        }
        EXPECT_EQ(channels, c.delivered) << c.what;
    }
    // Without a command byte the message is bad; with an unknown one it is unsupported, and the
    // trace names the command.
    EXPECT_EQ(Receive(Bytes{}), enVQM_ccBadMessage);
    trace.Take();
    EXPECT_EQ(Receive(Bytes{77}), enVQM_ccUnsupported);
    EXPECT_NE(trace.Take().find("Meter[10] Not implemeted cmd [77]\n"), std::string::npos);
}

TEST_F(Meter, TheDspPollRunsOnlyWhileEnabled)
{
    AppHost_TreeParts parts;
    parts.meter = &Meter_Node()->head;
    AppHost_AssembleTree(parts);
    VQM_SlotDevice* device = Slot_Device(Slot_HI08());
    ASSERT_NE(device, nullptr);
    device->port = HI08_DSP_COUNT;
    Meter_Enable(0);
    Meter_Node()->lastPoll = 0;
    // Static, so that the lambda below can read it without a capture and still convert to a plain
    // function pointer.
    static uint32_t fake = 0;
    fake = 1000;
    Time_SetSourceForTest([]() { return fake; });
    Meter_PollDsp(Meter_Node());
    for (int d = 0; d < HI08_DSP_COUNT; ++d) {
        EXPECT_FALSE(HI08Dev_Device()->dsp[d].meterRequest);
    }
    Meter_Enable(1);
    // The clock has not moved since the poll that was disabled, so that poll did not use up the
    // period.
    Meter_PollDsp(Meter_Node());
    for (int d = 0; d < HI08_DSP_COUNT; ++d) {
        EXPECT_TRUE(HI08Dev_Device()->dsp[d].meterRequest);
        // Cleared by hand, so that a flag found set later can only come from a later poll.
        HI08Dev_Device()->dsp[d].meterRequest = false;
    }
    fake += 30;  // before the period has passed
    Meter_PollDsp(Meter_Node());
    EXPECT_FALSE(HI08Dev_Device()->dsp[0].meterRequest);
    // 70 ticks after the last request are enough, while 30 were not.
    fake += 40;
    Meter_PollDsp(Meter_Node());
    EXPECT_TRUE(HI08Dev_Device()->dsp[0].meterRequest);
}

TEST_F(Meter, ObserversAskForMetersByTheirSerial)
{
    {
        ModelLockGuard lock;
        ObserverRecord* r = Glob_Observer(2);
        r->state = OBSERVER_PRESENT;
        r->info.serial = 4242;
    }
    MeterRequest request;
    request.serial = 4242;
    request.endpoint = 10;
    request.n = 3;
    request.channels[0] = 1;
    // Out of range: it is dropped and the rest close up, so the record holds 2 channels, 1 and 9.
    request.channels[1] = 200;
    request.channels[2] = 9;
    Bytes payload(64);
    // The buffer starts with room to spare and is cut to the encoded length. The encoding includes
    // the command byte, so it can be received as it is.
    payload.resize(static_cast<size_t>(MeterMsg_EncodeRequest(payload, request)));
    EXPECT_EQ(Receive(payload), enVQM_ccDone);
    {
        ModelLockGuard lock;
        const ObserverRecord* r = Glob_Observer(2);
        EXPECT_EQ(r->meterEndpoint, 10);
        ASSERT_EQ(r->meterChannelCount, 2);
        EXPECT_EQ(r->meterChannels[0], 1);
        EXPECT_EQ(r->meterChannels[1], 9);
    }
    // No observer was set up with this serial, so the request is refused. The buffer has to grow
    // again first, as it was cut to the earlier encoding.
    request.serial = 1;
    payload.resize(64);
    payload.resize(static_cast<size_t>(MeterMsg_EncodeRequest(payload, request)));
    EXPECT_EQ(Receive(payload), enVQM_ccError);
}

TEST_F(Meter, LocalDspLevelsGoToTheWidgetsOfTheirChannels)
{
    Meter_Select(0, 2);
    // Two channels of nine bytes each: channel 0 gets the values 0 to 8, channel 1 gets 9 to 17.
    uint8_t levels[18];
    for (int i = 0; i < 18; ++i) {
        levels[i] = static_cast<uint8_t>(i);
    }
    Meter_OnDspLevels(0, levels, 18);
    Meter_OnDspLevels(9, levels, 18);  // no such DSP
    Meter_OnDspLevels(1, levels, 4);   // too short
    Meter_Deliver();
    const auto got = TakeDelivered();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].channel, 0);
    EXPECT_EQ(got[1].channel, 1);
    EXPECT_EQ(got[1].bytes[0], 9);
}

}  // namespace

namespace {

// A unit that takes its time to acknowledge: the first request waits at a gate until the test
// opens it (or ten seconds pass, which a selection waiting for it would show).
struct SlowUnit {
    // Guards the three flags, which the test and the thread sending the request share.
    std::mutex m;
    std::condition_variable cv;
    bool entered = false;
    bool open = false;
    // Set when the gate was still shut after ten seconds.
    bool timedOut = false;
};
// The hook is a plain function and reaches the test's SlowUnit through this pointer, so it must
// stay set as long as SlowRequest can be called.
SlowUnit* g_slow = nullptr;
// Only the first call stops at the gate; later ones go straight to the record. Waiting releases
// the mutex, which lets the test open the gate, and the request is recorded after the wait, so the
// order of the record is the order of sending.
int32_t SlowRequest(int entry, const MeterRequest& r)
{
    {
        std::unique_lock lock(g_slow->m);
        if (!g_slow->entered) {
            g_slow->entered = true;
            g_slow->cv.notify_all();
            g_slow->timedOut = !g_slow->cv.wait_for(lock, std::chrono::seconds(10), [] { return g_slow->open; });
        }
    }
    return RecordRequest(entry, r);
}

}  // namespace

// The window selects channels on every page change; while the meter task runs it sends the requests,
// so a unit that is slow to acknowledge never holds the window, and a selection made meanwhile
// is sent as what changed since the units were last asked.
TEST_F(Meter, WhileTheMeterTaskRunsASelectionNeverWaitsForTheUnits)
{
    SlowUnit slow;
    g_slow = &slow;
    Meter_SetHooks({&SlowRequest});
    Task_InitTable();
    ASSERT_EQ(Meter_CreateTask(), 0u);
    ASSERT_EQ(Task_StartAll(), 0u);
    ASSERT_EQ(Meter_Start(), 0u);
    std::string said;
    // Waits up to five seconds for the task to report that it runs, since a selection made earlier
    // could be sent on this thread. The pieces are joined because each Take empties the trace.
    for (int i = 0; i < 500 && said.find("Meter starting") == std::string::npos; ++i) {
        said += trace.Take();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(said.find("Meter starting"), std::string::npos);

    Meter_Select(4, 2);
    {
        std::unique_lock lock(slow.m);
        // Makes sure the first request is at the gate before the selection changes.
        ASSERT_TRUE(slow.cv.wait_for(lock, std::chrono::seconds(5), [&] { return slow.entered; }));
    }
    // This same thread opens the gate afterwards. If the call waited for the unit, the gate would
    // stay shut until the ten seconds ran out and timedOut would be set.
    Meter_Select(6, 2);  // while the first request still waits
    {
        std::lock_guard lock(slow.m);
        slow.open = true;
    }
    slow.cv.notify_all();
    std::vector<SentRequest> sent;
    for (int i = 0; i < 500 && sent.size() < 5; ++i) {
        const auto more = Requests();
        sent.insert(sent.end(), more.begin(), more.end());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The task is stopped before the hook is replaced and the pointer cleared, because SlowRequest
    // uses the SlowUnit on this test's stack.
    Task_StopAll();
    Meter_SetHooks({&RecordRequest});
    g_slow = nullptr;
    EXPECT_FALSE(slow.timedOut) << "a selection waited for the unit";
    // The first selection is sent to the end although the second came during its first request.
    // Then follows the difference: units 1 and 2 are released and unit 3 is asked.
    EXPECT_EQ(sent, (std::vector<SentRequest>{{1, {4}, 0}, {2, {5}, 0}, {1, {}, 0}, {2, {}, 0}, {3, {6, 7}, 0}}));
}

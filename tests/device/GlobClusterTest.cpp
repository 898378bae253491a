// Cluster devices: sorting, presence, input maps here and in the other units, the default map,
// channel sources and get requests, plain commands and the advertised service text. Client
// calls run on their own thread while the test thread plays the main task.
#include "GlobFixture.h"

namespace {

// The two addresses differ only in their second byte, which is enough for a test to tell from a
// frame's address which unit it went to.
const Bytes kUnit1{0x64, 0x02, 0x00, 0x00, 0x0A, 0x62, 0x10, 0x27};
const Bytes kUnit2{0x64, 0x03, 0x00, 0x00, 0x0A, 0x62, 0x10, 0x27};

class GlobCluster : public GlobFixture {
protected:
    // Replies from the address the frame was sent to, so the reply appears to come from the unit
    // that was asked. It only queues the reply; a later Tick delivers it.
    void Answer(const Frame& f, const Bytes& payload) { Respond(socket, f.address, payload); }
};

// Turns the sorted list of table indexes into names. The sort runs before the lock is taken, and
// the lock covers only the reading of the image.
std::vector<std::string> SortedNames()
{
    int list[CLUSTER_ENTRIES];
    const int n = Glob_SortDevices(list);
    std::vector<std::string> names;
    ModelLockGuard lock;
    for (int i = 0; i < n; ++i) {
        names.emplace_back(Model_Image().devices[static_cast<size_t>(list[i])].node.name.data());
    }
    return names;
}

TEST_F(GlobCluster, SortsByDeviceNumberNameAndSerial)
{
    // The device number decides first, so "z" with number 1 leads although its name is last.
    // Entries 1, 3 and 4 share number 2, so the name puts both "a" units before "b", and the
    // serial orders those two.
    AddUnit(1, "b", 5, 0x0F, 2, kUnit1);
    AddUnit(2, "z", 9, 0x0F, 1, kUnit2);
    AddUnit(3, "a", 8, 0x0F, 2, kUnit2);
    AddUnit(4, "a", 3, 0x0F, 2, kUnit2);
    AddUnit(5, "c", 1, 0x0F, 0, kUnit2);
    {
        ModelLockGuard lock;
        // An absent entry is left out of the list: six entries are filled in, five names come
        // back.
        Model_Image().devices[5].present = CLUSTER_ABSENT;
        std::snprintf(Model_Image().devices[0].node.name.data(), NODE_NAME_SIZE, "station");
    }
    const auto names = SortedNames();
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names, (std::vector<std::string>{"z", "a", "a", "b", "station"}));
    int list[CLUSTER_ENTRIES];
    Glob_SortDevices(list);
    EXPECT_EQ(list[1], 4);  // serial 3 before serial 8
    EXPECT_EQ(list[2], 3);
}

TEST_F(GlobCluster, QuickSortOrdersLargerListsLikeASortedCopy)
{
    // Every name is "u" and the device numbers repeat every seven entries, so the serial has to
    // break the ties. Entry 1 gets number 3 and serial 41, entry 2 gets number 6 and serial 82.
    // Entry 0 stays the station's own.
    for (int e = 1; e < CLUSTER_ENTRIES; ++e) {
        AddUnit(e, "u", static_cast<uint32_t>((e * 7919) % 101), 0x01, static_cast<int16_t>((e * 31) % 7), kUnit1);
    }
    int list[CLUSTER_ENTRIES];
    const int n = Glob_SortDevices(list);
    ASSERT_EQ(n, CLUSTER_ENTRIES);
    ModelLockGuard lock;
    for (int i = 1; i < n; ++i) {
        // Checking neighbours with the sort's own comparison is enough to prove the order; zero is
        // allowed for entries that compare equal.
        EXPECT_LE(Glob_CompareDevices(Model_Image().devices[static_cast<size_t>(list[i - 1])],
                                      Model_Image().devices[static_cast<size_t>(list[i])]),
                  0);
    }
}

TEST_F(GlobCluster, MapInputMapsHereAndSendsOneMapToEveryOtherUnit)
{
    AddUnit(1, "U1", 71, 0x0F, 1, kUnit1);
    AddUnit(2, "U2", 72, 0x03, 2, kUnit2);
    // The call waits for each unit's answer, so it needs its own thread while this one runs the
    // passes that send and receive.
    const int r = RunClient([] { return static_cast<int>(Glob_MapInput("U1", 3, 9)); },
                            [this](const Frame& f) {
                                // The answer repeats the request's command byte 0x84 and adds the
                                // result 0 in the tagged one-byte form 0x61.
                                Answer(f, Bytes{0x84, 0x61, 0x00});
                            });
    EXPECT_EQ(r, 0);
    int32_t v = -1;
    // Channel 9 now knows its source: id 0x100 reads back the input, 3, and id 0x400 reads 1,
    // which is both the table entry and the device number of U1.
    Glob_GetValue(9, 0x100, &v);
    EXPECT_EQ(v, 3);
    Glob_GetValue(9, 0x400, &v);
    EXPECT_EQ(v, 1);
    {
        ModelLockGuard lock;
        EXPECT_EQ(Model_Image().devices[1].inputMap[3], 9);
    }
    ASSERT_EQ(sentDuringClient.size(), 2u);
    // After the command come the cluster letter 'A' (0x41), the zero-terminated unit name, 1, the
    // channel 9 and the input 3. The channel goes before the input, the reverse of the call's
    // argument order.
    const Bytes expected{0x84, 0x61, 0x41, 0xC0, 'U', '1', 0x00, 0x61, 0x01, 0x61, 0x09, 0x61, 0x03};
    EXPECT_EQ(sentDuringClient[0].payload, expected);
    EXPECT_EQ(sentDuringClient[0].address, kUnit1);
    EXPECT_EQ(sentDuringClient[1].address, kUnit2);
    EXPECT_TRUE(Glob_ClusterChanged());

    // Unknown unit and input 8 fail here and send nothing.
    sentDuringClient.clear();
    // These calls can run on the test thread because they are refused before any wait; a call that
    // waited here would have nobody to run the passes for it.
    EXPECT_EQ(Glob_MapInput("nobody", 1, 1), -1);
    EXPECT_EQ(Glob_MapInput("U1", 8, 1), -1);
    EXPECT_EQ(Glob_MapInput("U1", 1, 64), -1);
    // Gives a wrongly queued map ten passes to leave before the socket is checked.
    Advance(200);
    EXPECT_TRUE(Sent(socket).empty());
    const std::string text = trace.Take();
    EXPECT_NE(text.find("Device not found [nobody]\n"), std::string::npos);
    EXPECT_NE(text.find("Invalid input number [8]\n"), std::string::npos);
}

TEST_F(GlobCluster, DefaultMapLaysTheUnitsOutInSortedOrder)
{
    // The table order is the reverse of the device numbers, so a map laid out in table order would
    // fail the checks below.
    AddUnit(1, "second", 72, 0x03, 2, kUnit2);
    AddUnit(2, "first", 71, 0x0F, 1, kUnit1);
    // Twelve exchanges have to complete one after another, hence the longer limit than the default
    // 5000 ms.
    const int r = RunClient([] { return static_cast<int>(Glob_DefaultMap()); },
                            [this](const Frame& f) {
                                Answer(f, Bytes{0x84, 0x61, 0x00});
                            },
                            20000);
    EXPECT_EQ(r, 0);
    ModelLockGuard lock;
    const auto& d = Model_Image().devices;
    // "first" has mask 0x0F and takes channels 0 to 3; "second" has mask 0x03 and continues with 4
    // and 5. Channel 6 is therefore the first one without a source.
    EXPECT_EQ((std::vector<int>{d[2].inputMap[0], d[2].inputMap[1], d[2].inputMap[2], d[2].inputMap[3]}),
              (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(d[1].inputMap[0], 4);
    EXPECT_EQ(d[1].inputMap[1], 5);
    for (int ch = 0; ch < 6; ++ch) {
        EXPECT_EQ(Model_Image().channels[static_cast<size_t>(ch)].present, 1) << ch;
    }
    EXPECT_EQ(Model_Image().channels[6].present, 0);
    EXPECT_EQ(sentDuringClient.size(), 12u);  // six maps, each to both units
}

TEST_F(GlobCluster, PresenceFollowsMasksAndMapsAndGoesToSerialObservers)
{
    AddObserver(0, 11, GLOB_SLOT_SERIAL, kSerialPeer, kStationId);
    AddUnit(1, "U1", 71, 0x05, 1, kUnit1);
    {
        ModelLockGuard lock;
        auto& d = Model_Image().devices[1];
        // Mask 0x05 covers inputs 0 and 2 only, so just channels 10 and 12 count. The out-of-range
        // values 99 and -3 sit on inputs 4 and 6, outside the mask.
        d.inputMap = {10, 11, 12, 13, 99, 15, -3, 17};
    }
    Glob_UpdatePresence();
    ModelLockGuard lock;
    EXPECT_EQ(Model_Image().channels[10].present, 1);
    EXPECT_EQ(Model_Image().channels[11].present, 0);  // input 1 not in the mask
    EXPECT_EQ(Model_Image().channels[12].present, 1);
    // Two queued entries, matching the two channels that became present.
    EXPECT_EQ(Glob_Observer(0)->buffers[0].count, 2u);
}

TEST_F(GlobCluster, FindsTheSourceAndNeverAsksThisStation)
{
    // Mask 0x02 has only bit 1 set, so input 1 is the one that can be a source.
    AddUnit(1, "U1", 71, 0x02, 1, kUnit1);
    {
        ModelLockGuard lock;
        Model_Image().devices[1].inputMap[1] = 20;
        Model_Image().devices[0].present = CLUSTER_PRESENT;
        Model_Image().devices[0].inputMask = 0x01;
        Model_Image().devices[0].inputMap[0] = 21;
    }
    int32_t entry = -1;
    int32_t input = -1;
    EXPECT_EQ(Glob_FindChannelSource(20, &entry, &input), 0);
    EXPECT_EQ(entry, 1);
    EXPECT_EQ(input, 1);
    EXPECT_EQ(Glob_FindChannelSource(30, &entry, &input), -1);
    // Channel 21 comes from entry 0, the station itself: the call succeeds without a request.
    // Channel 30 has no source and fails. Neither may wait, since no other thread runs the passes
    // here.
    EXPECT_EQ(Glob_GetChannel(21, 0, nullptr, 1), 0);
    EXPECT_EQ(Glob_GetChannel(30, 0, nullptr, 0), -1);
    Advance(200);
    EXPECT_TRUE(Sent(socket).empty());
}

TEST_F(GlobCluster, GetChannelAsksTheSourceAndTakesTheAnswerIn)
{
    AddUnit(1, "U1", 71, 0x02, 1, kUnit1);
    {
        ModelLockGuard lock;
        Model_Image().devices[1].inputMap[1] = 20;
    }
    uint32_t ids[2] = {0x500, 0xA00};
    const int r = RunClient([&ids] { return static_cast<int>(Glob_GetChannel(20, 2, ids, 1)); },
                            [this](const Frame& f) {
                                // A failed assertion leaves only this lambda: no answer is queued,
                                // and the call then ends by giving up its wait.
                                ASSERT_EQ(f.payload[0], GLOB_CMD_GET);
                                GlobItem a;
                                // The answer carries id 0x503, which the request did not list; it
                                // is taken in all the same.
                                a.address = ModelId_WireAddress(20, 0x503);
                                a.value = 33;
                                GlobItem b;
                                b.address = ModelId_WireAddress(20, 0x2A00);
                                b.isString = true;
                                std::snprintf(b.text, sizeof b.text, "FromUnit");
                                Bytes out(256);
                                // The buffer starts larger than needed and is cut to the encoded
                                // length, so no trailing zeros travel in the frame. 77 is the
                                // counter checked at the end.
                                const int n = GlobMsg_EncodeItems(out, GLOB_CMD_GET, 77, std::vector<GlobItem>{a, b});
                                out.resize(static_cast<size_t>(n));
                                Answer(f, out);
                            });
    EXPECT_EQ(r, 0);
    ASSERT_EQ(sentDuringClient.size(), 1u);
    // Invalidated: the request carries -1; the string id got its mode bits in the caller's list.
    EXPECT_EQ(sentDuringClient[0].payload,
              (Bytes{0x83, 0x81, 0xFF, 0x61, 0x14, 0x61, 0x02, 0x62, 0x00, 0x05, 0x62, 0x00, 0x2A}));
    // The call rewrites the caller's array in place: 0xA00 became 0x2A00, while the numeric id
    // 0x500 went out unchanged.
    EXPECT_EQ(ids[1], 0x2A00u);
    int32_t v = 0;
    Glob_GetValue(20, 0x503, &v);
    EXPECT_EQ(v, 33);
    char name[32] = {};
    // The plain id 0xA00 finds the string that arrived under 0x2A00, so readers need not add the
    // mode bits.
    Glob_GetString(20, 0xA00, name, sizeof name);
    EXPECT_STREQ(name, "FromUnit");
    ModelLockGuard lock;
    EXPECT_EQ(Model_Image().channels[20].counter, 77);
}

TEST_F(GlobCluster, LateAnswerIsDroppedAndNeverAnswersTheNextRequest)
{
    AddUnit(1, "U1", 71, 0x03, 1, kUnit1);
    {
        ModelLockGuard lock;
        Model_Image().devices[1].inputMap[0] = 20;
        Model_Image().devices[1].inputMap[1] = 21;
    }
    std::vector<Frame> requests;
    // The responder only keeps the request, so the call runs into its timeout; the stored address
    // later serves to send the answer from the right unit.
    int r = RunClient([] { return static_cast<int>(Glob_GetChannel(20, 0, nullptr, 0)); },
                      [&requests](const Frame& f) { requests.push_back(f); });
    EXPECT_EQ(r, -8);
    EXPECT_NE(trace.Take().find("Global::Wait for response timeout 1 sec.\n"), std::string::npos);
    ASSERT_EQ(requests.size(), 1u);

    // The late answer arrives now: it is not applied.
    GlobItem late;
    late.address = ModelId_WireAddress(20, 0x503);
    late.value = 99;
    Bytes out(64);
    out.resize(static_cast<size_t>(GlobMsg_EncodeItems(out, GLOB_CMD_GET, 5, std::vector<GlobItem>{late})));
    Answer(requests[0], out);
    Advance(100);
    int32_t v = 0;
    // Compared with "not 99" because the test never sets a starting value for this id.
    Glob_GetValue(20, 0x503, &v);
    EXPECT_NE(v, 99);

    // The next request, for another channel, waits for its own answer: the late answer of
    // channel 20 arriving during it is no answer for channel 21.
    r = RunClient([] { return static_cast<int>(Glob_GetChannel(21, 0, nullptr, 0)); },
                  [this, &out](const Frame& f) { Answer(f, out); });
    // The stray answer matches in unit and command and differs only in its channel, so the channel
    // must be part of what decides whether an answer fits.
    EXPECT_EQ(r, -8);
    Glob_GetValue(20, 0x503, &v);
    EXPECT_NE(v, 99);
}

// A channel change asks the channel's unit for its values (without waiting, as the window does);
// the console and the presets ask and wait. Whatever became of the call, the edit made after it
// leaves at the next pass, within one update interval, not once a second has passed.
TEST_F(GlobCluster, TheFirstEditAfterAGetLeavesWithinAnUpdateInterval)
{
    // Within this test the name Answer means this enum and hides the class's helper, which is why
    // Respond is called directly below.
    enum class Answer { Taken, Never };
    const struct {
        const char* name;
        bool wait;
        Answer answer;
        int result;
    } cases[] = {{"a channel change (no wait)", false, Answer::Never, 0},
                 {"a get whose answer is taken in", true, Answer::Taken, 0},
                 {"a get that gives up waiting", true, Answer::Never, -8}};
    AddObserver(0, 11, GLOB_SLOT_SERIAL, kSerialPeer, kStationId);
    AddUnit(1, "U1", 71, 0x02, 1, kUnit1);
    {
        ModelLockGuard lock;
        Model_Image().devices[1].inputMap[1] = 20;
    }
    int32_t value = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Advance(1200);  // the passes before run; nothing is in flight
        // Sent empties the record of written frames; the results are dropped so that the checks
        // below see only this case's traffic.
        Sent(serial);
        Sent(socket);
        // The fake clock stands still during the call: whatever time the pass keeps off for
        // begins at the call's start.
        std::atomic<bool> done{false};
        // Starts at a value that no case expects, so a result never stored would show.
        int result = 1;
        // RunClient does not fit here because it moves the fake clock 20 ms on every turn.
        std::thread client([&] {
            result = static_cast<int>(c.wait ? Glob_GetChannel(20, 0, nullptr, 0)
                                             : Glob_GetChannelNoWait(20, 0, nullptr, 0));
            done = true;
        });
        bool asked = false;
        while (!done) {
            Tick();
            for (const Frame& f : Sent(socket)) {
                asked = asked || f.payload.at(0) == GLOB_CMD_GET;
                if (c.answer == Answer::Taken) {
                    Bytes out(64);
                    // An answer without items still completes the wait.
                    out.resize(static_cast<size_t>(GlobMsg_EncodeItems(out, GLOB_CMD_GET, 3, std::vector<GlobItem>{})));
                    Respond(socket, f.address, out);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        client.join();
        EXPECT_EQ(result, c.result);
        // The call that does not wait can return before its request has left, so one more pass
        // sends it and the frames are looked at again.
        Tick();
        asked = asked || !Sent(socket).empty();
        EXPECT_TRUE(asked);

        const uint32_t editAt = g_globNow.load();
        // The value grows with every case, so each edit is a real change from the one before.
        Glob_QueueToObservers(0, 0x500, ++value);
        uint32_t leftAt = 0;
        // Zero can stand for "not sent yet" because the fake clock starts at 100000.
        for (int t = 0; t < 100 && leftAt == 0; ++t) {
            g_globNow += WAKE_TICK_MS;
            Tick();
            if (!Sent(serial).empty()) {
                leftAt = g_globNow.load();
            }
        }
        ASSERT_NE(leftAt, 0u);
        // The clock moves in steps of WAKE_TICK_MS, so the departure may be noticed up to one step
        // after the interval ends.
        EXPECT_LE(leftAt - editAt, Glob_UpdateInterval() + WAKE_TICK_MS);
        // Queues the acknowledgement for the update; the passes at the start of the next case take
        // it in, so that case begins with nothing outstanding.
        Ack(serial, kSerialPeer, 0);
    }
}

TEST_F(GlobCluster, ClientCallLeavesAPendingMessageAlone)
{
    AddUnit(1, "U1", 71, 0x03, 1, kUnit1);
    GlobNode* node = Glob_Node();
    // Builds by hand a message that waits to be sent: one byte in the node's own buffer, with the
    // transmit flag set.
    node->payloadBytes[0] = 0x55;
    node->payload = VQM_Block{1, node->payloadBytes};
    Node_SetFlags(&node->head, VQM_FLAG_TX);
    int result = 0;
    std::thread client([&result] {
        Glob_CommandRecord rec{GLOB_CMD_SCENE, 2, 0, 0};
        result = Glob_SendCommand(Glob_Node(), 1, &rec);
    });
    client.join();  // nobody sends the pending message meanwhile
    // The call gives up with -8 rather than overwrite the buffer it shares with the pending
    // message; byte, length and flag must all survive.
    EXPECT_EQ(result, -8);
    EXPECT_EQ(node->payloadBytes[0], 0x55);
    EXPECT_EQ(node->payload.length, 1);
    EXPECT_TRUE(Node_HasFlags(&node->head, VQM_FLAG_TX));
    Node_ClearFlags(&node->head, VQM_FLAG_TX);
}

TEST_F(GlobCluster, SendToDevicesReachesEveryOtherPresentUnit)
{
    AddUnit(1, "U1", 71, 0x03, 1, kUnit1);
    AddUnit(2, "U2", 72, 0x03, 2, kUnit2);
    // U3 shares the address of U2, so a frame sent to it by mistake would show up as a third frame
    // in the count.
    AddUnit(3, "U3", 73, 0x03, 3, kUnit2);
    {
        ModelLockGuard lock;
        Model_Image().devices[3].present = CLUSTER_ABSENT;
    }
    Glob_CommandRecord rec{GLOB_CMD_SCENE, 2, 0, 3000};
    const int r = RunClient([&rec] { return static_cast<int>(Glob_SendToDevices(&rec)); }, [](const Frame&) {});
    // The last command may still be queued when the call returns, so further passes run and their
    // frames are added to those already collected.
    Advance(100);
    for (const Frame& f : Sent(socket)) {
        sentDuringClient.push_back(f);
    }
    EXPECT_EQ(r, 0);
    ASSERT_EQ(sentDuringClient.size(), 2u);
    // The record's fields follow the command byte in order: 2, 0 and 3000, the last as a two-byte
    // value with the low byte first (0x0BB8).
    EXPECT_EQ(sentDuringClient[0].payload, (Bytes{0x86, 0x61, 0x02, 0x61, 0x00, 0x62, 0xB8, 0x0B}));
    EXPECT_EQ(sentDuringClient[1].address, kUnit2);
}

TEST_F(GlobCluster, ServiceTextAndProductId)
{
    char text[64];
    Glob_ServiceText(text);
    EXPECT_STREQ(text, ">0_1_2_3_4_5_6_7_32_3_6_3_6_3_6_3_6_");
    {
        ModelLockGuard lock;
        Model_Image().devices[0].inputMap[2] = -1;
        Model_Image().devices[0].inputMask = 0x0F;
    }
    // Writing to the image directly does not refresh the text, so it is rebuilt here. The unmapped
    // input 2, stored as -1, then appears as 127.
    Glob_BuildInfoString();
    Glob_ServiceText(text);
    EXPECT_STREQ(text, ">0_1_127_3_4_5_6_7_32_3_6_3_6_3_6_3_6_");
    // The mask 0x0F set above lands in the second-lowest byte and the cluster letter 'A' in the
    // lowest; the same id must reach the slot devices.
    EXPECT_EQ(Glob_StationProductId(), 0x01030F41u);
    EXPECT_EQ(g_stampedProductId.load(), 0x01030F41u);

    EXPECT_EQ(Glob_SetCluster('C'), 0);
    EXPECT_EQ(Glob_StationProductId() & 0xFF, static_cast<uint32_t>('C'));
    ModelLockGuard lock;
    // Changing the cluster leaves only the station in the table. Entry 5, though beyond the count,
    // holds default gains and maps input 6 to channel 6.
    EXPECT_EQ(Model_Image().deviceCount, 1);
    EXPECT_EQ(Model_Image().devices[5].adGain[0], 2);
    EXPECT_EQ(Model_Image().devices[5].daGain[3], 7);
    EXPECT_EQ(Model_Image().devices[5].inputMap[6], 6);
}

}  // namespace

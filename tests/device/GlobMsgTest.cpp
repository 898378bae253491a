// The Global payloads: golden bytes, what a received request does, and a table of malformed
// requests that must be refused without changing anything.
#include "GlobFixture.h"

namespace {

// Builds a request payload the way a node would send it: the buffer starts at full message size
// and is cut to the length the encoder returns. If the encoder returns zero or less, the
// expectation fails and the result is an empty payload, so a negative length can't reach resize as
// a huge size.
Bytes Encoded(uint8_t command, int32_t counter, std::vector<GlobItem> items)
{
    Bytes out(VQM_MESSAGE_BUFFER_SIZE);
    const int n = GlobMsg_EncodeItems(out, command, counter, items);
    EXPECT_GT(n, 0);
    out.resize(static_cast<size_t>(n > 0 ? n : 0));
    return out;
}

GlobItem Value(int32_t channel, uint32_t id, int32_t value)
{
    GlobItem item;
    item.address = ModelId_WireAddress(channel, id);
    item.value = value;
    return item;
}

// A string travels under a changed id: the two bits 0x3000 are cleared and 0x2000 is set, so 0xA00
// becomes 0x2A00. Callers pass the plain id, and text longer than the item's buffer is cut by
// snprintf.
GlobItem Text(int32_t channel, uint32_t id, const char* text)
{
    GlobItem item;
    item.address = ModelId_WireAddress(channel, (id & ~0x3000u) | 0x2000u);
    item.isString = true;
    std::snprintf(item.text, sizeof item.text, "%s", text);
    return item;
}

// Starts from -12345, which no test here expects, so a read that leaves the variable alone shows
// up as a mismatch instead of passing as a plausible 0.
int32_t Get(int32_t channel, uint32_t id)
{
    int32_t v = -12345;
    Glob_GetValue(channel, id, &v);
    return v;
}

class GlobMsg : public GlobFixture {};

TEST_F(GlobMsg, GoldenPayloads)
{
    // Read the bytes as command 0x80, counter 0, item count 1, address 0x0200, value 1. Each
    // number has a tag in front: 0x61 announces one byte and 0x62 two bytes, low byte first.
    EXPECT_EQ(Encoded(GLOB_CMD_SET, 0, {Value(0, 0x200, 1)}),
              (Bytes{0x80, 0x61, 0x00, 0x61, 0x01, 0x62, 0x00, 0x02, 0x61, 0x01}));
    EXPECT_EQ(Encoded(GLOB_CMD_UPDATE, 5, {Value(0, 0x200, 0)}),
              (Bytes{0x82, 0x61, 0x05, 0x61, 0x01, 0x62, 0x00, 0x02, 0x61, 0x00}));
    // The address 0x022A00 needs three bytes, hence tag 0x63 and 00 2A 02: channel 2 sits above
    // the low 16 bits and 0x2A00 is the string form of 0xA00. The text follows tag 0xC0 and ends
    // with a zero byte.
    EXPECT_EQ(Encoded(GLOB_CMD_SET_NO_ANSWER, 1, {Text(2, 0xA00, "Vx")}),
              (Bytes{0x81, 0x61, 0x01, 0x61, 0x01, 0x63, 0x00, 0x2A, 0x02, 0xC0, 'V', 'x', 0x00}));

    uint8_t out[64];
    int n = GlobMsg_EncodeResult(out, GLOB_ACK, 0);
    EXPECT_EQ(Bytes(out, out + n), (Bytes{0x45, 0x61, 0x00}));
    // Negative numbers have a tag of their own: -8 is sent as 0x81 0xF8, the low byte of its two's
    // complement. The sign is therefore in the tag and not in the top bit of the data.
    n = GlobMsg_EncodeResult(out, GLOB_ACK, -8);
    EXPECT_EQ(Bytes(out, out + n), (Bytes{0x45, 0x81, 0xF8}));
    n = GlobMsg_EncodeResult(out, GLOB_CMD_MAP, -5);
    EXPECT_EQ(Bytes(out, out + n), (Bytes{0x84, 0x81, 0xFB}));

    const uint32_t ids[2] = {0x500, 0x2A00};
    // The field order is counter, channel, number of ids, then the ids themselves. Unlike the
    // items of a set, the ids go out as given, without the channel folded into them.
    n = GlobMsg_EncodeGetRequest(out, -1, 3, 2, ids);
    EXPECT_EQ(Bytes(out, out + n),
              (Bytes{0x83, 0x81, 0xFF, 0x61, 0x03, 0x61, 0x02, 0x62, 0x00, 0x05, 0x62, 0x00, 0x2A}));

    const GlobMapPair pair{9, 3};
    n = GlobMsg_EncodeMap(out, 'A', "U1", std::span<const GlobMapPair>(&pair, 1));
    EXPECT_EQ(Bytes(out, out + n), (Bytes{0x84, 0x61, 0x41, 0xC0, 'U', '1', 0x00, 0x61, 0x01, 0x61, 0x09, 0x61, 0x03}));

    // 48000 is 0xBB80 and still fits in two bytes although its top bit is set, because tag 0x62
    // marks the number as positive.
    n = GlobMsg_EncodeCommand(out, Glob_CommandRecord{GLOB_CMD_SCENE, 2, 0, 48000});
    EXPECT_EQ(Bytes(out, out + n), (Bytes{0x86, 0x61, 0x02, 0x61, 0x00, 0x62, 0x80, 0xBB}));
}

TEST_F(GlobMsg, SetAppliesQueuesOnAndNotifies)
{
    AddObserver(0, 11, GLOB_SLOT_SERIAL, kSerialPeer, kStationId);
    AddObserver(1, 12, GLOB_SLOT_UDP, kUdpPeer, kStationId);

    // The two values belong to different channels, and the single notification then carries 64
    // instead of a channel number. The three values further down all belong to channel 5 and are
    // notified as 5.
    EXPECT_EQ(Deliver(Encoded(GLOB_CMD_SET, 0, {Value(0, 0x501, 40), Value(1, 0x501, 41)})), 0);
    EXPECT_EQ(Get(0, 0x501), 40);
    EXPECT_EQ(Get(1, 0x501), 41);
    EXPECT_EQ(Notified(), std::vector<int>{64});
    EXPECT_EQ(Glob_Node()->updateInterval.load(), 0u);
    EXPECT_EQ(Glob_Observer(0)->buffers[0].count, 0u) << "a set goes on to non-serial observers only";
    EXPECT_EQ(Glob_Observer(1)->buffers[0].count, 2u);

    // The set without answer returns 1 where the plain set returns 0, but its values are applied
    // and queued in the same way.
    EXPECT_EQ(Deliver(Encoded(GLOB_CMD_SET_NO_ANSWER, 0, {Value(5, 0x500, 1), Value(5, 0x501, 2), Value(5, 0x502, 3)})),
              1);
    EXPECT_EQ(Notified(), std::vector<int>{5});

    // An update goes on only to serial observers; of the strings only channel names.
    EXPECT_EQ(Deliver(Encoded(GLOB_CMD_UPDATE, 9, {Value(7, 0x200, 0), Text(7, 0xA00, "Bass"), Text(7, 0xE00, "p")})),
              0);
    // The buffer counts add up through the test because nothing empties them. The serial observer
    // goes from 0 to 2, for the value and the name at 0xA00 but not the string at 0xE00. The UDP
    // observer stays at the 2 + 3 entries it got from the two sets.
    EXPECT_EQ(Glob_Observer(0)->buffers[0].count, 2u);
    EXPECT_EQ(Glob_Observer(1)->buffers[0].count, 5u);
    char name[32] = {};
    Glob_GetString(7, 0xA00, name, sizeof name);
    EXPECT_STREQ(name, "Bass");

    // A set of a name goes on to every observer.
    EXPECT_EQ(Deliver(Encoded(GLOB_CMD_SET, 0, {Text(8, 0xA00, "Keys")})), 0);
    EXPECT_EQ(Glob_Observer(0)->buffers[0].count, 3u);
    EXPECT_EQ(Glob_Observer(1)->buffers[0].count, 6u);
}

TEST_F(GlobMsg, ActiveChannelWithoutSyncIsPassedOnButNotApplied)
{
    AddObserver(1, 12, GLOB_SLOT_UDP, kUdpPeer, kStationId);
    // With the sync value at 0 the request still succeeds and the UDP observer still gets the
    // entry, while the station keeps its own active channel 4. The same payload is applied once
    // sync is 1, so the refusal depends on this setting and not on the request.
    Sys_SetC00(SYS_SYNC_CHANNEL, 0);
    Sys_SetC00(SYS_ACTIVE_CHANNEL, 4);
    EXPECT_EQ(Deliver(Encoded(GLOB_CMD_SET, 0, {Value(64, 0xC01, 9)})), 0);
    int32_t active = -1;
    Sys_GetC00(SYS_ACTIVE_CHANNEL, &active);
    EXPECT_EQ(active, 4);
    EXPECT_EQ(Glob_Observer(1)->buffers[0].count, 1u);
    Sys_SetC00(SYS_SYNC_CHANNEL, 1);
    EXPECT_EQ(Deliver(Encoded(GLOB_CMD_SET, 0, {Value(64, 0xC01, 9)})), 0);
    Sys_GetC00(SYS_ACTIVE_CHANNEL, &active);
    EXPECT_EQ(active, 9);
}

TEST_F(GlobMsg, PeersReadTheStationsOwnSystemValuesButTheLockKeyAndSetNoneOfThem)
{
    Sys_SetC00(SYS_LOCK_LEVEL, 4);
    Sys_SetC00(SYS_LOCK_KEY, 1234);
    Sys_SetC00(SYS_SHOW_GRAPH, 1);
    Sys_SetC00(SYS_GRAPH_WIDTH_MODE, 2);
    // The result is 0 although none of the four values is taken over: a protected value is skipped
    // without failing the request, so the sender can't tell from the result that it was ignored.
    EXPECT_EQ(Deliver(Encoded(GLOB_CMD_SET, 0,
                              {Value(64, 0xC00 | SYS_LOCK_LEVEL, 0), Value(64, 0xC00 | SYS_LOCK_KEY, 0),
                               Value(64, 0xC00 | SYS_SHOW_GRAPH, 2), Value(64, 0xC00 | SYS_GRAPH_WIDTH_MODE, 3)})),
              0);
    for (auto [index, want] :
         {std::pair{SYS_LOCK_LEVEL, 4}, {SYS_LOCK_KEY, 1234}, {SYS_SHOW_GRAPH, 1}, {SYS_GRAPH_WIDTH_MODE, 2}}) {
        int32_t v = -1;
        Sys_GetC00(static_cast<uint32_t>(index), &v);
        EXPECT_EQ(v, want) << index;
    }
    // Asked in this order, answered in it, without the key.
    Bytes answer;
    uint8_t req[512];
    // The key is placed second, between readable ids, so the test also shows that leaving it out
    // neither ends the answer early nor leaves a gap: four ids are asked for and three items come
    // back.
    const uint32_t ids[4] = {0xC00 | SYS_SHOW_GRAPH, 0xC00 | SYS_LOCK_KEY, 0xC00 | SYS_GRAPH_WIDTH_MODE,
                             0xC00 | SYS_LOCK_LEVEL};
    const int n = GlobMsg_EncodeGetRequest(req, -1, 64, 4, ids);
    ASSERT_EQ(Deliver(Bytes(req, req + n), 5, &answer), enVQM_ccDoneResponseSet);
    const Decoded d = DecodeItems(answer);
    EXPECT_TRUE(d.ok);
    std::vector<std::pair<uint32_t, int32_t>> got;
    for (const GlobItem& item : d.items) {
        got.emplace_back(item.address, item.value);
    }
    EXPECT_EQ(got,
              (std::vector<std::pair<uint32_t, int32_t>>{{ModelId_WireAddress(64, 0xC00 | SYS_SHOW_GRAPH), 1},
                                                         {ModelId_WireAddress(64, 0xC00 | SYS_GRAPH_WIDTH_MODE), 2},
                                                         {ModelId_WireAddress(64, 0xC00 | SYS_LOCK_LEVEL), 4}}));
}

TEST_F(GlobMsg, ClusterLetterFromTheWireRebuildsTheIdentity)
{
    // The low byte of the product id is the cluster letter. A change has to reach both the id the
    // station reports and the copy in its own device entry, devices[0], or the two would disagree.
    EXPECT_EQ(Glob_StationProductId() & 0xFF, static_cast<uint32_t>('A'));
    EXPECT_EQ(Deliver(Encoded(GLOB_CMD_SET, 0, {Value(64, 0xC00, 'C')})), 0);
    EXPECT_EQ(Glob_StationProductId() & 0xFF, static_cast<uint32_t>('C'));
    ModelLockGuard lock;
    EXPECT_EQ(Model_Image().devices[0].node.productId & 0xFF, static_cast<uint32_t>('C'));
}

TEST_F(GlobMsg, GetRequestAnswers)
{
    Bytes answer;
    uint8_t req[512];
    // Counter -1 with no ids asks for the complete channel, and the answer holds
    // GLOB_CHANNEL_VALUES items.
    int n = GlobMsg_EncodeGetRequest(req, -1, 0, 0, nullptr);
    ASSERT_EQ(Deliver(Bytes(req, req + n), 5, &answer), enVQM_ccDoneResponseSet);
    Decoded d = DecodeItems(answer);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.command, GLOB_CMD_GET);
    EXPECT_EQ(d.items.size(), static_cast<size_t>(GLOB_CHANNEL_VALUES));

    int32_t counter = 0;
    {
        ModelLockGuard lock;
        // The counter is narrowed to a signed 16-bit number before it is sent and compared. When
        // it equals the channel's current one, the answer repeats it and holds no items, which
        // tells the asker that its copy is up to date.
        counter = static_cast<int16_t>(Model_Image().channels[0].counter);
    }
    n = GlobMsg_EncodeGetRequest(req, counter, 0, 0, nullptr);
    ASSERT_EQ(Deliver(Bytes(req, req + n), 5, &answer), enVQM_ccDoneResponseSet);
    d = DecodeItems(answer);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.counter, counter);
    EXPECT_TRUE(d.items.empty());

    // An id can stand for a group of values: 0x500 yields items 0 to 5 and 0x700 yields items 6 to
    // 39, whose last id is 0x721. That makes 6 + 34 = 40 items, in the order the ids were asked
    // for.
    const uint32_t ids[2] = {0x500, 0x700};
    n = GlobMsg_EncodeGetRequest(req, -1, 2, 2, ids);
    ASSERT_EQ(Deliver(Bytes(req, req + n), 5, &answer), enVQM_ccDoneResponseSet);
    d = DecodeItems(answer);
    ASSERT_EQ(d.items.size(), 40u);
    EXPECT_EQ(d.items[0].address, ModelId_WireAddress(2, 0x500));
    EXPECT_EQ(d.items[6].address, ModelId_WireAddress(2, 0x700));
    EXPECT_EQ(d.items[39].address, ModelId_WireAddress(2, 0x721));

    // A look id other than icon and colour counts only what it put.
    const uint32_t look[2] = {0xD05, 0xD01};
    n = GlobMsg_EncodeGetRequest(req, -1, 2, 2, look);
    ASSERT_EQ(Deliver(Bytes(req, req + n), 5, &answer), enVQM_ccDoneResponseSet);
    d = DecodeItems(answer);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.items.size(), 1u);

    // Channel 64 answers system values with the image counter.
    const uint32_t sys[1] = {0xC00};
    n = GlobMsg_EncodeGetRequest(req, -1, 64, 1, sys);
    ASSERT_EQ(Deliver(Bytes(req, req + n), 5, &answer), enVQM_ccDoneResponseSet);
    d = DecodeItems(answer);
    ASSERT_EQ(d.items.size(), 1u);
    EXPECT_EQ(d.items[0].value, 'A');
}

TEST_F(GlobMsg, GetRequestFromTheSerialSlotForAUnitsChannelIsForwarded)
{
    AddUnit(1, "U1", 77, 0x01, 1, kUdpPeer);
    {
        ModelLockGuard lock;
        // Entering 9 in the unit's input map makes channel 9 the unit's. The request for it must
        // then leave on the UDP side with its payload unchanged, while channel 10, which is not in
        // the map, is answered on the serial side.
        Model_Image().devices[1].inputMap[0] = 9;
    }
    uint8_t req[64];
    const int n = GlobMsg_EncodeGetRequest(req, -1, 9, 0, nullptr);
    const Bytes payload(req, req + n);
    Request(serial, kSerialPeer, payload);
    Advance(60);
    auto forwarded = Sent(socket);
    ASSERT_EQ(forwarded.size(), 1u);
    EXPECT_EQ(forwarded[0].payload, payload);
    EXPECT_EQ(forwarded[0].address, kUdpPeer);
    EXPECT_EQ(forwarded[0].to, (Bytes{0x61, 0x08}));

    // The same request for this station's own channel is answered here.
    const int m = GlobMsg_EncodeGetRequest(req, -1, 10, 0, nullptr);
    Request(serial, kSerialPeer, Bytes(req, req + m));
    Advance(60);
    EXPECT_TRUE(Sent(socket).empty());
    bool answered = false;
    // Searches all serial frames for a get response instead of taking the first, so other traffic
    // sent during the same time doesn't disturb the check.
    for (const Frame& f : Sent(serial)) {
        answered = answered || (f.type == 'R' && !f.payload.empty() && f.payload[0] == GLOB_CMD_GET);
    }
    EXPECT_TRUE(answered);
}

TEST_F(GlobMsg, InputMapRequests)
{
    AddUnit(1, "U1", 77, 0x0F, 1, kUdpPeer);
    uint8_t out[128];
    Bytes answer;
    std::vector<GlobMapPair> pairs{{9, 3}};
    // The pair {9, 3} leaves channel 9 with 3 at id 0x100 and 1 at id 0x400. The change is
    // notified as 65, not as the 64 used for values of several channels.
    int n = GlobMsg_EncodeMap(out, 'A', "U1", pairs);
    ASSERT_EQ(Deliver(Bytes(out, out + n), 4, &answer), enVQM_ccDoneResponseSet);
    EXPECT_EQ(answer, (Bytes{0x84, 0x61, 0x00}));
    EXPECT_EQ(Get(9, 0x100), 3);
    EXPECT_EQ(Get(9, 0x400), 1);
    EXPECT_EQ(Notified(), std::vector<int>{65});

    SettingsImage before;
    {
        ModelLockGuard lock;
        before = Model_Image();
    }
    // A refused map still returns enVQM_ccDoneResponseSet, because the request was answered; the
    // failure is inside the payload, here -5 as 0x81 0xFB. Code that looks at the return value
    // alone would take it for a success.
    n = GlobMsg_EncodeMap(out, 'B', "U1", pairs);
    ASSERT_EQ(Deliver(Bytes(out, out + n), 4, &answer), enVQM_ccDoneResponseSet);
    EXPECT_EQ(answer, (Bytes{0x84, 0x81, 0xFB}));
    EXPECT_NE(trace.Take().find("Wrong cluster [0x42]\n"), std::string::npos);

    // The first failing map is the answer; a channel outside 0..63 maps nothing.
    pairs = {{70, 1}, {-1, 2}};
    n = GlobMsg_EncodeMap(out, 'A', "U1", pairs);
    ASSERT_EQ(Deliver(Bytes(out, out + n), 4, &answer), enVQM_ccDoneResponseSet);
    EXPECT_EQ(answer, (Bytes{0x84, 0x81, 0xFF}));
    n = GlobMsg_EncodeMap(out, 'A', "nobody", std::vector<GlobMapPair>{{1, 1}});
    ASSERT_EQ(Deliver(Bytes(out, out + n), 4, &answer), enVQM_ccDoneResponseSet);
    EXPECT_EQ(answer, (Bytes{0x84, 0x81, 0xFF}));
    ModelLockGuard lock;
    EXPECT_TRUE(Model_Image().devices == before.devices);
}

void RecordMeter(int32_t on);
// The meter hook is a plain function pointer and can't capture a test's locals, so the calls are
// collected in a global that the test clears before it starts.
std::vector<int32_t> g_meter;
void RecordMeter(int32_t on) { g_meter.push_back(on); }

TEST_F(GlobMsg, SceneStartAndEndSwitchTheMeter)
{
    g_meter.clear();
    GlobHooks hooks;
    hooks.meterEnable = &RecordMeter;
    Glob_SetHooks(hooks);
    uint8_t out[32];
    // Of the four commands, the two scene commands whose first number is 2 reach the hook, with 0
    // and then 1. A scene command with 3 and command 135 are accepted with the same result but
    // leave the meter alone.
    int n = GlobMsg_EncodeCommand(out, Glob_CommandRecord{GLOB_CMD_SCENE, 2, 0, 16 * 3000});
    EXPECT_EQ(Deliver(Bytes(out, out + n)), enVQM_ccDoneNoResponse);
    n = GlobMsg_EncodeCommand(out, Glob_CommandRecord{GLOB_CMD_SCENE, 2, 1, 0});
    EXPECT_EQ(Deliver(Bytes(out, out + n)), enVQM_ccDoneNoResponse);
    n = GlobMsg_EncodeCommand(out, Glob_CommandRecord{GLOB_CMD_SCENE, 3, 0, 0});
    EXPECT_EQ(Deliver(Bytes(out, out + n)), enVQM_ccDoneNoResponse);
    n = GlobMsg_EncodeCommand(out, Glob_CommandRecord{GLOB_CMD_135, 2, 0, 0});
    EXPECT_EQ(Deliver(Bytes(out, out + n)), enVQM_ccDoneNoResponse);
    EXPECT_EQ(g_meter, (std::vector<int32_t>{0, 1}));
}

int g_presetCalls = 0;
// Answers with the received command plus 3, so 137 comes back as 140, followed by result 0. It
// reads the first payload byte without a length check and so relies on being called with at least
// the command byte.
int PresetHandler(GlobNode*, VQM_Message* m, std::span<const uint8_t> payload)
{
    ++g_presetCalls;
    const uint8_t answer[3] = {static_cast<uint8_t>(payload[0] + 3), 0x61, 0x00};
    return Glob_Answer(m, answer);
}

TEST_F(GlobMsg, PresetCommandsGoToTheirHandler)
{
    // This must run before the hook is installed: without a handler a preset command is reported
    // as unsupported.
    EXPECT_EQ(Deliver(Bytes{136, 0xC0, 0x00}), enVQM_ccUnsupported);
    g_presetCalls = 0;
    GlobHooks hooks;
    hooks.presetCommand = &PresetHandler;
    Glob_SetHooks(hooks);
    Bytes answer;
    EXPECT_EQ(Deliver(Bytes{137, 0xC0, 0x00}, 4, &answer), enVQM_ccDoneResponseSet);
    EXPECT_EQ(answer, (Bytes{140, 0x61, 0x00}));
    EXPECT_EQ(Deliver(Bytes{142}, 4, &answer), enVQM_ccDoneResponseSet);
    EXPECT_EQ(g_presetCalls, 2);
}

// One refused request and what it must produce. The answer is compared when result is 2, the map
// requests that report their error in a payload; for other results it stays empty.
struct BadCase {
    const char* what;
    Bytes payload;
    int result;
    Bytes answer;  // for requests answered with a payload
};

TEST_F(GlobMsg, MalformedPayloadsChangeNothing)
{
    AddObserver(1, 12, GLOB_SLOT_UDP, kUdpPeer, kStationId);
    AddUnit(1, "U1", 77, 0x0F, 1, kUdpPeer);
    const Bytes good = Encoded(GLOB_CMD_SET, 0, {Value(0, 0x501, 40), Value(1, 0x501, 41)});
    Bytes shortSet = good;
    shortSet[4] = 0x05;  // n = 5, two items present
    Bytes hugeSet = good;
    // The count's tag is at index 3 and its value at index 4. The tag becomes the four-byte one,
    // the new bytes push the old count to index 8, and that byte is then removed. The count now
    // reads 0x7FFFFFFF with two items behind it.
    hugeSet[3] = 0x64;  // n on four bytes
    hugeSet.insert(hugeSet.begin() + 4, {0xFF, 0xFF, 0xFF, 0x7F});
    hugeSet.erase(hugeSet.begin() + 8);
    Bytes stringNoEnd = Encoded(GLOB_CMD_SET, 0, {Text(0, 0xA00, "abc")});
    stringNoEnd.pop_back();
    // The address has the string bit 0x2000 set while the value is an integer, so address and
    // value contradict each other.
    Bytes stringAsInt = Encoded(GLOB_CMD_SET, 0, {Value(0, 0x2A00, 5)});

    // Several sets start with a complete, valid item and break later; since the image must stay
    // equal, a request has to be checked to its end before its first value is written. Result -5
    // stands for a malformed payload, -1 for an id of no known class and -11 for a command that
    // isn't handled.
    const std::vector<BadCase> cases = {
        {"empty", {}, -5, {}},
        {"set without counter", {GLOB_CMD_SET}, -5, {}},
        {"set without n", {GLOB_CMD_SET, 0x61, 0x00}, -5, {}},
        {"set with a negative n", {GLOB_CMD_SET, 0x61, 0x00, 0x81, 0xFF}, -5, {}},
        {"set with fewer items than n", shortSet, -5, {}},
        {"set with n beyond the bytes", hugeSet, -5, {}},
        {"set string without terminator", stringNoEnd, -5, {}},
        {"set string address with an int", stringAsInt, -5, {}},
        {"set truncated in a value", Bytes(good.begin(), good.end() - 1), -5, {}},
        {"set with a bad tag", {GLOB_CMD_SET, 0x61, 0x00, 0x61, 0x01, 0x10, 0x00}, -5, {}},
        {"no-answer set truncated", {GLOB_CMD_SET_NO_ANSWER, 0x61, 0x00, 0x61, 0x01, 0x62, 0x01}, -5, {}},
        {"update truncated", {GLOB_CMD_UPDATE, 0x61, 0x00, 0x61, 0x02, 0x62, 0x01, 0x05, 0x61, 0x01}, -5, {}},
        {"get empty", {GLOB_CMD_GET}, -5, {}},
        {"get channel 65", {GLOB_CMD_GET, 0x81, 0xFF, 0x61, 0x41, 0x61, 0x00}, -5, {}},
        {"get channel -1", {GLOB_CMD_GET, 0x81, 0xFF, 0x81, 0xFF, 0x61, 0x00}, -5, {}},
        {"get 101 ids", {GLOB_CMD_GET, 0x81, 0xFF, 0x61, 0x00, 0x61, 0x65}, -5, {}},
        {"get n -1", {GLOB_CMD_GET, 0x81, 0xFF, 0x61, 0x00, 0x81, 0xFF}, -5, {}},
        {"get fewer ids than n", {GLOB_CMD_GET, 0x81, 0xFF, 0x61, 0x00, 0x61, 0x02, 0x62, 0x00, 0x05}, -5, {}},
        {"get whole channel 64", {GLOB_CMD_GET, 0x81, 0xFF, 0x61, 0x40, 0x61, 0x00}, -5, {}},
        {"get unknown class", {GLOB_CMD_GET, 0x81, 0xFF, 0x61, 0x00, 0x61, 0x01, 0x61, 0x00}, -1, {}},
        {"map empty", {GLOB_CMD_MAP}, -5, {}},
        {"map without name", {GLOB_CMD_MAP, 0x61, 'A'}, 2, {0x84, 0x81, 0xFB}},
        {"map n beyond bytes",
         {GLOB_CMD_MAP, 0x61, 'A', 0xC0, 'U', '1', 0, 0x62, 0x00, 0x10, 0x61, 0x01, 0x61, 0x01},
         2,
         {0x84, 0x81, 0xFB}},
        {"map pair cut", {GLOB_CMD_MAP, 0x61, 'A', 0xC0, 'U', '1', 0, 0x61, 0x01, 0x61, 0x01}, 2, {0x84, 0x81, 0xFB}},
        {"133", {GLOB_CMD_133}, -11, {}},
        {"134 cut", {GLOB_CMD_SCENE, 0x61, 0x02, 0x61, 0x00}, -5, {}},
        {"unknown command", {200, 0x61, 0x00}, -11, {}},
    };
    SettingsImage before;
    {
        ModelLockGuard lock;
        before = Model_Image();
    }
    for (const BadCase& c : cases) {
        Bytes answer;
        EXPECT_EQ(Deliver(c.payload, 4, &answer), c.result) << c.what;
        if (c.result == 2) {
            EXPECT_EQ(answer, c.answer) << c.what;
        }
        // The lock is taken after the delivery and released at the end of each round. The full
        // image is compared, and the empty observer buffer shows that a refused request isn't
        // passed on to other nodes either.
        ModelLockGuard lock;
        EXPECT_TRUE(Model_Image() == before) << c.what;
        EXPECT_EQ(Glob_Observer(1)->buffers[0].count, 0u) << c.what;
    }
    EXPECT_NE(trace.Take().find("Invalid channel [65]\n"), std::string::npos);
}

TEST_F(GlobMsg, AcknowledgementsOfRequestsThroughASlot)
{
    Request(serial, kSerialPeer, Encoded(GLOB_CMD_SET, 0, {Value(0, 0x501, 40)}));
    // This request stops right after a number's tag. It is still acknowledged, with -5 as 0x81
    // 0xFB, and the acknowledgements come back in the order of the requests.
    Request(serial, kSerialPeer, Bytes{GLOB_CMD_SET, 0x61});
    Advance(80);
    std::vector<Bytes> acks;
    for (const Frame& f : Sent(serial)) {
        if (f.type == 'R') {
            acks.push_back(f.payload);
            EXPECT_EQ(f.address, kSerialPeer);
        }
    }
    ASSERT_EQ(acks.size(), 2u);
    EXPECT_EQ(acks[0], (Bytes{0x45, 0x61, 0x00}));
    EXPECT_EQ(acks[1], (Bytes{0x45, 0x81, 0xFB}));
}

}  // namespace

namespace {

// Hands a payload to the response path as if it had come from a peer and returns the command still
// awaited, where 0 means none. The message holds a pointer into the local copy, which must
// therefore live until the call is over.
int TakeResponse(const Bytes& payload)
{
    auto m = std::make_unique<VQM_Message>();
    Message_Reset(m.get());
    Bytes copy = payload;
    m->payload = VQM_Block{static_cast<int>(copy.size()), copy.data()};
    Glob_OnMsgRxResponse(Glob_Node(), m.get());
    return Glob_AwaitedCommand();
}

TEST_F(GlobMsg, AnswersAreTakenInOnlyWhileAwaited)
{
    // A name list keeps at most 200 names however many it announces.
    Bytes list{141};
    list.push_back(0x62);
    list.push_back(0x2C);
    list.push_back(0x01);  // 300
    for (int i = 0; i < 300; ++i) {
        list.push_back(0xC0);
        list.push_back(static_cast<uint8_t>('a' + i % 26));
        list.push_back(0);
    }
    EXPECT_EQ(TakeResponse(list), 0);
    EXPECT_EQ(Glob_Node()->nameCount, 0) << "nobody asked";
    // The same list is now taken in, and the wait ends with it: the awaited command is back to 0.
    // Name 27 is "b" because 27 % 26 is 1.
    Glob_SetAwaitForTest(141, -1);
    EXPECT_EQ(TakeResponse(list), 0);
    EXPECT_EQ(Glob_Node()->nameCount, GLOB_NAME_TABLE);
    EXPECT_STREQ(Glob_Node()->names[27], "b");

    // A get answer for the system values sets the image counter.
    GlobItem item;
    item.address = ModelId_WireAddress(64, 0xC1B);
    item.value = 1;
    Bytes answer(64);
    // The encoder needs the full 64 bytes to write into; the vector is cut to the returned length
    // after that.
    answer.resize(static_cast<size_t>(GlobMsg_EncodeItems(answer, GLOB_CMD_GET, 321, std::vector<GlobItem>{item})));
    EXPECT_EQ(TakeResponse(answer), 0);
    {
        ModelLockGuard lock;
        EXPECT_NE(Model_Image().changeCounter, 321);
    }
    // The wait names both the command and channel 64, the channel of the item in the answer.
    // Delivered before this, the same bytes left the image counter alone.
    Glob_SetAwaitForTest(GLOB_CMD_GET, 64);
    EXPECT_EQ(TakeResponse(answer), 0);
    ModelLockGuard lock;
    EXPECT_EQ(Model_Image().changeCounter, 321);
}

}  // namespace

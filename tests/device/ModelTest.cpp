/*
 * Checks the settings model by writing through its id-based calls and reading the outcome as
 * encoded bytes, so clamping, routing and record layout are tested together. A table drives the
 * largest test: Apply makes the setup calls and then the call under test, and BytesAt fetches the
 * words the row expects. Other tests read through the getters or the image itself, or put images,
 * records and ids through their encoders and decoders. The live image is shared state, so direct
 * access to it happens under a ModelLockGuard, released before the next Glob call.
 */
#include "DeviceFixture.h"
#include "RORiv/Node/ByteOrder.h"

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// One call into the model. A non-null text turns it into a string write and value is then ignored;
// with a null text, value is written.
struct Step {
    int channel;
    uint32_t id;
    int32_t value;
    const char* text = nullptr;  // a string step for classes 0xA00 and 0xE00
};

enum class Where {
    Live,        // the live record, as it lands in the settings file
    Preset,      // the PresetImage record
    PresetName,  // the preset-name record, as it lands in the settings file
};

struct Expect {
    int channel;
    Where where;
    size_t offset;  // byte offset inside the record
    int16_t value;
};

// Setup steps must return 0, while the tested step may be expected to return -1. With an empty
// expect list the return code is the whole check.
struct Row {
    const char* what;
    std::vector<Step> before;
    Step step;
    int32_t result;
    std::vector<Expect> expect;
};

int16_t RecordBytesAt(const ChannelRecord& record, size_t offset)
{
    std::array<uint8_t, ChannelLayout::Size> bytes{};
    ChannelRecord_Encode(record, bytes);
    return Le_GetI16(bytes.data() + offset);
}

// Encodes the whole live image to fetch one word. The lock covers just the encoding, since the
// word is then read from a private copy.
int16_t ImageBytesAt(size_t offset)
{
    auto bytes = std::make_unique<std::array<uint8_t, ImageLayout::Size>>();
    {
        ModelLockGuard lock;
        SettingsImage_Encode(Model_Image(), *bytes);
    }
    return Le_GetI16(bytes->data() + offset);
}

// Turns a channel and an offset inside its record into a position in the image. Channel 3 with
// GEQ(10) reads at Channels + 3 * ChannelLayout::Size + Geq + 20.
int16_t BytesAt(const Expect& e)
{
    switch (e.where) {
    case Where::Preset: {
        ModelLockGuard lock;
        return RecordBytesAt(Model_PresetImage()[e.channel], e.offset);
    }
    case Where::PresetName:
        return ImageBytesAt(ImageLayout::PresetNames + e.channel * PresetNameLayout::Size + e.offset);
    case Where::Live:
    default: return ImageBytesAt(ImageLayout::Channels + e.channel * ChannelLayout::Size + e.offset);
    }
}

int32_t Apply(const Step& s)
{
    if (s.text != nullptr) {
        return Glob_SetString(s.channel, s.id, s.text);
    }
    return Glob_SetValue(s.channel, s.id, s.value);
}

// Packs two characters in the order they lie in memory: Chars('P', 'a') is 0x6150. The casts to
// uint8_t keep a negative char from spreading its sign bits over the other byte.
constexpr int16_t Chars(char a, char b)
{
    return static_cast<int16_t>(static_cast<uint8_t>(a) | (static_cast<uint8_t>(b) << 8));
}

// Byte offsets of word k in a section, two bytes to a word. k is the low byte of the model id, so
// 0x70A pairs with GEQ(10) and 0x502 with CHAN(2).
constexpr size_t GEQ(int k) { return ChannelLayout::Geq + 2 * k; }
constexpr size_t PEQ(int k) { return ChannelLayout::Peq + 2 * k; }
constexpr size_t CHAN(int k) { return ChannelLayout::Chan + 2 * k; }

}  // namespace

using ModelTest = DeviceFixture;

constexpr Where L = Where::Live;
constexpr Where P = Where::Preset;
constexpr Where N = Where::PresetName;

// Ids carry the index in the low byte, the class above it, then the mode and, in the top two bits,
// the target. So 0x1708 adds to word 8 of class 0x700: the row that starts at -46 and adds -5
// would reach -51 and is held at -48. Word 4 of that class is no band, so it keeps 200.
TEST_F(ModelTest, ValuesLandAtTheirRecordOffsetsWithClampsTargetsAndLinks)
{
    const uint32_t inputLevelPreset = ModelId_Make(0x500, 2, MODEL_MODE_SET, MODEL_TARGET_PRESET);
    const uint32_t inputLevelBoth = ModelId_Make(0x500, 2, MODEL_MODE_SET, MODEL_TARGET_BOTH);
    const uint32_t inputLevelNone = ModelId_Make(0x500, 2, MODEL_MODE_SET, MODEL_TARGET_NONE);
    // An expected 720 is the value CHAN(2) has after the reset, so it proves that a record was
    // left alone. In the row with the cut channel name, byte 30 holds the 31st character, '0', and
    // byte 31 the terminator, hence Chars('0', 0). A link joins an even channel to the next odd
    // one, and the odd record takes the even one's content from whichever side the link is set.
    const std::vector<Row> rows = {
        {"graphic band gain clamps to +48", {}, {3, 0x70A, 60}, 0, {{3, L, GEQ(10), 48}}},
        {"graphic band gain clamps to -48", {}, {3, 0x70A, -60}, 0, {{3, L, GEQ(10), -48}}},
        {"graphic low cut is not a band", {}, {3, 0x704, 200}, 0, {{3, L, GEQ(4), 200}}},
        {"parametric gain only to +-1000", {}, {0, 0x604, 5000}, 0, {{0, L, PEQ(4), 1000}}},
        {"parametric gain only to -1000", {}, {0, 0x604, -5000}, 0, {{0, L, PEQ(4), -1000}}},
        {"delay clamps to 32767", {}, {2, 0x500, 40000}, 0, {{2, L, CHAN(0), 32767}}},
        {"colour clamps to -32767", {}, {2, 0xD01, -40000}, 0, {{2, L, ChannelLayout::Colour, -32767}}},
        {"icon clamps to 1000", {}, {2, 0xD00, 2000}, 0, {{2, L, ChannelLayout::Icon, 1000}}},
        {"input index", {}, {9, 0x100, 5}, 0, {{9, L, ChannelLayout::InputIndex, 5}}},
        {"on ignores the index", {}, {9, 0x2FF, 0}, 0, {{9, L, ChannelLayout::On, 0}}},
        {"2-band dynamics", {}, {1, 0x80E, 7}, 0, {{1, L, ChannelLayout::Dyn2 + 28, 7}}},
        {"3-band dynamics", {}, {1, 0x912, 24}, 0, {{1, L, ChannelLayout::Dyn3 + 36, 24}}},
        {"add -5 to -46 stops at -48", {{0, 0x708, -46}}, {0, 0x1708, -5}, 0, {{0, L, GEQ(8), -48}}},
        {"add to a parametric gain", {{0, 0x608, 10}}, {0, 0x1608, 7}, 0, {{0, L, PEQ(8), 17}}},
        {"target 1 writes only the preset record",
         {},
         {0, inputLevelPreset, 300},
         0,
         {{0, P, CHAN(2), 300}, {0, L, CHAN(2), 720}}},
        {"target 2 writes both", {}, {0, inputLevelBoth, 300}, 0, {{0, P, CHAN(2), 300}, {0, L, CHAN(2), 300}}},
        {"target 3 writes neither but counts",
         {},
         {0, inputLevelNone, 300},
         0,
         {{0, P, CHAN(2), 720}, {0, L, CHAN(2), 720}, {0, L, ChannelLayout::Counter, 1}}},
        {"a linked pair takes the value on both",
         {{4, 0x300, 1}},
         {5, 0x502, 300},
         0,
         {{4, L, CHAN(2), 300}, {5, L, CHAN(2), 300}, {3, L, CHAN(2), 720}}},
        {"linking copies the even record over the odd",
         {{6, 0x502, 100}, {6, 0xA00, 0, "Left"}, {7, 0x502, 200}},
         {7, 0x300, 1},
         0,
         {{7, L, CHAN(2), 100},
          {7, L, ChannelLayout::Name, 'L' | ('e' << 8)},
          {6, L, ChannelLayout::Link, 1},
          {7, L, ChannelLayout::Link, 1}}},
        {"linking from the even side copies too",
         {{6, 0x502, 100}, {7, 0x502, 200}},
         {6, 0x300, 1},
         0,
         {{7, L, CHAN(2), 100}, {6, L, ChannelLayout::Link, 1}, {7, L, ChannelLayout::Link, 1}}},
        {"a link value clamps to 1",
         {},
         {8, 0x300, 5},
         0,
         {{8, L, ChannelLayout::Link, 1}, {9, L, ChannelLayout::Link, 1}}},
        {"unlinking keeps both records",
         {{10, 0x300, 1}, {10, 0x502, 5}},
         {11, 0x300, 0},
         0,
         {{10, L, ChannelLayout::Link, 0}, {11, L, ChannelLayout::Link, 0}, {11, L, CHAN(2), 5}}},
        {"channel 64 writes every channel",
         {},
         {64, 0x502, 100},
         0,
         {{0, L, CHAN(2), 100},
          {63, L, CHAN(2), 100},
          {0, L, ChannelLayout::Counter, 1},
          {63, L, ChannelLayout::Counter, 1}}},
        {"linking copies the preset name too",
         {{6, 0xE00, 0, "show.psc"}, {7, 0xE00, 0, "x.pch"}},
         {7, 0x300, 1},
         0,
         {{7, N, PresetNameLayout::Kind, PRESET_KIND_SCENE}, {7, N, PresetNameLayout::Text, Chars('s', 'h')}}},
        {"a channel name is cut at 31",
         {},
         {2, 0xA00, 0, "0123456789012345678901234567890123456789"},
         0,
         {{2, L, ChannelLayout::Name + 30, Chars('0', 0)}, {2, L, ChannelLayout::Counter, 1}}},
        {"a name on a linked pair lands on both",
         {{4, 0x300, 1}},
         {5, 0xA00, 0, "Pair"},
         0,
         {{4, L, ChannelLayout::Name, Chars('P', 'a')}, {5, L, ChannelLayout::Name, Chars('P', 'a')}}},
        {"preset name kind .pch",
         {},
         {3, 0xE00, 0, "mix.pch"},
         0,
         {{3, N, PresetNameLayout::Kind, 1}, {3, N, 2, Chars('m', 'i')}}},
        {"preset name kind .psc", {}, {3, 0xE00, 0, "show.psc"}, 0, {{3, N, PresetNameLayout::Kind, 2}}},
        {"preset name holding both is a scene",
         {},
         {3, 0xE00, 0, "a.pch b.psc"},
         0,
         {{3, N, PresetNameLayout::Kind, 2}}},
        {"preset name holding neither",
         {{3, 0xE00, 0, "a.psc"}},
         {3, 0xE00, 0, "plain"},
         0,
         {{3, N, PresetNameLayout::Kind, 0}}},
        {"preset name on channel 64",
         {},
         {64, 0xE00, 0, "all.pch"},
         0,
         {{0, N, PresetNameLayout::Kind, 1}, {63, N, PresetNameLayout::Kind, 1}}},
        {"a string to a value class is refused", {}, {3, 0x500, 0, "x"}, -1, {{3, L, CHAN(0), 0}}},
        {"an index beyond a class is refused", {}, {0, 0x81A, 1}, -1, {{0, L, ChannelLayout::Counter, 0}}},
        {"a look index above 1 is refused", {}, {0, 0xD02, 1}, -1, {{0, L, ChannelLayout::Counter, 0}}},
        {"class 0 is refused", {}, {0, 0x005, 1}, -1, {}},
        {"a channel above 64 is refused", {}, {65, 0x502, 1}, -1, {{63, L, CHAN(2), 720}}},
        {"a negative channel is refused", {}, {-1, 0x502, 1}, -1, {{0, L, CHAN(2), 720}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Model_Clear();
        Setting_LoadBytes({});
        for (const Step& s : row.before) {
            // ASSERT ends the whole test here, later rows included, because a row whose setup
            // failed proves nothing; the EXPECTs below let the table go on.
            ASSERT_EQ(Apply(s), 0);
        }
        {
            ModelLockGuard lock;
            // Setup steps count as changes too. Zeroing the counters makes an expected Counter of
            // 1 mean that the tested step counted, and counted once.
            for (auto& record : Model_Image().channels) {
                record.counter = 0;
            }
        }
        EXPECT_EQ(Apply(row.step), row.result);
        for (const Expect& e : row.expect) {
            EXPECT_EQ(BytesAt(e), e.value) << "channel " << e.channel << " offset " << e.offset;
        }
    }
}

// Channel 64 stands for all 64 channels, so one call must move the image's change counter by 64.
TEST_F(ModelTest, CountersMoveOncePerChannelAndTheImageIsMarkedDirty)
{
    int16_t before = 0;
    {
        ModelLockGuard lock;
        before = Model_Image().changeCounter;
        EXPECT_EQ(Model_Image().dirty, 0);
    }
    ASSERT_EQ(Glob_SetValue(64, 0x502, 100), 0);
    ModelLockGuard lock;
    // The cast back to int16_t lets the difference survive a wrap: from 32767 the counter goes to
    // -32705, the difference is -65472, and its low 16 bits are 64.
    EXPECT_EQ(static_cast<int16_t>(Model_Image().changeCounter - before), 64);
    EXPECT_EQ(Model_Image().dirty, 1);
}

// Sets the link on the odd channel, yet the content still runs from 6 to 7. Name text and kind
// must both travel.
TEST_F(ModelTest, LinkingCopiesThePresetNameAndBumpsThePartnerOnce)
{
    ASSERT_EQ(Glob_SetString(6, 0xE00, "show.psc"), 0);
    ASSERT_EQ(Glob_SetString(7, 0xE00, "other.pch"), 0);
    {
        ModelLockGuard lock;
        // Unequal counters reveal whose record was kept: had channel 7 held on to its own, it
        // would end at 21.
        Model_Image().channels[6].counter = 10;
        Model_Image().channels[7].counter = 20;
    }
    ASSERT_EQ(Glob_SetValue(7, 0x300, 1), 0);
    char text[256] = {};
    ASSERT_EQ(Glob_GetString(7, 0xE00, text, sizeof text), 0);
    EXPECT_STREQ(text, "show.psc");
    ModelLockGuard lock;
    EXPECT_EQ(Model_Image().presetNames[7].kind, PRESET_KIND_SCENE);
    // Channel 7 took channel 6's record (counter 10); the partner (6) moved from 10 to 11 as its
    // link changed, and the written channel counted its own change.
    EXPECT_EQ(Model_Image().channels[6].counter, 11);
    EXPECT_EQ(Model_Image().channels[7].counter, 11);
}

// Channel names keep 31 characters and preset names 255, each followed by a terminator. A write
// reaches the linked partner or, through channel 64, all channels, while a read takes one real
// channel.
TEST_F(ModelTest, StringsAreCutTerminatedAndCoverLinkedPairsAndAllChannels)
{
    const std::string longName(40, 'x');
    ASSERT_EQ(Glob_SetString(2, 0xA00, longName), 0);
    char out[64] = {};
    ASSERT_EQ(Glob_GetString(2, 0xA00, out, sizeof out), 0);
    EXPECT_EQ(std::string(out), std::string(31, 'x'));

    // A short buffer gets what fits, three characters and the terminator, and the read still
    // returns 0.
    char small[4] = {};
    ASSERT_EQ(Glob_GetString(2, 0xA00, small, sizeof small), 0);
    EXPECT_STREQ(small, "xxx");

    const std::string longPreset(300, 'p');
    ASSERT_EQ(Glob_SetString(2, 0xE00, longPreset), 0);
    // Larger than the limit, so a length of 255 comes from the stored text and not from the
    // buffer.
    char preset[300] = {};
    ASSERT_EQ(Glob_GetString(2, 0xE00, preset, sizeof preset), 0);
    EXPECT_EQ(std::strlen(preset), 255u);

    ASSERT_EQ(Glob_SetValue(4, 0x300, 1), 0);
    ASSERT_EQ(Glob_SetString(5, 0xA00, "Pair"), 0);
    ASSERT_EQ(Glob_GetString(4, 0xA00, out, sizeof out), 0);
    EXPECT_STREQ(out, "Pair");

    ASSERT_EQ(Glob_SetString(64, 0xA00, "All"), 0);
    ASSERT_EQ(Glob_GetString(63, 0xA00, out, sizeof out), 0);
    EXPECT_STREQ(out, "All");

    EXPECT_EQ(Glob_SetString(0, 0x500, "x"), -1);
    EXPECT_EQ(Glob_SetString(65, 0xA00, "x"), -1);
    EXPECT_EQ(Glob_GetString(64, 0xA00, out, sizeof out), -1);
    EXPECT_EQ(Glob_GetString(-1, 0xA00, out, sizeof out), -1);
    EXPECT_NE(trace.Take().find("Error ModelId [0x0500]\n"), std::string::npos);
}

// The 77 is a marker that must survive the failed reads below, so a caller can preset a default.
TEST_F(ModelTest, ReadsAnswerTheirRulesAndLeaveOutputsAloneOnFailure)
{
    int32_t v = 77;
    // A return of 0 does not promise a value: 0xD02 succeeds and leaves the output untouched.
    EXPECT_EQ(Glob_GetValue(0, 0xD02, &v), 0);
    EXPECT_EQ(v, 77);
    EXPECT_EQ(Glob_GetValue(0, 0x81A, &v), -1);
    EXPECT_EQ(v, 77);
    EXPECT_EQ(Glob_GetValue(0, 0xA00, &v), -1);
    EXPECT_EQ(Glob_GetValue(0, 0x005, &v), -1);
    EXPECT_EQ(Glob_GetValue(64, 0x502, &v), -1);
    EXPECT_EQ(Glob_GetValue(-3, 0x502, &v), -1);
    EXPECT_EQ(v, 77);
    EXPECT_EQ(Glob_GetValue(0, 0xB05, &v), -1);
    EXPECT_EQ(v, 77);
    const std::string text = trace.Take();
    EXPECT_NE(text.find("[nCC(-1)] Error ModelId [0x081a]\n"), std::string::npos);
    EXPECT_NE(text.find("Error ModelId [0x0a00]\n"), std::string::npos);
    EXPECT_EQ(text.find("0x0b05"), std::string::npos);  // device words refuse silently

    ASSERT_EQ(Glob_SetValue(0, 0x70A, -30), 0);
    EXPECT_EQ(Glob_GetValue(0, 0x70A, &v), 0);
    EXPECT_EQ(v, -30);  // sign-extended
    // 0x70A & 0xF00 is 0x700, which with index 10 names 0x70A again, now in the preset record. The
    // live word stays at -30 and the preset one reads back 12.
    ASSERT_EQ(Glob_SetValue(0, ModelId_Make(0x70A & 0xF00, 10, 0, MODEL_TARGET_PRESET), 12), 0);
    EXPECT_EQ(Glob_GetValue(0, 0x70A, &v), 0);
    EXPECT_EQ(v, -30);
    EXPECT_EQ(Glob_GetValue(0, ModelId_Make(0x700, 10, 0, MODEL_TARGET_PRESET), &v), 0);
    EXPECT_EQ(v, 12);
}

// Words of classes 0xC00 and 0xF00 belong to no channel: the loop writes them through channel 5
// and reads them back through channel 0.
TEST_F(ModelTest, SystemValuesAreClampedOnEveryWrite)
{
    // Ranges differ from id to id. 0xC01 runs from 0 to 63, so 99 becomes 63; 0xC1A starts at 2,
    // so 0 is raised to 2. 0xC48 stops at the int16_t limit, so -70000 becomes -32768.
    const struct {
        uint32_t id;
        int32_t value;
        int32_t stored;
    } cases[] = {
        {0xC00, 'Z', 'F'},     {0xC00, 0, 'A'}, {0xC01, 99, 63}, {0xC01, -1, 0},        {0xC02, 3, 1},
        {0xC03, 2, 1},         {0xC06, 9, 2},   {0xC0D, -4, 0},  {0xC1A, 0, 2},         {0xC1A, 9, 7},
        {0xC1B, 8, 7},         {0xC1C, 2, 1},   {0xC22, 5, 2},   {0xC2F, 9, 4},         {0xC32, 7, 4},
        {0xC33, 12345, 9999},  {0xC33, -1, 0},  {0xC34, 9, 4},   {0xC04, 30000, 30000}, {0xC48, -70000, -32768},
        {0xF00, 70000, 32767}, {0xFFF, -5, -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id << " " << std::dec << c.value);
        ASSERT_EQ(Glob_SetValue(5, c.id, c.value), 0);
        int32_t v = 0;
        ASSERT_EQ(Glob_GetValue(0, c.id, &v), 0);
        EXPECT_EQ(v, c.stored);
    }
    ASSERT_EQ(Glob_SetValue(0, 0xC01, 60), 0);
    ASSERT_EQ(Glob_SetValue(0, 0x1C01, 10), 0);  // an add is clamped as well
    int32_t v = 0;
    ASSERT_EQ(Sys_GetC00(0xC01, &v), 0);
    EXPECT_EQ(v, 63);
    EXPECT_EQ(Sys_SetC00(0xC49, 1), -1);
    EXPECT_NE(trace.Take().find("Error ModelId [0x0c49]\n"), std::string::npos);
}

// Class 0xB00 words change this device's own entry, devices[0]. An accepted write calls the
// identityChanged hook and sets dirty, but leaves the change counter alone.
TEST_F(ModelTest, DeviceWordsAreEntryZeroAndRebuildTheIdentity)
{
    // A lambda without captures can still reach a static variable. It is set to 0 again below,
    // since a static keeps its value when the test is repeated in one process.
    static int rebuilt = 0;
    rebuilt = 0;
    ModelHooks hooks;
    hooks.identityChanged = [] { ++rebuilt; };
    Model_SetHooks(hooks);
    int16_t counter = 0;
    {
        ModelLockGuard lock;
        counter = Model_Image().changeCounter;
        Model_Image().dirty = 0;
    }
    EXPECT_EQ(Glob_SetValue(0, 0xB09, 12), 0);
    EXPECT_EQ(Glob_SetValue(0, 0xB0C, 20), 0);
    EXPECT_EQ(Glob_SetValue(0, 0xB10, -3), 0);
    EXPECT_EQ(Glob_SetValue(0, 0xB0A, 1), -1);
    EXPECT_EQ(rebuilt, 3);
    ModelLockGuard lock;
    const ClusterDeviceEntry& self = Model_Image().devices[0];
    EXPECT_EQ(self.deviceNumber, 12);
    EXPECT_EQ(self.adGain[0], 9);  // the AD level texts end at index 9
    EXPECT_EQ(self.daGain[0], 0);  // a negative word is stored as 0
    EXPECT_EQ(Model_Image().changeCounter, counter);
    EXPECT_EQ(Model_Image().dirty, 1);
    Model_SetHooks({});
}

// Equal images show that decoding restores the fields, and equal bytes that a second trip through
// the encoder changes nothing.
TEST_F(ModelTest, ImageRoundTripIsByteExact)
{
    auto image = std::make_unique<SettingsImage>();
    std::mt19937 random(7);
    auto i16 = [&] { return static_cast<int16_t>(random()); };
    image->version = SETTINGS_VERSION;
    image->dirty = 0;
    image->changeCounter = i16();
    image->deviceCount = 40;
    for (auto& e : image->devices) {
        e.present = static_cast<uint8_t>(random());
        e.inputMask = static_cast<uint8_t>(random());
        for (auto& m : e.inputMap)
            m = i16();
        e.deviceNumber = i16();
        e.slotEndpoint = i16();
        e.unseenPasses = i16();
        for (auto& g : e.adGain)
            g = i16();
        for (auto& g : e.daGain)
            g = i16();
        e.node.addressLength = static_cast<int32_t>(random());
        for (auto& b : e.node.address)
            b = static_cast<uint8_t>(random());
        e.node.serial = random();
        for (size_t i = 0; i + 1 < e.node.name.size(); ++i)
            e.node.name[i] = static_cast<char>('a' + random() % 26);
        e.node.productId = random();
    }
    for (auto& r : image->channels) {
        r.counter = static_cast<uint16_t>(random());
        r.inputIndex = i16();
        r.on = i16();
        r.link = i16();
        r.present = i16();
        r.icon = i16();
        r.colour = i16();
        for (auto& v : r.chan)
            v = i16();
        for (auto& v : r.peq)
            v = i16();
        for (auto& v : r.geq)
            v = i16();
        for (auto& v : r.dyn2)
            v = i16();
        for (auto& v : r.dyn3)
            v = i16();
        // The last character is left out: decoding ends a name after 31 characters, and a filled
        // final one would not come back equal.
        for (size_t i = 0; i + 1 < r.name.size(); ++i)
            r.name[i] = static_cast<char>('A' + random() % 26);
    }
    for (auto& p : image->presetNames) {
        p.kind = static_cast<uint16_t>(random() % 3);
        for (size_t i = 0; i + 1 < p.text.size(); ++i)
            p.text[i] = static_cast<char>('0' + random() % 10);
    }
    for (auto& v : image->f00)
        v = i16();
    for (auto& v : image->c00)
        v = i16();
    image->magic = SETTINGS_MAGIC;

    // The 0xEE fill exposes a byte that the encoder skips, both in the zero check on the reserved
    // area and in the comparison with the second encoding, whose buffer starts as zeros.
    std::vector<uint8_t> bytes(ImageLayout::Size, 0xEE);
    SettingsImage_Encode(*image, ImageBytes(bytes.data(), bytes.size()));
    EXPECT_EQ(bytes.size(), 39356u);
    EXPECT_EQ(Le_GetU32(bytes.data() + 39352), 0x659A317Cu);
    EXPECT_EQ(bytes[39352], 0x7C);
    EXPECT_EQ(Le_GetU16(bytes.data()), 16);
    for (size_t i = ImageLayout::Reserved; i < ImageLayout::Magic; ++i) {
        ASSERT_EQ(bytes[i], 0) << i;
    }
    for (int e = 0; e < CLUSTER_ENTRIES; ++e) {
        const uint8_t* entry = bytes.data() + ImageLayout::Cluster + e * ClusterLayout::Size;
        EXPECT_EQ(Le_GetU32(entry + ClusterLayout::AddressReference), 0u);  // never a pointer
        EXPECT_EQ(Le_GetU32(entry + 80), image->devices[e].node.serial);
        EXPECT_EQ(Le_GetU32(entry + 148), image->devices[e].node.productId);
    }
    EXPECT_EQ(Le_GetI16(bytes.data() + ImageLayout::C00 + 2 * 51), image->c00[51]);
    EXPECT_EQ(Le_GetI16(bytes.data() + ImageLayout::F00 + 2 * 255), image->f00[255]);
    EXPECT_EQ(Le_GetU16(bytes.data() + ImageLayout::PresetNames + 63 * 258), image->presetNames[63].kind);

    auto back = std::make_unique<SettingsImage>();
    SettingsImage_Decode(ConstImageBytes(bytes.data(), bytes.size()), *back);
    EXPECT_TRUE(*back == *image);
    std::vector<uint8_t> again(ImageLayout::Size);
    SettingsImage_Encode(*back, ImageBytes(again.data(), again.size()));
    EXPECT_EQ(again, bytes);
}

TEST_F(ModelTest, DecodersTerminateTexts)
{
    std::array<uint8_t, ChannelLayout::Size> bytes;
    // With no zero byte in the input, the terminator after 31 characters can come only from the
    // decoder.
    bytes.fill('Q');
    ChannelRecord record;
    ChannelRecord_Decode(bytes, record);
    EXPECT_EQ(std::strlen(record.name.data()), 31u);
}

// Needs no fixture, as the id functions work on plain numbers. 0x9A1B splits into target 2 and
// mode 1, both from the 9, then class 0xA00 and index 0x1B.
TEST(ModelId, FieldsDecode)
{
    constexpr ModelIdFields f = ModelId_Decode(0x9A1B);
    static_assert(f.index == 0x1B && f.cls == 0xA00 && f.mode == 1 && f.target == 2);
    static_assert(ModelId_Make(0x700, 5, MODEL_MODE_ADD, MODEL_TARGET_BOTH) == 0x9705);
    static_assert(ModelId_WireAddress(64, 0xC01) == 0x400C01);
    EXPECT_EQ(ModelId_Decode(0xFFFF).target, 3u);
}

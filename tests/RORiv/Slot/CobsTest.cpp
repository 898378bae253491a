#include "RORiv/Slot/Cobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Encode(const Bytes& in)
{
    Bytes out(Cobs_MaxEncodedSize(in.size()));
    const size_t n = Cobs_Encode(out, in);
    out.resize(n);
    return out;
}

Bytes Decode(const Bytes& in)
{
    Bytes out(in.size() + 1);
    const int n = Cobs_Decode(out, in);
    EXPECT_GE(n, 0);
    out.resize(static_cast<size_t>(n < 0 ? 0 : n));
    return out;
}

Bytes NonZeroRun(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(1 + i % 255);
    }
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

}  // namespace

TEST(Cobs, EncodeTableAndEachDecodesBack)
{
    const Bytes r253 = NonZeroRun(253);
    const Bytes r254 = NonZeroRun(254);
    const Bytes r255 = NonZeroRun(255);
    struct Case {
        Bytes in;
        Bytes wire;
    };
    const Case cases[] = {
        {{}, {0x01, 0x00}},
        {{0x11, 0x00, 0x22}, {0x02, 0x11, 0x02, 0x22, 0x00}},
        {{0x00}, {0x01, 0x01, 0x00}},
        {{0x00, 0x00}, {0x01, 0x01, 0x01, 0x00}},
        {{0x11, 0x22, 0x00, 0x33}, {0x03, 0x11, 0x22, 0x02, 0x33, 0x00}},
        {{0x11, 0x00}, {0x02, 0x11, 0x01, 0x00}},
        {r253, Cat({{0xFE}, r253, {0x00}})},
        {r254, Cat({{0xFF}, r254, {0x01, 0x00}})},
        {r255, Cat({{0xFF}, r254, {0x02, r255[254], 0x00}})},
        {Cat({r254, {0x00}}), Cat({{0xFF}, r254, {0x01, 0x01, 0x00}})},
        {Cat({{0x00}, r254}), Cat({{0x01, 0xFF}, r254, {0x01, 0x00}})},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(Encode(c.in), c.wire) << "case " << i;
        const Bytes body(c.wire.begin(), c.wire.end() - 1);
        EXPECT_EQ(Decode(body), c.in) << "case " << i;
    }
}

TEST(Cobs, DecoderTakesOddInputWithoutOverrun)
{
    struct Case {
        Bytes body;
        Bytes out;
    };
    const Case cases[] = {
        {{}, {}},
        {{0x00}, {}},  // a code of 0 counts as 1
        {{0x00, 0x00}, {0x00}},
        {{0x05, 0x11, 0x22}, {0x11, 0x22}},  // a block cut short by the end
        {{0x02, 0x11, 0x00, 0x02, 0x22}, {0x11, 0x00, 0x00, 0x22}},
        {{0xFF, 0x01}, {0x01}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Decode(cases[i].body), cases[i].out) << "case " << i;
    }
}

TEST(Cobs, BothDirectionsRefuseADestinationThatIsTooSmall)
{
    const Bytes in{1, 2, 3, 0, 4};
    Bytes out(Encode(in).size() - 1, 0xEE);
    EXPECT_EQ(Cobs_Encode(out, in), 0u);
    EXPECT_EQ(out, Bytes(out.size(), 0xEE));

    const Bytes body{0x04, 1, 2, 3, 0x02, 4};
    Bytes small(4);
    EXPECT_EQ(Cobs_Decode(small, body), -1);
    Bytes exact(5);
    EXPECT_EQ(Cobs_Decode(exact, body), 5);

    // A lone code byte decodes to nothing, even into a destination without storage.
    const Bytes lone{0xD0};
    EXPECT_EQ(Cobs_Decode(std::span<uint8_t>(), lone), 0);
}

TEST(Cobs, RandomRoundTrip)
{
    std::mt19937 rng(20261217);
    for (int round = 0; round < 2000; ++round) {
        const size_t n = rng() % 3000;
        const unsigned zeroEvery = 1 + rng() % 400;
        Bytes in(n);
        for (uint8_t& b : in) {
            b = rng() % zeroEvery == 0 ? 0 : static_cast<uint8_t>(1 + rng() % 255);
        }
        const Bytes wire = Encode(in);
        ASSERT_GE(wire.size(), 2u);
        ASSERT_LE(wire.size(), Cobs_MaxEncodedSize(n));
        ASSERT_EQ(wire.back(), 0);
        for (size_t i = 0; i + 1 < wire.size(); ++i) {
            ASSERT_NE(wire[i], 0) << "round " << round << " at " << i;
        }
        ASSERT_EQ(Decode(Bytes(wire.begin(), wire.end() - 1)), in) << "round " << round;
    }
}

TEST(SerialFrame, NodeRequestOnTheWire)
{
    Bytes out(16);
    const Bytes n{SERIAL_NODE_REQUEST};
    out.resize(SerialFrame_Encode(out, n));
    EXPECT_EQ(out, (Bytes{0x02, 0x6E, 0x02, 0x6E, 0x00}));
}

TEST(SerialFrame, SumIsSixteenBitsHighByteFirst)
{
    const Bytes payload(300, 0xFF);  // 300 * 255 = 76500 = 0x12AD4, kept as 0x2AD4
    EXPECT_EQ(SerialFrame_Sum(payload), 0x2AD4);
    Bytes wire(Cobs_MaxEncodedSize(302));
    wire.resize(SerialFrame_Encode(wire, payload));
    const Bytes decoded = Decode(Bytes(wire.begin(), wire.end() - 1));
    ASSERT_EQ(decoded.size(), 302u);
    EXPECT_EQ(decoded[300], 0x2A);
    EXPECT_EQ(decoded[301], 0xD4);
}

// Every length from none to past a few wide steps, at every offset in a buffer, and a largest
// frame: the sum is the plain sum of the bytes whatever the length's remainder or alignment.
TEST(SerialFrame, SumMatchesThePlainSumAtEveryLengthAndOffset)
{
    Bytes bytes(2100);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 131 + 7);
    }
    auto plain = [](const uint8_t* p, size_t n) {
        uint32_t s = 0;
        for (size_t i = 0; i < n; ++i) {
            s += p[i];
        }
        return static_cast<uint16_t>(s);
    };
    for (size_t offset = 0; offset < 16; ++offset) {
        for (size_t n = 0; n <= 70; ++n) {
            EXPECT_EQ(SerialFrame_Sum(std::span<const uint8_t>(bytes.data() + offset, n)),
                      plain(bytes.data() + offset, n))
                << offset << " " << n;
        }
    }
    EXPECT_EQ(SerialFrame_Sum(std::span<const uint8_t>(bytes.data() + 3, 2050)), plain(bytes.data() + 3, 2050));
}

TEST(SerialFrame, CheckDecodedTable)
{
    auto framed = [](Bytes payload) {
        const uint16_t sum = SerialFrame_Sum(payload);
        payload.push_back(static_cast<uint8_t>(sum >> 8));
        payload.push_back(static_cast<uint8_t>(sum));
        return payload;
    };
    EXPECT_EQ(SerialFrame_CheckDecoded(framed({'Q'})).size(), 1u);
    EXPECT_TRUE(SerialFrame_CheckDecoded(Bytes{0x00, 0x00}).empty());  // no payload
    Bytes wrong = framed({'Q', 1, 2});
    wrong.back() ^= 1;
    EXPECT_TRUE(SerialFrame_CheckDecoded(wrong).empty());
    EXPECT_EQ(SerialFrame_CheckDecoded(framed(Bytes(2048, 7))).size(), 2048u);
    EXPECT_TRUE(SerialFrame_CheckDecoded(framed(Bytes(2049, 7))).empty());

    Bytes out(8000);
    EXPECT_EQ(SerialFrame_Encode(out, Bytes(2049, 7)), 0u);
}

TEST(SerialIdentity, InfoRoundTripCutsTheNameAndAPartialPayloadChangesNothing)
{
    Bytes payload(SERIAL_NODE_INFO_CAPACITY);
    const std::string longName(80, 'x');
    const int n = SerialIdentity_EncodeInfo(payload, 1234567, longName.c_str(), 0x00010203);
    ASSERT_GT(n, 0);
    payload.resize(static_cast<size_t>(n));
    EXPECT_EQ(payload[0], 's');
    EXPECT_EQ(payload[1], 0x63);  // unsigned, 3 bytes: 1234567 = 0x12D687
    EXPECT_EQ(payload[2], 0x87);

    SerialPeerInfo info;
    ASSERT_TRUE(SerialIdentity_ParseInfo(payload, &info));
    EXPECT_EQ(info.serial, 1234567u);
    EXPECT_EQ(std::string(info.name), std::string(63, 'x'));
    EXPECT_EQ(info.productId, 0x00010203u);

    SerialPeerInfo kept;
    kept.serial = 99;
    std::strcpy(kept.name, "old");
    for (size_t cut = 0; cut < payload.size(); ++cut) {
        EXPECT_FALSE(SerialIdentity_ParseInfo(Bytes(payload.begin(), payload.begin() + cut), &kept)) << cut;
    }
    EXPECT_EQ(kept.serial, 99u);
    EXPECT_STREQ(kept.name, "old");
}

namespace {

// The framing as plainly as it can be written: the reference the encoder and decoder must match
// byte for byte.
Bytes ReferenceEncode(const Bytes& in)
{
    Bytes out{0};
    size_t code = 0;
    for (uint8_t b : in) {
        if (b == 0) {
            out[code] = static_cast<uint8_t>(out.size() - code);
            code = out.size();
            out.push_back(0);
            continue;
        }
        out.push_back(b);
        if (out.size() - code == 255) {
            out[code] = 0xFF;
            code = out.size();
            out.push_back(0);
        }
    }
    out[code] = static_cast<uint8_t>(out.size() - code);
    out.push_back(0);
    return out;
}

// -1 when room is too small, else the decoded bytes.
std::pair<int, Bytes> ReferenceDecode(const Bytes& body, size_t room)
{
    Bytes out;
    bool zeroPending = false;
    for (size_t in = 0; in < body.size();) {
        unsigned code = body[in++] == 0 ? 1u : body[in - 1];
        if (zeroPending) {
            if (out.size() == room) {
                return {-1, {}};
            }
            out.push_back(0);
        }
        const size_t copy = std::min<size_t>(code - 1, body.size() - in);
        if (copy > room - out.size()) {
            return {-1, {}};
        }
        out.insert(out.end(), body.begin() + static_cast<long>(in), body.begin() + static_cast<long>(in + copy));
        in += copy;
        zeroPending = code < 0xFF;
    }
    return {static_cast<int>(out.size()), out};
}

}  // namespace

// Frames of many words, with zeros at every spacing from 1 to 40 bytes, runs
// around the 254-byte block limit, and blocks whose codes change now and then: the wire matches
// the reference byte for byte and decodes back, into a destination of exactly the size and into
// one as long as the body (nothing written past either), and is refused by one a byte too small.
TEST(Cobs, WideFramesMatchTheReferenceAtEverySpacing)
{
    std::vector<Bytes> inputs;
    for (size_t every = 1; every <= 40; ++every) {
        for (size_t n : {size_t{15}, size_t{16}, size_t{17}, size_t{100}, size_t{2048}}) {
            Bytes in(n);
            for (size_t i = 0; i < n; ++i) {
                in[i] = i % every == every - 1 ? 0 : static_cast<uint8_t>(1 + (i * 37) % 255);
            }
            inputs.push_back(in);
        }
    }
    for (size_t run : {size_t{237}, size_t{238}, size_t{239}, size_t{253}, size_t{254}, size_t{255}, size_t{509}}) {
        for (size_t lead : {size_t{0}, size_t{3}, size_t{16}, size_t{31}}) {
            inputs.push_back(Cat({Bytes(lead, 0x44), {0x00}, NonZeroRun(run), {0x00}, NonZeroRun(40)}));
        }
    }
    std::mt19937 rng(41);
    for (int i = 0; i < 200; ++i) {
        Bytes in(1 + rng() % 2100);
        size_t every = 1 + rng() % 16;
        for (size_t k = 0; k < in.size(); ++k) {
            if (rng() % 64 == 0) {
                every = 1 + rng() % 16;  // the code changes from here on
            }
            in[k] = k % every == 0 ? 0 : static_cast<uint8_t>(1 + rng() % 255);
        }
        inputs.push_back(in);
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        const Bytes& in = inputs[i];
        const Bytes wire = ReferenceEncode(in);
        ASSERT_EQ(Encode(in), wire) << "input " << i;
        const Bytes body(wire.begin(), wire.end() - 1);
        Bytes exact(in.size() + 16, 0xEE);
        ASSERT_EQ(Cobs_Decode(std::span<uint8_t>(exact.data(), in.size()), body), static_cast<int>(in.size()))
            << "input " << i;
        ASSERT_EQ(Bytes(exact.begin(), exact.begin() + static_cast<long>(in.size())), in) << "input " << i;
        ASSERT_EQ(Bytes(exact.begin() + static_cast<long>(in.size()), exact.end()), Bytes(16, 0xEE)) << "input " << i;
        if (!in.empty()) {
            Bytes small(in.size() - 1);
            ASSERT_EQ(Cobs_Decode(small, body), -1) << "input " << i;
        }
        // With room for the whole body, as the serial receiver decodes: the frame is copied whole
        // and then moved one nearer after each block of 254.
        Bytes roomy(body.size() + 16, 0xEE);
        ASSERT_EQ(Cobs_Decode(std::span<uint8_t>(roomy.data(), body.size()), body), static_cast<int>(in.size()))
            << "input " << i;
        ASSERT_EQ(Bytes(roomy.begin(), roomy.begin() + static_cast<long>(in.size())), in) << "input " << i;
        ASSERT_EQ(Bytes(roomy.begin() + static_cast<long>(body.size()), roomy.end()), Bytes(16, 0xEE)) << "input " << i;
    }
}

// Any bytes at all, decoded into destinations of every size around what they yield, give what the
// reference gives: the same bytes, or the same refusal.
TEST(Cobs, ArbitraryBodiesDecodeAsTheReferenceDoes)
{
    std::mt19937 rng(43);
    for (int round = 0; round < 400; ++round) {
        Bytes body(rng() % 600);
        const unsigned spread = 1 + rng() % 20;
        for (uint8_t& b : body) {
            b = rng() % 3 == 0 ? static_cast<uint8_t>(rng() % spread) : static_cast<uint8_t>(rng());
        }
        const auto [full, decoded] = ReferenceDecode(body, body.size() + 1);
        ASSERT_GE(full, 0);
        for (size_t room :
             {size_t(full), size_t(full) + 1, size_t(full) + 20, size_t(full > 0 ? full - 1 : 0), size_t(full / 2)}) {
            const auto expected = ReferenceDecode(body, room);
            Bytes out(room + 16, 0xEE);
            const int n = Cobs_Decode(std::span<uint8_t>(out.data(), room), body);
            ASSERT_EQ(n, expected.first) << "round " << round << " room " << room;
            if (n >= 0) {
                ASSERT_EQ(Bytes(out.begin(), out.begin() + n), expected.second) << "round " << round;
            }
            ASSERT_EQ(Bytes(out.begin() + static_cast<long>(room), out.end()), Bytes(16, 0xEE)) << "round " << round;
        }
    }
}

// The encoder takes frames whose blocks are all short a vector step at a time from the end, and
// the others by walking their zeros; both must give the reference's bytes at every length around
// the steps, and with long runs at the start, across step edges and at the end.
TEST(Cobs, EveryShapeOfFrameEncodesAsTheReferenceDoes)
{
    std::mt19937 rng(17);
    const auto fill = [&rng](size_t n, unsigned zeroEvery) {
        Bytes in(n);
        for (uint8_t& b : in) {
            b = rng() % zeroEvery == 0 ? 0 : static_cast<uint8_t>(1 + rng() % 255);
        }
        return in;
    };
    std::vector<Bytes> frames;
    for (size_t n = 0; n <= 130; ++n) {
        frames.push_back(fill(n, 3));
        frames.push_back(fill(n, 40));
    }
    for (const size_t run : {252u, 253u, 254u, 255u, 508u, 509u, 600u}) {
        for (const size_t before : {0u, 1u, 31u, 32u, 33u, 95u}) {
            for (const size_t after : {0u, 1u, 17u, 64u}) {
                frames.push_back(Cat({fill(before, 2), NonZeroRun(run), fill(after, 2)}));
                frames.push_back(Cat({fill(before, 5), {0}, NonZeroRun(run), {0}, fill(after, 5)}));
            }
        }
    }
    for (int k = 0; k < 300; ++k) {
        frames.push_back(fill(rng() % 2100, 1 + rng() % 300));
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(Encode(frames[i]), ReferenceEncode(frames[i]))
            << "frame " << i << ", " << frames[i].size() << " bytes";
    }
}

namespace {

// Bytes that are never zero, from a seed, so runs of them can be placed exactly.
Bytes NonZero(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t& x : b) {
        x = static_cast<uint8_t>(1 + rng() % 255);
    }
    return b;
}

// The inputs that meet the vector steps' edges: every length up to 300 with zeros close and far,
// none, or only zeros; zeros one by one at the places around each 32- and 64-byte edge of frames
// that otherwise have short blocks; runs of 253, 254, 255 and 508 bytes without a zero starting
// at those edges and ending at the frame's end or at a zero; whole frames of zeros; and frames of
// the largest sizes.
std::vector<Bytes> EdgeInputs()
{
    std::vector<Bytes> inputs;
    std::mt19937 rng(5);
    const auto spaced = [&rng](size_t n, unsigned every) {
        Bytes in = NonZero(n, static_cast<uint32_t>(rng()));
        for (size_t i = 0; i < n; ++i) {
            if (rng() % every == 0) {
                in[i] = 0;
            }
        }
        return in;
    };
    for (size_t n = 0; n <= 300; ++n) {
        inputs.push_back(spaced(n, 4));
        inputs.push_back(spaced(n, 60));
        inputs.push_back(NonZero(n, static_cast<uint32_t>(n)));
        inputs.push_back(Bytes(n, 0));
    }
    const size_t edges[] = {0, 1, 2, 30, 31, 32, 33, 62, 63, 64, 65, 66, 126, 127, 128, 129};
    for (const size_t n : {size_t{63}, size_t{64}, size_t{65}, size_t{129}, size_t{2048}, size_t{2050}}) {
        for (const size_t edge : edges) {
            for (const size_t at : {edge, n - 1 - std::min(edge, n - 1)}) {
                if (at >= n) {
                    continue;
                }
                Bytes in = NonZero(n, static_cast<uint32_t>(at));
                for (size_t i = 40; i < n; i += 40) {
                    in[i] = 0;  // short blocks elsewhere
                }
                in[at] = 0;
                inputs.push_back(in);
                in[at] = 0x5A;
                if (at + 1 < n) {
                    in[at + 1] = 0;  // the zero one place on, so the edge's byte is data
                }
                inputs.push_back(in);
            }
        }
    }
    for (const size_t run : {size_t{253}, size_t{254}, size_t{255}, size_t{508}}) {
        for (const size_t start : edges) {
            const Bytes lead = spaced(start, 5);
            inputs.push_back(Cat({lead, NonZero(run, static_cast<uint32_t>(run + start))}));
            inputs.push_back(Cat({lead, {0}, NonZero(run, static_cast<uint32_t>(start)), {0}, spaced(70, 5)}));
            inputs.push_back(Cat({lead, NonZero(run, static_cast<uint32_t>(start + 1)), {0}}));
        }
    }
    for (const size_t n : {size_t{2048}, size_t{2049}, size_t{2050}, size_t{4000}}) {
        inputs.push_back(Bytes(n, 0));
        inputs.push_back(spaced(n, 4));
        inputs.push_back(spaced(n, 16));
        inputs.push_back(spaced(n, 250));
    }
    return inputs;
}

// The frame as the serial link sends it, done plainly: the payload, its byte sum high byte
// first, encoded by the reference.
Bytes ReferenceFrame(const Bytes& payload)
{
    uint32_t sum = 0;
    for (const uint8_t b : payload) {
        sum += b;
    }
    return ReferenceEncode(Cat({payload, {static_cast<uint8_t>(sum >> 8 & 0xFF), static_cast<uint8_t>(sum & 0xFF)}}));
}

}  // namespace

// The encoder gives the reference's bytes for inputs at the edges of the 254-byte blocks and of
// word and vector sizes, into a destination of exactly the encoded size and into a roomy one, writing nothing after the
// encoding in either; a destination a byte short is refused and left as it was.
TEST(Cobs, EncodesAsTheReferenceAtBlockAndWordEdges)
{
    const std::vector<Bytes> inputs = EdgeInputs();
    for (size_t i = 0; i < inputs.size(); ++i) {
        const Bytes& in = inputs[i];
        const Bytes wire = ReferenceEncode(in);
        for (const size_t room : {wire.size(), Cobs_MaxEncodedSize(in.size())}) {
            Bytes out(room + 64, 0xEE);
            ASSERT_EQ(Cobs_Encode(std::span<uint8_t>(out.data(), room), in), wire.size())
                << "input " << i << ", " << in.size() << " bytes";
            ASSERT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(wire.size())), wire)
                << "input " << i << ", " << in.size() << " bytes";
            ASSERT_EQ(Bytes(out.begin() + static_cast<long>(wire.size()), out.end()),
                      Bytes(out.size() - wire.size(), 0xEE))
                << "input " << i;
        }
        Bytes small(wire.size() - 1 + 64, 0xEE);
        ASSERT_EQ(Cobs_Encode(std::span<uint8_t>(small.data(), wire.size() - 1), in), 0u) << "input " << i;
        ASSERT_EQ(small, Bytes(small.size(), 0xEE)) << "input " << i;
    }
}

// The serial frame: the payload and its sum as the reference frames them, for the
// same inputs and for payloads whose sum has a zero byte (so the sum's bytes end blocks) or
// brings the payload's last block to 254 bytes and past.
TEST(SerialFrame, FramesAsTheReference)
{
    std::vector<Bytes> payloads;
    for (Bytes& in : EdgeInputs()) {
        if (in.size() <= SERIAL_MAX_PAYLOAD) {
            payloads.push_back(std::move(in));
        }
    }
    payloads.push_back({0x05});              // sum 0x0005
    payloads.push_back({0x80, 0x80});        // sum 0x0100
    payloads.push_back({0x00, 0x00, 0x00});  // sum 0x0000
    payloads.push_back(Bytes(257, 0xFF));    // sum 0xFEFF, a run past 254
    for (size_t run = 248; run <= 254; ++run) {
        for (const size_t zeros : {size_t{1}, size_t{2}}) {
            // A run ending the payload whose last byte makes the sum's low byte zero: the last
            // block then ends at the sum's high byte, or (small sums aside) grows by it.
            Bytes in = Cat({Bytes(zeros, 0), NonZero(run, static_cast<uint32_t>(run))});
            uint32_t sum = 0;
            for (size_t i = 0; i + 1 < in.size(); ++i) {
                sum += in[i];
            }
            in.back() = static_cast<uint8_t>(256 - sum % 256 == 256 ? 1 : 256 - sum % 256);
            payloads.push_back(in);
            in.back() = 0x33;  // and a sum of no zero byte
            payloads.push_back(in);
        }
    }
    for (size_t i = 0; i < payloads.size(); ++i) {
        const Bytes wire = ReferenceFrame(payloads[i]);
        for (const size_t room : {wire.size(), size_t{SERIAL_SEND_BUFFER_SIZE}}) {
            Bytes out(room + 64, 0xEE);
            ASSERT_EQ(SerialFrame_Encode(std::span<uint8_t>(out.data(), room), payloads[i]), wire.size())
                << "payload " << i << ", " << payloads[i].size() << " bytes";
            ASSERT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(wire.size())), wire)
                << "payload " << i << ", " << payloads[i].size() << " bytes";
            ASSERT_EQ(Bytes(out.begin() + static_cast<long>(wire.size()), out.end()),
                      Bytes(out.size() - wire.size(), 0xEE))
                << "payload " << i;
        }
    }
}

#include "RORiv/Node/NodeSrlz.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Buffer {
    explicit Buffer(int size) : bytes(static_cast<size_t>(size), 0xEE) { cursor = {size, bytes.data()}; }
    explicit Buffer(Bytes b) : bytes(std::move(b)) { cursor = {static_cast<int>(bytes.size()), bytes.data()}; }
    Bytes Written() const { return Bytes(bytes.begin(), bytes.begin() + (cursor.pos - bytes.data())); }
    Bytes bytes;
    SrlzCursor cursor;
};

Bytes PutInt(int32_t v)
{
    Buffer b(16);
    EXPECT_GT(Srlz_PutInt(&b.cursor, v), 0);
    return b.Written();
}

}  // namespace

TEST(NodeSrlz, IntegerExamples)
{
    struct Row {
        int32_t value;
        Bytes bytes;
    };
    const Row rows[] = {
        {0, {0x61, 0x00}},
        {255, {0x61, 0xFF}},
        {256, {0x62, 0x00, 0x01}},
        {0x11201F, {0x63, 0x1F, 0x20, 0x11}},
        {-1, {0x81, 0xFF}},
        {-128, {0x81, 0x80}},
        {-129, {0x82, 0x7F, 0xFF}},
        {-300, {0x82, 0xD4, 0xFE}},
        {127, {0x61, 0x7F}},
        {INT32_MAX, {0x64, 0xFF, 0xFF, 0xFF, 0x7F}},
        {INT32_MIN, {0x84, 0x00, 0x00, 0x00, 0x80}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(PutInt(row.value), row.bytes) << row.value;
        Buffer b(row.bytes);
        int32_t back = 12345;
        EXPECT_EQ(Srlz_GetInt(&b.cursor, &back), static_cast<int>(row.bytes.size()));
        EXPECT_EQ(back, row.value);
        EXPECT_EQ(b.cursor.left, 0);
    }
}

TEST(NodeSrlz, UnsignedAndStringExamples)
{
    Buffer b(32);
    EXPECT_EQ(Srlz_PutUInt(&b.cursor, 0x80000000u), 5);
    EXPECT_EQ(Srlz_PutString(&b.cursor, "PC"), 4);
    EXPECT_EQ(Srlz_PutString(&b.cursor, ""), 2);
    EXPECT_EQ(Srlz_PutNonNegInt(&b.cursor, 0), 2);
    EXPECT_EQ(b.Written(), (Bytes{0x64, 0x00, 0x00, 0x00, 0x80, 0xC0, 0x50, 0x43, 0x00, 0xC0, 0x00, 0x61, 0x00}));
}

TEST(NodeSrlz, ReaderEdgeCases)
{
    int32_t v = 0;
    Buffer a(Bytes{0x81, 0x7F});
    EXPECT_EQ(Srlz_GetInt(&a.cursor, &v), 2);
    EXPECT_EQ(v, 127);
    Buffer b(Bytes{0x82, 0x7F, 0xFF});
    EXPECT_EQ(Srlz_GetInt(&b.cursor, &v), 3);
    EXPECT_EQ(v, -129);
    Buffer c(Bytes{0x60});
    v = 99;
    EXPECT_EQ(Srlz_GetInt(&c.cursor, &v), 1);
    EXPECT_EQ(v, 0);
    // More than four value bytes keep the four least significant ones.
    Buffer d(Bytes{0x66, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
    uint32_t u = 0;
    EXPECT_EQ(Srlz_GetUInt(&d.cursor, &u), 7);
    EXPECT_EQ(u, 0x04030201u);
    Buffer e(Bytes{0x62, 0x34, 0x12});
    uint16_t s = 0;
    EXPECT_EQ(Srlz_GetUShort(&e.cursor, &s), 3);
    EXPECT_EQ(s, 0x1234);
    Buffer f(Bytes{0x42, 0x2C, 0x01, 0xAA});
    int length = 0;
    EXPECT_EQ(Srlz_GetBlockHeader(&f.cursor, &length), 3);
    EXPECT_EQ(length, 300);
    EXPECT_EQ(f.cursor.left, 1);
}

TEST(NodeSrlz, FailuresLeaveTheCursorAndPrintTheirLines)
{
    struct Row {
        const char* what;
        Bytes input;
        int (*read)(SrlzCursor*);
        int code;
        const char* message;
    };
    const Row rows[] = {
        {"uint of negative tag",
         {0x81, 0xFF},
         [](SrlzCursor* c) {
             uint32_t v;
             return Srlz_GetUInt(c, &v);
         },
         -23,
         "TagWrong\r\n"},
        {"nonneg of negative tag",
         {0x81, 0xFF},
         [](SrlzCursor* c) {
             int32_t v;
             return Srlz_GetNonNegInt(c, &v);
         },
         -23,
         "TagWrong\r\n"},
        {"int of string tag",
         {0xC0, 0x00},
         [](SrlzCursor* c) {
             int32_t v;
             return Srlz_GetInt(c, &v);
         },
         -23,
         "TagWrong\r\n"},
        {"int short",
         {0x63, 0x01, 0x02},
         [](SrlzCursor* c) {
             int32_t v;
             return Srlz_GetInt(c, &v);
         },
         -7,
         "BlockErr\r\n"},
        {"int empty",
         {},
         [](SrlzCursor* c) {
             int32_t v;
             return Srlz_GetInt(c, &v);
         },
         -7,
         "BlockErr\r\n"},
        {"string wrong tag",
         {0x61, 0x00},
         [](SrlzCursor* c) {
             char t[64];
             return Srlz_GetString(c, t);
         },
         -5,
         "BadMessage\r\n"},
        {"string unterminated",
         {0xC0, 'a', 'b'},
         [](SrlzCursor* c) {
             char t[64];
             return Srlz_GetString(c, t);
         },
         -5,
         "BadMessage\r\n"},
        {"block header short",
         {0x42, 0x01},
         [](SrlzCursor* c) {
             int n;
             return Srlz_GetBlockHeader(c, &n);
         },
         -7,
         "BlockErr\r\n"},
    };
    // Bytes parsed here are often a peer's: each place prints its first failure of a second and
    // counts the rest, so the lines are looked for in what all the rows printed.
    TraceCapture capture;
    std::string out;
    for (const auto& row : rows) {
        Buffer b(row.input);
        const SrlzCursor before = b.cursor;
        EXPECT_EQ(row.read(&b.cursor), row.code) << row.what;
        EXPECT_EQ(b.cursor.pos, before.pos) << row.what;
        EXPECT_EQ(b.cursor.left, before.left) << row.what;
        out += capture.Take();
    }
    for (const auto& row : rows) {
        EXPECT_NE(out.find(":[nCC(" + std::to_string(row.code) + ")] " + row.message), std::string::npos)
            << row.what << ": " << out;
    }
    EXPECT_EQ(Srlz_GetUInt(nullptr, nullptr), -23);
}

TEST(NodeSrlz, ShortBuffersRefuseWritesWithTheCursorUnchanged)
{
    TraceCapture capture;
    Buffer exact(2);
    EXPECT_EQ(Srlz_PutInt(&exact.cursor, 0), 2);
    EXPECT_EQ(exact.cursor.left, 0);

    Buffer one(1);
    EXPECT_EQ(Srlz_PutInt(&one.cursor, 0), -4);
    EXPECT_EQ(one.cursor.left, 1);
    EXPECT_EQ(one.bytes[0], 0xEE);
    EXPECT_NE(capture.Take().find(":[nCC(-4)] BufferTooSmall\r\n"), std::string::npos);

    Buffer three(3);
    EXPECT_EQ(Srlz_PutString(&three.cursor, "PC"), -4);
    EXPECT_EQ(Srlz_PutInt(&three.cursor, -129), 3);

    uint8_t data[4] = {1, 2, 3, 4};
    VQM_Block block{4, data};
    Buffer small(3);
    EXPECT_EQ(Srlz_PutBlock(&small.cursor, &block), -7);
    EXPECT_EQ(small.cursor.left, 3);
    EXPECT_NE(capture.Take().find(":[nSize(-7)] BlockErr\r\n"), std::string::npos);
    VQM_Block empty{0, nullptr};
    EXPECT_EQ(Srlz_PutBlock(&small.cursor, &empty), 0);
    Buffer fits(4);
    EXPECT_EQ(Srlz_PutBlock(&fits.cursor, &block), 4);
    EXPECT_EQ(fits.Written(), (Bytes{1, 2, 3, 4}));
}

TEST(NodeSrlz, LongStringIsCutTo63AndTheCursorPassesTheWholeText)
{
    const std::string text(70, 'x');
    Buffer b(100);
    ASSERT_EQ(Srlz_PutString(&b.cursor, text.c_str()), 72);
    Buffer r(b.Written());
    char dest[64];
    std::memset(dest, 'Q', sizeof dest);
    EXPECT_EQ(Srlz_GetString(&r.cursor, dest), 72);
    EXPECT_EQ(std::string(dest), std::string(63, 'x'));
    EXPECT_EQ(r.cursor.left, 0);
}

// Texts are read only into arrays that hold the serialiser's capacity: anything smaller, or a
// bare pointer, is refused when the program is compiled.
template <typename Destination>
concept TextDestination = requires(SrlzCursor* c, Destination& d)
{
    Srlz_GetString(c, d);
};
static_assert(TextDestination<char[SRLZ_STRING_CAPACITY]>);
static_assert(TextDestination<char[SRLZ_STRING_CAPACITY + 1]>);
static_assert(!TextDestination<char[SRLZ_STRING_CAPACITY - 1]>);
static_assert(!TextDestination<char*>);

TEST(NodeSrlz, RandomIntegersRoundTripWithTheFewestBytes)
{
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        const int32_t v = static_cast<int32_t>(rng()) >> (rng() % 32);
        const Bytes bytes = PutInt(v);
        const int64_t magnitude = v < 0 ? -(static_cast<int64_t>(v) + 1) : v;
        int needed = 1;
        while (needed < 4 && (magnitude >> (needed * 8 - (v < 0 ? 1 : 0))) != 0) {
            ++needed;
        }
        if (v >= 0) {
            needed = 1;
            while (needed < 4 && (static_cast<uint32_t>(v) >> (needed * 8)) != 0) {
                ++needed;
            }
        }
        ASSERT_EQ(bytes.size(), static_cast<size_t>(needed) + 1) << v;
        Buffer r(bytes);
        int32_t back = 0;
        ASSERT_EQ(Srlz_GetInt(&r.cursor, &back), static_cast<int>(bytes.size()));
        ASSERT_EQ(back, v);
    }
}

namespace {

// Every tag a reader can meet (both integer kinds, 0 to 6 value bytes, high bits set or not) reads
// the same whether the item ends its buffer or is followed by other bytes, and boundary values
// are written in the fewest bytes and read back.
TEST(NodeSrlz, IntegersReadTheSameAtTheEndOfABufferAndBeforeOtherBytes)
{
    for (uint8_t kind : {uint8_t{SrlzTag_Unsigned}, uint8_t{SrlzTag_Negative}}) {
        for (int n = 0; n <= 6; ++n) {
            for (uint8_t fill : {uint8_t{0x01}, uint8_t{0x7F}, uint8_t{0x80}, uint8_t{0xFE}}) {
                Bytes item{static_cast<uint8_t>(kind + n)};
                for (int i = 0; i < n; ++i) {
                    item.push_back(static_cast<uint8_t>(fill + i));
                }
                Bytes padded = item;
                padded.insert(padded.end(), 8, 0xA5);
                Buffer alone(item);
                Buffer followed(padded);
                int32_t a = 1;
                int32_t b = 2;
                ASSERT_EQ(Srlz_GetInt(&alone.cursor, &a), n + 1);
                ASSERT_EQ(Srlz_GetInt(&followed.cursor, &b), n + 1);
                EXPECT_EQ(a, b) << "kind " << int(kind) << " n " << n << " fill " << int(fill);
                EXPECT_EQ(followed.cursor.left, 8);
            }
        }
    }
    for (int32_t v : {0,         1,  127,  128,  255,  256,    65535,  65536,    0xFFFFFF, 0x1000000,
                      INT32_MAX, -1, -127, -128, -129, -32768, -32769, -8388608, -8388609, INT32_MIN}) {
        const Bytes bytes = PutInt(v);
        Bytes padded = bytes;
        padded.insert(padded.end(), 8, 0x5A);
        Buffer r(padded);
        int32_t back = 0;
        ASSERT_EQ(Srlz_GetInt(&r.cursor, &back), static_cast<int>(bytes.size())) << v;
        EXPECT_EQ(back, v);
    }
}

}  // namespace

namespace {

struct EdgeRow {
    int64_t value;  // as an int32_t when it fits, else as a uint32_t through Srlz_PutUInt only
    Bytes bytes;
};

// Every boundary where an integer item changes length, on both sides, in both kinds.
const EdgeRow kEdgeRows[] = {
    {0, {0x61, 0x00}},
    {127, {0x61, 0x7F}},
    {128, {0x61, 0x80}},
    {0xFF, {0x61, 0xFF}},
    {0x100, {0x62, 0x00, 0x01}},
    {0xFFFF, {0x62, 0xFF, 0xFF}},
    {0x10000, {0x63, 0x00, 0x00, 0x01}},
    {0xFFFFFF, {0x63, 0xFF, 0xFF, 0xFF}},
    {0x1000000, {0x64, 0x00, 0x00, 0x00, 0x01}},
    {INT32_MAX, {0x64, 0xFF, 0xFF, 0xFF, 0x7F}},
    {0x80000000LL, {0x64, 0x00, 0x00, 0x00, 0x80}},
    {0xFFFFFFFFLL, {0x64, 0xFF, 0xFF, 0xFF, 0xFF}},
    {-1, {0x81, 0xFF}},
    {-128, {0x81, 0x80}},
    {-129, {0x82, 0x7F, 0xFF}},
    {-32768, {0x82, 0x00, 0x80}},
    {-32769, {0x83, 0xFF, 0x7F, 0xFF}},
    {-8388608, {0x83, 0x00, 0x00, 0x80}},
    {-8388609, {0x84, 0xFF, 0xFF, 0x7F, 0xFF}},
    {INT32_MIN, {0x84, 0x00, 0x00, 0x00, 0x80}},
};

bool FitsInt(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Puts the row's value with the writer its kind uses, in a buffer of `room` bytes set to 0xEE
// followed by four guard bytes that no writer may touch.
struct PutResult {
    int rc;
    SrlzCursor before;
    SrlzCursor after;
    Bytes bytes;
};
PutResult PutEdge(const EdgeRow& row, int room, bool viaUInt)
{
    Buffer b(room + 4);
    b.cursor.left = room;
    const SrlzCursor before = b.cursor;
    const int rc = viaUInt ? Srlz_PutUInt(&b.cursor, static_cast<uint32_t>(row.value))
                           : Srlz_PutInt(&b.cursor, static_cast<int32_t>(row.value));
    return {rc, before, b.cursor, b.bytes};
}

}  // namespace

// The bytes of each boundary value are pinned, written with exactly the room they need and with
// much more; one byte less is refused with nothing written; every cut of an item is refused on
// reading with the cursor and the destination unchanged.
TEST(NodeSrlz, EdgeValuesPinTheirBytesAndEveryShortBufferFails)
{
    // The failure lines have a test of their own; each place prints one a second, so whether a
    // line shows here depends on the tests run before. Here they are only kept off the console.
    TraceCapture capture;
    for (const auto& row : kEdgeRows) {
        const int size = static_cast<int>(row.bytes.size());
        std::vector<bool> writers;
        if (FitsInt(row.value)) {
            writers.push_back(false);
        }
        if (row.value >= 0) {
            writers.push_back(true);
        }
        for (bool viaUInt : writers) {
            SCOPED_TRACE(testing::Message() << row.value << (viaUInt ? " as uint" : " as int"));
            for (int room : {size, size + 1, 16}) {
                const PutResult put = PutEdge(row, room, viaUInt);
                EXPECT_EQ(put.rc, size);
                EXPECT_EQ(put.after.pos, put.before.pos + size);
                EXPECT_EQ(put.after.left, room - size);
                Bytes expected = row.bytes;
                expected.resize(static_cast<size_t>(room) + 4, 0xEE);
                EXPECT_EQ(put.bytes, expected) << "room " << room;
            }
            const PutResult refused = PutEdge(row, size - 1, viaUInt);
            EXPECT_EQ(refused.rc, -4);
            EXPECT_EQ(refused.after.pos, refused.before.pos);
            EXPECT_EQ(refused.after.left, refused.before.left);
            EXPECT_EQ(refused.bytes, Bytes(static_cast<size_t>(size) + 3, 0xEE));
        }

        SCOPED_TRACE(testing::Message() << row.value);
        for (int extra : {0, 1, 8}) {
            Bytes input = row.bytes;
            input.insert(input.end(), static_cast<size_t>(extra), 0xA5);
            if (FitsInt(row.value)) {
                Buffer b(input);
                int32_t v = 77;
                EXPECT_EQ(Srlz_GetInt(&b.cursor, &v), size);
                EXPECT_EQ(v, static_cast<int32_t>(row.value));
                EXPECT_EQ(b.cursor.left, extra);
            }
            Buffer u(input);
            uint32_t uv = 77;
            const int urc = Srlz_GetUInt(&u.cursor, &uv);
            if (row.value >= 0) {
                EXPECT_EQ(urc, size);
                EXPECT_EQ(uv, static_cast<uint32_t>(row.value));
                EXPECT_EQ(u.cursor.left, extra);
            } else {
                EXPECT_EQ(urc, -23);
                EXPECT_EQ(uv, 77u);
                EXPECT_EQ(u.cursor.left, size + extra);
            }
        }
        for (int cut = 0; cut < size; ++cut) {
            Buffer b(Bytes(row.bytes.begin(), row.bytes.begin() + cut));
            int32_t v = 77;
            uint32_t uv = 77;
            EXPECT_EQ(Srlz_GetInt(&b.cursor, &v), -7) << "cut " << cut;
            EXPECT_EQ(Srlz_GetUInt(&b.cursor, &uv), -7) << "cut " << cut;
            EXPECT_EQ(b.cursor.left, cut);
            EXPECT_EQ(b.cursor.pos, b.bytes.data());
            EXPECT_EQ(v, 77);
            EXPECT_EQ(uv, 77u);
        }
    }
}

namespace {

// The reading rule as plain steps: the item must lie within the bytes left, then its kind must
// be one the reader takes; the value is shifted in from its top byte down, starting from all
// ones for a negative item whose top byte has bit 7 set.
struct Reference {
    int rc;
    uint32_t value;
};
Reference ReferenceRead(const Bytes& in, bool signedReader)
{
    if (in.empty()) {
        return {-7, 0};
    }
    const int n = in[0] & 0x0F;
    if (static_cast<int>(in.size()) < n + 1) {
        return {-7, 0};
    }
    const int kind = in[0] & 0xF0;
    if (kind != SrlzTag_Unsigned && (!signedReader || kind != SrlzTag_Negative)) {
        return {-23, 0};
    }
    uint32_t v = kind == SrlzTag_Negative && n > 0 && (in[static_cast<size_t>(n)] & 0x80) != 0 ? 0xFFFFFFFFu : 0u;
    for (int i = n; i >= 1; --i) {
        v = (v << 8) | in[static_cast<size_t>(i)];
    }
    return {n + 1, v};
}

}  // namespace

// Every tag byte, with every number of bytes after it up to more than the longest item, reads as
// the plain rule says through each integer reader: the same result, value and cursor, and on a
// failure nothing read and nothing stored.
TEST(NodeSrlz, EveryTagAndLengthReadsAsThePlainRule)
{
    TraceCapture capture;
    for (int tag = 0; tag < 256; ++tag) {
        for (int left = 0; left <= 18; ++left) {
            for (uint8_t fill : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0x80}, uint8_t{0xC3}}) {
                Bytes in;
                if (left > 0) {
                    in.push_back(static_cast<uint8_t>(tag));
                }
                for (int i = 1; i < left; ++i) {
                    in.push_back(static_cast<uint8_t>(fill ^ (i * 0x11)));
                }
                SCOPED_TRACE(testing::Message() << "tag " << tag << " left " << left << " fill " << int(fill));
                const Reference s = ReferenceRead(in, true);
                const Reference u = ReferenceRead(in, false);
                const auto check = [&](const Reference& want, auto read, uint32_t mask) {
                    Buffer b(in);
                    const int rc = read(&b.cursor);
                    EXPECT_EQ(rc, want.rc);
                    EXPECT_EQ(b.cursor.pos, b.bytes.data() + (want.rc > 0 ? want.rc : 0));
                    EXPECT_EQ(b.cursor.left, left - (want.rc > 0 ? want.rc : 0));
                    return want.value & mask;
                };
                int32_t i = 0x5EED;
                uint32_t w = 0x5EED;
                int32_t nn = 0x5EED;
                uint16_t h = 0x5EED;
                const uint32_t si = check(
                    s, [&](SrlzCursor* c) { return Srlz_GetInt(c, &i); }, 0xFFFFFFFFu);
                EXPECT_EQ(static_cast<uint32_t>(i), s.rc > 0 ? si : 0x5EEDu);
                const uint32_t uw = check(
                    u, [&](SrlzCursor* c) { return Srlz_GetUInt(c, &w); }, 0xFFFFFFFFu);
                EXPECT_EQ(w, u.rc > 0 ? uw : 0x5EEDu);
                check(
                    u, [&](SrlzCursor* c) { return Srlz_GetNonNegInt(c, &nn); }, 0xFFFFFFFFu);
                EXPECT_EQ(static_cast<uint32_t>(nn), u.rc > 0 ? uw : 0x5EEDu);
                const uint32_t uh = check(
                    u, [&](SrlzCursor* c) { return Srlz_GetUShort(c, &h); }, 0xFFFFu);
                EXPECT_EQ(h, u.rc > 0 ? uh : 0x5EEDu);
                // A reader without a destination still checks and moves the cursor the same way.
                check(
                    s, [](SrlzCursor* c) { return Srlz_GetInt(c, nullptr); }, 0);
                check(
                    u, [](SrlzCursor* c) { return Srlz_GetUInt(c, nullptr); }, 0);
                if (HasFailure()) {
                    return;
                }
            }
        }
    }
}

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

/*
 * Checks the byte layouts and accept-or-reject rules of the socket slot's wire format, working on
 * buffers in memory and opening no socket. Small helpers assemble datagrams and padded text fields
 * byte by byte, so expected bytes do not come from the encoders being tested. Encoders are
 * compared with literal byte strings, and in the address, request and reply tests the same bytes
 * are then parsed back. The rejection cases start from a well-formed message or header and spoil
 * it. Each test builds its own buffers, so the tests can run in any order.
 */
#include "RORiv/Node/ByteOrder.h"
#include "RORiv/Node/NodeSrlz.h"
#include "RORiv/Slot/SocketWire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The length field and the real payload size are separate arguments, so a header can announce more
// or fewer bytes than follow it.
Bytes Datagram(uint32_t magic, uint32_t length, size_t payloadBytes)
{
    Bytes d(8 + payloadBytes, 0x5A);
    Be_PutU32(d.data(), magic);
    Be_PutU32(d.data() + 4, length);
    return d;
}

// The terminator comes from the zero fill, not from the copy, so s must be shorter than field; a
// longer text would overrun the buffer.
Bytes Text(const char* s, size_t field = 64)
{
    Bytes b(field, 0);
    std::memcpy(b.data(), s, std::strlen(s));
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

// Each row gives the bytes held and, separately, the size the datagram is said to have had. An
// accepted row needs 8 + length to equal that size and length to be at most 2048, which makes 2056
// bytes the largest frame. In the row cut by the receive, 8 + 2992 does equal 3000, so the length
// limit or the missing bytes must reject it.
TEST(SocketDatagram, AcceptanceTable)
{
    struct Case {
        const char* what;
        Bytes received;
        size_t size;
        SocketDatagramCheck expected;
    };
    const Bytes magicOnly{0x87, 0x51, 0x63, 0x42};
    // In 32-bit arithmetic 0xFFFFFFFC + 8 wraps to 4, so a check that adds the header to the
    // length and only looks for too few bytes would let these 8 bytes through.
    const Bytes wrap = Datagram(SOCKET_DATAGRAM_MAGIC, 0xFFFFFFFCu, 0);
    const Case cases[] = {
        {"header only, length 0", Datagram(SOCKET_DATAGRAM_MAGIC, 0, 0), 8, SocketDatagramCheck::Ok},
        {"largest frame", Datagram(SOCKET_DATAGRAM_MAGIC, 2048, 2048), 2056, SocketDatagramCheck::Ok},
        {"length 10, 20 bytes", Datagram(SOCKET_DATAGRAM_MAGIC, 10, 20), 28, SocketDatagramCheck::BadSize},
        {"length 20, 10 bytes", Datagram(SOCKET_DATAGRAM_MAGIC, 20, 10), 18, SocketDatagramCheck::BadSize},
        {"empty", Bytes{}, 0, SocketDatagramCheck::BadSize},
        {"magic only", magicOnly, 4, SocketDatagramCheck::BadSize},
        {"seven bytes", Bytes(wrap.begin(), wrap.begin() + 7), 7, SocketDatagramCheck::BadSize},
        {"length that wraps with the header", wrap, 8, SocketDatagramCheck::BadSize},
        {"length 2049", Datagram(SOCKET_DATAGRAM_MAGIC, 2049, 2049), 2057, SocketDatagramCheck::BadSize},
        {"cut by the receive", Datagram(SOCKET_DATAGRAM_MAGIC, 2992, 2048), 3000, SocketDatagramCheck::BadSize},
        {"wrong magic", Datagram(0x87516343, 4, 4), 12, SocketDatagramCheck::BadMagic},
        {"little-endian magic", Datagram(0x42635187, 0, 0), 8, SocketDatagramCheck::BadMagic},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SocketDatagram_Check(c.received, c.size), c.expected) << c.what;
    }
}

TEST(SocketDatagram, HeaderIsBigEndian)
{
    uint8_t header[8];
    SocketDatagram_PutHeader(header, 0x0102);
    EXPECT_EQ(Bytes(header, header + 8), (Bytes{0x87, 0x51, 0x63, 0x42, 0x00, 0x00, 0x01, 0x02}));
}

// The IP and the port each follow one leading byte and are stored low byte first: 0xC0A80114
// becomes 14 01 A8 C0, and 50000, which is 0xC350, becomes 50 C3. That gives 1 + 4 + 1 + 2 = 8
// bytes, the count both calls return.
TEST(SocketAddress, SlotAddressIsTwoUnsignedFields)
{
    uint8_t bytes[32];
    SrlzCursor put{32, bytes};
    ASSERT_EQ(Socket_PutAddress(&put, plat::UdpEndpoint{0xC0A80114, 50000}), 8);
    EXPECT_EQ(Bytes(bytes, bytes + 8), (Bytes{0x64, 0x14, 0x01, 0xA8, 0xC0, 0x62, 0x50, 0xC3}));

    SrlzCursor get{8, bytes};
    plat::UdpEndpoint e;
    ASSERT_EQ(Socket_GetAddress(&get, &e), 8);
    EXPECT_EQ(e.ip, 0xC0A80114u);
    EXPECT_EQ(e.port, 50000);

    // Six bytes hold the whole IP field and the port's leading byte but not the port, so the read
    // must fail with a negative result.
    SrlzCursor cut{6, bytes};
    EXPECT_LT(Socket_GetAddress(&cut, &e), 0);
}

TEST(SocketSearch, RequestGoldenBytes)
{
    // The buffer is larger than the 76-byte request and filled with 0xEE, so the zero padding
    // after the name has to be written by the encoder.
    Bytes out(80, 0xEE);
    ASSERT_EQ(SocketSearch_EncodeRequest(out, "Desk", 0x01020304), 76u);
    out.resize(76);
    const Bytes expected =
        Cat({{0x12, 0x34, 0x56, 0x78}, Text("Desk"), {0x01, 0x02, 0x03, 0x04}, {0x80, 0x05, 0x00, 0x00}});
    EXPECT_EQ(out, expected);

    SocketSearchRequest r;
    ASSERT_TRUE(SocketSearch_ParseRequest(out, &r));
    EXPECT_STREQ(r.name, "Desk");
    EXPECT_EQ(r.serial, 0x01020304u);
    EXPECT_EQ(r.command, 0x8005);
}

TEST(SocketSearch, ReplyGoldenBytesAndParse)
{
    SocketIdentity id;
    id.serial = 1234567;
    std::strcpy(id.name, "Desk");
    id.productId = 0x00A1B2C3;
    id.dataPort = 50000;
    Bytes out(156);
    ASSERT_EQ(SocketSearch_EncodeReply(out, id), 156u);
    // The fields add up to 5 * 4 + 2 * 64 + 2 * 4 = 156 bytes. Serial 1234567 is 0x0012D687 and
    // port 50000 is 0xC350, both high byte first, unlike the slot address checked at the end.
    const Bytes expected = Cat({{0x12, 0x34, 0x56, 0x78},
                                {0x00, 0x12, 0xD6, 0x87},
                                {0xC3, 0x50, 0x00, 0x00},
                                {0x00, 0xA1, 0xB2, 0xC3},
                                {0x00, 0x00, 0x00, 0x05},
                                Text("1234567_Desk_SLOT"),
                                Text("Desk"),
                                {0, 0, 0, 0},
                                {0, 0, 0, 1}});
    EXPECT_EQ(out, expected);

    SocketSearchResult r;
    ASSERT_EQ(SocketSearch_ParseReply(out, 156, 0x0A000002, &r), SocketReplyCheck::Ok);
    EXPECT_EQ(r.serial, 1234567u);
    EXPECT_EQ(r.dataPort, 50000);
    EXPECT_EQ(r.productId, 0x00A1B2C3u);
    EXPECT_STREQ(r.name, "Desk");
    EXPECT_STREQ(r.serviceText, "1234567_Desk_SLOT");
    EXPECT_EQ(r.versionMajor, 0u);
    EXPECT_EQ(r.versionMinor, 1u);
    // The node's address is where the reply came from, at the port it names.
    EXPECT_EQ(Bytes(r.address, r.address + r.addressLength), (Bytes{0x64, 0x02, 0x00, 0x00, 0x0A, 0x62, 0x50, 0xC3}));
}

// The size argument and the bytes held must both be 156; one byte more, one byte less, or a size
// of 400 over 156 bytes is malformed.
TEST(SocketSearch, ReplyParseIsStrictAndTextsStayInTheirFields)
{
    SocketIdentity id;
    id.serial = 5;
    std::strcpy(id.name, "N");
    Bytes good(156);
    SocketSearch_EncodeReply(good, id);
    SocketSearchResult r;

    Bytes longer = good;
    longer.push_back(0);
    EXPECT_EQ(SocketSearch_ParseReply(longer, 157, 1, &r), SocketReplyCheck::Malformed);
    EXPECT_EQ(SocketSearch_ParseReply(Bytes(good.begin(), good.end() - 1), 155, 1, &r), SocketReplyCheck::Malformed);
    EXPECT_EQ(SocketSearch_ParseReply(good, 400, 1, &r), SocketReplyCheck::Malformed);
    Bytes magic = good;
    magic[0] ^= 1;
    EXPECT_EQ(SocketSearch_ParseReply(magic, 156, 1, &r), SocketReplyCheck::Malformed);
    Bytes kind = good;
    // Byte 19 is the low byte of the fifth 32-bit field, which holds 5 in a good reply. Another
    // value there gives OtherKind, which is kept apart from Malformed.
    kind[19] = 4;
    EXPECT_EQ(SocketSearch_ParseReply(kind, 156, 1, &r), SocketReplyCheck::OtherKind);

    // Texts without a terminator are cut to 63 characters, never read past their field.
    Bytes unterminated = good;
    // Overwrites both 64-byte text fields, at offsets 20 and 84, so neither holds a terminator and
    // an unbounded read of the first would run on into the second.
    std::memset(unterminated.data() + 20, 'A', 128);
    ASSERT_EQ(SocketSearch_ParseReply(unterminated, 156, 1, &r), SocketReplyCheck::Ok);
    EXPECT_EQ(std::string(r.serviceText), std::string(63, 'A'));
    EXPECT_EQ(std::string(r.name), std::string(63, 'A'));
}

TEST(SocketSearch, ServiceTextIsCutTo63Characters)
{
    char text[SOCKET_TEXT_SIZE];
    // The full text would be 8 + 63 + 5 = 76 characters, so the cut to 63 drops the suffix and the
    // end of the name while the serial stays whole.
    const std::string name(63, 'n');
    SocketSearch_FormatServiceText(text, 1234567, name.c_str());
    EXPECT_EQ(std::strlen(text), 63u);
    EXPECT_EQ(std::string(text, 8), "1234567_");
    SocketSearch_FormatServiceText(text, 7, "Desk");
    EXPECT_STREQ(text, "7_Desk_SLOT");
}

TEST(SocketSearch, RequestVerdictTable)
{
    // Encodes a valid request, then overwrites the magic at offset 0 and the command at 72 (4 + 64
    // + 4). The resize comes last, so both writes stay inside the 76 bytes whatever size is asked
    // for.
    auto request = [](uint32_t magic, uint32_t serial, uint16_t command, size_t size = 76) {
        Bytes b(76);
        SocketSearch_EncodeRequest(b, "Other", serial);
        Be_PutU32(b.data(), magic);
        Be_PutU16(b.data() + 72, command);
        b.resize(size, 0);
        return b;
    };
    constexpr uint32_t own = 4242;
    struct Case {
        const char* what;
        Bytes bytes;
        SocketRequestVerdict expected;
    };
    // Bit 0 is the only bit shared by the three answered commands, and 0x8006 lacks it. The
    // own-serial row differs from the first row only in its serial.
    const Case cases[] = {
        {"search", request(SOCKET_SEARCH_MAGIC, 1, 0x8005), SocketRequestVerdict::Answer},
        {"command 0x0001", request(SOCKET_SEARCH_MAGIC, 1, 0x0001), SocketRequestVerdict::Answer},
        {"command 0x8105", request(SOCKET_SEARCH_MAGIC, 1, 0x8105), SocketRequestVerdict::Answer},
        {"command 0x8006", request(SOCKET_SEARCH_MAGIC, 1, 0x8006), SocketRequestVerdict::NotForMe},
        {"own serial", request(SOCKET_SEARCH_MAGIC, own, 0x8005), SocketRequestVerdict::FromMyself},
        {"wrong magic", request(0x12345679, 1, 0x8005), SocketRequestVerdict::Malformed},
        {"75 bytes", request(SOCKET_SEARCH_MAGIC, 1, 0x8005, 75), SocketRequestVerdict::Malformed},
        {"77 bytes", request(SOCKET_SEARCH_MAGIC, 1, 0x8005, 77), SocketRequestVerdict::Malformed},
        {"empty", Bytes{}, SocketRequestVerdict::Malformed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SocketSearch_JudgeRequest(c.bytes, own, nullptr), c.expected) << c.what;
    }
}

// The expected delays are the serial's last two decimal digits. 0xFFFFFFFF is 4294967295 and gives
// 95, so the serial has to be treated as unsigned.
TEST(SocketSearch, ReplyDelayBySerial)
{
    EXPECT_EQ(SocketSearch_ReplyDelayMs(1234567), 67u);
    EXPECT_EQ(SocketSearch_ReplyDelayMs(100), 0u);
    EXPECT_EQ(SocketSearch_ReplyDelayMs(0xFFFFFFFFu), 95u);
}

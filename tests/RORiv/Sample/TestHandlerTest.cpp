// The test handler: query answers, the simulated upload with each of its statuses, and the
// length checks on what a peer sends.
#include "RORiv/Sample/SampleTree.h"
#include "VQKernel/VQDebug.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

Bytes Start(uint8_t target, uint32_t size)
{
    Bytes p(12, 0);
    p[0] = TESTHANDLER_UPLOAD_START;
    p[1] = target;
    p[8] = static_cast<uint8_t>(size >> 24);
    p[9] = static_cast<uint8_t>(size >> 16);
    p[10] = static_cast<uint8_t>(size >> 8);
    p[11] = static_cast<uint8_t>(size);
    return p;
}

Bytes Chunk(uint8_t sequence, const Bytes& data, int claimed = -1)
{
    const int length = claimed >= 0 ? claimed : static_cast<int>(data.size());
    Bytes p(4 + data.size());
    p[0] = TESTHANDLER_UPLOAD_DATA;
    p[1] = sequence;
    p[2] = static_cast<uint8_t>(length >> 8);
    p[3] = static_cast<uint8_t>(length);
    for (size_t i = 0; i < data.size(); ++i) {
        p[4 + i] = data[i];
    }
    return p;
}

Bytes Answer(uint8_t status)
{
    // Serial number 1234567 = 0x0012D687, big-endian.
    return Bytes{TESTHANDLER_UPLOAD_ANSWER, status, 0, 0, 0x00, 0x12, 0xD6, 0x87};
}

Bytes QueryAnswer(const std::string& text)
{
    Bytes b(text.size() + 2, 0);
    b[0] = TESTHANDLER_QUERY;
    for (size_t i = 0; i < text.size(); ++i) {
        b[1 + i] = static_cast<uint8_t>(text[i]);
    }
    return b;
}

class TestHandler : public ::testing::Test {
protected:
    void SetUp() override { tree.Build(); }

    // Sends a payload from the probe to the handler (locally, or through DSP 1 and back) and
    // returns the answer payload.
    Bytes Ask(Bytes payload, bool throughDsp = false)
    {
        tree.probe.responses.clear();
        if (throughDsp) {
            tree.ProbeSend(-1, Bytes{0x61, 3, 0x61, 1, 0x61, 1}, std::move(payload));
        } else {
            tree.ProbeSend(1, {}, std::move(payload));
        }
        for (int i = 0; i < 10 && tree.probe.responses.empty(); ++i) {
            tree.Tick();
        }
        return tree.probe.responses.empty() ? Bytes{} : tree.probe.responses.back();
    }

    SampleTree tree;
    TraceCapture trace;
};

TEST_F(TestHandler, QueriesAnswerThePlatformVersion)
{
    struct Case {
        Bytes query;
        std::string answer;
    } cases[] = {
        {{0x80, 'R', 'A', 'R', 0}, "Platform V9_99"},
        {{0x80, 'R', 'A', 'R', ' ', 'B', 0}, "Platform Boot N.A."},
        {{0x80, 'R', 'A', 'R', ' ', 'C', 0}, "Platform V9_99"},
        {{0x80, 'X', 'Y', 'Z', 'W', 0}, "XYZ?"},
        {{0x80, 'R', 0}, "R?"},
        {{0x80, 0}, "?"},
        {{0x80}, "?"},
        // No zero byte: the query ends with the payload.
        {{0x80, 'R', 'A', 'R', ' ', 'B'}, "Platform Boot N.A."},
        // The zero byte ends the query even when more bytes follow.
        {{0x80, 'R', 'A', 'R', 0, 'B'}, "Platform V9_99"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ask(c.query), QueryAnswer(c.answer)) << c.answer;
    }
    // The same answer comes back through the DSP slot.
    EXPECT_EQ(Ask(Bytes{0x80, 'R', 'A', 'R', 0}, true), QueryAnswer("Platform V9_99"));
}

TEST_F(TestHandler, QueryTraceShowsTheTextUpToThePayloadsEnd)
{
    trace.Take();
    Ask(Bytes{0x80, 'R', 'A', 'R'});
    EXPECT_EQ(trace.Take(), "TestHandler::RAR\r\n");
    // A peer's control bytes are shown, not obeyed.
    Ask(Bytes{0x80, 'R', 0x1B, '[', '2', 'J', '\n'});
    EXPECT_EQ(trace.Take(), "TestHandler::R\\x1b[2J\\x0a\r\n");
}

TEST_F(TestHandler, BootUploadRunsToCompleteAndProgramsForItsTime)
{
    EXPECT_EQ(Ask(Start(1, 2048)), Answer(2));
    EXPECT_EQ(Ask(Chunk(0, Bytes(1024, 0x11))), Answer(2));
    trace.Take();
    const uint64_t before = SampleTree::SleptMs();
    EXPECT_EQ(Ask(Chunk(1, Bytes(1024, 0x22))), Answer(1));
    // Erase 1,000 ms, then 25 ms for each of the two kilobytes.
    EXPECT_EQ(SampleTree::SleptMs() - before, 1050u);
    const std::string out = trace.Take();
    EXPECT_NE(out.find("[  1]\r"), std::string::npos) << out;
    EXPECT_NE(out.find("Erased RevOra Boot...\n(   2k)\r(   1k)\r\nDone!\n"), std::string::npos) << out;
    EXPECT_EQ(TestHandler_Node()->upload.expected, 0u);
    EXPECT_EQ(TestHandler_Node()->upload.buffer, nullptr);
    // Nothing is expected any more: a further chunk gets the last answer again.
    EXPECT_EQ(Ask(Chunk(2, Bytes(4, 0))), Answer(1));
}

TEST_F(TestHandler, FlashUploadKeepsTheMagicWordWhereverTheChunksEnd)
{
    Bytes image(100);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(i);
    }
    EXPECT_EQ(Ask(Start(2, 100)), Answer(2));
    EXPECT_EQ(TestHandler_Node()->upload.offset, TESTHANDLER_FLASH_OFFSET);
    EXPECT_EQ(TestHandler_Node()->upload.magicOffset, TESTHANDLER_MAGIC_OFFSET);
    // A first chunk shorter than the word's offset: nothing is patched yet.
    EXPECT_EQ(Ask(Chunk(0, Bytes(image.begin(), image.begin() + 10))), Answer(2));
    EXPECT_FALSE(TestHandler_Node()->upload.magicKept);
    EXPECT_EQ(Ask(Chunk(1, Bytes(image.begin() + 10, image.begin() + 58))), Answer(2));
    EXPECT_FALSE(TestHandler_Node()->upload.magicKept);
    EXPECT_EQ(Ask(Chunk(2, Bytes(image.begin() + 58, image.begin() + 70))), Answer(2));
    const TestHandlerUpload& u = TestHandler_Node()->upload;
    ASSERT_TRUE(u.magicKept);
    EXPECT_EQ(u.magic, 0x3B3A3938u);
    EXPECT_EQ(Bytes(u.buffer.get() + 54, u.buffer.get() + 62), (Bytes{54, 55, 0xFF, 0xFF, 0xFF, 0xFF, 60, 61}));
    EXPECT_EQ(u.offset, TESTHANDLER_FLASH_OFFSET + 70);
    trace.Take();
    const uint64_t before = SampleTree::SleptMs();
    EXPECT_EQ(Ask(Chunk(3, Bytes(image.begin() + 70, image.end()))), Answer(1));
    EXPECT_EQ(SampleTree::SleptMs() - before, 7025u);
    EXPECT_NE(trace.Take().find("Erased RevOra Flash...\n(   1k)\rWr Magic NA\n\nDone!\n"), std::string::npos);
}

// Statuses that end an upload, and the requests that do not hold what they claim.
TEST_F(TestHandler, ErrorStatusesEndTheUpload)
{
    // Unknown target.
    EXPECT_EQ(Ask(Start(5, 16)), Answer(3));
    EXPECT_EQ(TestHandler_Node()->upload.expected, 0u);
    // Wrong sequence number as the first chunk.
    EXPECT_EQ(Ask(Start(1, 16)), Answer(2));
    EXPECT_EQ(Ask(Chunk(1, Bytes(4, 0))), Answer(5));
    EXPECT_EQ(TestHandler_Node()->upload.expected, 0u);
    EXPECT_EQ(Ask(Chunk(0, Bytes(4, 0))), Answer(5));  // ended: the answer stays
    // A chunk longer than the bytes still expected.
    EXPECT_EQ(Ask(Start(1, 16)), Answer(2));
    EXPECT_EQ(Ask(Chunk(0, Bytes(10, 0))), Answer(2));
    EXPECT_EQ(Ask(Chunk(1, Bytes(7, 0))), Answer(6));
    EXPECT_EQ(TestHandler_Node()->upload.buffer, nullptr);
    // A size beyond the cap is refused before anything is allocated.
    EXPECT_EQ(Ask(Start(2, TESTHANDLER_MAX_UPLOAD + 1)), Answer(7));
    EXPECT_EQ(Ask(Start(1, 0xFFFFFFFF)), Answer(7));
    EXPECT_EQ(TestHandler_Node()->upload.buffer, nullptr);
    EXPECT_EQ(Ask(Start(1, TESTHANDLER_MAX_UPLOAD)), Answer(2));
}

TEST_F(TestHandler, RequestsShorterThanTheirFieldsAreBadMessages)
{
    EXPECT_EQ(Ask(Start(1, 16)), Answer(2));
    const Bytes bad{'E', 0x81, 0xFB};  // -5
    trace.Take();
    // A start without its size field.
    EXPECT_EQ(Ask(Bytes{0x81, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x10}), bad);
    // Data without its length field, and a chunk length beyond the bytes that arrived.
    EXPECT_EQ(Ask(Bytes{0x82, 0, 0}), bad);
    EXPECT_EQ(Ask(Chunk(0, Bytes(8, 0), 9)), bad);
    EXPECT_EQ(Ask(Chunk(0, Bytes(8, 0), 0xFFFF)), bad);
    EXPECT_NE(trace.Take().find("BadMessage\r\n"), std::string::npos);
    // None of them touched the upload: it goes on from sequence 0.
    EXPECT_EQ(TestHandler_Node()->upload.expected, 16u);
    EXPECT_EQ(Ask(Chunk(0, Bytes(16, 0))), Answer(1));
}

TEST_F(TestHandler, UnknownKindAndEmptyPayload)
{
    trace.Take();
    EXPECT_EQ(Ask(Bytes{0x90, 'x'}), (Bytes{'E', 0x81, 0xF5}));
    EXPECT_NE(trace.Take().find("Not implemeted cmd [144]\r\n"), std::string::npos);
    EXPECT_EQ(Ask(Bytes{}), (Bytes{'E', 0x81, 0xFB}));
}

TEST(TestHandlerAppend, ChunkThatDoesNotFitWritesNothing)
{
    TestHandlerUpload u;
    u.buffer.reset(new uint8_t[8]);
    u.bufferSize = 8;
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(TestHandler_AppendData(&u, data, 6));
    EXPECT_FALSE(TestHandler_AppendData(&u, data, 3));
    EXPECT_EQ(u.writePosition, 6u);
    EXPECT_TRUE(TestHandler_AppendData(&u, data, 2));
    EXPECT_FALSE(TestHandler_AppendData(&u, data, 1));
    TestHandlerUpload none;
    EXPECT_FALSE(TestHandler_AppendData(&none, data, 0));
}

TEST(TestHandlerInit, AnswersCarryTheLocalSerialNumber)
{
    SampleTree tree;
    TestHandler_Node()->localInfo = [](char*, uint32_t* serial) { *serial = 0x01020304; };
    tree.Build();
    // Build resets the handler; install the stand-in again and initialise once more.
    TestHandler_Node()->localInfo = [](char*, uint32_t* serial) { *serial = 0x01020304; };
    TestHandler_Init(TestHandler_Node());
    tree.ProbeSend(1, {}, Start(9, 4));
    tree.Tick();
    ASSERT_EQ(tree.probe.responses.size(), 1u);
    EXPECT_EQ(tree.probe.responses[0], (Bytes{0x83, 3, 0, 0, 1, 2, 3, 4}));
}

}  // namespace

// A meter request end to end: the window thread selects, the request goes out through the UDP
// slot to the unit's meter endpoint, and the unit's acknowledgement ends the wait.
#include "GlobFixture.h"

#include "device/services/VQMeter.h"

namespace {

// The address that AddUnit gives to unit 1; the first test expects the request frame to go to
// exactly these bytes.
const Bytes kUnit{0x64, 0x02, 0x00, 0x00, 0x0A, 0x62, 0x10, 0x27};

class MeterNet : public GlobFixture {
protected:
    // The tree has to be assembled before the remote endpoints are built and the init event is
    // sent through it. The model guard taken near the end is held until SetUp returns.
    void SetUp() override
    {
        GlobFixture::SetUp();
        Meter_Reset();
        AppHost_TreeParts parts;
        parts.serialDevice = &serial.device;
        parts.socketDevice = &socket.device;
        parts.global = &Glob_Node()->head;
        parts.network = &Net_Node()->head;
        parts.meter = &Meter_Node()->head;
        AppHost_AssembleTree(parts);
        Node_BuildRemoteEndpoints();
        Node_Call(Node_Creator(), enVQM_evtInit);
        Net_Node()->enabled.store(0);
        AddUnit(1, "unit", 77, 0x03, 1, kUnit);
        ModelLockGuard lock;
        // The unit feeds channels 4 and 5, so selecting channel 4 alone must yield a request that
        // names just that one.
        Model_Image().devices[1].inputMap[0] = 4;
        Model_Image().devices[1].inputMap[1] = 5;
    }
    void TearDown() override
    {
        Meter_Reset();
        GlobFixture::TearDown();
    }
};

TEST_F(MeterNet, RequestGoesToTheUnitsMeterEndpointAndItsAckEndsTheWait)
{
    std::vector<Frame> requests;
    trace.Take();
    RunClient(
        [] {
            Meter_Select(4, 1);
            return 0;
        },
        [&](const Frame& f) {
            requests.push_back(f);
            Bytes ack{'E', 0x61, 0x00};
            // The acknowledgement is queued as coming from the address the request went to, as the
            // unit's own answer would.
            socket.inbox.emplace_back(MakeFrame('R', Bytes{0x61, METER_ENDPOINT}, ack, {}), f.address);
        });
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].address, kUnit);
    MeterRequest decoded;
    // The length is checked first because the command byte is read next and then cut off: the
    // decoder starts behind it.
    ASSERT_GE(requests[0].payload.size(), 1u);
    EXPECT_EQ(requests[0].payload[0], METER_CMD_REQUEST);
    ASSERT_EQ(MeterMsg_DecodeRequest(std::span<const uint8_t>(requests[0].payload).subspan(1), &decoded), 0);
    EXPECT_EQ(decoded.endpoint, METER_ENDPOINT);
    ASSERT_EQ(decoded.n, 1);
    EXPECT_EQ(decoded.channels[0], 4);
    EXPECT_EQ(trace.Take().find("timeout"), std::string::npos);
    EXPECT_EQ(Meter_Node()->pending.load(), -1);
}

TEST_F(MeterNet, NoAckEndsTheWaitAfterASecond)
{
    trace.Take();
    // The empty frame handler answers nothing, so the wait inside the call runs out.
    const int r = RunClient([] { return Meter_SendRequest(Meter_Node(), 1, MeterRequest{}); }, [](const Frame&) {});
    EXPECT_EQ(r, enVQM_ccErrorAck);
    EXPECT_NE(trace.Take().find("Meter::Wait for response timeout 1 sec.\n"), std::string::npos);
}

}  // namespace

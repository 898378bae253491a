// Read-back after crossed edits, on a fake clock: a station with a unit that runs channel 5 and a
// second station among its observers. Only when this station's own change and the other
// station's update of the same class cross does it ask the unit (command 131) for that class,
// once the channel has been quiet and its own updates have reached the unit; the answer is shown
// and passed on to nobody.
#include "GlobUnitFixture.h"

#include <cstdio>

namespace {

constexpr int32_t kChannel = 4;
const uint32_t kBand = ModelId_GeqGain(3);

class GlobReadBack : public GlobUnitFixture {
protected:
    GlobReadBack() : GlobUnitFixture(kChannel) {}

    void OwnChange(int32_t value)
    {
        Glob_SetValue(kChannel, kBand, value);
        Glob_QueueOwnChange(kChannel, kBand, value);
    }
    void PeerUpdate(int32_t value) { OtherStationUpdates(kBand, value); }

    // Runs the clock, acknowledging every update; the get requests sent meanwhile, each with the
    // time it left. The unit answers a get with unitValue for the band.
    std::vector<std::pair<uint32_t, Frame>> Run(uint32_t ms, int32_t unitValue)
    {
        std::vector<std::pair<uint32_t, Frame>> gets;
        for (uint32_t t = 0; t < ms; t += 20) {
            g_globNow += 20;
            Tick();
            for (const Frame& f : Sent(socket)) {
                if (f.payload.empty()) {
                    continue;
                }
                if (f.payload[0] == GLOB_CMD_UPDATE) {
                    const Decoded d = DecodeItems(f.payload);
                    for (const GlobItem& item : d.items) {
                        updatesAfterAnswer += answered && item.value == unitValue ? 1 : 0;
                    }
                    if (f.address == kUnit && !unitAcknowledges) {
                        continue;  // lost on the way: the station sends it again
                    }
                    if (f.address == kUnit && unitAcknowledgedAt == 0) {
                        unitAcknowledgedAt = g_globNow.load();
                    }
                    Ack(socket, f.address, 0);
                } else if (f.payload[0] == GLOB_CMD_GET) {
                    gets.emplace_back(g_globNow.load(), f);
                    GlobItem item;
                    item.address = ModelId_WireAddress(kChannel, kBand);
                    item.value = unitValue;
                    Bytes out(64);
                    out.resize(static_cast<size_t>(
                        GlobMsg_EncodeItems(out, GLOB_CMD_GET, 9, std::span<const GlobItem>(&item, 1))));
                    Respond(socket, f.address, out);
                    answered = true;
                }
            }
        }
        return gets;
    }
    bool answered = false;
    int updatesAfterAnswer = 0;
    // While false the unit leaves the station's updates unanswered; the time of its first
    // acknowledgement since unitAcknowledgedAt was last cleared.
    bool unitAcknowledges = true;
    uint32_t unitAcknowledgedAt = 0;
};

TEST_F(GlobReadBack, OnlyCrossedChangesAreReadBackFromTheUnit)
{
    // The other station's update may have left it up to its resend horizon before it arrives
    // here (its first sends lost), and may reach the unit that long after it left: an own change
    // and an update that close may have reached the unit in either order.
    const struct {
        const char* name;
        bool own;
        bool peer;
        int32_t apartMs;  // the update arrives this long after the own change (negative: before it)
        bool readBack;
    } cases[] = {
        {"own change alone", true, false, 0, false},
        {"update alone", false, true, 0, false},
        {"update 40 ms after the own change", true, true, 40, true},
        {"update 1.5 s after the own change, its first send lost", true, true, 1500, true},
        {"own change 2 s after the update, which the unit may take later", true, true, -2000, true},
        {"update 7 s after the own change, past every resend", true, true, 7000, false},
        {"own change 7 s after the update, past every resend", true, true, -7000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Glob_ReadBackReset();
        answered = false;
        updatesAfterAnswer = 0;
        OwnChange(0);
        Run(GLOB_CROSS_WINDOW_MS + 1000, 0);  // all sent and acknowledged, the crossing window past
        const bool ownFirst = c.apartMs >= 0;
        if (c.own && ownFirst) {
            OwnChange(-14);
        }
        if (c.peer && !ownFirst) {
            PeerUpdate(2);
        }
        Run(static_cast<uint32_t>(ownFirst ? c.apartMs : -c.apartMs), 0);
        if (c.peer && ownFirst) {
            PeerUpdate(2);
        }
        if (c.own && !ownFirst) {
            OwnChange(-14);
        }
        const uint32_t lastChange = g_globNow.load();
        const auto gets = Run(3000, 2);
        int32_t shown = 0;
        Glob_GetValue(kChannel, kBand, &shown);
        std::printf("%s: %zu gets, band shows %i\n", c.name, gets.size(), static_cast<int>(shown));
        ASSERT_EQ(gets.size(), c.readBack ? 1u : 0u);
        if (!c.readBack) {
            continue;
        }
        // Asked once the channel was quiet, for the whole class, whatever the station held.
        EXPECT_GE(gets[0].first - lastChange, GLOB_READ_BACK_QUIET_MS);
        EXPECT_EQ(gets[0].second.address, kUnit);
        uint8_t want[32];
        const uint32_t ids[] = {MODEL_CLASS_GEQ};
        const int n = GlobMsg_EncodeGetRequest(want, -1, kChannel, 1, ids);
        EXPECT_EQ(gets[0].second.payload, Bytes(want, want + n));
        EXPECT_EQ(shown, 2);
        EXPECT_EQ(updatesAfterAnswer, 0) << "what the unit answered is passed on to nobody";
        bool notified = false;
        for (int code : Notified()) {
            notified = notified || code == kChannel;
        }
        EXPECT_TRUE(notified);
    }
}

// Both stations change the band at once; this station's update reaches the unit last, so the unit
// runs -14. The other station's update to this station is lost, and so is this station's
// acknowledgement of its first resend: its value arrives here a second after the change and
// again a second later, after this station has read back. The station must end on what the unit
// runs, within a second of each arrival, and ask a bounded number of times.
TEST_F(GlobReadBack, AnUpdateThatArrivesOnlyByItsResendsIsReadBack)
{
    OwnChange(0);
    Run(3000, 0);
    OwnChange(-14);
    Run(GLOB_RESEND_MS + 60, -14);
    PeerUpdate(2);
    const auto first = Run(1000, -14);
    int32_t shown = 0;
    Glob_GetValue(kChannel, kBand, &shown);
    ASSERT_EQ(first.size(), 1u) << "the update that came by its resend crossed the own change";
    EXPECT_EQ(shown, -14);

    PeerUpdate(2);  // the same content once more
    const auto second = Run(1000, -14);
    Glob_GetValue(kChannel, kBand, &shown);
    EXPECT_EQ(second.size(), 1u) << "the repeated update is read back at once";
    EXPECT_EQ(shown, -14);

    const uint32_t horizon = GLOB_MAX_SENDS * GLOB_RESEND_MS + GLOB_RESEND_MS;
    const auto rest = Run(3 * horizon, -14);
    Glob_GetValue(kChannel, kBand, &shown);
    EXPECT_EQ(shown, -14);
    EXPECT_LE(rest.size(), 1u) << "one follow-up after the horizon at most";
}

// The other station's update may reach the unit only by a resend, after this station read back:
// the unit then runs it and nothing more arrives here. So a read-back is followed by a second
// one once the other nodes' resend horizon has passed, and by one at once when another update
// of the class arrives meanwhile; the second asks for no third.
TEST_F(GlobReadBack, ReadBackIsAskedAgainAfterTheResendHorizonAndOnALaterUpdate)
{
    const uint32_t horizon = GLOB_MAX_SENDS * GLOB_RESEND_MS + GLOB_RESEND_MS;
    OwnChange(0);
    Run(3000, 0);
    OwnChange(-14);
    Run(40, 0);
    PeerUpdate(2);
    const uint32_t lastChange = g_globNow.load();
    ASSERT_EQ(Run(3000, 2).size(), 1u) << "the crossing is read back";

    // The other station's update reaches the unit late: it runs 5 from now on.
    const auto again = Run(horizon, 5);
    int32_t shown = 0;
    Glob_GetValue(kChannel, kBand, &shown);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_GE(again[0].first - lastChange, horizon);
    EXPECT_EQ(shown, 5);
    EXPECT_EQ(Run(3 * horizon, 5).size(), 0u) << "the second read-back asks for no third";

    // A crossing read back, then another update of the class from the other station after the
    // crossing window but before the follow-up: the unit may run something else by then, so it
    // is asked at once.
    OwnChange(-10);
    Run(1000, 5);
    PeerUpdate(3);
    ASSERT_EQ(Run(3000, 3).size(), 1u);
    Run(GLOB_CROSS_WINDOW_MS - 4000 + 100, 3);
    PeerUpdate(4);
    const auto onUpdate = Run(1000, 8);
    Glob_GetValue(kChannel, kBand, &shown);
    EXPECT_EQ(onUpdate.size(), 1u);
    EXPECT_EQ(shown, 8);
}

}  // namespace

namespace {

// A unit that acknowledges the station's own update late would answer a get with what it ran
// before the update: the read-back waits until the update has reached it, however long the
// channel has been quiet, and then asks once.
TEST_F(GlobReadBack, AUnitThatAcknowledgesLateIsAskedOnlyOnceTheOwnUpdateReachedIt)
{
    OwnChange(0);
    Run(3000, 0);
    unitAcknowledges = false;
    OwnChange(-14);
    Run(40, 0);
    PeerUpdate(2);
    // Quiet for longer than the read-back waits, while the update goes out again and again.
    EXPECT_TRUE(Run(3 * GLOB_RESEND_MS - 200, 2).empty()) << "asked before the own update reached the unit";
    unitAcknowledges = true;
    unitAcknowledgedAt = 0;
    const auto gets = Run(3000, 2);
    ASSERT_EQ(gets.size(), 1u);
    ASSERT_NE(unitAcknowledgedAt, 0u);
    EXPECT_GE(gets[0].first, unitAcknowledgedAt);
    int32_t shown = 0;
    Glob_GetValue(kChannel, kBand, &shown);
    EXPECT_EQ(shown, 2);
}

}  // namespace

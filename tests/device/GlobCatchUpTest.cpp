// An observer that falls behind: it leaves its updates unanswered for a while, so its buffers fill
// and refuse changes, and (when the silence is long enough) buffers are dropped after their fifth
// send. Once it answers again it must end with the station's value at every address, with
// nothing sent twice in a row that it already holds and nothing sent at all to one that is gone.
// The observer is played by the test: what it takes in is every update it acknowledges.
#include "GlobFixture.h"

#include "device/bridge/ParamBridge.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

class GlobCatchUp : public GlobFixture {
protected:
    // The observer's own copy of the values, as the updates it answers set them.
    std::map<uint32_t, int32_t> held;
    std::map<uint32_t, std::string> heldText;
    int updatesTaken = 0;

    void Take(const Frame& f)
    {
        const Decoded d = DecodeItems(f.payload);
        ASSERT_TRUE(d.ok);
        ASSERT_EQ(d.command, GLOB_CMD_UPDATE);
        for (const GlobItem& item : d.items) {
            const uint32_t id = GlobAddress_Id(item.address);
            const uint32_t key = ModelId_WireAddress(GlobAddress_Channel(item.address), id & 0x0FFF);
            if (item.isString) {
                heldText[key] = item.text;
            } else if (ModelId_Decode(id).mode == MODEL_MODE_ADD) {
                held[key] += item.value;
            } else {
                held[key] = item.value;
            }
        }
        ++updatesTaken;
    }

    // Runs the clock; while answering, every update is taken in and acknowledged, else it is
    // lost on the way. The number of updates sent meanwhile.
    int Run(uint32_t ms, bool answering)
    {
        int sent = 0;
        for (uint32_t t = 0; t < ms; t += 20) {
            g_globNow += 20;
            Tick();
            for (const Frame& f : Sent(socket)) {
                ++sent;
                if (answering) {
                    Take(f);
                    Ack(socket, kUdpPeer, 0);
                }
            }
        }
        return sent;
    }

    // Every graphic-EQ band of every channel as the station holds it and as the observer does;
    // one line per channel, and the number that differ.
    int Compare(std::string* text)
    {
        int differ = 0;
        for (int ch = 0; ch < MODEL_CHANNELS; ++ch) {
            std::string station = "ch " + std::to_string(ch + 1) + " station ";
            std::string observer = "  observer ";
            for (int band = 0; band < MODEL_GEQ_BANDS; ++band) {
                int32_t want = 0;
                Glob_GetValue(ch, ModelId_GeqGain(band), &want);
                const auto it = held.find(ModelId_WireAddress(ch, ModelId_GeqGain(band)));
                station += std::to_string(want) + " ";
                observer += it == held.end() ? "- " : std::to_string(it->second) + " ";
                differ += it == held.end() || it->second != want ? 1 : 0;
            }
            *text += station + "\n" + observer + "\n";
        }
        return differ;
    }
};

// Every band of every channel (1,856 values, more than the five buffers hold), set while the
// observer does not answer; then some of them again as encoder steps (adds) while it still does
// not. The silences: shorter than five sends (its buffers fill and refuse, none is dropped), long
// enough that some buffers are dropped after their fifth send, and long enough for all five.
constexpr uint32_t kAllDroppedMs = GLOB_BUFFERS * (GLOB_MAX_SENDS + 1) * GLOB_RESEND_MS + 2000;

TEST_F(GlobCatchUp, AnObserverThatStopsAnsweringEndsWithTheStationsValueAtEveryAddress)
{
    for (const uint32_t silenceMs : {3000u, 12000u, kAllDroppedMs}) {
        SCOPED_TRACE(testing::Message() << "silent for " << silenceMs << " ms");
        Glob_ResetState();
        Glob_Init(Glob_Node());
        Net_Node()->enabled.store(0);
        AddObserver(0, 11, GLOB_SLOT_UDP, kUdpPeer, kStationId);
        held.clear();
        updatesTaken = 0;
        int32_t step = static_cast<int32_t>(silenceMs / 1000);
        for (int ch = 0; ch < MODEL_CHANNELS; ++ch) {
            for (int band = 0; band < MODEL_GEQ_BANDS; ++band) {
                const int32_t v = (ch * 7 + band * 3 + step) % 97 - 48;
                Glob_SetValue(ch, ModelId_GeqGain(band), v);
                Glob_QueueToObservers(ch, ModelId_GeqGain(band), v);
            }
        }
        Run(silenceMs / 2, false);
        for (int ch = 0; ch < MODEL_CHANNELS; ch += 5) {
            const uint32_t add = ModelId_Make(MODEL_CLASS_GEQ, 5 + ch % MODEL_GEQ_BANDS, MODEL_MODE_ADD);
            Glob_SetValue(ch, add, 2);
            Glob_QueueToObservers(ch, add, 2);
        }
        Run(silenceMs - silenceMs / 2, false);
        const bool dropped = trace.Take().find("Global::Timeout RmNode[SN11]") != std::string::npos;
        EXPECT_EQ(dropped, silenceMs > GLOB_MAX_SENDS * GLOB_RESEND_MS);

        // It answers again: the next update it is sent (a resend, or the next buffer) is taken in
        // and acknowledged. After a drop, what it missed goes out once it has answered or
        // discovery has found it again; after the last buffer was dropped nothing more is sent
        // to it until then.
        if (silenceMs >= kAllDroppedMs) {
            EXPECT_EQ(Run(3000, false), 0) << "nothing more goes to an observer that has not answered";
            AddObserver(0, 11, GLOB_SLOT_UDP, kUdpPeer, kStationId);
        }
        Run(20000, true);
        std::string values;
        const int differ = Compare(&values);
        std::printf("after %u ms of silence, %i updates taken:\n%s%i of %i values differ\n", silenceMs, updatesTaken,
                    values.c_str(), differ, MODEL_CHANNELS * MODEL_GEQ_BANDS);
        EXPECT_EQ(differ, 0);
        EXPECT_EQ(Run(3000, true), 0) << "nothing is left to send";
    }
}

// A value the observer missed while an encoder step of it still waits as an add: the current
// value takes the add's place as a set, so a later step goes behind it and is not lost (an add
// in front of a set would be overwritten by the set).
TEST_F(GlobCatchUp, AnAddStillWaitingBecomesTheCurrentValue)
{
    AddObserver(0, 11, GLOB_SLOT_UDP, kUdpPeer, kStationId);
    const uint32_t set = ModelId_GeqGain(4);
    const uint32_t add = ModelId_Make(MODEL_CLASS_GEQ, set & 0xFF, MODEL_MODE_ADD);
    auto change = [](int32_t ch, uint32_t id, int32_t v) {
        Glob_SetValue(ch, id, v);
        Glob_QueueToObservers(ch, id, v);
    };
    change(3, set, 10);
    Run(120, false);                                     // in flight, unanswered
    change(3, add, 5);                                   // waits behind it as +5
    for (int k = 0; k < 4 * GLOB_BUFFER_ENTRIES; ++k) {  // the other four buffers fill
        change(8 + k % 56, ModelId_Make(MODEL_CLASS_PEQ, static_cast<uint32_t>(k / 56) % PEQ_COUNT), k % 50);
    }
    change(3, set, 20);  // no room: remembered
    // The answer frees the buffer in flight, and the missed value is queued at once; one more
    // step comes before the next pass.
    Glob_Node()->lastPass.store(g_globNow.load());
    Ack(socket, kUdpPeer, 0);
    Tick();
    Tick();
    held[ModelId_WireAddress(3, set)] = 10;  // what the answered update gave it
    change(3, add, 1);
    Run(30000, true);
    int32_t want = 0;
    Glob_GetValue(3, set, &want);
    std::printf("ch 4 band 4: station %i observer %i\n", want, held[ModelId_WireAddress(3, set)]);
    EXPECT_EQ(want, 21);
    EXPECT_EQ(held[ModelId_WireAddress(3, set)], 21);
}

// Every kind of channel value the observer missed while its buffers refused comes back at its
// own address with the station's value: each value of each class is changed once, on a channel
// of its own (the value's place among a channel's 108, modulo the 64 channels), so that a value
// remembered as another one of its channel leaves its own address unsent.
TEST_F(GlobCatchUp, EveryClassOfChannelValueItMissedComesBackAtItsOwnAddress)
{
    const struct {
        const char* name;
        uint32_t cls;
        int count;
    } classes[] = {
        {"input", MODEL_CLASS_INPUT, 1},
        {"on", MODEL_CLASS_ON, 1},
        {"link", MODEL_CLASS_LINK, 1},
        {"presence", MODEL_CLASS_PRESENT, 1},
        {"look", MODEL_CLASS_LOOK, 2},
        {"channel section", MODEL_CLASS_CHANNEL, CHANNEL_SECTION_COUNT},
        {"parametric EQ", MODEL_CLASS_PEQ, PEQ_COUNT},
        {"graphic EQ", MODEL_CLASS_GEQ, GEQ_COUNT},
        {"dynamic EQ", MODEL_CLASS_DYN2, DYN2_COUNT},
        {"full dynamic EQ", MODEL_CLASS_DYN3, DYN3_COUNT},
        {"name", MODEL_CLASS_NAME, 1},
        {"preset name", MODEL_CLASS_PRESET_NAME, 1},
    };
    AddObserver(0, 11, GLOB_SLOT_UDP, kUdpPeer, kStationId);
    // Every band of every channel, unanswered: more than the buffers hold, so they refuse.
    for (int ch = 0; ch < MODEL_CHANNELS; ++ch) {
        for (int band = 0; band < MODEL_GEQ_BANDS; ++band) {
            Glob_SetValue(ch, ModelId_GeqGain(band), (ch + band) % 97 - 48);
            Glob_QueueToObservers(ch, ModelId_GeqGain(band), (ch + band) % 97 - 48);
        }
    }
    Run(400, false);
    struct Changed {
        std::string what;
        int32_t channel;
        uint32_t id;
        bool text;
    };
    std::vector<Changed> changed;
    int place = 0;
    for (const auto& c : classes) {
        for (int index = 0; index < c.count; ++index, ++place) {
            const int32_t ch = place % MODEL_CHANNELS;
            const bool text = c.cls == MODEL_CLASS_NAME || c.cls == MODEL_CLASS_PRESET_NAME;
            const uint32_t id = text ? ModelId_Make(c.cls, 0, MODEL_MODE_STRING) : c.cls | static_cast<uint32_t>(index);
            changed.push_back(
                {std::string(c.name) + " " + std::to_string(index) + " of ch " + std::to_string(ch + 1), ch, id, text});
            if (text) {
                const std::string name = "N" + std::to_string(place);
                Glob_SetString(ch, id, name);
                Glob_QueueStringToObservers(ch, id, name);
                continue;
            }
            // Another value within its range where it has one; a link stays as it is, since
            // linking would copy the channel over its partner.
            int32_t value = 0;
            int32_t low = 0;
            int32_t high = 0;
            Glob_GetValue(ch, id, &value);
            if (c.cls != MODEL_CLASS_LINK && Model_ChannelLimits(c.cls, static_cast<uint32_t>(index), &low, &high)) {
                value = value == high ? low : high;
                Glob_SetValue(ch, id, value);
            }
            Glob_QueueToObservers(ch, id, value);
        }
    }
    ASSERT_EQ(place, GLOB_CHANNEL_VALUES);
    Run(20000, true);
    int differ = 0;
    for (const Changed& c : changed) {
        const uint32_t key = ModelId_WireAddress(c.channel, c.id & 0x0FFF);
        std::string want;
        std::string got = "(not sent)";
        if (c.text) {
            char text[GLOB_TEXT_SIZE] = {};
            Glob_GetString(c.channel, c.id, text, sizeof text);
            want = text;
            if (const auto it = heldText.find(key); it != heldText.end()) {
                got = it->second;
            }
        } else {
            int32_t value = 0;
            Glob_GetValue(c.channel, c.id, &value);
            want = std::to_string(value);
            if (const auto it = held.find(key); it != held.end()) {
                got = std::to_string(it->second);
            }
        }
        if (got != want) {
            ++differ;
            ADD_FAILURE() << c.what << ": station " << want << ", observer " << got;
        }
    }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(Run(3000, true), 0) << "nothing is left to send";
}

}  // namespace

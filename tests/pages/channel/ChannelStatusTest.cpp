// The current channel's stepping and setting, the pair link rule, the input uniqueness question,
// the device list's queries and the bindings the status model gives the UI root.
#include "pages/PagesFixture.h"

#include "RORiv/Slot/SocketWire.h"
#include "device/model/SettingsImage.h"
#include "device/model/Model.h"
#include "device/model/GlobValue.h"
#include "device/model/Sys.h"
#include "device/services/VQMGlob.h"
#include "panel/root/StatusItems.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace {

using pagestest::PagesTest;

// Drives the global status objects by message and reads the outcome from their elements. Present
// replaces the whole presence set instead of adding to it, and Step sends the same Adjust message
// for each signed distance, 0 included.
class ChannelStatusTest : public PagesTest {
protected:
    static void Present(std::initializer_list<int> channels)
    {
        for (int ch = 0; ch < kStatusChannels; ++ch) {
            SetPresent(ch, 0);
        }
        for (int ch : channels) {
            SetPresent(ch, 1);
        }
    }
    static intptr_t Step(intptr_t d) { return Ui_Send(&CurrentChannel.head, UiMsg_Adjust, UiProp_Value, d, 0); }
};

// One row of the stepping table: the state before the step, the signed distance and the channel
// expected afterwards. The skip value goes into SkipAbsentChannels, and with skip at 0 the
// presence list may stay empty because absent channels are then valid targets.
struct StepCase {
    const char* name;
    int current;
    int step;
    int skip;
    std::initializer_list<int> present;
    std::initializer_list<int> linkedPairs;  // even channels of linked pairs
    int expected;
};

TEST_F(ChannelStatusTest, StepFollowsLinksPresenceAndEdges)
{
    // A linked pair moves as one: 4 + 1 would land on partner 5, so the step ends on 6, and 5 - 1
    // ends on 3. The target is then limited to 0..63. With skip on, the search goes on in the
    // step's direction and turns back if it finds nothing: from 62 with 63 absent it returns to
    // 62, and from 1 by -100 it reaches 0 and climbs to 6. With no channel present the current one
    // stays.
    const StepCase cases[] = {
        {"plain step up", 4, 1, 0, {}, {}, 5},
        {"linked even passes its partner", 4, 1, 0, {}, {4}, 6},
        {"linked odd passes its partner down", 5, -1, 0, {}, {4}, 3},
        {"linked 62 clamps to 63 without skipping", 62, 1, 0, {}, {62}, 63},
        {"linked 62 with skip finds 63 present", 62, 1, 1, {62, 63}, {62}, 63},
        {"linked 62 with skip and 63 absent searches down", 62, 1, 1, {10, 62}, {62}, 62},
        {"skip passes absent channels up", 3, 1, 1, {3, 9}, {}, 9},
        {"skip passes absent channels down", 9, -1, 1, {3, 9}, {}, 3},
        {"down from the lowest present stays", 3, -1, 1, {3, 9}, {}, 3},
        {"nothing present never moves", 7, 1, 1, {}, {}, 7},
        {"nothing present never moves down", 7, -5, 1, {}, {}, 7},
        {"step 0 moves an absent channel up", 5, 0, 1, {2, 8}, {}, 8},
        {"step 0 moves an absent channel down when none above", 5, 0, 1, {2}, {}, 2},
        {"below 0 clamps without skipping", 1, -5, 0, {}, {}, 0},
        {"far below 0 with skip finds the lowest", 1, -100, 1, {6}, {}, 6},
    };
    for (const StepCase& c : cases) {
        // The rows share the global elements, so presence and all links are rebuilt for each row;
        // otherwise the pair 4/5 linked by one row would change the steps of the next.
        Present(c.present);
        for (int e = 0; e < kStatusChannels; e += 2) {
            SetLink(e, 0);
        }
        for (int e : c.linkedPairs) {
            SetLink(e, 1);
        }
        SkipAbsentChannels.value = c.skip;
        SetCurrentQuiet(c.current);
        Step(c.step);
        EXPECT_EQ(CurrentChannel.value, c.expected) << c.name;
    }
}

TEST_F(ChannelStatusTest, SetMovesPairSubscriptionsAndClearsTheStatusItems)
{
    UiObject listener{};
    UiObject_Init(&listener, &UiObject_DefaultProc, nullptr, nullptr);
    // With channel 1 current, its pair is 0/1. The listener takes the presence of the odd half and
    // the link of the pair, whose id is that of the even channel.
    Ui_Send(&ParamNotifyHub.head, UiMsg_Subscribe, kIdChannelPresent + 1, 0, Ui_Word(&listener));
    Ui_Send(&ParamNotifyHub.head, UiMsg_Subscribe, kIdPairLink + 0, 0, Ui_Word(&listener));
    SetCurrentQuiet(1);
    auto* overload = reinterpret_cast<StatusItem*>(UiBuild_StatusOverloadItem());
    auto* io = reinterpret_cast<StatusItem*>(UiBuild_StatusIoItem());
    ASSERT_NE(overload, nullptr);
    // Nonzero values, so that the zeros expected after the channel change can only come from
    // clearing.
    overload->model.value = 7;
    io->model.value = 3;

    EXPECT_EQ(Ui_Send(&CurrentChannel.head, UiMsg_Set, UiProp_Value, 6, 0), 6);

    // Rows keep their place within the pair when it moves from 0/1 to 6/7: presence goes from 1 to
    // 7 although the new current channel is 6, and the link goes from 0 to 6. The count of two
    // also catches a row that was lost or doubled.
    int moved = 0;
    for (int i = 0; i < ParamNotifyHub.count; ++i) {
        const NotifyRow& r = ParamNotifyHub.rows[i];
        if (r.listener == &listener) {
            EXPECT_TRUE(r.id == kIdChannelPresent + 7 || r.id == kIdPairLink + 6) << std::hex << r.id;
            ++moved;
        }
    }
    EXPECT_EQ(moved, 2);
    EXPECT_EQ(overload->model.value, 0);
    EXPECT_EQ(io->model.value, 0);
    EXPECT_EQ(Ui_CurrentChannel(), 6);
}

TEST_F(ChannelStatusTest, SetIsRefusedWhileTheKeyboardIsShown)
{
    SetCurrentQuiet(2);
    Ui_Send(UiRoot_Keyboard(), UiMsg_Set, UiProp_Hidden, 0, 0);
    // The refusal answers 1, which is not the channel number; the unchanged value 2 shows that
    // nothing was set. With the keyboard hidden again the same message returns the channel
    // reached, 99 being limited to 63.
    EXPECT_EQ(Ui_Send(&CurrentChannel.head, UiMsg_Set, UiProp_Value, 9, 0), 1);
    EXPECT_EQ(CurrentChannel.value, 2);
    Ui_Send(UiRoot_Keyboard(), UiMsg_Set, UiProp_Hidden, 1, 0);
    EXPECT_EQ(Ui_Send(&CurrentChannel.head, UiMsg_Set, UiProp_Value, 99, 0), 63);
}

TEST_F(ChannelStatusTest, PairLinksOnlyAdjacentInputsEvenLower)
{
    struct Case {
        int inputEven;
        int inputOdd;
        int linked;
    };
    // The even channel's input must be an even number and the odd channel's input the next one up.
    // So 2,3 links, 3,2 is the wrong way round, and 2,2 and 0,7 are not neighbours. The pair -2,-1
    // meets the rule as well; these are the values unfed channels read as.
    const Case cases[] = {{2, 3, 1}, {3, 2, 0}, {-2, -1, 1}, {2, 2, 0}, {0, 7, 0}};
    for (const Case& c : cases) {
        // Each row starts unlinked, or the link made by 2,3 would still be there when 3,2 is
        // tried.
        SetLink(4, 0);
        ChannelInput.elements[4].value = c.inputEven;
        ChannelInput.elements[5].value = c.inputOdd;
        // The request names the odd channel, 5, yet both elements of the pair must take the
        // result.
        Ui_Send(&PairLink.head, UiMsg_Adjust, kIdPairLink + 5, 1, 0);
        EXPECT_EQ(PairLink.elements[4].value, c.linked) << c.inputEven << "," << c.inputOdd;
        EXPECT_EQ(PairLink.elements[5].value, c.linked) << c.inputEven << "," << c.inputOdd;
        EXPECT_EQ(ScreenPainter_PairLink(5), c.linked);
    }
}

TEST_F(ChannelStatusTest, InputIsUniqueUnlessAnotherChannelSharesDeviceAndInput)
{
    char* names[3];
    for (int ch = 0; ch < 3; ++ch) {
        // The Binding query comes before the element's text pointer is taken, and the pointer is
        // checked before names are copied through it.
        ChannelParamArray_Proc(&ChannelInput.head, UiMsg_Get, UiProp_Binding, kIdChannelInput + ch, 0);
        names[ch] = ChannelInput.elements[ch].text;
        ASSERT_NE(names[ch], nullptr);
    }
    std::strcpy(names[0], "Alpha");
    std::strcpy(names[1], "Beta");
    std::strcpy(names[2], "Alpha");
    ChannelInput.elements[0].value = 3;
    ChannelInput.elements[1].value = 3;  // same input, other device
    ChannelInput.elements[2].value = 4;
    EXPECT_TRUE(ChannelInput_IsUnique(0));
    EXPECT_TRUE(ChannelInput_IsUnique(1));
    ChannelInput.elements[2].value = 3;  // now the same device and input as channel 0
    EXPECT_FALSE(ChannelInput_IsUnique(0));
    EXPECT_FALSE(ChannelInput_IsUnique(2));
    EXPECT_TRUE(ChannelInput_IsUnique(1));
    // Channel numbers outside 0..63 count as unique, so callers get no clash for them.
    EXPECT_TRUE(ChannelInput_IsUnique(-1));
    EXPECT_TRUE(ChannelInput_IsUnique(64));
    // The reverse lookup: input 3 on device "Beta" belongs to channel 1, and a combination that no
    // channel uses gives -1.
    EXPECT_EQ(Ui_Send(&ChannelInput.head, UiMsg_Get, UiProp_Channel, 3, Ui_Word("Beta")), 1);
    EXPECT_EQ(Ui_Send(&ChannelInput.head, UiMsg_Get, UiProp_Channel, 5, Ui_Word("Beta")), -1);
}

TEST_F(ChannelStatusTest, UnfedChannelsReadAsAbsentWithEmptyTexts)
{
    std::strcpy(ChannelName.elements[3].text, "Stale");
    // The refresh overwrites what the elements held. An unfed even channel gets input -2 and an
    // odd one -1, and the stale name is emptied.
    DeviceList_Refresh(&DeviceListObject);
    EXPECT_EQ(ChannelInput.elements[2].value, -2);
    EXPECT_EQ(ChannelInput.elements[3].value, -1);
    EXPECT_EQ(ChannelPresent.elements[3].value, 0);
    EXPECT_STREQ(ChannelName.elements[3].text, "");
}

uint32_t FakeAddress(uint32_t serial, const char*) { return serial == 7 ? 0x0A000102u : 0; }

TEST_F(ChannelStatusTest, DeviceListAnswersAddressesNamesAndBounds)
{
    char out[32] = {};
    // The highest byte is printed first: 0x0A, 0x00, 0x01, 0x02 becomes 10.0.1.2.
    DeviceList_FormatAddress(0x0A000102u, out, sizeof out);
    EXPECT_STREQ(out, "10.0.1.2");
    DeviceList_FormatAddress(0xFFFFFFFFu, out, sizeof out);
    EXPECT_STREQ(out, "255.255.255.255");

    // One row is written straight into the list, so row 0 is the only valid one. Rows 1 and -1, a
    // null output buffer and an unknown name are all answered with -1.
    DeviceListObject.count = 1;
    DeviceListObject.addresses[0] = 0xC0A80001u;
    UiObject* list = UiRoot_DeviceList();
    ASSERT_EQ(list, &DeviceListObject.head);
    EXPECT_EQ(Ui_Send(list, UiMsg_Get, UiProp_AddressText, 0, Ui_Word(out)), 1);
    EXPECT_STREQ(out, "192.168.0.1");
    EXPECT_EQ(Ui_Send(list, UiMsg_Get, UiProp_AddressText, 1, Ui_Word(out)), -1);
    EXPECT_EQ(Ui_Send(list, UiMsg_Get, UiProp_AddressText, -1, Ui_Word(out)), -1);
    EXPECT_EQ(Ui_Send(list, UiMsg_Get, UiProp_AddressText, 0, 0), -1);
    EXPECT_EQ(Ui_Send(list, UiMsg_Get, UiProp_RowOfName, 0, Ui_Word("nobody")), -1);

    // With nothing listed by the bridge a refresh empties the list.
    DeviceList_SetAddressForTest(&FakeAddress);
    DeviceList_Refresh(&DeviceListObject);
    EXPECT_EQ(DeviceListObject.count, 0);
    EXPECT_EQ(Ui_Send(list, UiMsg_Get, 22, 0, 0), 0);
}

TEST_F(ChannelStatusTest, DeviceListTakesEachUnitsAddressFromItsClusterEntry)
{
    {
        // The lock covers the writes to the settings image and ends with this block, before the
        // list is refreshed from it.
        ModelLockGuard lock;
        SettingsImage& image = Model_Image();
        image.deviceCount = 2;
        ClusterDeviceEntry& e = image.devices[1];
        e.present = CLUSTER_PRESENT;
        // 0x0B has three bits set, which is the input count of 3 expected below.
        e.inputMask = 0x0B;
        e.node.serial = 7;
        e.node.productId = 1u << 16;  // a unit
        // A name longer than the list keeps: the match uses what the list holds.
        std::strcpy(e.node.name.data(), "Stage left rack with a long name of forty");
        SrlzCursor cursor{NODE_ADDRESS_SIZE, e.node.address.data()};
        e.node.addressLength = Socket_PutAddress(&cursor, plat::UdpEndpoint{0x0A000102u, 17});
        ASSERT_GT(e.node.addressLength, 0);
    }
    DeviceList_Refresh(&DeviceListObject);
    // The image holds two entries and the list one, so list rows are not image indexes: devices[1]
    // appears as row 0.
    ASSERT_EQ(DeviceListObject.count, 1);
    char out[32] = {};
    EXPECT_EQ(Ui_Send(&DeviceListObject.head, UiMsg_Get, UiProp_AddressText, 0, Ui_Word(out)), 1);
    EXPECT_STREQ(out, "10.0.1.2");
    EXPECT_EQ(DeviceListObject.inputCounts[0], 3);
    EXPECT_EQ(Ui_Send(&DeviceListObject.head, UiMsg_Get, UiParamType_String, 0, Ui_Word(out)), 1);
    EXPECT_STREQ(out, "Stage left rack with a long nam");
    EXPECT_EQ(
        Ui_Send(&DeviceListObject.head, UiMsg_Get, UiProp_RowOfName, 0, Ui_Word("Stage left rack with a long nam")), 0);
}

TEST_F(ChannelStatusTest, RootBindingsReachTheStatusAndSectionObjects)
{
    EXPECT_EQ(UiRoot_Model(0x1000), &CurrentChannel.head);
    EXPECT_EQ(UiRoot_Model(0x1002), &SkipAbsentChannels.head);
    EXPECT_EQ(UiRoot_Model(0x1100 + 63), &ChannelInOut.elements[63].head);
    // Section ids are a base plus a fixed stride per channel: 26 for the parametric EQ, 36 for the
    // graphic EQ and 15 for the dynamic EQ. Channel 5 of the first is thus 0x3001 + 130 = 0x3083.
    // Ids between the bound ones, or past channel 63, give null.
    EXPECT_EQ(UiRoot_Model(0x3001 + 26 * 5), &EqParams.parEqOn[5].head);
    EXPECT_EQ(UiRoot_Model(0x4002 + 36 * 63), &EqParams.graEqOn[63].head);
    EXPECT_EQ(UiRoot_Model(0x6000 + 15 * 2), &EqParams.dynEqOnOff[2].head);
    EXPECT_EQ(UiRoot_Model(0x3002), nullptr);
    EXPECT_EQ(UiRoot_Model(0x1100 + 64), nullptr);
    EXPECT_EQ(SkipAbsentChannels.value, 1);
    // The build's set-up gave every graph the engine's grid and shapes before any page.
    EXPECT_TRUE(EqGrid_IsSetUp());
    EXPECT_TRUE(GraphicEq_IsPrecomputed());
    EXPECT_EQ(EqGrid_PointCount(), 285);
    EXPECT_EQ(ParEqGraph.plot.y, 28);
}

TEST_F(ChannelStatusTest, NamesTravelBetweenTheDeviceAndTheStatusLink)
{
    ASSERT_GE(ParamBridge_SetString(kIdChannelName + 2, "Kick"), 0);
    Ui_Send(&ChannelName.head, UiMsg_Update, 1, 2, 0);
    EXPECT_STREQ(ChannelName.elements[2].text, "Kick");
    // An edit of the current channel's name through its object reaches the device.
    SetCurrentQuiet(2);
    // The link is activated while channel 2 is current, and only then is that channel's name
    // edited; the device's copy is read back to show that the edit went through.
    ChannelStateLink_Proc(&ChannelStateLink, UiMsg_Activate, 0, 0, 0);
    Ui_Send(&ChannelName.elements[2].head, UiMsg_Set, UiProp_Text, 0, Ui_Word("Snare"));
    char device[64] = {};
    ASSERT_GE(ParamBridge_GetString(kIdChannelName + 2, device, sizeof device), 0);
    EXPECT_STREQ(device, "Snare");
}

// A text the device changed (a unit renamed the channel, a preset was recalled) is a change the
// current channel's objects are told of when polled, and the status link, which writes what its
// texts are told back to the device, never cuts the device's text to the object's shorter buffer.
TEST_F(ChannelStatusTest, ATextTheDeviceChangedIsToldAndNeverCutShort)
{
    SetCurrentQuiet(2);
    ChannelStateLink_Proc(&ChannelStateLink, UiMsg_Activate, 0, 0, 0);
    ParamModel& name = ChannelName.elements[2];
    ParamModel& preset = ChannelPresetName.elements[2];
    // Brings both objects level with the device before the listener exists, so that the later
    // polls report only the two texts changed in between.
    Ui_Send(&name.head, UiMsg_Update, 1, 0, 0);
    Ui_Send(&preset.head, UiMsg_Update, 1, 0, 0);

    const std::string longName(200, 'p');
    {
        ModelLockGuard lock;
        ASSERT_EQ(Glob_SetString(2, ModelId_Make(MODEL_CLASS_NAME, 0, MODEL_MODE_STRING), "Overhead"), 0);
        ASSERT_EQ(Glob_SetString(2, ModelId_Make(MODEL_CLASS_PRESET_NAME, 0, MODEL_MODE_STRING), longName), 0);
    }
    // The listener is a lambda without captures, as a plain procedure is needed, so it counts in a
    // static. The separate reset matters when the test runs more than once in a process.
    static int told = 0;
    told = 0;
    UiObject listener{};
    UiObject_InitStatic(
        &listener,
        [](UiObject*, int msg, intptr_t a, intptr_t, intptr_t) -> intptr_t {
            told += msg == UiMsg_Notify && a == kUiNotifyChange ? 1 : 0;
            return 1;
        },
        nullptr, nullptr);
    Ui_Subscribe(&ParamNotifyHub.head, kIdChannelName + 2, &listener);
    Ui_Subscribe(&ParamNotifyHub.head, kIdChannelPresetName + 2, &listener);
    Ui_Send(&name.head, UiMsg_Update, 0, 0, 0);
    Ui_Send(&preset.head, UiMsg_Update, 0, 0, 0);
    EXPECT_STREQ(name.text, "Overhead");
    // The object keeps what fits its buffer, one place being left for the terminator. The device
    // is read back below into a buffer of its own size and must still hold all 200 characters,
    // which fails if the cut text was written back.
    EXPECT_EQ(std::string(preset.text), longName.substr(0, kStatusPresetNameSize - 1));
    EXPECT_EQ(told, 2) << "both changes are told";
    char device[PRESET_NAME_TEXT_SIZE] = {};
    ASSERT_GE(ParamBridge_GetString(kIdChannelPresetName + 2, device, sizeof device), 0);
    EXPECT_EQ(std::string(device), longName);
}

TEST_F(ChannelStatusTest, InOutToggleFlipsTheElement)
{
    EXPECT_EQ(ChannelInOut.elements[9].value, 0);
    Ui_Send(&ChannelInOut.head, UiMsg_Toggle, kIdChannelInOut + 9, 0, 0);
    EXPECT_EQ(ChannelInOut.elements[9].value, 1);
    Ui_Send(&ChannelInOut.head, UiMsg_Toggle, kIdChannelInOut + 9, 0, 0);
    EXPECT_EQ(ChannelInOut.elements[9].value, 0);
    // Element 64 is one past the last channel, so the toggle is answered with 0.
    EXPECT_EQ(Ui_Send(&ChannelInOut.head, UiMsg_Toggle, kIdChannelInOut + 64, 0, 0), 0);
}

}  // namespace

// Parameter-bound objects over the real parameter bridge and device model.
#include "ObjectProbe.h"

#include "device/DeviceFixture.h"
#include "panel/object/ParamBound.h"
#include "panel/object/ParamModel.h"

#include <string>

using namespace objtest;

namespace {

const ParamDescriptor kRows[] = {
    {0x2002, -720, 0, 720, kLockClassChannel, {}},
    {kParamDescriptorEnd, 0, 0, 0, 0, {}},
};

// A page's parameter link: its own procedure hands everything to its base.
intptr_t LinkProc(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c) { return o->baseProc(o, msg, a, b, c); }

class ParamBoundTest : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        Log().clear();
        UiHooks_Reset();
        NotifyHub_ResetForTest();
    }
    void TearDown() override
    {
        UiHooks_Reset();
        NotifyHub_ResetForTest();
        DeviceFixture::TearDown();
    }
    static int32_t Live(uint32_t id)
    {
        int32_t v = -9999;
        EXPECT_EQ(ParamBridge_Get(id, &v), 0);
        return v;
    }
};

TEST_F(ParamBoundTest, ReadsAndWritesValuesAsAPlainFunction)
{
    int32_t v = 0;
    EXPECT_EQ(ParamBound_Proc(nullptr, UiMsg_Get, 0x2002, 0, W(&v)), 1);
    EXPECT_EQ(v, Live(0x2002));
    ParamModel m;
    ParamModel_Create(&m, nullptr, nullptr, nullptr);
    m.value = 300;
    EXPECT_EQ(ParamBound_Proc(nullptr, UiMsg_Set, 0x2002, 0, W(&m)), 1);
    EXPECT_EQ(Live(0x2002), 300);
    EXPECT_EQ(ParamBound_Proc(nullptr, UiMsg_Set, 0x2002, 0, 0), 0) << "no model to read";
    EXPECT_EQ(ParamBound_Proc(nullptr, UiMsg_Get, 0x2002, 0, 0), 0) << "no place to write";
}

TEST_F(ParamBoundTest, TextsTravelBoundedBothWays)
{
    EXPECT_EQ(ParamBound_Proc(nullptr, UiMsg_Set, 0x1203, UiParamType_String, W("Bass DI")), 1);
    char text[kUiParamTextSize] = {};
    EXPECT_EQ(ParamBound_Proc(nullptr, UiMsg_Get, 0x1203, UiParamType_String, W(text)), 1);
    EXPECT_STREQ(text, "Bass DI");
    // A text without an end within the agreed size is cut there.
    std::string longText(kUiParamTextSize + 40, 'n');
    longText[kUiParamTextSize + 39] = '\0';
    EXPECT_EQ(ParamBound_Proc(nullptr, UiMsg_Set, 0x1203, UiParamType_String, W(longText.data())), 1);
    char read[kUiParamTextSize] = {};
    ParamBound_Proc(nullptr, UiMsg_Get, 0x1203, UiParamType_String, W(read));
    EXPECT_LT(std::string(read).size(), size_t(kUiParamTextSize));
}

TEST_F(ParamBoundTest, OnlyAChangeNotificationWritesTheModel)
{
    ParamModel m;
    ParamModel_Create(&m, nullptr, nullptr, nullptr);
    m.value = 111;
    UiObject link;
    UiObject_Init(&link, ParamBound_Proc, nullptr, nullptr);
    const int32_t before = Live(0x2002);
    // The every-listener notification and meter data carry other words: nothing is written.
    EXPECT_EQ(UiObject_Send(&link, UiMsg_Notify, kUiNotifyAll, 0x2002, W(&m)), 1);
    EXPECT_EQ(UiObject_Send(&link, UiMsg_Notify, 0, 0x2002, 0), 1);
    EXPECT_EQ(Live(0x2002), before);
    EXPECT_EQ(UiObject_Send(&link, UiMsg_Notify, kUiNotifyChange, 0x2002, W(&m)), 1);
    EXPECT_EQ(Live(0x2002), 111);
}

TEST_F(ParamBoundTest, UnknownMessagesAnswerZeroWithoutObjectElseDefault)
{
    EXPECT_EQ(ParamBound_Proc(nullptr, UiMsg_Activate, 0, 0, 0), 0);
    EXPECT_EQ(ParamBound_Proc(nullptr, UiMsg_Ok, 0, 0, 0), 0);
    UiObject link;
    UiObject_Init(&link, ParamBound_Proc, nullptr, nullptr);
    EXPECT_EQ(UiObject_Send(&link, UiMsg_Activate, 0, 0, 0), 1);
}

TEST_F(ParamBoundTest, ModelEditReachesTheDeviceThroughHubAndLink)
{
    // A page's model reads from the bridge, notifies the hub; the page's parameter link,
    // subscribed to the id, writes the value into the device model.
    ParamModel m;
    ParamModel_Create(&m, nullptr, nullptr, nullptr);
    ASSERT_EQ(UiObject_Send(&m.head, UiMsg_Set, UiProp_Descriptors, 0x2002, W(kRows)), 1);
    ASSERT_EQ(UiObject_Send(&m.head, UiMsg_Set, UiProp_NotifyTarget, 0, W(&ParamNotifyHub.head)), 1);
    ASSERT_EQ(UiObject_Send(&m.head, UiMsg_Build, 0, 0, W(reinterpret_cast<void*>(ParamBound_Proc))), 1);
    EXPECT_EQ(m.value, Live(0x2002));
    UiObject link;
    UiObject_Init(&link, LinkProc, ParamBound_Proc, nullptr);
    ASSERT_EQ(UiObject_Send(&ParamNotifyHub.head, UiMsg_Subscribe, 0x2002, 0, W(&link)), 1);
    EXPECT_EQ(UiObject_Send(&m.head, UiMsg_Adjust, UiProp_Value, -20, 0), m.value);
    EXPECT_EQ(Live(0x2002), m.value);
    // And back: the device changes, a loud poll brings the value into the model.
    ASSERT_EQ(ParamBridge_Set(0x2002, 10), 0);
    EXPECT_EQ(UiObject_Send(&m.head, UiMsg_Update, 0, 0, 0), 1);
    EXPECT_EQ(m.value, 10);
}

}  // namespace

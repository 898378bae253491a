// Pages, value fields, parameter models and the real notify hubs together: a page that is shown
// subscribes its fields, a model change repaints exactly its field, and showing another page
// unsubscribes them.
#include "RecordingPainter.h"

#include "panel/object/NotifyHub.h"
#include "panel/object/ParamModel.h"
#include "panel/object/UiHooks.h"
#include "panel/widgets/Containers.h"

#include <gtest/gtest.h>

using namespace widgettest;

namespace {

template <typename T>
intptr_t W(T* p)
{
    return reinterpret_cast<intptr_t>(p);
}
intptr_t Send(void* o, int msg, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0)
{
    return UiObject_Send(static_cast<UiObject*>(o), msg, a, b, c);
}

// No count travels with the table, so the entry with -1 marks its end. The first numbers match
// those of the layout rows, which lets one number select both a model's descriptor and its field's
// layout.
const ParamDescriptor kDescriptors[] = {{0x3001, 0, 0, 100, 0, {}}, {0x3002, 0, 0, 100, 0, {}}, {-1, 0, 0, 0, 0, {}}};
// Both rows name the percent request, and Repainted() counts exactly that code; a row with another
// request would drop out of its result.
const LayoutRow kRows[] = {{0x3001, 10, 30, 50, 14, nullptr, nullptr, 0, 0, PaintReq_Percent, nullptr},
                           {0x3002, 10, 50, 50, 14, nullptr, nullptr, 0, 0, PaintReq_Percent, nullptr},
                           {-1, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr}};

// The page's own procedure activates with the hub chain, as the UI root does when it shows it.
intptr_t HubPageProc(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    // A chain given by the caller is kept. Without one the parameter hub goes in, which is what
    // the page's fields subscribe to when the base procedure handles the activation.
    if (msg == UiMsg_Activate && c == 0) {
        c = W(&ParamNotifyHub.head);
    }
    return PageBase_Proc(o, msg, a, b, c);
}

class PageNotifyTest : public RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        NotifyHub_ResetForTest();
        UiChain_Append(&ParamNotifyHub.head.next, &MeterNotifyHub.head);
        Switcher_InitStatic(&root, nullptr, nullptr);
        // Builds switcher, page, body panel, fields from the outside in. Both fields sit on the
        // first page and the second page's body stays empty, so showing it leaves the hub without
        // listeners.
        for (int p = 0; p < 2; ++p) {
            PageRecord_InitStatic(&pages[p], &HubPageProc, &root.head, 1 + p);
            Panel_Create(&bodies[p], nullptr, nullptr, &pages[p].head);
            Send(&pages[p], UiMsg_Append, 0, 0, W(&bodies[p]));
            Send(&root, UiMsg_Append, 0, 0, W(&pages[p]));
        }
        for (int i = 0; i < 2; ++i) {
            ParamModel_Create(&models[i], nullptr, nullptr, nullptr);
            Send(&models[i], UiMsg_Set, UiProp_Descriptors, 0x3001 + i, W(kDescriptors));
            // The hub as notify target is the link from a model to its field: a changed value goes
            // to the hub, which passes it to the subscribed fields.
            Send(&models[i], UiMsg_Set, UiProp_NotifyTarget, 0, W(&ParamNotifyHub.head));
            ValueField_Create(&fields[i], nullptr, nullptr, &bodies[0].head);
            Send(&fields[i], UiMsg_Set, UiProp_Layout, 0x3001 + i, W(kRows));
            Send(&fields[i], UiMsg_Set, UiProp_Binding, 0, W(&models[i]));
            Send(&bodies[0], UiMsg_Append, 0, 0, W(&fields[i]));
        }
    }
    void TearDown() override
    {
        // The hubs are global and outlive the fixture, so they are reset while the subscribed
        // fields still exist.
        NotifyHub_ResetForTest();
        RecordingTest::TearDown();
    }
    // The value-text requests the fields sent since the log was cleared.
    std::vector<const void*> Repainted()
    {
        std::vector<const void*> v;
        for (const Req& r : Log()) {
            // This code is not one of those that carry a rectangle, so the recorder has kept the
            // widget's pointer in object.
            if (r.code == PaintReq_Percent) {
                v.push_back(r.object);
            }
        }
        return v;
    }
    Switcher root;
    PageRecord pages[2];
    Panel bodies[2];
    ParamModel models[2];
    ValueField fields[2];
};

TEST_F(PageNotifyTest, AShownPageRepaintsExactlyTheFieldOfAChangedModel)
{
    Send(&root, UiMsg_Set, UiProp_ChildIndex, 0);
    // Showing the page activated it, and each of its two fields subscribed once.
    EXPECT_EQ(ParamNotifyHub.count, 2);
    Log().clear();
    Send(&fields[1], UiMsg_Set, UiProp_Value, 42);
    // The value was set through the field rather than on its model, and still gives a single
    // repaint; comparing whole vectors would catch a second one or one of fields[0].
    EXPECT_EQ(Repainted(), (std::vector<const void*>{&fields[1]}));
    // Unchanged values notify nobody.
    Log().clear();
    Send(&fields[1], UiMsg_Set, UiProp_Value, 42);
    EXPECT_TRUE(Log().empty());
}

TEST_F(PageNotifyTest, ShowingAnotherPageUnsubscribesTheFields)
{
    Send(&root, UiMsg_Set, UiProp_ChildIndex, 0);
    Send(&root, UiMsg_Set, UiProp_ChildIndex, 1);
    EXPECT_EQ(ParamNotifyHub.count, 0);
    Log().clear();
    // The model still has the hub as its target, but nobody listens there any more.
    Send(&models[0], UiMsg_Set, UiProp_Value, 7);
    EXPECT_TRUE(Repainted().empty());
    // Back on the first page its fields listen again.
    Send(&root, UiMsg_Set, UiProp_ChildIndex, 0);
    Log().clear();
    // It has to differ from the 7 set above, since an unchanged value is not announced.
    Send(&models[0], UiMsg_Set, UiProp_Value, 8);
    EXPECT_EQ(Repainted(), (std::vector<const void*>{&fields[0]}));
}

TEST_F(PageNotifyTest, ANotificationToEveryListenerFlushesThePainterOnce)
{
    // Routes the flushes of the object model to the painter pointer, which is the recorder here;
    // without the hook the log would hold no flush from the hub.
    ScreenPainter_InstallHooks();
    Send(&root, UiMsg_Set, UiProp_ChildIndex, 0);
    Log().clear();
    Send(&ParamNotifyHub, UiMsg_Notify, kUiNotifyAll, 5, 0);
    int flushes = 0;
    for (const Req& r : Log()) {
        flushes += r.msg == UiMsg_Flush;
    }
    // Two fields listen, yet the flush belongs to the notification as a whole and not to each
    // listener.
    EXPECT_EQ(flushes, 1);
    // The hook is global and would otherwise stay installed for later tests.
    UiHooks_Reset();
}

}  // namespace

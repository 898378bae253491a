/*
 * Drives the two static notification hubs through messages, then reads their row tables directly
 * to check the outcome. A hub is a fixed table of {id, listener} rows: subscribing fills a row,
 * and a notification walks the rows and sends to the listeners that match. The listeners are
 * probes that write what they receive to the shared Log(), while painter requests land in
 * PainterLog(). Both hubs and both logs are global, so the tests rely on the fixture's set-up to
 * start from empty tables.
 */
#include "ObjectProbe.h"

#include "panel/object/NotifyHub.h"

using namespace objtest;

namespace {

class NotifyHubTest : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        // Probe_Init zeroes the whole probe first, which leaves react null: a listener only
        // records and answers 1 until a test gives it a reaction.
        for (Probe& p : listeners) {
            Probe_Init(&p, 1);
        }
    }
    intptr_t Hub(int msg, intptr_t a, intptr_t b, intptr_t c)
    {
        return UiObject_Send(&ParamNotifyHub.head, msg, a, b, c);
    }
    // The id travels in a and the listener in c. The answer is 1 when the row exists afterwards,
    // whether new or already there, and 0 when it was refused.
    intptr_t Subscribe(intptr_t id, UiObject* listener) { return Hub(UiMsg_Subscribe, id, 0, W(listener)); }
    UiObject* L(int i) { return &listeners[i].head; }
    // Counts only the flush requests in the painter log. Log().clear() does not touch that log, so
    // the count runs on through a test.
    size_t Flushes() const
    {
        size_t n = 0;
        for (const Call& c : PainterLog()) {
            n += c.msg == UiMsg_Flush ? 1 : 0;
        }
        return n;
    }

    Probe listeners[8];
};

TEST_F(NotifyHubTest, StaticHubsStartEmptyWithStaticHeads)
{
    struct Case {
        NotifyHub* hub;
        UiProc proc;
        UiProc base;
        int32_t capacity;
    };
    for (const Case& k : {Case{&ParamNotifyHub, NotifyHub_Proc, UiObject_DefaultProc, 400},
                          Case{&MeterNotifyHub, MeterNotifyHub_Proc, NotifyHub_Proc, 80}}) {
        EXPECT_EQ(k.hub->head.proc, k.proc);
        EXPECT_EQ(k.hub->head.baseProc, k.base);
        EXPECT_EQ(k.hub->head.reserved, kUiStaticReserved);
        EXPECT_EQ(k.hub->head.linkCount, 1);
        EXPECT_EQ(k.hub->count, 0);
        EXPECT_EQ(k.hub->capacity, k.capacity);
    }
    EXPECT_EQ(Hub(1, 0, 0, 0), 0) << "message 1 is refused";
}

// A row is identified by id and listener together. {0x2001, L0} twice is one row, while {0x2002,
// L0} and {0x2001, L1} each differ in one half and add their own, which makes 3.
TEST_F(NotifyHubTest, SubscribingTwiceKeepsOneRow)
{
    EXPECT_EQ(Subscribe(0x2001, L(0)), 1);
    EXPECT_EQ(Subscribe(0x2001, L(0)), 1);
    EXPECT_EQ(ParamNotifyHub.count, 1);
    EXPECT_EQ(Subscribe(0x2002, L(0)), 1);
    EXPECT_EQ(Subscribe(0x2001, L(1)), 1);
    EXPECT_EQ(ParamNotifyHub.count, 3);
    EXPECT_EQ(Subscribe(0x2001, nullptr), 0) << "a null listener is no subscription";
}

TEST_F(NotifyHubTest, FullTableRefusesThenReusesTheFirstHole)
{
    // The ids are all different, so four listeners are enough to fill the table without a
    // duplicate. L(5) to L(7) stay free for the later attempts.
    for (int i = 0; i < kParamHubRows; ++i) {
        ASSERT_EQ(Subscribe(0x3000 + i, L(i % 4)), 1);
    }
    EXPECT_EQ(ParamNotifyHub.count, kParamHubRows);
    EXPECT_EQ(Subscribe(0x9999, L(5)), 0);
    // Empty rows 150 and 200: the next subscription takes row 150, the one after row 200.
    EXPECT_EQ(Hub(UiMsg_Remove, 0x3000 + 200, 0, W(L(200 % 4))), 1);
    // Row 200 is emptied before row 150, so taking row 150 first proves that the lowest hole wins,
    // not the latest one. The count stays at the full size because neither hole is the last row.
    EXPECT_EQ(Hub(UiMsg_Remove, 0x3000 + 150, 0, W(L(150 % 4))), 1);
    EXPECT_EQ(ParamNotifyHub.count, kParamHubRows);
    EXPECT_EQ(Subscribe(0x9999, L(5)), 1);
    EXPECT_EQ(ParamNotifyHub.rows[150].id, 0x9999);
    EXPECT_EQ(ParamNotifyHub.rows[150].listener, L(5));
    EXPECT_EQ(Subscribe(0x9998, L(6)), 1);
    EXPECT_EQ(ParamNotifyHub.rows[200].listener, L(6));
    EXPECT_EQ(Subscribe(0x9997, L(7)), 0);
}

// The count marks the end of the rows in use, not how many are filled. Ids 4 and 5 sit in rows 3
// and 4: row 3 becomes a hole inside the count, and only emptying row 4 lowers it, from 5 to 4.
TEST_F(NotifyHubTest, EmptyingShrinksTheCountOnlyForTheLastRow)
{
    Subscribe(1, L(0));
    Subscribe(2, L(1));
    Subscribe(3, L(0));
    Subscribe(4, L(2));
    Subscribe(5, L(2));
    // L(2) holds the last two rows: the count drops by one row only.
    EXPECT_EQ(Hub(UiMsg_RemoveFirst, 0, 0, W(L(2))), 1);
    EXPECT_EQ(ParamNotifyHub.count, 4);
    EXPECT_EQ(ParamNotifyHub.rows[3].listener, nullptr);
    // A hole in the middle stays counted; a new subscription goes behind the rows in use.
    EXPECT_EQ(Hub(UiMsg_RemoveFirst, 0, 0, W(L(1))), 1);
    EXPECT_EQ(ParamNotifyHub.count, 4);
    // Rows 1 and 3 are holes by now, yet the new row is row 4. Holes are reused only once the
    // table has no room left at its end.
    EXPECT_EQ(Subscribe(6, L(3)), 1);
    EXPECT_EQ(ParamNotifyHub.count, 5);
    EXPECT_EQ(ParamNotifyHub.rows[4].listener, L(3));
    EXPECT_EQ(Hub(UiMsg_RemoveFirst, 0, 0, W(L(7))), 0) << "no row of that listener";
    EXPECT_EQ(Hub(UiMsg_Remove, 6, 0, W(L(0))), 0) << "no row {6, L0}";
}

TEST_F(NotifyHubTest, NotificationReachesExactlyTheListenersOfItsId)
{
    Subscribe(0x2001, L(0));
    Subscribe(0x2002, L(1));
    Subscribe(0x2001, L(2));
    Subscribe(0x2003, L(0));
    const intptr_t model = 0x5150;
    // The hub swaps the first two words on delivery: it is sent (id, kind, model), and a listener
    // receives (kind, id, model). This lets one listener tell several ids apart by b.
    EXPECT_EQ(Hub(UiMsg_Notify, 0x2001, kUiNotifyChange, model), 1);
    EXPECT_EQ(Log(), (std::vector<Call>{{L(0), UiMsg_Notify, kUiNotifyChange, 0x2001, model},
                                        {L(2), UiMsg_Notify, kUiNotifyChange, 0x2001, model}}));
    EXPECT_EQ(Flushes(), 0u);
    Log().clear();
    // An id without listeners is no error: the answer is still 1.
    EXPECT_EQ(Hub(UiMsg_Notify, 0x7777, kUiNotifyChange, model), 1);
    EXPECT_TRUE(Log().empty());
}

TEST_F(NotifyHubTest, EveryListenerNotificationFlushesOnce)
{
    EXPECT_EQ(Hub(UiMsg_Notify, kUiNotifyAll, 5, 0), 1);
    EXPECT_EQ(Flushes(), 0u) << "nobody called, nothing flushed";
    Subscribe(0x2001, L(0));
    Subscribe(0x2002, L(1));
    Subscribe(0x2003, L(2));
    // Leaves a hole in row 1 between two live rows, which the walk has to step over without
    // calling a null listener.
    Hub(UiMsg_RemoveFirst, 0, 0, W(L(1)));
    // Unlike a notification for one id, this one is delivered with its words in the order they
    // were sent. The flush follows the whole walk, so two listeners still cause one flush.
    EXPECT_EQ(Hub(UiMsg_Notify, kUiNotifyAll, 5, 0x77), 1);
    EXPECT_EQ(Log(), (std::vector<Call>{{L(0), UiMsg_Notify, kUiNotifyAll, 5, 0x77},
                                        {L(2), UiMsg_Notify, kUiNotifyAll, 5, 0x77}}));
    EXPECT_EQ(Flushes(), 1u);
}

TEST_F(NotifyHubTest, WalkStaysCorrectWhileListenersSubscribeAndUnsubscribe)
{
    for (int i = 0; i < 4; ++i) {
        Subscribe(0x2001, L(i));
    }
    // L0, when called, unsubscribes L1 (not yet reached) and itself, and subscribes L5 to the
    // id; L2 re-subscribes itself (a no-op) and L3 clears nothing.
    std::function<void(Probe*, int, intptr_t, intptr_t, intptr_t)> first = [&](Probe*, int msg, intptr_t, intptr_t,
                                                                               intptr_t) {
        if (msg == UiMsg_Notify) {
            // Rows 0 and 1 become holes while the walk stands at row 0. Row 3 is in use, so the
            // count stays 4 and L5 lands in row 4, ahead of the walk. L5 being reached shows that
            // the end is read anew during the walk, not fixed at its start.
            Hub(UiMsg_Remove, 0x2001, 0, W(L(1)));
            Hub(UiMsg_Remove, 0x2001, 0, W(L(0)));
            Subscribe(0x2001, L(5));
        }
    };
    std::function<void(Probe*, int, intptr_t, intptr_t, intptr_t)> again = [&](Probe*, int msg, intptr_t, intptr_t,
                                                                               intptr_t) {
        if (msg == UiMsg_Notify) {
            Subscribe(0x2001, L(2));
        }
    };
    // react holds only an address, so the function objects are named locals that outlive the
    // sends.
    listeners[0].react = &first;
    listeners[2].react = &again;
    Hub(UiMsg_Notify, 0x2001, kUiNotifyChange, 0);
    EXPECT_EQ(Receivers(UiMsg_Notify), (std::vector<const UiObject*>{L(0), L(2), L(3), L(5)}));
    // A listener that clears the hub ends the walk.
    Log().clear();
    listeners[0].react = nullptr;
    std::function<void(Probe*, int, intptr_t, intptr_t, intptr_t)> clear = [&](Probe*, int msg, intptr_t, intptr_t,
                                                                               intptr_t) {
        if (msg == UiMsg_Notify) {
            Hub(UiMsg_Clear, 0, 0, 0);
        }
    };
    // L2 is now the first live row, with L3 and L5 behind it. Clearing from inside its call must
    // keep both from being reached.
    listeners[2].react = &clear;
    Hub(UiMsg_Notify, 0x2001, kUiNotifyChange, 0);
    EXPECT_EQ(Receivers(UiMsg_Notify), (std::vector<const UiObject*>{L(2)}));
    EXPECT_EQ(ParamNotifyHub.count, 0);
}

TEST_F(NotifyHubTest, HubsListeningToThemselvesOrEachOtherEnd)
{
    EXPECT_EQ(Subscribe(5, &ParamNotifyHub.head), 0) << "a hub is no listener of itself";
    // Two hubs listening to each other: the notification comes back to the hub that is walking
    // it and goes no further, so the meter hub's own listener hears it once.
    ASSERT_EQ(Subscribe(kUiNotifyChange, &MeterNotifyHub.head), 1);
    ASSERT_EQ(UiObject_Send(&MeterNotifyHub.head, UiMsg_Subscribe, 5, 0, W(&ParamNotifyHub.head)), 1);
    ASSERT_EQ(UiObject_Send(&MeterNotifyHub.head, UiMsg_Subscribe, 5, 0, W(L(0))), 1);
    ASSERT_EQ(Subscribe(kUiNotifyAll, &MeterNotifyHub.head), 1);
    // The swap makes the loop close. The parameter hub takes kUiNotifyChange as the id and passes
    // (5, kUiNotifyChange) on; the meter hub takes 5 as the id and sends (kUiNotifyChange, 5)
    // back, the very message that began the walk. Only L0 is a probe, so it alone is logged.
    EXPECT_EQ(Hub(UiMsg_Notify, kUiNotifyChange, 5, 0), 1);
    EXPECT_EQ(Receivers(UiMsg_Notify).size(), 1u);
    // Many rows leading round (moved onto the other hub) repeat no work either.
    Log().clear();
    // i % 7 repeats, so the duplicate rule leaves seven new rows on each hub, for L1 to L7. After
    // the moves below, these rows all point at the other hub and no probe is left to hear
    // anything.
    for (int i = 0; i < 50; ++i) {
        Subscribe(kUiNotifyChange, L(1 + i % 7));
        UiObject_Send(&MeterNotifyHub.head, UiMsg_Subscribe, 5, 0, W(L(1 + i % 7)));
    }
    Hub(UiMsg_MoveRows, kUiNotifyChange, 0, W(&MeterNotifyHub.head));
    UiObject_Send(&MeterNotifyHub.head, UiMsg_MoveRows, 5, 0, W(&ParamNotifyHub.head));
    EXPECT_EQ(Hub(UiMsg_Notify, kUiNotifyChange, 5, 0), 1);
    EXPECT_EQ(Hub(UiMsg_Notify, kUiNotifyAll, 5, 0), 1);
    EXPECT_TRUE(Receivers(UiMsg_Notify).empty());
    // A depth left above zero would mean that a walk ended without undoing its own mark.
    EXPECT_EQ(ParamNotifyHub.walkDepth, 0);
    EXPECT_EQ(MeterNotifyHub.walkDepth, 0);
    // Legitimate nesting still works: a listener that changes another id while notified.
    Log().clear();
    std::function<void(Probe*, int, intptr_t, intptr_t, intptr_t)> chain = [&](Probe*, int msg, intptr_t, intptr_t b,
                                                                               intptr_t) {
        // On delivery b carries the id, so the reaction fires for 0x2001 only. The inner walk runs
        // on the same hub while the outer one is still open.
        if (msg == UiMsg_Notify && b == 0x2001) {
            Hub(UiMsg_Notify, 0x2002, kUiNotifyChange, 0);
        }
    };
    listeners[1].react = &chain;
    Subscribe(0x2001, L(1));
    Subscribe(0x2002, L(2));
    Hub(UiMsg_Notify, 0x2001, kUiNotifyChange, 0);
    EXPECT_EQ(Receivers(UiMsg_Notify), (std::vector<const UiObject*>{L(1), L(2)}));
}

TEST_F(NotifyHubTest, RowEdits)
{
    Subscribe(10, L(0));
    Subscribe(11, L(1));
    Subscribe(10, L(2));
    // 16: every row of id 10 gets id 12.
    EXPECT_EQ(Hub(UiMsg_ReplaceId, 10, 12, 0), 1);
    // The first call left no row with id 10, so the same edit now finds nothing and answers 0.
    EXPECT_EQ(Hub(UiMsg_ReplaceId, 10, 12, 0), 0);
    EXPECT_EQ(ParamNotifyHub.rows[0].id, 12);
    EXPECT_EQ(ParamNotifyHub.rows[2].id, 12);
    // 17: the row {12, L2} follows its field to id 13.
    EXPECT_EQ(Hub(UiMsg_Rebind, 12, 13, W(L(2))), 1);
    EXPECT_EQ(ParamNotifyHub.rows[2].id, 13);
    EXPECT_EQ(ParamNotifyHub.rows[0].id, 12);
    // Rebinding needs both halves to match: id 12 exists, but its row belongs to L0.
    EXPECT_EQ(Hub(UiMsg_Rebind, 12, 13, W(L(1))), 0);
    // 18: the rows of id 12 go to L3; a null listener is refused.
    EXPECT_EQ(Hub(UiMsg_MoveRows, 12, 0, W(L(3))), 1);
    EXPECT_EQ(ParamNotifyHub.rows[0].listener, L(3));
    EXPECT_EQ(Hub(UiMsg_MoveRows, 13, 0, 0), 0);
    EXPECT_EQ(ParamNotifyHub.rows[2].listener, L(2));
    // Emptied rows stay all zero whatever the edits.
    Hub(UiMsg_Remove, 11, 0, W(L(1)));
    // An emptied row has id 0, so a search by id alone would match it and give a row without
    // listener the id 5.
    EXPECT_EQ(Hub(UiMsg_ReplaceId, 0, 5, 0), 0);
    EXPECT_EQ(ParamNotifyHub.rows[1].id, 0);
    // 19 and 44 clear.
    for (int msg : {UiMsg_Clear, UiMsg_Build}) {
        Subscribe(20, L(4));
        EXPECT_EQ(Hub(msg, 0, 0, 0), 1);
        EXPECT_EQ(ParamNotifyHub.count, 0);
        EXPECT_EQ(ParamNotifyHub.rows[0].listener, nullptr);
    }
}

TEST_F(NotifyHubTest, OtherMessagesGoToTheBaseProcedure)
{
    UiProc proc = nullptr;
    // The hub does not handle this itself; the default procedure writes the object's procedure
    // through the pointer in c.
    EXPECT_EQ(Hub(UiMsg_Get, UiProp_Proc, 0, W(&proc)), 1);
    EXPECT_EQ(proc, NotifyHub_Proc);
    EXPECT_EQ(Hub(UiMsg_Activate, 0, 0, 0), 1);
    EXPECT_EQ(Hub(UiMsg_Ok, 0, 0, 0), 0);
}

TEST_F(NotifyHubTest, MeterHubRunsTheInstalledProcedureOrActsAsAPlainHub)
{
    // Ids start at 0, which is a valid id as long as the row has a listener.
    for (int i = 0; i < kMeterHubRows; ++i) {
        ASSERT_EQ(UiObject_Send(&MeterNotifyHub.head, UiMsg_Subscribe, i, 0, W(L(0))), 1);
    }
    EXPECT_EQ(UiObject_Send(&MeterNotifyHub.head, UiMsg_Subscribe, 999, 0, W(L(0))), 0);
    // The meter page's procedure sees every message first and hands it to the hub itself.
    static std::vector<int> seen;
    // The lambda below captures nothing, so it records into a static, which has to be emptied by
    // hand.
    seen.clear();
    UiMeterHubHooks hooks;
    hooks.proc = [](UiObject* hub, int msg, intptr_t a, intptr_t b, intptr_t c) -> intptr_t {
        seen.push_back(msg);
        // Calls the hub procedure directly. Sending the message to the hub object again would come
        // back to this hook without end.
        return NotifyHub_Proc(hub, msg, a, b, c);
    };
    UiMeterHub_SetHooks(hooks);
    EXPECT_EQ(UiObject_Send(&MeterNotifyHub.head, UiMsg_Clear, 0, 0, 0), 1);
    EXPECT_EQ(MeterNotifyHub.count, 0);
    EXPECT_EQ(seen, std::vector<int>{UiMsg_Clear});
    // Chained behind the parameter hub, the pair is the hub chain a page activation clears.
    ASSERT_EQ(UiChain_Append(&ParamNotifyHub.head.next, &MeterNotifyHub.head), 1);
    Subscribe(1, L(1));
    UiObject_Send(&MeterNotifyHub.head, UiMsg_Subscribe, 2, 0, W(L(1)));
    const UiMessage clear{UiMsg_Clear, 0, 0, 0};
    UiChain_Send(&ParamNotifyHub.head, UiMsg_Clear, &clear);
    EXPECT_EQ(ParamNotifyHub.count, 0);
    EXPECT_EQ(MeterNotifyHub.count, 0);
}

}  // namespace

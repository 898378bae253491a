/*
 * Checks the child list that a container embeds: how it links children, tracks a current and a
 * previous child, and passes messages on. Probe objects serve as children; they log what they
 * receive and return a preset answer. Most tests send messages to the list's head, then compare
 * the return value, the list's fields and the chain of next pointers. Current and previous are
 * each stored as an index and a pointer, and inserts, removals and reorders have to keep the two
 * in step. Tests that need a fresh list halfway call SetUp again.
 */
#include "ObjectProbe.h"

#include "panel/object/ChildList.h"

using namespace objtest;

namespace {

// A container record: head, then its embedded list, as the panels and pages hold one.
struct Box {
    // Forward::Proc further down gets from a pointer to this head back to its Box through
    // UiObject_As.
    UiObject head;
    ChildList list;
};

class ChildListTest : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        // The container's head is set up before the list, which takes it as its owner.
        UiObject_Init(&box.head, nullptr, nullptr, nullptr);
        ChildList_Create(&box.list, nullptr, nullptr, &box.head);
        // Probes are set up again too, so a second SetUp within a test leaves no links or answers
        // from the first round.
        for (Probe& p : kids) {
            Probe_Init(&p, 0);
        }
    }
    // Appends the first n probes.
    void Fill(int n)
    {
        // Append answers the new child's index, so probe i must land at index i. A failed ASSERT
        // here leaves only this helper, and the calling test runs on.
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(Send(UiMsg_Append, 0, 0, W(&kids[i].head)), i);
        }
    }
    // Pointers travel as integers made by W: the object to add, a message record, or the address
    // where a result is written all go in c.
    intptr_t Send(int msg, intptr_t a, intptr_t b, intptr_t c) { return UiObject_Send(&box.list.head, msg, a, b, c); }
    UiObject* Kid(int i) { return &kids[i].head; }
    void ExpectCurrent(int32_t index, const UiObject* child)
    {
        EXPECT_EQ(box.list.currentIndex, index);
        EXPECT_EQ(box.list.current, child);
    }
    void ExpectPrevious(int32_t index, const UiObject* child)
    {
        EXPECT_EQ(box.list.previousIndex, index);
        EXPECT_EQ(box.list.previous, child);
    }
    // The list's own chain, walked through the next words.
    std::vector<const UiObject*> Chain() const
    {
        std::vector<const UiObject*> v;
        // The limit of 16 ends the walk if a fault links the chain into a loop, so the comparison
        // fails instead of hanging.
        for (const UiObject* p = box.list.first; p != nullptr && v.size() < 16; p = p->next) {
            v.push_back(p);
        }
        return v;
    }

    Box box{};
    Probe kids[6];
};

TEST_F(ChildListTest, NewListIsEmptyWithNoCurrentChild)
{
    EXPECT_EQ(box.list.head.proc, ChildList_Proc);
    EXPECT_EQ(box.list.head.baseProc, UiObject_DefaultProc);
    EXPECT_EQ(box.list.head.owner, &box.head);
    EXPECT_EQ(box.list.count, 0);
    // A new list has index 0 with a null child, unlike a list emptied by removal, whose index is
    // -1.
    ExpectCurrent(0, nullptr);
    ExpectPrevious(0, nullptr);
    // Preset to a real object, so the null below proves that the get wrote to it.
    UiObject* out = Kid(5);
    EXPECT_EQ(Send(UiMsg_Get, UiProp_ChildIndex, 0, W(&out)), 0);
    EXPECT_EQ(out, nullptr);
}

TEST_F(ChildListTest, AppendLinksBehindOwnersChildrenAndFirstBecomesCurrent)
{
    Fill(3);
    EXPECT_EQ(Send(UiMsg_Get, UiProp_ChildCount, 0, 0), 3);
    ExpectCurrent(0, Kid(0));
    EXPECT_EQ(box.head.firstChild, Kid(0)) << "head walks of the container reach the same children";
    EXPECT_EQ(Chain(), (std::vector<const UiObject*>{Kid(0), Kid(1), Kid(2)}));
    // A child with a chain behind it brings the whole chain.
    kids[3].head.next = Kid(4);
    // The answer is the index of the last child of the chain that came along: probes 3 and 4 take
    // indexes 3 and 4.
    EXPECT_EQ(Send(UiMsg_Append, 0, 0, W(Kid(3))), 4);
    EXPECT_EQ(box.list.count, 5);
    // Already a child, null, the list itself or its owner: refused.
    for (UiObject* bad : {Kid(1), Kid(4), static_cast<UiObject*>(nullptr), &box.list.head, &box.head}) {
        // Linking a child in a second time would make the chain loop back on itself, so the whole
        // request is refused and the count stays.
        EXPECT_EQ(Send(UiMsg_Append, 0, 0, W(bad)), -1);
    }
    EXPECT_EQ(box.list.count, 5);
}

TEST_F(ChildListTest, SelectClampsIntoTheList)
{
    Fill(3);
    struct Case {
        intptr_t wanted;
        int32_t got;
    };
    // The clamp must work on the full 64-bit value: INT64_MAX cut to 32 bits would be -1 and
    // select child 0 instead of child 2.
    for (const Case& k : {Case{7, 2}, Case{-4, 0}, Case{1, 1}, Case{2, 2}, Case{INT64_MAX, 2}, Case{INT64_MIN, 0}}) {
        UiObject* out = nullptr;
        EXPECT_EQ(Send(UiMsg_Set, UiProp_ChildIndex, k.wanted, W(&out)), k.got) << k.wanted;
        ExpectCurrent(k.got, Kid(k.got));
        EXPECT_EQ(out, Kid(k.got));
    }
}

TEST_F(ChildListTest, SelectOnAnEmptyListChangesNothing)
{
    EXPECT_EQ(Send(UiMsg_Set, UiProp_ChildIndex, 3, 0), 0);
    ExpectCurrent(0, nullptr);
    ExpectPrevious(0, nullptr);
    // Stepping has nowhere to go and answers -1, while the clamped select above answers 0.
    EXPECT_EQ(Send(UiMsg_Set, UiProp_SelectNext, 0, 0), -1);
    EXPECT_EQ(Send(UiMsg_Set, UiProp_SelectPrevious, 0, 0), -1);
}

TEST_F(ChildListTest, RestorePreviousReturnsAndKeepsThePreviousEntry)
{
    Fill(3);
    ChildList_Select(&box.list, 1, nullptr);
    ChildList_Select(&box.list, 2, nullptr);
    ExpectPrevious(1, Kid(1));
    // Copies the previous entry into the current one and does not swap them: child 2 is forgotten,
    // and both entries end on child 1.
    ChildList_RestorePrevious(&box.list);
    ExpectCurrent(1, Kid(1));
    ExpectPrevious(1, Kid(1));
}

TEST_F(ChildListTest, NextAndPreviousStopAtTheEnds)
{
    Fill(3);
    UiObject* out = Kid(5);
    // A step past an end answers -1 and sets the result to null, but leaves the current and
    // previous entries alone.
    EXPECT_EQ(Send(UiMsg_Set, UiProp_SelectPrevious, 0, W(&out)), -1);
    EXPECT_EQ(out, nullptr);
    ExpectCurrent(0, Kid(0));
    EXPECT_EQ(Send(UiMsg_Set, UiProp_SelectNext, 0, W(&out)), 1);
    EXPECT_EQ(out, Kid(1));
    ExpectPrevious(0, Kid(0));
    EXPECT_EQ(Send(UiMsg_Set, UiProp_SelectNext, 0, W(&out)), 2);
    EXPECT_EQ(Send(UiMsg_Set, UiProp_SelectNext, 0, W(&out)), -1);
    EXPECT_EQ(out, nullptr);
    ExpectCurrent(2, Kid(2));
    ExpectPrevious(1, Kid(1));
    EXPECT_EQ(Send(UiMsg_Set, UiProp_SelectPrevious, 0, W(&out)), 1);
    EXPECT_EQ(out, Kid(1));
    ExpectCurrent(1, Kid(1));
    // A step back is a selection like any other, so the child just left becomes the previous one.
    ExpectPrevious(2, Kid(2));
}

TEST_F(ChildListTest, RemovalMendsCurrentAndPrevious)
{
    // Indexes are positions, before the removal for the first three fields and after it for the
    // wanted ones. The Kid fields number the probes, which keep their numbers when positions
    // shift.
    struct Case {
        int32_t previous;  // selected first
        int32_t current;   // selected second
        int32_t removed;
        int32_t wantCurrent;
        int wantCurrentKid;
        int32_t wantPrevious;
        int wantPreviousKid;
    };
    // In the second row, child 2 is previous and child 1 is current. Removing child 1 moves child
    // 2 down to index 1 and makes it current as well, so both entries end on the same child.
    const Case cases[] = {
        // Removing the current child that is the last of three: child 1 becomes current.
        {0, 2, 2, 1, 1, 0, 0},
        // Removing the current child in the middle: its follower at the same index.
        {2, 1, 1, 1, 2, 1, 2},
        // Removing before both: both indexes drop, the objects stay.
        {1, 2, 0, 1, 2, 0, 1},
        // Removing after both: nothing changes.
        {0, 1, 2, 1, 1, 0, 0},
        // Removing the first child while it is current: the follower at index 0.
        {2, 0, 0, 0, 1, 1, 2},
    };
    for (const Case& k : cases) {
        // Each row needs three freshly linked children, since the row before removed one.
        SetUp();
        Fill(3);
        ChildList_Select(&box.list, k.previous, nullptr);
        ChildList_Select(&box.list, k.current, nullptr);
        EXPECT_EQ(Send(UiMsg_Remove, k.removed, 0, 0), 1);
        EXPECT_EQ(box.list.count, 2);
        SCOPED_TRACE(testing::Message() << "remove " << k.removed << " with current " << k.current);
        ExpectCurrent(k.wantCurrent, Kid(k.wantCurrentKid));
        ExpectPrevious(k.wantPrevious, Kid(k.wantPreviousKid));
        EXPECT_EQ(ChildList_At(&box.list, k.wantCurrent), box.list.current) << "index and object agree";
    }
}

TEST_F(ChildListTest, RemovingTheOnlyChildEmptiesTheList)
{
    Fill(1);
    EXPECT_EQ(Send(UiMsg_Remove, 0, 0, 0), 1);
    EXPECT_EQ(box.list.count, 0);
    // With no child left, the current index is -1.
    ExpectCurrent(-1, nullptr);
    EXPECT_EQ(box.list.first, nullptr);
    EXPECT_EQ(Send(UiMsg_Remove, 0, 0, 0), 0);
    // -1 is now the current index, yet it must not count as a child to remove.
    EXPECT_EQ(Send(UiMsg_Remove, -1, 0, 0), 0);
}

TEST_F(ChildListTest, RemovedChildCanBeAppendedAgain)
{
    // A modal child is appended on opening and removed on closing, again and again.
    Fill(2);
    ASSERT_EQ(Send(UiMsg_Append, 0, 0, W(Kid(2))), 2);
    ASSERT_EQ(Send(UiMsg_Remove, 2, 0, 0), 1);
    // Append refuses a child that is still in the list, so this works only if the removal took it
    // out completely.
    EXPECT_EQ(Send(UiMsg_Append, 0, 0, W(Kid(2))), 2);
    EXPECT_EQ(Chain(), (std::vector<const UiObject*>{Kid(0), Kid(1), Kid(2)}));
    // The only child of a switcher-like container, removed and given back.
    SetUp();
    Fill(1);
    ASSERT_EQ(Send(UiMsg_Remove, 0, 0, 0), 1);
    EXPECT_EQ(Send(UiMsg_Append, 0, 0, W(Kid(0))), 0);
    // The first child appended becomes current again, which replaces the -1 left by the removal.
    ExpectCurrent(0, Kid(0));
    EXPECT_EQ(box.list.count, 1);
}

TEST_F(ChildListTest, InsertFirstRaisesBothIndexes)
{
    Fill(3);
    ChildList_Select(&box.list, 1, nullptr);
    ChildList_Select(&box.list, 2, nullptr);
    // Answers 1 for success and 0 for refusal, not an index as append does.
    EXPECT_EQ(Send(UiMsg_InsertFirst, 0, 0, W(Kid(3))), 1);
    EXPECT_EQ(box.list.count, 4);
    // The new first child pushes the others up by one: current goes from 2 to 3 and previous from
    // 1 to 2, with their pointers unchanged.
    ExpectCurrent(3, Kid(2));
    ExpectPrevious(2, Kid(1));
    EXPECT_EQ(Chain(), (std::vector<const UiObject*>{Kid(3), Kid(0), Kid(1), Kid(2)}));
    EXPECT_EQ(box.head.firstChild, Kid(0)) << "only the list's own chain is relinked";
    EXPECT_EQ(Send(UiMsg_InsertFirst, 0, 0, W(Kid(1))), 0) << "already a child";
    EXPECT_EQ(box.list.count, 4);
}

TEST_F(ChildListTest, InsertAtPosition)
{
    Fill(3);
    ChildList_Select(&box.list, 1, nullptr);
    ChildList_Select(&box.list, 2, nullptr);
    // Position 0 is insert-first, counted once.
    EXPECT_EQ(Send(UiMsg_InsertAt, 0, 0, W(Kid(3))), 1);
    EXPECT_EQ(box.list.count, 4);
    // Behind child 1; both entries stay on their children.
    EXPECT_EQ(Send(UiMsg_InsertAt, 2, 0, W(Kid(4))), 1);
    // Position 2 is behind the child at index 1, which is now probe 0. Current moves from 3 to 4
    // and previous from 2 to 3, because both stand behind the new child.
    EXPECT_EQ(Chain(), (std::vector<const UiObject*>{Kid(3), Kid(0), Kid(4), Kid(1), Kid(2)}));
    ExpectCurrent(4, Kid(2));
    ExpectPrevious(3, Kid(1));
    EXPECT_EQ(ChildList_At(&box.list, box.list.previousIndex), box.list.previous);
    // At the end (behind the last child) is fine; past it there is no child a - 1.
    EXPECT_EQ(Send(UiMsg_InsertAt, 5, 0, W(Kid(5))), 1);
    EXPECT_EQ(box.list.count, 6);
    Probe extra;
    Probe_Init(&extra);
    // With six children, position 8 would need a child at index 7 to link behind.
    EXPECT_EQ(Send(UiMsg_InsertAt, 8, 0, W(&extra.head)), 0);
    EXPECT_EQ(Send(UiMsg_InsertAt, -1, 0, W(&extra.head)), 0);
    EXPECT_EQ(Send(UiMsg_InsertAt, 1, 0, W(Kid(2))), 0) << "already a child";
    EXPECT_EQ(box.list.count, 6);
}

TEST_F(ChildListTest, ExchangeAndMoveToEndKeepTheEntriesOnTheirChildren)
{
    Fill(4);
    ChildList_Select(&box.list, 1, nullptr);
    ChildList_Select(&box.list, 3, nullptr);
    // Swaps the children at indexes 3 and 0. The current entry follows probe 3 to index 0; probe 1
    // is not involved and stays previous at index 1.
    EXPECT_EQ(Send(UiMsg_Exchange, 3, 0, 0), 1);
    EXPECT_EQ(Chain(), (std::vector<const UiObject*>{Kid(3), Kid(1), Kid(2), Kid(0)}));
    ExpectCurrent(0, Kid(3));
    ExpectPrevious(1, Kid(1));
    // Probe 1 goes from index 1 to index 3, and the previous index goes with it. The current child
    // at index 0 stands before the gap and keeps its place.
    EXPECT_EQ(Send(UiMsg_MoveToEnd, 1, 0, 0), 1);
    EXPECT_EQ(Chain(), (std::vector<const UiObject*>{Kid(3), Kid(2), Kid(0), Kid(1)}));
    ExpectPrevious(3, Kid(1));
    EXPECT_EQ(box.list.count, 4);
    // Index 4 is one past the last of four children.
    EXPECT_EQ(Send(UiMsg_Exchange, 0, 4, 0), 0);
    EXPECT_EQ(Send(UiMsg_MoveToEnd, -1, 0, 0), 0);
    // Appending after a reorder goes behind the new last child.
    EXPECT_EQ(Send(UiMsg_Append, 0, 0, W(Kid(4))), 4);
    EXPECT_EQ(Chain().back(), Kid(4));
}

TEST_F(ChildListTest, UnknownGetIsAnsweredByTheFirstChildThatAnswers)
{
    Fill(3);
    kids[1].answer = 41;
    kids[2].answer = 42;
    // An answer of 0 counts as no answer, so the get goes on from child 0 to child 1 and ends
    // there. Child 2 would answer 42 but is not asked.
    EXPECT_EQ(Send(UiMsg_Get, UiProp_Value, 5, 6), 41);
    EXPECT_EQ(Receivers(UiMsg_Get), (std::vector<const UiObject*>{Kid(0), Kid(1)}));
    // Unknown sets and messages are not passed on.
    EXPECT_EQ(Send(UiMsg_Set, UiProp_Value, 5, 6), 0);
    EXPECT_EQ(Send(UiMsg_Ok, 0, 0, 0), 0);
    EXPECT_EQ(Receivers(UiMsg_Set).size(), 0u);
}

TEST_F(ChildListTest, SendToChildAndLevelBroadcast)
{
    Fill(3);
    kids[2].answer = 9;
    const UiMessage record{UiMsg_Update, 1, 2, 3};
    // The list unpacks the record and sends its message and three arguments to child 2, whose
    // answer comes back.
    EXPECT_EQ(Send(UiMsg_SendToChild, 2, 0, W(&record)), 9);
    EXPECT_EQ(Log().back(), (Call{Kid(2), UiMsg_Update, 1, 2, 3}));
    EXPECT_EQ(Send(UiMsg_SendToChild, 3, 0, W(&record)), 0);
    // Cleared so that entry 0 of the log is the first receiver of the broadcast.
    Log().clear();
    // The answer is 1 even though child 2 would answer 9, so the children's answers are not passed
    // back.
    EXPECT_EQ(Send(UiMsg_BroadcastLevel, 0, 7, 8), 1);
    EXPECT_EQ(Receivers(UiMsg_BroadcastLevel), (std::vector<const UiObject*>{Kid(0), Kid(1), Kid(2)}));
    EXPECT_EQ(Log()[0], (Call{Kid(0), UiMsg_BroadcastLevel, 0, 7, 8}));
}

TEST_F(ChildListTest, DirectSendsToCurrentAndAll)
{
    EXPECT_EQ(ChildList_SendCurrent(&box.list, UiMsg_Paint, 0, 0, 0), 0);
    EXPECT_EQ(ChildList_SendAll(&box.list, UiMsg_Paint, 0, 0, 0), W(&box.list)) << "an empty list answers itself";
    Fill(3);
    kids[0].answer = 3;
    kids[2].answer = 5;
    ChildList_Select(&box.list, 2, nullptr);
    EXPECT_EQ(ChildList_SendCurrent(&box.list, UiMsg_Paint, 0, 0, 0), 5);
    // The list goes on past child 0, which answers 3, and returns the 5 of the last child.
    EXPECT_EQ(ChildList_SendAll(&box.list, UiMsg_Paint, 0, 0, 0), 5);
    // Stops at the first answer that is not 0, the 3 of child 0.
    EXPECT_EQ(ChildList_SendUntil(&box.list, UiMsg_Paint, 0, 0, 0), 3);
}

TEST_F(ChildListTest, GetsEndWhenContainersHoldEachOther)
{
    // Two containers that pass unknown gets to their lists, each holding the other.
    struct Forward {
        static intptr_t Proc(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
        {
            Box* box = UiObject_As<Box>(o);
            // Only gets are passed on to the list; other messages end here with 0.
            return msg == UiMsg_Get ? UiObject_Send(&box->list.head, msg, a, b, c) : 0;
        }
    };
    Box other{};
    UiObject_Init(&other.head, Forward::Proc, nullptr, nullptr);
    ChildList_Create(&other.list, nullptr, nullptr, &other.head);
    box.head.proc = Forward::Proc;
    ASSERT_EQ(Send(UiMsg_Append, 0, 0, W(&other.head)), 0);
    ASSERT_EQ(UiObject_Send(&other.list.head, UiMsg_Append, 0, 0, W(&box.head)), 0);
    // The get goes from box to its list, to other, to other's list and back to box. It has to end
    // with 0 and not recurse until the stack is used up.
    EXPECT_EQ(UiObject_Send(&box.head, UiMsg_Get, UiProp_Value, 0, 0), 0);
    // Lists holding each other's heads pass level broadcasts and child records round the same way.
    Box third{};
    UiObject_Init(&third.head, nullptr, nullptr, nullptr);
    ChildList_Create(&third.list, nullptr, nullptr, &third.head);
    ASSERT_EQ(UiObject_Send(&third.list.head, UiMsg_Append, 0, 0, W(&other.list.head)), 0);
    // Index 1, because other's list already holds the head of box at index 0.
    ASSERT_EQ(UiObject_Send(&other.list.head, UiMsg_Append, 0, 0, W(&third.list.head)), 1);
    EXPECT_EQ(UiObject_Send(&third.list.head, UiMsg_BroadcastLevel, 0, 0, 0), 1) << "ends";
    const UiMessage record{UiMsg_SendToChild, 0, 0, 0};
    UiMessage* self = const_cast<UiMessage*>(&record);
    self->c = W(self);
    EXPECT_EQ(UiObject_Send(&third.list.head, UiMsg_SendToChild, 0, 0, W(self)), 0);
}

TEST_F(ChildListTest, HeadPropertiesGoToTheDefaultProcedure)
{
    UiObject* owner = nullptr;
    // Head properties answer 1 and write the value through c, whereas the child count comes back
    // as the answer itself.
    EXPECT_EQ(Send(UiMsg_Get, UiProp_Owner, 0, W(&owner)), 1);
    EXPECT_EQ(owner, &box.head);
    UiProc proc = nullptr;
    EXPECT_EQ(Send(UiMsg_Get, UiProp_Proc, 0, W(&proc)), 1);
    EXPECT_EQ(proc, ChildList_Proc);
}

}  // namespace

/*
 * Exercises the object layer, in which a message goes to an object's procedure and, if not handled
 * there, on through its base to the default procedure. The first tests fix how construction fills
 * proc, baseProc and the other head fields; the next drive head properties, subclassing and child
 * edits by message. Later ones link objects through next and firstChild and compare the order in
 * which recording probes receive chain sends and tree broadcasts, looped links included. The tests
 * share the log behind Log() and Receivers(), so a test that counts a second round of messages
 * clears it first.
 */
#include "ObjectProbe.h"

#include "panel/object/ParamModel.h"

#include <cstring>

using namespace objtest;

namespace {

// The tests compare only the addresses of these two. Their different return values keep the bodies
// distinct, so a linker that folds identical functions cannot give both one address and blur the
// comparisons.
intptr_t ProcP(UiObject*, int, intptr_t, intptr_t, intptr_t) { return 11; }
intptr_t ProcQ(UiObject*, int, intptr_t, intptr_t, intptr_t) { return 12; }

// A class procedure for the construction and fallback tests: takes message 50, passes the rest on
// by the class rule with the default procedure as its own fallback.
intptr_t ClassProc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    // Logged before the message is examined, so a handled message 50 counts as a pass through the
    // class just like one that is handed on.
    Log().push_back({object, msg, a, b, c});
    if (msg == 50) {
        return 50;
    }
    // The procedure names itself here so that a baseProc equal to ClassProc can be recognised; the
    // message then goes to the fallback instead of back into this function.
    return UiObject_PassOn(object, ClassProc, UiObject_DefaultProc, msg, a, b, c);
}

// The head comes first, so the record's address is also the address of its object. The members
// behind it show whether construction reaches beyond the head.
struct ClassRecord {
    UiObject head;
    int32_t field;
    UiObject part;
};

class UiObjectTest : public ObjectTest {};

TEST_F(UiObjectTest, InitDefaultsProcedureAndBase)
{
    struct Case {
        UiProc proc;
        UiProc base;
        UiProc wantProc;
        UiProc wantBase;
    };
    // With both arguments null the object gets the default procedure and a null base, because the
    // default procedure would otherwise be its own base. A given procedure without a base gets the
    // default one as base, as in the second row.
    const Case cases[] = {
        {nullptr, nullptr, UiObject_DefaultProc, nullptr},
        {ProcP, nullptr, ProcP, UiObject_DefaultProc},
        {nullptr, ProcQ, UiObject_DefaultProc, ProcQ},
        {ProcP, ProcQ, ProcP, ProcQ},
    };
    UiObject owner{};
    for (const Case& k : cases) {
        UiObject o;
        // Nonzero filler makes a field that initialisation forgets to write show up as 0x5A bytes
        // instead of passing as zero by luck.
        std::memset(static_cast<void*>(&o), 0x5A, sizeof o);
        UiObject_Init(&o, k.proc, k.base, &owner);
        EXPECT_EQ(o.proc, k.wantProc);
        EXPECT_EQ(o.baseProc, k.wantBase);
        EXPECT_EQ(o.owner, &owner);
        EXPECT_EQ(o.next, nullptr);
        EXPECT_EQ(o.firstChild, nullptr);
        EXPECT_EQ(o.tag, 0);
        EXPECT_EQ(o.data, 0);
        EXPECT_EQ(o.reserved, 0);
        EXPECT_EQ(o.linkCount, 0);
    }
}

TEST_F(UiObjectTest, ConstructorZeroesRecordAndDefaultsToClassProcedure)
{
    struct Case {
        UiProc proc;
        UiProc base;
        UiProc wantProc;
        UiProc wantBase;
    };
    // A page's own procedure falls back to the class; a plain object's class falls back to the
    // default procedure.
    const Case cases[] = {
        {nullptr, nullptr, ClassProc, UiObject_DefaultProc},
        {ProcP, nullptr, ProcP, ClassProc},
        {nullptr, ProcQ, ClassProc, ProcQ},
        {ProcP, ProcQ, ProcP, ProcQ},
    };
    UiObject owner{};
    for (const Case& k : cases) {
        ClassRecord r;
        // The filler covers field and part too, so their zero values below prove that the whole
        // record is cleared and not just its head.
        std::memset(static_cast<void*>(&r), 0x5A, sizeof r);
        UiObject_Construct(&r, ClassProc, k.proc, k.base, &owner);
        EXPECT_EQ(r.head.proc, k.wantProc);
        EXPECT_EQ(r.head.baseProc, k.wantBase);
        EXPECT_EQ(r.head.owner, &owner);
        EXPECT_EQ(r.field, 0);
        // Only the head gets procedures. The embedded object is merely zeroed and has no procedure
        // until it is initialised on its own.
        EXPECT_EQ(r.part.proc, nullptr);
        EXPECT_EQ(r.head.linkCount, 0);
    }
}

TEST_F(UiObjectTest, StaticRecordHeadHoldsReservedFourAndLinkCountOne)
{
    UiObject o;
    // Unlike UiObject_Init, which leaves reserved and linkCount at 0, the static form marks both;
    // a null procedure still becomes the default one.
    UiObject_InitStatic(&o, nullptr, nullptr, nullptr);
    EXPECT_EQ(o.reserved, kUiStaticReserved);
    EXPECT_EQ(o.linkCount, 1);
    EXPECT_EQ(o.proc, UiObject_DefaultProc);
}

TEST_F(UiObjectTest, HeadPropertiesGetAndSet)
{
    UiObject o;
    UiObject_Init(&o, nullptr, nullptr, nullptr);
    UiObject other{};
    // A set carries the new value in the last argument, while a get carries there the address of
    // the variable to fill. That variable must have the property's own type, here a word, an
    // object pointer or a procedure pointer.
    EXPECT_EQ(UiObject_Send(&o, UiMsg_Set, UiProp_Tag, 0, 77), 1);
    EXPECT_EQ(UiObject_Send(&o, UiMsg_Set, UiProp_Next, 0, W(&other)), 1);
    EXPECT_EQ(UiObject_Send(&o, UiMsg_Set, UiProp_FirstChild, 0, W(&other)), 1);
    EXPECT_EQ(UiObject_Send(&o, UiMsg_Set, UiProp_Owner, 0, W(&other)), 1);
    EXPECT_EQ(UiObject_Send(&o, UiMsg_Set, UiProp_BaseProc, 0, W(reinterpret_cast<void*>(ProcQ))), 1);
    intptr_t tag = 0;
    UiObject* next = nullptr;
    UiObject* child = nullptr;
    UiObject* owner = nullptr;
    UiProc base = nullptr;
    UiProc proc = nullptr;
    EXPECT_EQ(UiObject_Send(&o, UiMsg_Get, UiProp_Tag, 0, W(&tag)), 1);
    EXPECT_EQ(UiObject_Send(&o, UiMsg_Get, UiProp_Next, 0, W(&next)), 1);
    EXPECT_EQ(UiObject_Send(&o, UiMsg_Get, UiProp_FirstChild, 0, W(&child)), 1);
    EXPECT_EQ(UiObject_Send(&o, UiMsg_Get, UiProp_Owner, 0, W(&owner)), 1);
    EXPECT_EQ(UiObject_Send(&o, UiMsg_Get, UiProp_BaseProc, 0, W(&base)), 1);
    EXPECT_EQ(UiObject_Send(&o, UiMsg_Get, UiProp_Proc, 0, W(&proc)), 1);
    EXPECT_EQ(tag, 77);
    EXPECT_EQ(next, &other);
    EXPECT_EQ(child, &other);
    EXPECT_EQ(owner, &other);
    EXPECT_EQ(base, ProcQ);
    EXPECT_EQ(proc, UiObject_DefaultProc);
    // Unknown head properties answer 0 and write nothing.
    intptr_t untouched = 99;
    EXPECT_EQ(UiObject_Send(&o, UiMsg_Get, 7, 0, W(&untouched)), 0);
    EXPECT_EQ(untouched, 99);
    EXPECT_EQ(UiObject_Send(&o, UiMsg_Set, 13, 0, 5), 0);
}

TEST_F(UiObjectTest, DataWordGetAnswersItsAddressSetWritesTheWord)
{
    UiObject o;
    UiObject_Init(&o, nullptr, nullptr, nullptr);
    EXPECT_EQ(UiObject_Send(&o, UiMsg_Set, UiProp_Data, 0, 0x1234), 1);
    EXPECT_EQ(o.data, 0x1234);
    // Data differs from the other head properties: get hands out the address of the field, not a
    // copy of its value. Writing 9 through it therefore changes o.data with no further message,
    // and the pointer is good only as long as the object lives.
    intptr_t* address = nullptr;
    EXPECT_EQ(UiObject_Send(&o, UiMsg_Get, UiProp_Data, 0, W(&address)), 1);
    EXPECT_EQ(address, &o.data);
    *address = 9;
    EXPECT_EQ(o.data, 9);
}

TEST_F(UiObjectTest, DefaultProcedureAnswers)
{
    UiObject o;
    UiObject_Init(&o, nullptr, nullptr, nullptr);
    // The object has no children and the operands are null, yet append, insert and remove answer
    // 1. The chain helpers return 0 for a null append or an empty remove, so an answer of 1 from
    // the default procedure does not prove that a chain changed.
    for (int msg : {UiMsg_Activate, UiMsg_Paint, UiMsg_PaintFocus, UiMsg_BroadcastLevel, UiMsg_Build, UiMsg_Append,
                    UiMsg_RemoveFirst, UiMsg_InsertFirst, UiMsg_BroadcastTree}) {
        EXPECT_EQ(UiObject_Send(&o, msg, 0, 0, 0), 1) << msg;
    }
    for (int msg : {1, UiMsg_Key, UiMsg_Encoder, UiMsg_Notify, UiMsg_Update, UiMsg_Flush, UiMsg_Subscribe, UiMsg_Toggle,
                    UiMsg_Ok, UiMsg_Remove, UiMsg_Layout, 1000}) {
        EXPECT_EQ(UiObject_Send(&o, msg, 0, 0, 0), 0) << msg;
    }
}

TEST_F(UiObjectTest, DefaultAppendAndInsertEditTheFirstChildChainButNeverSelf)
{
    UiObject parent, a, b;
    for (UiObject* o : {&parent, &a, &b}) {
        UiObject_Init(o, nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(UiObject_Send(&parent, UiMsg_Append, 0, 0, W(&a)), 1);
    EXPECT_EQ(UiObject_Send(&parent, UiMsg_InsertFirst, 0, 0, W(&b)), 1);
    // Appending the parent to itself also answers 1 but must leave the chain at b, a. A link from
    // a to the parent would make the parent its own descendant.
    EXPECT_EQ(UiObject_Send(&parent, UiMsg_Append, 0, 0, W(&parent)), 1);
    EXPECT_EQ(parent.firstChild, &b);
    EXPECT_EQ(b.next, &a);
    EXPECT_EQ(a.next, nullptr);
    EXPECT_EQ(UiObject_Send(&parent, UiMsg_RemoveFirst, 0, 0, 0), 1);
    EXPECT_EQ(parent.firstChild, &a);
}

TEST_F(UiObjectTest, Set2SubclassesAndUnknownMessagesReachTheOldProcedure)
{
    // q takes message 50 and hands everything else to its base, as a page procedure does.
    struct Sub {
        static intptr_t Proc(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
        {
            if (msg == 50) {
                return 500;
            }
            // Calls baseProc without a null check, so this procedure may only be installed on an
            // object that has a base. The property set below provides one by moving the old
            // procedure there.
            return o->baseProc(o, msg, a, b, c);
        }
    };
    Probe p;
    Probe_Init(&p, 7);
    // The probe takes every message itself: subclass it through the default procedure directly.
    EXPECT_EQ(UiObject_DefaultProc(&p.head, UiMsg_Set, UiProp_Proc, 0, W(reinterpret_cast<void*>(Sub::Proc))), 1);
    EXPECT_EQ(p.head.proc, Sub::Proc);
    EXPECT_EQ(p.head.baseProc, Probe_Proc);
    EXPECT_EQ(UiObject_Send(&p.head, 50, 0, 0, 0), 500);
    Log().clear();
    // Message 60 goes from Sub::Proc to Probe_Proc, which logs it with its operands unchanged and
    // answers the 7 given at initialisation. Message 50 stopped in Sub::Proc with 500.
    EXPECT_EQ(UiObject_Send(&p.head, 60, 1, 2, 3), 7);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0], (Call{&p.head, 60, 1, 2, 3}));
}

TEST_F(UiObjectTest, Set2WithTheSameOrANullProcedureChangesNothing)
{
    UiObject o;
    UiObject_Init(&o, ProcP, ProcQ, nullptr);
    // Installing the procedure an object already has would make it its own base.
    EXPECT_EQ(UiObject_DefaultProc(&o, UiMsg_Set, UiProp_Proc, 0, W(reinterpret_cast<void*>(ProcP))), 1);
    EXPECT_EQ(o.proc, ProcP);
    EXPECT_EQ(o.baseProc, ProcQ);
    // A null procedure is answered with 0, while the repeated one above got 1; neither touches
    // proc or baseProc. An answer of 1 thus means that the request was accepted, not that
    // something changed.
    EXPECT_EQ(UiObject_DefaultProc(&o, UiMsg_Set, UiProp_Proc, 0, 0), 0);
    EXPECT_EQ(o.proc, ProcP);
    EXPECT_EQ(o.baseProc, ProcQ);
}

TEST_F(UiObjectTest, ClassProcedureAsProcAndBaseEndsInItsFallback)
{
    ClassRecord r;
    // Here proc and baseProc are both ClassProc, so plainly calling the base would recurse without
    // end. The pass-on rule goes to the default procedure instead, which answers 1 for activate
    // and 0 for message 77.
    UiObject_Construct(&r, ClassProc, ClassProc, ClassProc, nullptr);
    EXPECT_EQ(UiObject_Send(&r.head, UiMsg_Activate, 0, 0, 0), 1);
    EXPECT_EQ(UiObject_Send(&r.head, 77, 0, 0, 0), 0);
    EXPECT_EQ(Log().size(), 2u) << "each message passes the class procedure once";
    // A page procedure over the class: unknown messages go page → class → default, once each.
    Log().clear();
    struct Page {
        static intptr_t Proc(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
        {
            return o->baseProc(o, msg, a, b, c);
        }
    };
    UiObject_Construct(&r, ClassProc, Page::Proc, nullptr, nullptr);
    EXPECT_EQ(r.head.baseProc, ClassProc);
    EXPECT_EQ(UiObject_Send(&r.head, 50, 0, 0, 0), 50);
    EXPECT_EQ(UiObject_Send(&r.head, 77, 0, 0, 0), 0);
    // The page procedure logs nothing, so both entries come from ClassProc: message 50, which ends
    // there, and 77, which goes on to the default procedure.
    EXPECT_EQ(Log().size(), 2u);
    // The framework's own classes keep the same rule.
    ParamModel m;
    ParamModel_Create(&m, ParamModel_Proc, ParamModel_Proc, nullptr);
    EXPECT_EQ(UiObject_Send(&m.head, UiMsg_Ok, 0, 0, 0), 0);
    EXPECT_EQ(UiObject_Send(&m.head, UiMsg_Activate, 0, 0, 0), 1);
    EXPECT_EQ(UiObject_Send(&MeterNotifyHub.head, UiMsg_Ok, 0, 0, 0), 0);
    EXPECT_EQ(UiObject_Send(&MeterNotifyHub.head, UiMsg_Activate, 0, 0, 0), 1);
}

TEST_F(UiObjectTest, ChainHelpersLinkAndCount)
{
    UiObject a, b, c;
    for (UiObject* o : {&a, &b, &c}) {
        UiObject_Init(o, nullptr, nullptr, nullptr);
    }
    // The slot plays the part of an object's firstChild: a pointer to the chain's first object,
    // passed by address because insert and remove must replace it. Each object's linkCount goes
    // from 0 to 1 when linked, and removal takes it back to 0.
    UiObject* slot = nullptr;
    EXPECT_EQ(UiChain_Append(&slot, &a), 1);
    EXPECT_EQ(slot, &a);
    EXPECT_EQ(a.linkCount, 1);
    EXPECT_EQ(UiChain_Append(&slot, &b), 1);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(b.linkCount, 1);
    EXPECT_EQ(UiChain_InsertFirst(&slot, &c), 1);
    EXPECT_EQ(slot, &c);
    EXPECT_EQ(c.next, &a);
    EXPECT_EQ(c.linkCount, 1);
    EXPECT_EQ(UiChain_Length(slot), 3);
    EXPECT_EQ(UiChain_RemoveFirst(&slot), 1);
    EXPECT_EQ(slot, &a);
    EXPECT_EQ(c.linkCount, 0);
    UiObject* empty = nullptr;
    EXPECT_EQ(UiChain_RemoveFirst(&empty), 0);
}

TEST_F(UiObjectTest, AnObjectAlreadyInAChainIsNeverLinkedAgain)
{
    UiObject a, b, c;
    for (UiObject* o : {&a, &b, &c}) {
        UiObject_Init(o, nullptr, nullptr, nullptr);
    }
    UiObject* slot = nullptr;
    ASSERT_EQ(UiChain_Append(&slot, &a), 1);
    ASSERT_EQ(UiChain_Append(&slot, &b), 1);
    // Appending an object of the chain, or one whose own chain leads into it, would loop.
    EXPECT_EQ(UiChain_Append(&slot, &a), 0);
    EXPECT_EQ(UiChain_Append(&slot, &b), 0);
    // Written directly, so c's linkCount is still 0 and only following its next pointer reveals
    // the danger. Appending c would give a, b, c and then a again.
    c.next = &a;
    EXPECT_EQ(UiChain_Append(&slot, &c), 0);
    // Moving b to the front is refused as well: b would point to a while a still points to b. The
    // refused calls must leave counts and links as they were.
    EXPECT_EQ(UiChain_InsertFirst(&slot, &b), 0);
    EXPECT_EQ(a.linkCount, 1);
    EXPECT_EQ(b.linkCount, 1);
    EXPECT_EQ(b.next, nullptr);
    EXPECT_EQ(UiChain_Length(slot), 2);
    // c leads into the chain at its start: inserting it first is a plain link.
    EXPECT_EQ(UiChain_InsertFirst(&slot, &c), 1);
    EXPECT_EQ(UiChain_Length(slot), 3);
}

TEST_F(UiObjectTest, ChainSendReachesTheChainButNotChildren)
{
    Probe a, b, child;
    Probe_Init(&a, 1);
    Probe_Init(&b, 2);
    Probe_Init(&child, 3);
    a.head.next = &b.head;
    a.head.firstChild = &child.head;
    // The operands 4, 5 and 6 travel in the record and arrive as the separate arguments a, b and
    // c.
    const UiMessage record{UiMsg_Update, 4, 5, 6};
    EXPECT_EQ(UiChain_Send(&a.head, UiMsg_Update, &record), 2);
    EXPECT_EQ(Receivers(UiMsg_Update), (std::vector<const UiObject*>{&a.head, &b.head}));
    EXPECT_EQ(Log()[0], (Call{&a.head, UiMsg_Update, 4, 5, 6}));
}

// root(A) with children A1, A2 (A1 has child A11), then A's next sibling B with child B1.
struct Tree {
    // The links point at sibling members, so a copied Tree would still refer to the probes of the
    // original. Build one in place and do not copy it.
    Probe a, a1, a11, a2, b, b1;
    Tree()
    {
        for (Probe* p : {&a, &a1, &a11, &a2, &b, &b1}) {
            Probe_Init(p, 1, true);
        }
        a.head.firstChild = &a1.head;
        a1.head.next = &a2.head;
        a1.head.firstChild = &a11.head;
        a.head.next = &b.head;
        b.head.firstChild = &b1.head;
    }
    // The expected walk finishes a subtree before the next sibling, hence a11 before a2. It also
    // covers the start object's own siblings, which is why b and b1 belong to it.
    std::vector<const UiObject*> Order() const { return {&a.head, &a1.head, &a11.head, &a2.head, &b.head, &b1.head}; }
};

TEST_F(UiObjectTest, BroadcastIsDepthFirstParentsBeforeChildren)
{
    Tree t;
    // The record's own message number is 0, yet the probes receive UiMsg_Update: the number comes
    // from the argument.
    const UiMessage record{0, 1, 2, 3};
    EXPECT_EQ(UiObject_Broadcast(&t.a.head, UiMsg_Update, &record), 1);
    EXPECT_EQ(Receivers(UiMsg_Update), t.Order());
}

TEST_F(UiObjectTest, Message33ReachesEachObjectOnceInWalkOrder)
{
    Tree t;
    // Sent to the start object, which passes it to the default procedure: the walk goes on with
    // its children and its next siblings, and nobody gets it twice.
    EXPECT_EQ(UiObject_Send(&t.a.head, UiMsg_BroadcastTree, 7, 8, 9), 1);
    EXPECT_EQ(Receivers(UiMsg_BroadcastTree), t.Order());
    for (const Call& call : Log()) {
        EXPECT_EQ(call.a, 7);
        EXPECT_EQ(call.c, 9);
    }
    Log().clear();
    const UiMessage record{UiMsg_BroadcastTree, 1, 2, 3};
    // Started directly this time. Each receiver hands the message to the default procedure, which
    // must not begin another walk while this one runs, or objects would appear twice.
    EXPECT_EQ(UiObject_Broadcast(&t.a.head, UiMsg_BroadcastTree, &record), 1);
    EXPECT_EQ(Receivers(UiMsg_BroadcastTree), t.Order());
}

TEST_F(UiObjectTest, Message33NeverReentersItsOwnWalk)
{
    Tree t;
    // A child that, on its first receipt, sends 33 to itself and to the root again.
    bool sent = false;
    std::function<void(Probe*, int, intptr_t, intptr_t, intptr_t)> again = [&](Probe* self, int msg, intptr_t, intptr_t,
                                                                               intptr_t) {
        if (msg == UiMsg_BroadcastTree && !sent) {
            // Set before sending, because the send to itself runs this function again at once; set
            // afterwards, it would recurse without end.
            sent = true;
            UiObject_Send(&self->head, UiMsg_BroadcastTree, 0, 0, 0);
            UiObject_Send(&t.a.head, UiMsg_BroadcastTree, 0, 0, 0);
        }
    };
    t.a1.react = &again;
    EXPECT_EQ(UiObject_Send(&t.a.head, UiMsg_BroadcastTree, 0, 0, 0), 1);
    // a1 and the root each got the two extra sends directly, but no walk started from them.
    const std::vector<const UiObject*> expected{&t.a.head,   &t.a1.head, &t.a1.head, &t.a.head,
                                                &t.a11.head, &t.a2.head, &t.b.head,  &t.b1.head};
    // Eight entries: the six of the normal walk plus the two direct sends, which arrive right
    // after a1's first receipt and before the walk goes on to a11.
    EXPECT_EQ(Receivers(UiMsg_BroadcastTree), expected);
    // After the walk, a new one may start.
    Log().clear();
    t.a1.react = nullptr;
    UiObject_Send(&t.a.head, UiMsg_BroadcastTree, 0, 0, 0);
    EXPECT_EQ(Receivers(UiMsg_BroadcastTree), t.Order());
}

TEST_F(UiObjectTest, BroadcastEndsOnLoopedLinks)
{
    Tree t;
    // Links written directly through the head properties may loop: a child that names the root
    // as its child, a sibling chain that runs back to its start.
    UiObject_DefaultProc(&t.a11.head, UiMsg_Set, UiProp_FirstChild, 0, W(&t.a.head));
    // A property set stores any link without checking for loops, unlike UiChain_Append, so the
    // walks themselves have to stop.
    UiObject_DefaultProc(&t.b1.head, UiMsg_Set, UiProp_Next, 0, W(&t.b1.head));
    UiObject_DefaultProc(&t.b.head, UiMsg_Set, UiProp_Next, 0, W(&t.a.head));
    const UiMessage record{};
    UiObject_Broadcast(&t.a.head, UiMsg_Update, &record);
    EXPECT_EQ(Receivers(UiMsg_Update), t.Order());
    Log().clear();
    UiObject_Send(&t.a.head, UiMsg_BroadcastTree, 0, 0, 0);
    EXPECT_EQ(Receivers(UiMsg_BroadcastTree), t.Order());
    // b1 is its own next, and the count ends at 1 when the chain returns to an object already
    // seen.
    EXPECT_EQ(UiChain_Length(&t.b1.head), 1);
    EXPECT_FALSE(UiChain_Contains(&t.b1.head, &t.a.head));
    EXPECT_EQ(UiChain_Append(&t.b.head.firstChild, &t.a11.head), 0) << "no end to link behind in a looped chain";
}

TEST_F(UiObjectTest, NullObjectsAndProceduresAnswerZero)
{
    EXPECT_EQ(UiObject_Send(nullptr, UiMsg_Activate, 0, 0, 0), 0);
    UiObject o{};
    EXPECT_EQ(UiObject_Send(&o, UiMsg_Activate, 0, 0, 0), 0);
    EXPECT_EQ(UiChain_Send(nullptr, UiMsg_Activate, nullptr), 0);
    // A broadcast with no start object still answers 1, whereas a chain send answers 0. The null
    // record does no harm as there is nobody to receive it.
    EXPECT_EQ(UiObject_Broadcast(nullptr, UiMsg_Activate, nullptr), 1);
    EXPECT_EQ(UiChain_Append(nullptr, &o), 0);
    UiObject* slot = nullptr;
    EXPECT_EQ(UiChain_Append(&slot, nullptr), 0);
}

}  // namespace

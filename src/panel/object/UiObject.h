// The front panel's object model. Every widget, container, page, model, hub and the painter is a
// plain record whose first member is a UiObject head; the system talks to an object only by
// calling its procedure with a message number and three words. A class is a procedure that
// handles what it knows and hands the rest to the object's base procedure, so a page "derives"
// from a class by installing its own procedure with the class procedure as base (set 2 does the
// same at run time). Parts of an object (frame, text, child list) are whole records embedded at
// fixed places, each with its own head whose owner is the containing record.
//
// Everything here runs on the window thread and takes no lock.
#pragma once

#include "panel/UiCodes.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>

struct UiObject;

// answer := procedure (object, message, a, b, c). The words carry integers or pointers, so they
// are pointer-sized. By convention 1 = taken, 0 = not taken; a get answers a scalar property.
using UiProc = intptr_t (*)(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

// The head of every record: eleven words in this order.
struct UiObject {
    UiProc proc;            // the object's procedure (property 2)
    intptr_t tag;           // a free word for the object's user (property 3)
    UiObject* next;         // next sibling in a chain (property 4)
    UiObject* firstChild;   // first object of the chain of children (property 5)
    intptr_t data;          // get 6 answers its address, set 6 writes it
    intptr_t reserved;      // static records hold 4; constructors leave 0
    intptr_t reserved2[2];  // 0, never read
    int32_t linkCount;      // +1 per append / insert-first, -1 when removed as first of a chain
    UiProc baseProc;        // receives what proc does not handle (property 11)
    UiObject* owner;        // the container or record that holds this one (property 12)
};
static_assert(std::is_standard_layout_v<UiObject> && std::is_trivially_copyable_v<UiObject>);

// Containers pass messages down as a record of four words.
struct UiMessage {
    intptr_t msg;
    intptr_t a;
    intptr_t b;
    intptr_t c;
};

// Static records are written with their heads complete: this word holds 4, the link count 1.
inline constexpr intptr_t kUiStaticReserved = 4;

// The complete head of a static record, for an initialiser.
constexpr UiObject StaticHead(UiProc proc, UiProc base = nullptr)
{
    return UiObject{proc, 0, nullptr, nullptr, 0, kUiStaticReserved, {0, 0}, 1, base, nullptr};
}

// ---- Construction -----------------------------------------------------------------------------

// Zeroes the head; proc := proc, or UiObject_DefaultProc when null; base := base, or
// UiObject_DefaultProc when null and a proc was given, or null when both were null.
void UiObject_Init(UiObject* object, UiProc proc, UiProc base, UiObject* owner);

// The head of a class record: zeroed; a null proc becomes the class procedure; a null base
// becomes the class procedure when a proc was given (so a page's own procedure falls back to
// its class), else UiObject_DefaultProc.
void UiObject_InitClass(UiObject* object, UiProc classProc, UiProc proc, UiProc base, UiObject* owner);

// The head of a static record, as the builders write it: UiObject_Init, reserved word 4, link
// count 1.
void UiObject_InitStatic(UiObject* object, UiProc proc, UiProc base, UiObject* owner);

// A class constructor's common step for a record whose first member is `UiObject head`: the whole
// record is value-initialised (zero), then its head is set up by UiObject_InitClass.
template <class Record>
void UiObject_Construct(Record* record, UiProc classProc, UiProc proc, UiProc base, UiObject* owner)
{
    static_assert(std::is_standard_layout_v<Record>, "UI records are plain standard-layout records");
    static_assert(offsetof(Record, head) == 0, "a UI record starts with its UiObject head");
    *record = Record{};
    UiObject_InitClass(&record->head, classProc, proc, base, owner);
}

// The record that holds a head at its start (the head is its first member).
template <class Record>
Record* UiObject_As(UiObject* object)
{
    static_assert(std::is_standard_layout_v<Record>);
    static_assert(offsetof(Record, head) == 0);
    return reinterpret_cast<Record*>(object);
}

// True when the object is of the class whose procedure is classProc: its own procedure, or the
// base procedure under a page's procedure, is the class procedure.
inline bool UiObject_IsOfClass(const UiObject* object, UiProc classProc)
{
    return object != nullptr && (object->proc == classProc || object->baseProc == classProc);
}

// A widget's downcast: the record of class classProc behind the head. Debug builds check that
// the object is of that class, so a message sent to the wrong object stops at the cast instead
// of writing through the wrong record.
template <class Record>
Record* UiObject_AsClass(UiObject* object, [[maybe_unused]] UiProc classProc)
{
    assert(object == nullptr || UiObject_IsOfClass(object, classProc));
    return UiObject_As<Record>(object);
}

// The same downcast for a record built on another record (a page part on a panel, a status item
// on a value field): First is the type of the record's first member, whose head is the record's.
// The caller states that with `static_assert(offsetof(Record, member) == 0)`.
template <class Record, class First>
Record* UiObject_AsClassOf(UiObject* object, UiProc classProc)
{
    static_assert(std::is_standard_layout_v<Record>);
    // Standard layout: the record and its first member share one address.
    return reinterpret_cast<Record*>(UiObject_AsClass<First>(object, classProc));
}

// ---- Procedures -------------------------------------------------------------------------------

// Head properties 2..6, 11, 12 (get into *c, set from c; set 2 subclasses: the old procedure
// becomes the base), 7, 10, 11, 32, 44 → 1, 14/15/21 edit the object's first-child chain → 1,
// 33 starts a subtree broadcast (once per walk), anything else 0.
intptr_t UiObject_DefaultProc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

// Calls the object's procedure; a null object or procedure answers 0.
intptr_t UiObject_Send(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

// The fallback of a class procedure: the object's base procedure, except when the object's
// procedure or base procedure is the class procedure itself; then `fallback` (the class's own
// fallback, e.g. UiObject_DefaultProc), so that no chain ever calls itself. A null fallback
// answers 0.
intptr_t UiObject_PassOn(UiObject* object, UiProc classProc, UiProc fallback, int msg, intptr_t a, intptr_t b,
                         intptr_t c);

// ---- Chains -----------------------------------------------------------------------------------
// A slot is the address of a word that starts a chain (a head's next or first-child word, a
// list's first entry); chains link through the next word.

// Links the object (with whatever chain follows it) behind the last object of the slot's chain,
// or into the empty slot; link count + 1. Refused (0, nothing changes) for a null object and
// when the link would close a loop (the object is already in the chain, or the chain's last
// object follows it). 1 when linked.
int32_t UiChain_Append(UiObject** slot, UiObject* object);
// The slot takes its first object's next; that object's link count - 1. 0 when the slot is empty.
int32_t UiChain_RemoveFirst(UiObject** slot);
// object.next := the slot's object; slot := object; link count + 1. Refused (0) for a null
// object or one already in the slot's chain.
int32_t UiChain_InsertFirst(UiObject** slot, UiObject* object);
// True when the object is in the chain that starts at first (safe on a looped chain).
bool UiChain_Contains(const UiObject* first, const UiObject* object);
// Number of objects of the chain that starts at first (a looped chain counts each object once).
int32_t UiChain_Length(const UiObject* first);

// (msg, record.a, record.b, record.c) to each object of the chain in order, not to children.
// Answers the last object's answer, 0 for an empty chain.
intptr_t UiChain_Send(UiObject* first, int msg, const UiMessage* record);

// For each object of the chain in order: (msg, a, b, c), then the same to the chain of its first
// child: depth first, parents before children. Each object is reached once per walk even when
// the links loop. While a walk of message 33 runs, no further walk of 33 starts (an object never
// re-enters its own broadcast). Answers 1.
intptr_t UiObject_Broadcast(UiObject* first, int msg, const UiMessage* record);

#include "panel/object/UiObject.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace {

// True while a walk of message 33 runs: an object that receives 33 from the walk falls back to
// the default procedure, which must not start the walk again from itself.
bool g_treeWalkActive = false;

void InitHead(UiObject* object, UiProc proc, UiProc base, UiObject* owner)
{
    *object = UiObject{};
    object->proc = proc;
    object->baseProc = base;
    object->owner = owner;
}

// The last object of a chain; null for an empty or looped chain (Floyd's walk stops on a loop).
UiObject* ChainLast(UiObject* first)
{
    UiObject* slow = first;
    UiObject* fast = first;
    while (fast != nullptr) {
        if (fast->next == nullptr) {
            return fast;
        }
        fast = fast->next;
        if (fast->next == nullptr) {
            return fast;
        }
        fast = fast->next;
        slow = slow->next;
        if (slow == fast) {
            return nullptr;
        }
    }
    return nullptr;
}

// The objects a walk has reached: an open-addressed set of pointers that keeps its storage from
// one walk to the next, since every notification walks a page and a fresh hash set per walk cost
// more than the walk itself.
class ReachedSet {
public:
    void Clear()
    {
        if (slots_.empty()) {
            slots_.assign(kFirstSize, nullptr);
        } else if (used_ != 0) {
            std::fill(slots_.begin(), slots_.end(), nullptr);
        }
        used_ = 0;
    }
    // False when the object was reached before.
    bool Insert(const UiObject* object)
    {
        if ((used_ + 1) * 2 > slots_.size()) {
            Grow();
        }
        const size_t mask = slots_.size() - 1;
        for (size_t at = Hash(object) & mask;; at = (at + 1) & mask) {
            if (slots_[at] == object) {
                return false;
            }
            if (slots_[at] == nullptr) {
                slots_[at] = object;
                ++used_;
                return true;
            }
        }
    }

private:
    static constexpr size_t kFirstSize = 1024;
    static size_t Hash(const UiObject* object)
    {
        const uint64_t v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object)) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(v >> 20);
    }
    void Grow()
    {
        std::vector<const UiObject*> old(slots_.size() * 2, nullptr);
        old.swap(slots_);
        used_ = 0;
        for (const UiObject* o : old) {
            if (o != nullptr) {
                Insert(o);
            }
        }
    }
    std::vector<const UiObject*> slots_;
    size_t used_ = 0;
};

struct WalkStep {
    UiObject* object;
    bool visitNextOf;
};
struct WalkState {
    std::vector<WalkStep> stack;
    ReachedSet reached;
};

// A walk's state, one per depth: a message a walk sends may start another walk.
WalkState& WalkStateAt(size_t depth)
{
    static thread_local std::vector<std::unique_ptr<WalkState>> states;
    while (states.size() <= depth) {
        states.push_back(std::make_unique<WalkState>());
    }
    return *states[depth];
}
thread_local size_t g_walkDepth = 0;

// Depth-first walk, parents before children, children before the next sibling. The stack holds
// either an object to visit or an object whose next sibling is still to be walked; the next
// word is read only once the object's subtree is done, as a recursive walk would read it.
void Walk(UiObject* first, int msg, intptr_t a, intptr_t b, intptr_t c, UiObject* alreadyReached)
{
    WalkState& state = WalkStateAt(g_walkDepth);
    struct Depth {
        Depth() { ++g_walkDepth; }
        ~Depth() { --g_walkDepth; }
    } depth;
    std::vector<WalkStep>& stack = state.stack;
    ReachedSet& reached = state.reached;
    stack.clear();
    reached.Clear();
    if (alreadyReached != nullptr) {
        // The start object got the message already (that is how the walk began): go on with its
        // children, then its next siblings.
        reached.Insert(alreadyReached);
        stack.push_back({alreadyReached, true});
        stack.push_back({alreadyReached->firstChild, false});
    } else {
        stack.push_back({first, false});
    }
    while (!stack.empty()) {
        const WalkStep step = stack.back();
        stack.pop_back();
        UiObject* object = step.visitNextOf ? step.object->next : step.object;
        if (object == nullptr || !reached.Insert(object)) {
            continue;
        }
        UiObject_Send(object, msg, a, b, c);
        stack.push_back({object, true});
        stack.push_back({object->firstChild, false});
    }
}

intptr_t TreeWalk(UiObject* first, int msg, intptr_t a, intptr_t b, intptr_t c, UiObject* alreadyReached)
{
    if (msg == UiMsg_BroadcastTree) {
        if (g_treeWalkActive) {
            return 1;
        }
        g_treeWalkActive = true;
        Walk(first, msg, a, b, c, alreadyReached);
        g_treeWalkActive = false;
        return 1;
    }
    Walk(first, msg, a, b, c, alreadyReached);
    return 1;
}

intptr_t GetHead(UiObject* object, intptr_t a, intptr_t c)
{
    if (c == 0) {
        return 0;
    }
    switch (a) {
    case UiProp_Proc: *reinterpret_cast<UiProc*>(c) = object->proc; return 1;
    case UiProp_Tag: *reinterpret_cast<intptr_t*>(c) = object->tag; return 1;
    case UiProp_Next: *reinterpret_cast<UiObject**>(c) = object->next; return 1;
    case UiProp_FirstChild: *reinterpret_cast<UiObject**>(c) = object->firstChild; return 1;
    case UiProp_Data: *reinterpret_cast<intptr_t**>(c) = &object->data; return 1;
    case UiProp_BaseProc: *reinterpret_cast<UiProc*>(c) = object->baseProc; return 1;
    case UiProp_Owner: *reinterpret_cast<UiObject**>(c) = object->owner; return 1;
    default: return 0;
    }
}

intptr_t SetHead(UiObject* object, intptr_t a, intptr_t c)
{
    switch (a) {
    case UiProp_Proc: {
        // Subclassing: the new procedure handles first and falls back to the old one. A null
        // procedure would leave an object nobody can call, and installing the procedure the
        // object already has would make it its own base; both change nothing.
        const auto proc = reinterpret_cast<UiProc>(c);
        if (proc == nullptr) {
            return 0;
        }
        if (proc != object->proc) {
            object->baseProc = object->proc;
            object->proc = proc;
        }
        return 1;
    }
    case UiProp_Tag: object->tag = c; return 1;
    case UiProp_Next: object->next = reinterpret_cast<UiObject*>(c); return 1;
    case UiProp_FirstChild: object->firstChild = reinterpret_cast<UiObject*>(c); return 1;
    case UiProp_Data: object->data = c; return 1;
    case UiProp_BaseProc: object->baseProc = reinterpret_cast<UiProc>(c); return 1;
    case UiProp_Owner: object->owner = reinterpret_cast<UiObject*>(c); return 1;
    default: return 0;
    }
}

}  // namespace

void UiObject_Init(UiObject* object, UiProc proc, UiProc base, UiObject* owner)
{
    if (object == nullptr) {
        return;
    }
    UiProc p = proc != nullptr ? proc : UiObject_DefaultProc;
    UiProc b = base;
    if (b == nullptr && proc != nullptr) {
        b = UiObject_DefaultProc;
    }
    InitHead(object, p, b, owner);
}

void UiObject_InitClass(UiObject* object, UiProc classProc, UiProc proc, UiProc base, UiObject* owner)
{
    if (object == nullptr) {
        return;
    }
    UiProc p = proc != nullptr ? proc : classProc;
    UiProc b = base;
    if (b == nullptr) {
        b = proc != nullptr ? classProc : UiObject_DefaultProc;
    }
    InitHead(object, p, b, owner);
}

void UiObject_InitStatic(UiObject* object, UiProc proc, UiProc base, UiObject* owner)
{
    if (object == nullptr) {
        return;
    }
    UiObject_Init(object, proc, base, owner);
    object->reserved = kUiStaticReserved;
    object->linkCount = 1;
}

intptr_t UiObject_DefaultProc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (object == nullptr) {
        return 0;
    }
    switch (msg) {
    case UiMsg_Get: return GetHead(object, a, c);
    case UiMsg_Set: return SetHead(object, a, c);
    case UiMsg_Activate:
    case UiMsg_Paint:
    case UiMsg_PaintFocus:
    case UiMsg_BroadcastLevel:
    case UiMsg_Build: return 1;
    case UiMsg_Append:
        // An object without a child list of its own keeps its children in its first-child chain.
        // It never becomes its own child.
        if (c != 0 && reinterpret_cast<UiObject*>(c) != object) {
            UiChain_Append(&object->firstChild, reinterpret_cast<UiObject*>(c));
        }
        return 1;
    case UiMsg_RemoveFirst: UiChain_RemoveFirst(&object->firstChild); return 1;
    case UiMsg_InsertFirst:
        if (c != 0 && reinterpret_cast<UiObject*>(c) != object) {
            UiChain_InsertFirst(&object->firstChild, reinterpret_cast<UiObject*>(c));
        }
        return 1;
    case UiMsg_BroadcastTree:
        // The object itself has the message already; the walk goes on with its children and its
        // next siblings, and receipt inside a running walk starts none.
        return TreeWalk(object, msg, a, b, c, object);
    default: return 0;
    }
}

intptr_t UiObject_Send(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (object == nullptr || object->proc == nullptr) {
        return 0;
    }
    return object->proc(object, msg, a, b, c);
}

intptr_t UiObject_PassOn(UiObject* object, UiProc classProc, UiProc fallback, int msg, intptr_t a, intptr_t b,
                         intptr_t c)
{
    if (object == nullptr) {
        return 0;
    }
    if (object->baseProc != nullptr && object->proc != classProc && object->baseProc != classProc) {
        return object->baseProc(object, msg, a, b, c);
    }
    return fallback != nullptr ? fallback(object, msg, a, b, c) : 0;
}

bool UiChain_Contains(const UiObject* first, const UiObject* object)
{
    if (object == nullptr) {
        return false;
    }
    const UiObject* slow = first;
    const UiObject* fast = first;
    while (fast != nullptr) {
        if (fast == object) {
            return true;
        }
        fast = fast->next;
        if (fast == nullptr) {
            return false;
        }
        if (fast == object) {
            return true;
        }
        fast = fast->next;
        slow = slow->next;
        if (slow == fast) {
            // A loop: every object of it has been passed by now except those still between
            // slow and the loop's end; one more lap settles it.
            const UiObject* p = slow;
            do {
                if (p == object) {
                    return true;
                }
                p = p->next;
            } while (p != slow);
            return false;
        }
    }
    return false;
}

int32_t UiChain_Length(const UiObject* first)
{
    std::unordered_set<const UiObject*> seen;
    int32_t n = 0;
    for (const UiObject* p = first; p != nullptr && seen.insert(p).second; p = p->next) {
        ++n;
    }
    return n;
}

int32_t UiChain_Append(UiObject** slot, UiObject* object)
{
    if (slot == nullptr || object == nullptr) {
        return 0;
    }
    if (*slot == nullptr) {
        // The object's own chain must not loop either, or every walk of the slot would.
        if (object->next != nullptr && ChainLast(object) == nullptr) {
            return 0;
        }
        *slot = object;
        ++object->linkCount;
        return 1;
    }
    UiObject* last = ChainLast(*slot);
    // A looped chain has no end to link behind; linking behind the last object of a chain that
    // the new object leads into (the object is in it already, or its own chain reaches the last
    // object) would close a loop.
    if (last == nullptr || UiChain_Contains(object, last) || ChainLast(object) == nullptr) {
        return 0;
    }
    last->next = object;
    ++object->linkCount;
    return 1;
}

int32_t UiChain_RemoveFirst(UiObject** slot)
{
    if (slot == nullptr || *slot == nullptr) {
        return 0;
    }
    UiObject* first = *slot;
    *slot = first->next;
    --first->linkCount;
    return 1;
}

int32_t UiChain_InsertFirst(UiObject** slot, UiObject* object)
{
    if (slot == nullptr || object == nullptr || UiChain_Contains(*slot, object)) {
        return 0;
    }
    object->next = *slot;
    *slot = object;
    ++object->linkCount;
    return 1;
}

intptr_t UiChain_Send(UiObject* first, int msg, const UiMessage* record)
{
    const UiMessage none{};
    const UiMessage& r = record != nullptr ? *record : none;
    intptr_t answer = 0;
    std::unordered_set<const UiObject*> seen;
    for (UiObject* p = first; p != nullptr && seen.insert(p).second; p = p->next) {
        answer = UiObject_Send(p, msg, r.a, r.b, r.c);
    }
    return answer;
}

intptr_t UiObject_Broadcast(UiObject* first, int msg, const UiMessage* record)
{
    const UiMessage none{};
    const UiMessage& r = record != nullptr ? *record : none;
    return TreeWalk(first, msg, r.a, r.b, r.c, nullptr);
}

#include "panel/object/ChildList.h"

#include "panel/object/PassGuard.h"

#include <algorithm>
#include <vector>

namespace {

ChildList* AsList(UiObject* object) { return ChildList_Of(object); }

void Hand(UiObject** out, UiObject* child)
{
    if (out != nullptr) {
        *out = child;
    }
}

// The current entry becomes p at index `at`, the one it was the previous; answers `at`.
int32_t MoveCurrent(ChildList* list, UiObject* p, int32_t at, UiObject** child)
{
    list->previousIndex = list->currentIndex;
    list->previous = list->current;
    list->current = p;
    list->currentIndex = at;
    Hand(child, p);
    return at;
}

// Walks at most count children, so a chain that runs on past the list (or loops) never takes a
// walk further than the list's own length.
template <class Fn>
void ForEachChild(const ChildList* list, Fn&& fn)
{
    UiObject* p = list->first;
    for (int32_t i = 0; i < list->count && p != nullptr; ++i) {
        UiObject* next = p->next;
        if (!fn(p)) {
            return;
        }
        // The child may have relinked itself; the list's own chain as it stands now decides.
        next = p->next;
        p = next;
    }
}

// Keeps an entry (current or previous) naming the same child after the child at `index` left.
void MendEntry(const ChildList* list, int32_t removedIndex, UiObject* removedNext, bool removedWasLast,
               int32_t* entryIndex, UiObject** entry)
{
    if (*entry == nullptr) {
        return;
    }
    if (removedIndex < *entryIndex) {
        --*entryIndex;
    } else if (removedIndex == *entryIndex) {
        if (!removedWasLast && removedNext != nullptr) {
            *entry = removedNext;
        } else {
            *entryIndex = removedIndex - 1;
            *entry = ChildList_At(list, removedIndex - 1);
            if (*entry == nullptr) {
                *entryIndex = -1;
            }
        }
    }
}

// Gets no list answers, level broadcasts and records for a child travel down through the
// children, and containers embed lists whose children are containers again. A list that ended
// up inside its own subtree would pass such a message round for ever (and, with several such
// children, in ever more copies). So a list that is already passing a message down does not pass
// the same message down again inside it: it answers 0, as for a child that does not answer.
// Other messages may still go through it, and the nesting as a whole is bounded.
struct Passing {
    const ChildList* list;
    int msg;
    intptr_t a;
    bool operator==(const Passing&) const = default;
};
PassGuard<Passing, 64> g_passing;

template <class Fn>
intptr_t PassDown(const ChildList* list, int msg, intptr_t a, Fn&& fn)
{
    if (!g_passing.Enter({list, msg, a})) {
        return 0;
    }
    const intptr_t answer = fn();
    g_passing.Leave();
    return answer;
}

}  // namespace

void ChildList_Create(ChildList* list, UiProc proc, UiProc base, UiObject* owner)
{
    if (list == nullptr) {
        return;
    }
    UiObject_Construct(list, ChildList_Proc, proc, base, owner);
}

UiObject* ChildList_At(const ChildList* list, int32_t index)
{
    if (list == nullptr || index < 0 || index >= list->count) {
        return nullptr;
    }
    UiObject* p = list->first;
    for (int32_t i = 0; i < index && p != nullptr; ++i) {
        p = p->next;
    }
    return p;
}

int32_t ChildList_Count(const ChildList* list) { return list != nullptr ? list->count : 0; }

int32_t ChildList_CurrentIndex(const ChildList* list) { return list != nullptr ? list->currentIndex : -1; }

UiObject* ChildList_Current(const ChildList* list, int32_t* index)
{
    if (list == nullptr) {
        return nullptr;
    }
    if (index != nullptr) {
        *index = list->currentIndex;
    }
    return list->current;
}

int32_t ChildList_Select(ChildList* list, int32_t index, UiObject** child)
{
    if (list == nullptr || list->count <= 0 || list->first == nullptr) {
        // An empty list clamps to 0 and keeps its entries.
        Hand(child, nullptr);
        return 0;
    }
    const int32_t wanted = index < 0 ? 0 : (index >= list->count ? list->count - 1 : index);
    UiObject* p = list->first;
    int32_t at = 0;
    while (at < wanted && p->next != nullptr) {
        p = p->next;
        ++at;
    }
    // The position actually reached: a chain shorter than the count stops the walk early.
    return MoveCurrent(list, p, at, child);
}

int32_t ChildList_SelectNext(ChildList* list, UiObject** child)
{
    Hand(child, nullptr);
    if (list == nullptr || list->current == nullptr || list->current->next == nullptr ||
        list->currentIndex + 1 >= list->count) {
        return -1;
    }
    return MoveCurrent(list, list->current->next, list->currentIndex + 1, child);
}

int32_t ChildList_SelectPrevious(ChildList* list, UiObject** child)
{
    Hand(child, nullptr);
    if (list == nullptr || list->count <= 0 || list->current == nullptr || list->currentIndex < 1) {
        return -1;
    }
    UiObject* p = list->first;
    int32_t at = 0;
    while (p != nullptr && at < list->count && p->next != list->current) {
        p = p->next;
        ++at;
    }
    if (p == nullptr || at >= list->count) {
        return -1;
    }
    return MoveCurrent(list, p, at, child);
}

void ChildList_RestorePrevious(ChildList* list)
{
    if (list == nullptr) {
        return;
    }
    list->currentIndex = list->previousIndex;
    list->current = list->previous;
}

int32_t ChildList_Append(ChildList* list, UiObject* child)
{
    if (list == nullptr || child == nullptr || child == &list->head || child == list->head.owner) {
        return -1;
    }
    if (list->count <= 0 || list->first == nullptr) {
        // The first child goes behind the owner's first-child chain, so the head walks of the
        // container (broadcasts, paint walks) reach the same children as the list.
        // A child that left the list earlier may still be in that chain (removal relinks only
        // the list's own chain): it is reachable already and is not linked a second time.
        UiObject** slot = list->head.owner != nullptr ? &list->head.owner->firstChild : &list->first;
        if (!UiChain_Contains(*slot, child) && UiChain_Append(slot, child) == 0) {
            return -1;
        }
        list->first = child;
        list->count = 0;
        list->currentIndex = 0;
        list->current = child;
    } else {
        // Behind the list's own last child. For a list that is only appended to this is the end
        // of the owner's chain too; after inserts and removals the two chains may differ, and
        // linking behind the owner's chain would count a child the list cannot reach.
        if (UiChain_Append(&list->first, child) == 0) {
            return -1;
        }
    }
    list->count += UiChain_Length(child);
    return list->count - 1;
}

int32_t ChildList_InsertFirst(ChildList* list, UiObject* child)
{
    if (list == nullptr || child == nullptr || child == &list->head || child == list->head.owner) {
        return 0;
    }
    if (UiChain_InsertFirst(&list->first, child) == 0) {
        return 0;
    }
    ++list->count;
    if (list->current != nullptr && list->currentIndex >= 0) {
        ++list->currentIndex;
    }
    if (list->previous != nullptr && list->previousIndex >= 0) {
        ++list->previousIndex;
    }
    return 1;
}

int32_t ChildList_InsertAt(ChildList* list, int32_t index, UiObject* child)
{
    if (list == nullptr || child == nullptr || index < 0) {
        return 0;
    }
    if (index == 0) {
        return ChildList_InsertFirst(list, child);
    }
    UiObject* before = ChildList_At(list, index - 1);
    if (before == nullptr || child == &list->head || child == list->head.owner ||
        UiChain_Contains(list->first, child)) {
        return 0;
    }
    child->next = before->next;
    before->next = child;
    ++child->linkCount;
    ++list->count;
    // Both entries keep naming the same children.
    if (list->current != nullptr && index <= list->currentIndex) {
        ++list->currentIndex;
    }
    if (list->previous != nullptr && index <= list->previousIndex) {
        ++list->previousIndex;
    }
    return 1;
}

int32_t ChildList_Remove(ChildList* list, int32_t index)
{
    UiObject* removed = ChildList_At(list, index);
    if (removed == nullptr) {
        return 0;
    }
    if (index == 0) {
        list->first = removed->next;
    } else {
        ChildList_At(list, index - 1)->next = removed->next;
    }
    --list->count;
    const bool wasLast = index >= list->count;
    MendEntry(list, index, removed->next, wasLast, &list->currentIndex, &list->current);
    MendEntry(list, index, removed->next, wasLast, &list->previousIndex, &list->previous);
    if (list->count == 0) {
        list->first = nullptr;
    }
    return 1;
}

namespace {

// The list's children in order (at most count of them).
std::vector<UiObject*> Children(const ChildList* list)
{
    std::vector<UiObject*> v;
    ForEachChild(list, [&](UiObject* child) {
        v.push_back(child);
        return true;
    });
    return v;
}

int32_t PositionOf(const std::vector<UiObject*>& v, const UiObject* child, int32_t otherwise)
{
    const auto it = std::find(v.begin(), v.end(), child);
    return it != v.end() ? static_cast<int32_t>(it - v.begin()) : otherwise;
}

// Relinks the list's chain in the given order; whatever followed the last child still follows.
void Relink(ChildList* list, const std::vector<UiObject*>& order, UiObject* tail)
{
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        order[i]->next = order[i + 1];
    }
    order.back()->next = tail;
    list->first = order.front();
    list->currentIndex = PositionOf(order, list->current, list->currentIndex);
    list->previousIndex = PositionOf(order, list->previous, list->previousIndex);
}

}  // namespace

int32_t ChildList_Exchange(ChildList* list, int32_t first, int32_t second)
{
    if (list == nullptr) {
        return 0;
    }
    std::vector<UiObject*> v = Children(list);
    const auto n = static_cast<int32_t>(v.size());
    if (first < 0 || second < 0 || first >= n || second >= n) {
        return 0;
    }
    UiObject* tail = v.back()->next;
    std::swap(v[static_cast<size_t>(first)], v[static_cast<size_t>(second)]);
    Relink(list, v, tail);
    return 1;
}

int32_t ChildList_MoveToEnd(ChildList* list, int32_t index)
{
    if (list == nullptr) {
        return 0;
    }
    std::vector<UiObject*> v = Children(list);
    const auto n = static_cast<int32_t>(v.size());
    if (index < 0 || index >= n) {
        return 0;
    }
    UiObject* tail = v.back()->next;
    std::rotate(v.begin() + index, v.begin() + index + 1, v.end());
    Relink(list, v, tail);
    return 1;
}

intptr_t ChildList_SendCurrent(ChildList* list, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (list == nullptr || list->current == nullptr) {
        return 0;
    }
    return UiObject_Send(list->current, msg, a, b, c);
}

intptr_t ChildList_SendAll(ChildList* list, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (list == nullptr) {
        return 0;
    }
    intptr_t answer = reinterpret_cast<intptr_t>(list);
    ForEachChild(list, [&](UiObject* child) {
        answer = UiObject_Send(child, msg, a, b, c);
        return true;
    });
    return answer;
}

intptr_t ChildList_SendUntil(ChildList* list, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (list == nullptr) {
        return 0;
    }
    intptr_t answer = 0;
    ForEachChild(list, [&](UiObject* child) {
        answer = UiObject_Send(child, msg, a, b, c);
        return answer == 0;
    });
    return answer;
}

intptr_t ChildList_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (object == nullptr) {
        return 0;
    }
    ChildList* list = AsList(object);
    auto* out = reinterpret_cast<UiObject**>(c);
    switch (msg) {
    case UiMsg_Get:
        switch (a) {
        case UiProp_Proc:
        case UiProp_BaseProc:
        case UiProp_Owner: return UiObject_DefaultProc(object, msg, a, b, c);
        case UiProp_ChildIndex: Hand(out, list->current); return list->currentIndex;
        case UiProp_ChildCount: return list->count;
        default: return PassDown(list, msg, a, [&] { return ChildList_SendUntil(list, msg, a, b, c); });
        }
    case UiMsg_Set:
        switch (a) {
        case UiProp_Proc:
        case UiProp_BaseProc:
        case UiProp_Owner: return UiObject_DefaultProc(object, msg, a, b, c);
        case UiProp_ChildIndex: {
            const int32_t index = b < INT32_MIN ? INT32_MIN : (b > INT32_MAX ? INT32_MAX : static_cast<int32_t>(b));
            return ChildList_Select(list, index, out);
        }
        case UiProp_SelectNext: return ChildList_SelectNext(list, out);
        case UiProp_SelectPrevious: return ChildList_SelectPrevious(list, out);
        default: return 0;
        }
    case UiMsg_Append: return ChildList_Append(list, reinterpret_cast<UiObject*>(c));
    case UiMsg_InsertFirst: return ChildList_InsertFirst(list, reinterpret_cast<UiObject*>(c));
    case UiMsg_InsertAt:
        if (a < 0 || a > INT32_MAX) {
            return 0;
        }
        return ChildList_InsertAt(list, static_cast<int32_t>(a), reinterpret_cast<UiObject*>(c));
    case UiMsg_Remove:
        if (a < 0 || a > INT32_MAX) {
            return 0;
        }
        return ChildList_Remove(list, static_cast<int32_t>(a));
    case UiMsg_Exchange:
        if (a < 0 || a > INT32_MAX || b < 0 || b > INT32_MAX) {
            return 0;
        }
        return ChildList_Exchange(list, static_cast<int32_t>(a), static_cast<int32_t>(b));
    case UiMsg_MoveToEnd:
        if (a < 0 || a > INT32_MAX) {
            return 0;
        }
        return ChildList_MoveToEnd(list, static_cast<int32_t>(a));
    case UiMsg_SendToChild: {
        const auto* record = reinterpret_cast<const UiMessage*>(c);
        UiObject* child = (a < 0 || a > INT32_MAX) ? nullptr : ChildList_At(list, static_cast<int32_t>(a));
        if (child == nullptr || record == nullptr) {
            return 0;
        }
        return PassDown(list, msg, a, [&] {
            return UiObject_Send(child, static_cast<int>(record->msg), record->a, record->b, record->c);
        });
    }
    case UiMsg_BroadcastLevel:
        if (a != 0) {
            return 0;
        }
        return PassDown(list, msg, a, [&] {
            ChildList_SendAll(list, UiMsg_BroadcastLevel, 0, b, c);
            return intptr_t{1};
        });
    default: return 0;
    }
}

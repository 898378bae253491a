// Object model: random message sequences over a small tree of containers, plain objects,
// listeners, parameter models and both notify hubs: sends, broadcasts, chain edits, child-list
// edits, hub edits and model edits, with listeners that subscribe and unsubscribe while a hub
// walks. Arguments are typed as each message expects (pointers to pool objects, scratch space
// of the size a get may fill, buffers with their sizes); the links themselves may end up in any
// shape, loops included. Every walk must end and nothing may be read or written out of bounds.
#include "panel/object/ChildList.h"
#include "panel/object/NotifyHub.h"
#include "panel/object/ParamModel.h"
#include "panel/object/UiHooks.h"
#include "panel/object/UiObject.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

struct Box {
    UiObject head;
    ChildList list;
};

constexpr int kBoxes = 3;
constexpr int kPlain = 5;
constexpr int kListeners = 4;
constexpr int kModels = 3;
constexpr int kMaxOps = 400;

Box g_boxes[kBoxes];
UiObject g_plain[kPlain];
UiObject g_listeners[kListeners];
ParamModel g_models[kModels];
char g_textA[8];
char g_textB[kUiParamTextSize];
alignas(16) unsigned char g_scratch[2 * kUiParamTextSize];
int32_t g_lockLevel = 0;
int32_t g_sourceValue = 0;
int g_reactDepth = 0;

const double kValues[] = {1.0, 2.0, 4.0};
const ParamDescriptor kTable[] = {
    {0x2001, 1, 0, 63, kLockClassChannel, {}},
    {0x3001, 0, -48, 48, kLockClassGeq, kValues},
    {0x4001, 0, 0, 0, 0, {}},
    {0x4002, 0, 0, 2, kLockClassPreset, kValues},
    {kParamDescriptorEnd, 0, 0, 0, 0, {}},
};
constexpr int32_t kIds[] = {0, 0x2001, 0x3001, 0x4001, 0x4002, -1, 7};

struct Bytes {
    const uint8_t* p;
    const uint8_t* end;
    uint8_t U8() { return p < end ? *p++ : 0; }
    int32_t Small() { return static_cast<int8_t>(U8()); }
    int32_t I32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v = (v << 8) | U8();
        }
        return static_cast<int32_t>(v);
    }
};

intptr_t W(const void* p) { return reinterpret_cast<intptr_t>(p); }

// Every object of the pool, containers' lists included, so links may run anywhere.
UiObject* PoolObject(uint8_t k)
{
    constexpr int kCount = 2 * kBoxes + kPlain + kListeners + kModels + 2;
    int i = k % (kCount + 1);
    if (i < kBoxes) {
        return &g_boxes[i].head;
    }
    i -= kBoxes;
    if (i < kBoxes) {
        return &g_boxes[i].list.head;
    }
    i -= kBoxes;
    if (i < kPlain) {
        return &g_plain[i];
    }
    i -= kPlain;
    if (i < kListeners) {
        return &g_listeners[i];
    }
    i -= kListeners;
    if (i < kModels) {
        return &g_models[i].head;
    }
    i -= kModels;
    if (i == 0) {
        return &ParamNotifyHub.head;
    }
    if (i == 1) {
        return &MeterNotifyHub.head;
    }
    return nullptr;
}

intptr_t Listener_Proc(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c);

// Procedures that any head may carry (set 2 and 11 take one of these).
UiProc AnyHeadProc(uint8_t k)
{
    switch (k % 3) {
    case 0: return UiObject_DefaultProc;
    case 1: return Listener_Proc;
    default: return nullptr;
    }
}

// A listener that, while a hub walks, subscribes and unsubscribes (itself or another listener)
// as its tag says, and otherwise behaves as a plain object.
intptr_t Listener_Proc(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Notify && g_reactDepth == 0) {
        ++g_reactDepth;
        const intptr_t t = o->tag;
        UiObject* other = &g_listeners[static_cast<size_t>(t >> 4) % kListeners];
        NotifyHub* hub = (t & 8) != 0 ? &MeterNotifyHub : &ParamNotifyHub;
        switch (t & 7) {
        case 1: UiObject_Send(&hub->head, UiMsg_RemoveFirst, 0, 0, W(o)); break;
        case 2: UiObject_Send(&hub->head, UiMsg_Subscribe, b, 0, W(other)); break;
        case 3: UiObject_Send(&hub->head, UiMsg_Remove, b, 0, W(other)); break;
        case 4: UiObject_Send(&hub->head, UiMsg_Clear, 0, 0, 0); break;
        case 5: UiObject_Send(&hub->head, UiMsg_Notify, b, kUiNotifyChange, 0); break;
        default: break;
        }
        --g_reactDepth;
        return 1;
    }
    return UiObject_DefaultProc(o, msg, a, b, c);
}

intptr_t Source(UiObject*, int msg, intptr_t, intptr_t b, intptr_t c)
{
    if (msg != UiMsg_Get || c == 0) {
        return 0;
    }
    if (b == UiParamType_String) {
        // The agreed size, filled to the last byte before its zero.
        std::memset(reinterpret_cast<char*>(c), 'a' + (g_sourceValue & 15), kUiParamTextSize - 1);
        reinterpret_cast<char*>(c)[kUiParamTextSize - 1] = '\0';
    } else {
        *reinterpret_cast<int32_t*>(c) = g_sourceValue;
    }
    return 1;
}

const char* Text(uint8_t k)
{
    static const char* const texts[] = {"", "a", "Snare top", "A much longer text than the small buffer holds"};
    return texts[k % 4];
}

void Reset()
{
    UiHooks_Reset();
    NotifyHub_ResetForTest();
    for (Box& box : g_boxes) {
        UiObject_Init(&box.head, nullptr, nullptr, nullptr);
        ChildList_Create(&box.list, nullptr, nullptr, &box.head);
    }
    for (UiObject& o : g_plain) {
        UiObject_Init(&o, nullptr, nullptr, nullptr);
    }
    for (UiObject& o : g_listeners) {
        UiObject_Init(&o, Listener_Proc, nullptr, nullptr);
    }
    for (ParamModel& m : g_models) {
        ParamModel_Create(&m, nullptr, nullptr, nullptr);
    }
    std::memset(g_textA, 0, sizeof g_textA);
    std::memset(g_textB, 0, sizeof g_textB);
    g_lockLevel = 0;
    g_sourceValue = 0;
    g_reactDepth = 0;
    UiStateHooks lock;
    lock.lockLevel = [] { return g_lockLevel; };
    UiState_SetHooks(lock);
    UiPainterHooks painter;
    painter.send = [](int, intptr_t, intptr_t, intptr_t) -> intptr_t { return 1; };
    UiPainter_SetHooks(painter);
}

// A message with arguments of the types it expects: (msg, a, b, c).
UiMessage TypedMessage(Bytes& in)
{
    const uint8_t kind = in.U8();
    const uint8_t x = in.U8();
    const uint8_t y = in.U8();
    const intptr_t id = kIds[x % std::size(kIds)];
    switch (kind % 12) {
    case 0: {  // a get of any property into scratch space, b within the scratch size
        static constexpr int kGets[] = {2,  3,  4,  5,  6,  11, 12,  13,  18,  22,  26,
                                        29, 31, 32, 34, 35, 39, 583, 601, 672, 673, 50};
        return {UiMsg_Get, kGets[x % std::size(kGets)], y, W(g_scratch)};
    }
    case 1: {  // a set of a scalar or pointer property, typed
        switch (x % 16) {
        case 0: return {UiMsg_Set, UiProp_Proc, 0, reinterpret_cast<intptr_t>(AnyHeadProc(y))};
        case 1: return {UiMsg_Set, UiProp_BaseProc, 0, reinterpret_cast<intptr_t>(AnyHeadProc(y))};
        case 2: return {UiMsg_Set, UiProp_Next, 0, W(PoolObject(y))};
        case 3: return {UiMsg_Set, UiProp_FirstChild, 0, W(PoolObject(y))};
        case 4: return {UiMsg_Set, UiProp_Owner, 0, W(PoolObject(y))};
        case 5: return {UiMsg_Set, UiProp_Tag, 0, y};
        case 6: return {UiMsg_Set, UiProp_Data, 0, y};
        case 7: return {UiMsg_Set, UiProp_ChildIndex, static_cast<int8_t>(y), (y & 1) != 0 ? W(g_scratch) : 0};
        case 8: return {UiMsg_Set, (y & 1) != 0 ? UiProp_SelectNext : UiProp_SelectPrevious, 0, W(g_scratch)};
        case 9: return {UiMsg_Set, UiProp_Value, in.I32(), 0};
        case 10: return {UiMsg_Set, UiProp_Descriptors, kIds[y % std::size(kIds)], (y & 0x80) != 0 ? 0 : W(kTable)};
        case 11: return {UiMsg_Set, UiProp_NotifyTarget, 0, W(PoolObject(y))};
        case 12: return {UiMsg_Set, UiProp_Hold, y & 1, 0};
        case 13: return {UiMsg_Set, UiProp_Text, 0, W(Text(y))};
        case 14:
            return (y & 1) != 0 ? UiMessage{UiMsg_Set, UiProp_TextBuffer, sizeof g_textA, W(g_textA)}
                                : UiMessage{UiMsg_Set, UiProp_TextBuffer, sizeof g_textB, W(g_textB)};
        default: return {UiMsg_Set, UiProp_HeldValue, static_cast<int8_t>(y), 0};
        }
    }
    case 2: return {UiMsg_Adjust, (x & 1) != 0 ? UiProp_Value : UiProp_Text, in.I32(), W(Text(y))};
    case 3: return {UiMsg_Update, y & 1, 0, 0};
    case 4: return {UiMsg_Toggle, (x & 1) != 0 ? UiProp_Value : 50, 0, 0};
    case 5: return {UiMsg_Build, id, 0, (y & 1) != 0 ? reinterpret_cast<intptr_t>(Source) : 0};
    case 6: {  // list and chain edits
        static constexpr int kEdits[] = {UiMsg_Append,      UiMsg_InsertFirst, UiMsg_InsertAt, UiMsg_Remove,
                                         UiMsg_RemoveFirst, UiMsg_Exchange,    UiMsg_MoveToEnd};
        const uint8_t z = in.U8();
        return {kEdits[x % std::size(kEdits)], static_cast<int8_t>(y) % 8, z % 8, W(PoolObject(z))};
    }
    case 7: {  // hub edits and notifications
        static constexpr int kHub[] = {UiMsg_Subscribe, UiMsg_RemoveFirst, UiMsg_ReplaceId,
                                       UiMsg_Rebind,    UiMsg_MoveRows,    UiMsg_Clear,
                                       UiMsg_Remove,    UiMsg_Notify,      1};
        const int msg = kHub[x % std::size(kHub)];
        const intptr_t b = msg == UiMsg_Notify ? kUiNotifyChange : kIds[y % std::size(kIds)];
        return {msg, id, b, W(PoolObject(in.U8()))};
    }
    case 8: return {UiMsg_BroadcastTree, x, y, 0};
    case 9: return {UiMsg_BroadcastLevel, x & 1, y, 0};
    case 10: {
        static constexpr int kPlainMsgs[] = {UiMsg_Activate, UiMsg_Paint, UiMsg_PaintFocus, UiMsg_Flush, UiMsg_Ok,
                                             UiMsg_Cancel,   UiMsg_Done,  UiMsg_Layout,     UiMsg_Key,   UiMsg_Encoder};
        return {kPlainMsgs[x % std::size(kPlainMsgs)], y, 0, 0};
    }
    default: return {UiMsg_Notify, (y & 1) != 0 ? kUiNotifyAll : id, kUiNotifyChange, 0};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reset();
    Bytes in{data, data + size};
    for (int op = 0; op < kMaxOps && in.p < in.end; ++op) {
        const uint8_t what = in.U8();
        switch (what % 8) {
        case 0:
        case 1:
        case 2: {
            UiObject* target = PoolObject(in.U8());
            const UiMessage m = TypedMessage(in);
            UiObject_Send(target, static_cast<int>(m.msg), m.a, m.b, m.c);
            break;
        }
        case 3: {
            UiObject* first = PoolObject(in.U8());
            const UiMessage m = TypedMessage(in);
            UiObject_Broadcast(first, static_cast<int>(m.msg), &m);
            break;
        }
        case 4: {
            UiObject* first = PoolObject(in.U8());
            const UiMessage m = TypedMessage(in);
            UiChain_Send(first, static_cast<int>(m.msg), &m);
            break;
        }
        case 5: {  // the chain helpers on a head's next or first-child slot
            UiObject* owner = PoolObject(in.U8());
            UiObject* object = PoolObject(in.U8());
            const uint8_t how = in.U8();
            if (owner == nullptr) {
                break;
            }
            UiObject** slot = (how & 1) != 0 ? &owner->next : &owner->firstChild;
            switch ((how >> 1) % 3) {
            case 0: UiChain_Append(slot, object); break;
            case 1: UiChain_InsertFirst(slot, object); break;
            default: UiChain_RemoveFirst(slot); break;
            }
            break;
        }
        case 6: {  // a container's list, sent a message record for one of its children
            Box& box = g_boxes[in.U8() % kBoxes];
            const UiMessage m = TypedMessage(in);
            UiObject_Send(&box.list.head, UiMsg_SendToChild, in.Small(), 0, W(&m));
            break;
        }
        default: {
            const uint8_t k = in.U8();
            g_lockLevel = static_cast<int8_t>(k) % 7;
            g_sourceValue = in.Small();
            g_listeners[k % kListeners].tag = in.U8();
            break;
        }
        }
    }
    // The hubs never count past their tables.
    if (ParamNotifyHub.count < 0 || ParamNotifyHub.count > ParamNotifyHub.capacity || MeterNotifyHub.count < 0 ||
        MeterNotifyHub.count > MeterNotifyHub.capacity) {
        __builtin_trap();
    }
    return 0;
}

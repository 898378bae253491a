/*
 * Keeps a list of fixed-size elements inside one block supplied by the caller: a header, then
 * equally sized slots. List_Walk takes the list's semaphore and hands slots to a callback, which
 * returns E_LIST_NEXT to move on or another code to end the walk. The callbacks here add, lock,
 * unlock or find entries, and their a, b and c arguments carry addresses as integers. List_Apply
 * repeats a walk that met a locked entry. List_Init must have succeeded first, since it lays out
 * the slots and creates the semaphore.
 */
#include "VQCli/listmanager.h"

#include "VQKernel/VQDebug.h"
#include "VQKernel/VQSemaphore.h"
#include "VQKernel/VQTasking.h"

#include <cstring>
#include <new>

namespace {

struct ListHeader {
    uint32_t blockSize;
    uint32_t elementSize;
    uint32_t used;
    uint32_t capacity;
    uint32_t lockable;
    uint32_t semaphore;
};
// Slots start at LIST_HEADER_SIZE, so a larger header would overlap the first one.
static_assert(sizeof(ListHeader) <= LIST_HEADER_SIZE);

ListHeader* Header(void* list) { return static_cast<ListHeader*>(list); }

// Does no range check: index must be below capacity, as List_Walk ensures. The cast makes the
// multiplication run in size_t.
unsigned char* EntryAt(void* list, uint32_t index)
{
    ListHeader* h = Header(list);
    return static_cast<unsigned char*>(list) + LIST_HEADER_SIZE +
           static_cast<size_t>(index) * (h->elementSize + LIST_ENTRY_OVERHEAD);
}

// A slot holds its state in bytes 0 and 1 and its id in bytes 2 and 3. They are copied with memcpy
// because an odd element size puts slots at addresses unfit for direct uint16_t access.
uint16_t StateOf(const unsigned char* entry)
{
    uint16_t v;
    std::memcpy(&v, entry, sizeof v);
    return v;
}

void SetState(unsigned char* entry, uint16_t state) { std::memcpy(entry, &state, sizeof state); }

uint16_t IdOf(const unsigned char* entry)
{
    uint16_t v;
    std::memcpy(&v, entry + 2, sizeof v);
    return v;
}

void SetId(unsigned char* entry, uint16_t id) { std::memcpy(entry + 2, &id, sizeof id); }

unsigned char* ElementOf(unsigned char* entry) { return entry + LIST_ENTRY_OVERHEAD; }

// State 0 means used and unlocked. A merely zeroed block would therefore look full, which is why
// List_Init marks each slot free.
bool IsUsed(const unsigned char* entry) { return (StateOf(entry) & LIST_STATE_FREE) == 0; }

void StoreIndex(uintptr_t destination, uint32_t index)
{
    if (destination != 0) {
        *reinterpret_cast<uint32_t*>(destination) = index;
    }
}

// b is the address of a uint32_t id, not the id itself; a zero b asks for id 0.
uint32_t WantedId(uintptr_t b) { return b != 0 ? *reinterpret_cast<const uint32_t*>(b) : 0; }

}  // namespace

uint32_t List_Init(void* block, uint32_t blockSize, uint32_t elementSize, uint32_t* capacity)
{
    if (block == nullptr) {
        DEBUG_REPORT(E_NULL_PTR);
        return E_NULL_PTR;
    }
    // The header is built directly in the block, so the block must be aligned for it.
    if (blockSize < LIST_HEADER_SIZE || reinterpret_cast<uintptr_t>(block) % alignof(ListHeader) != 0) {
        DEBUG_REPORT(E_BAD_INPUT_PARAMETERS);
        return E_BAD_INPUT_PARAMETERS;
    }
    std::memset(block, 0, blockSize);
    auto* h = new (block) ListHeader{};
    h->blockSize = blockSize;
    h->elementSize = elementSize;
    h->used = 0;
    // Ids are u16, so no list holds more entries than they can number.
    uint32_t cap = (blockSize - LIST_HEADER_SIZE) / (elementSize + LIST_ENTRY_OVERHEAD);
    h->capacity = cap > 0xFFFF ? 0xFFFF : cap;
    h->lockable = 1;
    for (uint32_t i = 0; i < h->capacity; ++i) {
        SetState(EntryAt(block, i), LIST_STATE_FREE);
    }
    if (capacity != nullptr) {
        *capacity = h->capacity;
    }
    return Semaphore_Create(&h->semaphore, 1);
}

uint32_t List_Walk(void* list, bool byIndex, uint32_t index, ListCallback callback, uintptr_t a, uintptr_t b,
                   uintptr_t c)
{
    if (list == nullptr || callback == nullptr) {
        DEBUG_REPORT(E_NULL_PTR);
        return E_NULL_PTR;
    }
    ListHeader* h = Header(list);
    const uint32_t waited = Semaphore_Wait(h->semaphore);
    if (waited != NO_ERROR) {
        return waited;
    }
    // Stands when an index is out of range or when every slot answered E_LIST_NEXT. With byIndex,
    // the callback's own E_LIST_NEXT is returned unchanged.
    uint32_t result = E_LIST_END;
    if (byIndex) {
        if (index < h->capacity) {
            result = callback(list, index, a, b, c);
        }
    } else {
        for (uint32_t i = 0; i < h->capacity; ++i) {
            const uint32_t r = callback(list, i, a, b, c);
            if (r != E_LIST_NEXT) {
                result = r;
                break;
            }
        }
    }
    Semaphore_Signal(h->semaphore);
    return result;
}

uint32_t List_Apply(void* list, bool byIndex, uint32_t index, ListCallback callback, uintptr_t a, uintptr_t b,
                    uintptr_t c)
{
    for (;;) {
        const uint32_t result = List_Walk(list, byIndex, index, callback, a, b, c);
        // List_Walk has released the semaphore by now, so the holder can unlock the entry during
        // the sleep. A stop request ends the waiting, and the caller then gets E_LIST_LOCKED.
        if (result != E_LIST_LOCKED || Task_StopRequested()) {
            return result;
        }
        Task_Sleep(1);
    }
}

uint32_t List_AddCb(void* list, uint32_t index, uintptr_t a, uintptr_t /*b*/, uintptr_t c)
{
    unsigned char* entry = EntryAt(list, index);
    if (IsUsed(entry)) {
        return E_LIST_NEXT;
    }
    ListHeader* h = Header(list);
    // The new id is one above the highest in use: ids 3 and 7 give 8, an empty list gives 0. Once
    // 0xFFFF is in use the add ends with E_LIST_END, even though this slot is free.
    const int32_t maxId = List_MaxId(list);
    if (maxId >= 0xFFFF) {
        return E_LIST_END;
    }
    if (a != 0) {
        std::memcpy(ElementOf(entry), reinterpret_cast<const void*>(a), h->elementSize);
    } else {
        std::memset(ElementOf(entry), 0, h->elementSize);
    }
    SetId(entry, static_cast<uint16_t>(maxId + 1));
    SetState(entry, 0);
    ++h->used;
    StoreIndex(c, index);
    return NO_ERROR;
}

uint32_t List_LockCb(void* list, uint32_t index, uintptr_t a, uintptr_t b, uintptr_t c)
{
    unsigned char* entry = EntryAt(list, index);
    if (!IsUsed(entry) || IdOf(entry) != WantedId(b)) {
        return E_LIST_NEXT;
    }
    // With lockable at 0, an entry that is already locked is handed out again instead of making
    // the caller wait.
    if (Header(list)->lockable != 0 && (StateOf(entry) & LIST_STATE_LOCKED) != 0) {
        return E_LIST_LOCKED;
    }
    SetState(entry, static_cast<uint16_t>(StateOf(entry) | LIST_STATE_LOCKED));
    // The pointer leads into the block itself and outlasts the semaphore; from then on the locked
    // bit is what marks the element as taken.
    if (a != 0) {
        *reinterpret_cast<void**>(a) = ElementOf(entry);
    }
    StoreIndex(c, index);
    return NO_ERROR;
}

uint32_t List_UnlockCb(void* list, uint32_t index, uintptr_t /*a*/, uintptr_t b, uintptr_t /*c*/)
{
    unsigned char* entry = EntryAt(list, index);
    if (!IsUsed(entry) || IdOf(entry) != WantedId(b)) {
        return E_LIST_NEXT;
    }
    // Clearing the bit of an entry that is not locked changes nothing and still gives NO_ERROR.
    SetState(entry, static_cast<uint16_t>(StateOf(entry) & ~LIST_STATE_LOCKED));
    return NO_ERROR;
}

uint32_t List_CheckFree(void* list, uint32_t index, uintptr_t, uintptr_t, uintptr_t c)
{
    if (IsUsed(EntryAt(list, index))) {
        return E_LIST_NEXT;
    }
    StoreIndex(c, index);
    return NO_ERROR;
}

uint32_t List_CheckUsed(void* list, uint32_t index, uintptr_t, uintptr_t, uintptr_t c)
{
    if (!IsUsed(EntryAt(list, index))) {
        return E_LIST_NEXT;
    }
    StoreIndex(c, index);
    return NO_ERROR;
}

uint32_t List_CheckLocked(void* list, uint32_t index, uintptr_t, uintptr_t, uintptr_t c)
{
    const unsigned char* entry = EntryAt(list, index);
    if (!IsUsed(entry) || (StateOf(entry) & LIST_STATE_LOCKED) == 0) {
        return E_LIST_NEXT;
    }
    StoreIndex(c, index);
    return NO_ERROR;
}

// Never ends a walk, so a full walk with it returns E_LIST_END.
uint32_t List_Skip(void*, uint32_t, uintptr_t, uintptr_t, uintptr_t) { return E_LIST_NEXT; }

// Matches just the id one higher, not the next one present: after id 3, an entry with id 5 is not
// found. The sum is 32 bits wide, so 0xFFFF + 1 matches no id instead of wrapping to 0.
uint32_t List_Next(void* list, uint32_t index, uintptr_t a, uintptr_t b, uintptr_t c)
{
    unsigned char* entry = EntryAt(list, index);
    if (!IsUsed(entry) || IdOf(entry) != WantedId(b) + 1) {
        return E_LIST_NEXT;
    }
    if (a != 0) {
        *reinterpret_cast<void**>(a) = ElementOf(entry);
    }
    StoreIndex(c, index);
    return NO_ERROR;
}

// Takes no semaphore, so List_AddCb can call it while List_Walk holds it. The signed result leaves
// room for -1, meaning no used entry, beside the full id range.
int32_t List_MaxId(void* list)
{
    int32_t maxId = -1;
    const ListHeader* h = Header(list);
    for (uint32_t i = 0; i < h->capacity; ++i) {
        const unsigned char* entry = EntryAt(list, i);
        if (IsUsed(entry) && IdOf(entry) > maxId) {
            maxId = IdOf(entry);
        }
    }
    return maxId;
}

uint32_t List_UsedCount(void* list) { return list != nullptr ? Header(list)->used : 0; }

// Fixed-capacity lists that live in a caller's block: a 32-byte header, then entries of
// {u16 state, u16 id, element}. Each list has a counting semaphore held during every walk;
// an entry can also be locked while a caller reads its element.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t LIST_HEADER_SIZE = 32;
inline constexpr uint32_t LIST_ENTRY_OVERHEAD = 8;  // state, id and padding before the element
inline constexpr uint16_t LIST_STATE_FREE = 1;
inline constexpr uint16_t LIST_STATE_LOCKED = 2;

// The block size that gives a list of the wanted capacity.
constexpr uint32_t List_BlockSize(uint32_t elementSize, uint32_t capacity)
{
    return LIST_HEADER_SIZE + capacity * (elementSize + LIST_ENTRY_OVERHEAD);
}

// A walk callback gets the list, the entry's index and the walk's three arguments; it answers
// E_LIST_NEXT for an entry that is not the one it wants.
using ListCallback = uint32_t (*)(void* list, uint32_t index, uintptr_t a, uintptr_t b, uintptr_t c);

// Clears the block (aligned to 8), marks every entry free, fills the header and creates the
// list's semaphore. capacity = (blockSize - 32) / (elementSize + 8).
uint32_t List_Init(void* block, uint32_t blockSize, uint32_t elementSize, uint32_t* capacity);
// Under the list's semaphore: by index, calls the callback for that entry (E_LIST_END at or
// past the capacity); otherwise for each entry until it answers other than E_LIST_NEXT
// (E_LIST_END after the last).
uint32_t List_Walk(void* list, bool byIndex, uint32_t index, ListCallback callback, uintptr_t a, uintptr_t b,
                   uintptr_t c);
// List_Walk, repeated every millisecond while it answers E_LIST_LOCKED.
uint32_t List_Apply(void* list, bool byIndex, uint32_t index, ListCallback callback, uintptr_t a, uintptr_t b,
                    uintptr_t c);

// Callbacks.
// Copies the element at a into the first free entry with id List_MaxId + 1; its index into
// the uint32_t at c (when not 0).
uint32_t List_AddCb(void* list, uint32_t index, uintptr_t a, uintptr_t b, uintptr_t c);
// The entry whose id equals the uint32_t at b: E_LIST_LOCKED when it is locked (lockable
// list); otherwise locks it, stores its element's address in the void* at a and its index
// in the uint32_t at c.
uint32_t List_LockCb(void* list, uint32_t index, uintptr_t a, uintptr_t b, uintptr_t c);
// Unlocks the entry whose id equals the uint32_t at b.
uint32_t List_UnlockCb(void* list, uint32_t index, uintptr_t a, uintptr_t b, uintptr_t c);
// 0 for a free (used, locked) entry with its index into the uint32_t at c, else E_LIST_NEXT.
uint32_t List_CheckFree(void* list, uint32_t index, uintptr_t a, uintptr_t b, uintptr_t c);
uint32_t List_CheckUsed(void* list, uint32_t index, uintptr_t a, uintptr_t b, uintptr_t c);
uint32_t List_CheckLocked(void* list, uint32_t index, uintptr_t a, uintptr_t b, uintptr_t c);
// Always E_LIST_NEXT: walks the whole list.
uint32_t List_Skip(void* list, uint32_t index, uintptr_t a, uintptr_t b, uintptr_t c);
// The used entry whose id is one above the uint32_t at b: its element's address into the
// void* at a and its index into the uint32_t at c.
uint32_t List_Next(void* list, uint32_t index, uintptr_t a, uintptr_t b, uintptr_t c);
// The highest id in use, or -1 when no entry is used. The caller holds the list.
int32_t List_MaxId(void* list);
// Entries in use (for diagnostics and tests).
uint32_t List_UsedCount(void* list);

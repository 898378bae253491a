/*
 * Checks the key/value lists and the fixed-capacity list that lives in a block of memory supplied
 * by the caller. List operations go through List_Walk or List_Apply with a callback that decides
 * at each entry, and their arguments travel as uintptr_t, so pointers are cast. The fixture's Add
 * and Lock hide those casts. Ids and places both start at 0, and each test begins with a freshly
 * initialized block.
 */
#include "VQCli/keyValue.h"
#include "VQCli/listmanager.h"
#include "VQKernel/VQDebug.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(KeyValue, GetFindsKeysUpToTheEndPair)
{
    const KeyValuePair list[] = {{1, 10}, {2, 20}, {KEYVALUE_END, KEYVALUE_END}, {3, 30}};
    uintptr_t value = 0;
    EXPECT_EQ(KeyValue_Get(list, 2, &value), NO_ERROR);
    EXPECT_EQ(value, 20u);
    EXPECT_EQ(KeyValue_Has(list, 1), NO_ERROR);
    EXPECT_EQ(KeyValue_Has(list, 3), E_KEY_NOT_FOUND);  // behind the end pair
    // A missing key is answered before the null value pointer matters.
    EXPECT_EQ(KeyValue_Get(list, 9, nullptr), E_KEY_NOT_FOUND);

    // A pair whose value alone is the end mark ends the list too.
    const KeyValuePair halfEnd[] = {{1, 10}, {5, KEYVALUE_END}, {2, 20}};
    EXPECT_EQ(KeyValue_Has(halfEnd, 2), E_KEY_NOT_FOUND);
}

TEST(KeyValue, NullListIsReported)
{
    TraceCapture capture;
    EXPECT_EQ(KeyValue_Has(nullptr, 1), E_NULL_PTR);
    EXPECT_NE(capture.Take().find("ERROR 0xb000000d E_NULL_PTR"), std::string::npos);
}

class ListManager : public ::testing::Test {
protected:
    static constexpr uint32_t kCapacity = 5;
    // By the formula checked below this is 32 + 5 * (8 + 8) = 112 bytes with 8-byte pointers.
    alignas(8) unsigned char block[List_BlockSize(sizeof(uintptr_t), kCapacity)];
    uint32_t capacity = 0;

    void SetUp() override { ASSERT_EQ(List_Init(block, sizeof block, sizeof(uintptr_t), &capacity), NO_ERROR); }

    uint32_t Add(uintptr_t element, uint32_t* index)
    {
        return List_Apply(block, false, 0, &List_AddCb, reinterpret_cast<uintptr_t>(&element), 0,
                          reinterpret_cast<uintptr_t>(index));
    }
    // The id is an input but is passed by address, like the outputs; the local copy lives long
    // enough because the walk ends before the return.
    uint32_t Lock(uint32_t id, uintptr_t** element, uint32_t* index)
    {
        return List_Walk(block, false, 0, &List_LockCb, reinterpret_cast<uintptr_t>(element),
                         reinterpret_cast<uintptr_t>(&id), reinterpret_cast<uintptr_t>(index));
    }
};

TEST_F(ListManager, CapacityFollowsTheBlockSizeFormula)
{
    EXPECT_EQ(capacity, kCapacity);
    // The interpreter's lists hold 100 tools and 70 variables of pointer-sized elements.
    EXPECT_EQ((List_BlockSize(8, 100) - 32) / (8 + 8), 100u);
    // A block is 32 bytes plus, for each element, its size and 8 more: 32 + 100 * (4 + 8) = 1232,
    // and 32 + 70 * 12 = 872.
    EXPECT_EQ(List_BlockSize(4, 100), 1232u);  // the 32-bit layout's block
    EXPECT_EQ(List_BlockSize(4, 70), 872u);
    alignas(8) unsigned char tiny[16];
    TraceCapture capture;
    // 16 bytes cannot even hold the fixed 32-byte part.
    EXPECT_EQ(List_Init(tiny, sizeof tiny, 8, nullptr), E_BAD_INPUT_PARAMETERS);
}

TEST_F(ListManager, AddsTakeFreePlacesAndRisingIdsUntilFull)
{
    // An empty list answers -1, since 0 is already a valid id.
    EXPECT_EQ(List_MaxId(block), -1);
    for (uint32_t i = 0; i < kCapacity; ++i) {
        uint32_t index = 99;
        ASSERT_EQ(Add(100 + i, &index), NO_ERROR);
        EXPECT_EQ(index, i);
        EXPECT_EQ(List_MaxId(block), static_cast<int32_t>(i));
    }
    EXPECT_EQ(List_UsedCount(block), kCapacity);
    uint32_t index = 0;
    // With no free place left the walk runs off the end, so a full list answers E_LIST_END.
    EXPECT_EQ(Add(999, &index), E_LIST_END);

    uintptr_t* element = nullptr;
    ASSERT_EQ(Lock(3, &element, &index), NO_ERROR);
    EXPECT_EQ(*element, 103u);
    EXPECT_EQ(index, 3u);
}

TEST_F(ListManager, LockedEntryAnswersLockedUntilUnlocked)
{
    uint32_t index = 0;
    ASSERT_EQ(Add(1, &index), NO_ERROR);
    ASSERT_EQ(Add(2, &index), NO_ERROR);
    uintptr_t* element = nullptr;
    // Id 1 is the second entry, the one holding 2.
    ASSERT_EQ(Lock(1, &element, &index), NO_ERROR);
    EXPECT_EQ(Lock(1, &element, &index), E_LIST_LOCKED);
    EXPECT_EQ(List_Walk(block, false, 0, &List_CheckLocked, 0, 0, reinterpret_cast<uintptr_t>(&index)), NO_ERROR);
    EXPECT_EQ(index, 1u);
    uint32_t id = 1;
    ASSERT_EQ(List_Walk(block, false, 0, &List_UnlockCb, 0, reinterpret_cast<uintptr_t>(&id), 0), NO_ERROR);
    EXPECT_EQ(Lock(1, &element, &index), NO_ERROR);
    EXPECT_EQ(Lock(7, &element, &index), E_LIST_END);  // no such id
}

TEST_F(ListManager, WalkByIndexAndHelpers)
{
    uint32_t index = 0;
    ASSERT_EQ(Add(41, &index), NO_ERROR);
    EXPECT_EQ(List_Walk(block, true, 0, &List_CheckUsed, 0, 0, reinterpret_cast<uintptr_t>(&index)), NO_ERROR);
    // By index only the one place is looked at, so the callback's E_LIST_NEXT comes back to the
    // caller; an index at the capacity gives E_LIST_END.
    EXPECT_EQ(List_Walk(block, true, 1, &List_CheckUsed, 0, 0, 0), E_LIST_NEXT);
    EXPECT_EQ(List_Walk(block, true, kCapacity, &List_CheckUsed, 0, 0, 0), E_LIST_END);
    EXPECT_EQ(List_Walk(block, false, 0, &List_CheckFree, 0, 0, reinterpret_cast<uintptr_t>(&index)), NO_ERROR);
    EXPECT_EQ(index, 1u);
    // List_Skip accepts no entry, so the walk passes them all.
    EXPECT_EQ(List_Walk(block, false, 0, &List_Skip, 0, 0, 0), E_LIST_END);

    ASSERT_EQ(Add(42, &index), NO_ERROR);
    // Searching on from id 0, which holds 41, finds id 1 with 42.
    uint32_t previous = 0;
    uintptr_t* element = nullptr;
    EXPECT_EQ(List_Walk(block, false, 0, &List_Next, reinterpret_cast<uintptr_t>(&element),
                        reinterpret_cast<uintptr_t>(&previous), reinterpret_cast<uintptr_t>(&index)),
              NO_ERROR);
    EXPECT_EQ(*element, 42u);
}

}  // namespace

/*
 * Checks which IPv4 masks are accepted, how broadcast and network follow from address and mask,
 * and what the adapter list keeps. Two tests call the mask rule and the builder directly; the
 * fixture's tests go through Adapters_List, with installed sources or the system's own adapters.
 */
#include "platform/Adapters.h"

#include <gtest/gtest.h>

using namespace plat;

namespace {

constexpr uint32_t Ip(unsigned a, unsigned b, unsigned c, unsigned d) { return (a << 24) | (b << 16) | (c << 8) | d; }

// The reset sits in the destructor, so it also runs after a failed ASSERT and installed sources
// don't reach the next test.
struct AdaptersFixture : ::testing::Test {
    ~AdaptersFixture() override { Adapters_ResetForTest(); }
};

}  // namespace

TEST(Adapters, MaskRuleTable)
{
    struct Case {
        uint32_t mask;
        bool usable;
    };
    const Case cases[] = {
        {Ip(255, 255, 255, 0), true},
        {Ip(255, 255, 0, 0), true},
        {Ip(255, 255, 255, 252), true},
        {0x80000000u, true},
        {0, true},
        {Ip(255, 255, 0, 255), false},
        {Ip(255, 255, 255, 255), false},
        {Ip(255, 0, 255, 0), false},
        {Ip(0, 255, 255, 0), false},
        {Ip(255, 255, 255, 1), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Adapter_MaskUsable(c.mask), c.usable) << std::hex << c.mask;
    }
}

TEST(Adapters, BroadcastAndNetworkFromAddressAndMask)
{
    Adapter a;
    ASSERT_TRUE(Adapter_Make(AdapterSource{"eth0", Ip(192, 168, 1, 20), Ip(255, 255, 255, 0)}, &a));
    EXPECT_EQ(a.broadcast, Ip(192, 168, 1, 255));
    EXPECT_EQ(a.network, Ip(192, 168, 1, 0));
    EXPECT_EQ(a.name, "eth0");
    EXPECT_EQ(a.gateway, 0u);
    EXPECT_FALSE(Adapter_Make(AdapterSource{"odd", Ip(10, 0, 0, 1), Ip(255, 255, 0, 255)}, &a));
}

TEST_F(AdaptersFixture, AnAdapterWithAnUnusableMaskIsSkippedAndTheOthersKept)
{
    Adapters_InstallForTest({
        {"a", Ip(192, 168, 1, 20), Ip(255, 255, 255, 0)},
        {"odd", Ip(10, 1, 2, 3), Ip(255, 255, 0, 255)},
        {"b", Ip(172, 16, 5, 9), Ip(255, 255, 0, 0)},
    });
    AdapterList list;
    ASSERT_EQ(Adapters_List(&list), 0);
    EXPECT_EQ(list.skipped, 1);
    // Must stop the test on failure, as the next lines index both entries.
    ASSERT_EQ(list.adapters.size(), 2u);
    EXPECT_EQ(list.adapters[0].broadcast, Ip(192, 168, 1, 255));
    EXPECT_EQ(list.adapters[1].broadcast, Ip(172, 16, 255, 255));
}

TEST_F(AdaptersFixture, SystemListNeverHoldsLoopback)
{
    // Inside the test namespace only loopback exists, so the list is empty; elsewhere it may
    // hold real adapters, but never a loopback one.
    AdapterList list;
    ASSERT_EQ(Adapters_List(&list), 0);
    for (const Adapter& a : list.adapters) {
        EXPECT_NE(a.address >> 24, 127u) << a.name;
        EXPECT_EQ(a.broadcast, a.address | ~a.mask);
    }
}

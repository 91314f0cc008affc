// The clock of the scripts' work: a watcher empties a count once its
// deadline passes, however the owner spends the time meanwhile, and what is
// set aside does not count.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/zWorkClock.h"

namespace zun::test {
namespace {

// Spends iNanos of the main thread's processor time, or less when the
// count is emptied first; the clock (time set aside left out) when it ended.
int64_t Left(const int64_t& iCount) { return *static_cast<const volatile int64_t*>(&iCount); }

int64_t Spin(int64_t iNanos, const int64_t& iCount) {
    const int64_t from = zWorkClock.Read();
    while (zWorkClock.Read() - from < iNanos && Left(iCount) != 0) {
    }
    return zWorkClock.Now();
}

TEST(WorkClock, TheWatcherEmptiesTheCountOnceItsTimeIsSpentAndNotBefore) {
    struct Row {
        const char* what;
        bool aside, disarm;
        bool emptied;
    };
    const Row rows[] = {
        {"a call that runs past its deadline", false, false, true},
        {"a call whose time is set aside", true, false, false},
        {"a call that returned", false, true, false},
    };
    constexpr int64_t kMs = 1'000'000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        int64_t count = int64_t(1) << 40;
        zWorkClock.Counting = true;
        const int64_t start = zWorkClock.Now();
        zWorkClock.Arm(start + 20 * kMs, &count);
        if (row.disarm) zWorkClock.Disarm();
        if (row.aside) zWorkClock.BeginAside(zWorkClockModule::Aside::Engine);
        const int64_t from = zWorkClock.Now();
        const int64_t end = Spin(300 * kMs, count);
        if (row.aside) {
            EXPECT_EQ(end, from) << "an aside stands still";
            zWorkClock.EndAside(zWorkClockModule::Aside::Engine);
        }
        EXPECT_EQ(Left(count) == 0, row.emptied);
        EXPECT_EQ(zWorkClock.Rang(), row.emptied);
        if (row.emptied) {
            // Within a few of the watcher's looks of the deadline, the steps
            // it took handed over once.
            EXPECT_LT(end - start, 20 * kMs + 2 * zWorkClockModule::kIdleSleepNs);
            EXPECT_EQ(zWorkClock.TakeRing(), int64_t(1) << 40);
            EXPECT_EQ(zWorkClock.TakeRing(), 0);
        }
        zWorkClock.Disarm();
        zWorkClock.Counting = false;
    }
    static int64_t none = 0;
    zWorkClock.Arm(-1, &none);  // the rows' counts are gone
    zWorkClock.Disarm();
}

// A load counts its base and what it decodes against the frame's budget, and
// is set aside while the budget lasts; past it the load is on the clock. So
// is the making of as many things of a kind as their budget holds.
TEST(WorkClock, LoadsAreSetAsideWhileTheFramesBudgetLasts) {
    zWorkClock.Counting = true;
    zWorkClock.NewLoadBudget();
    const char kItems[] = "items";
    EXPECT_TRUE(zWorkClock.TakeMaking(kItems, 2));
    EXPECT_TRUE(zWorkClock.TakeMaking(kItems, 2));
    EXPECT_FALSE(zWorkClock.TakeMaking(kItems, 2)) << "made and removed again past the budget";
    EXPECT_TRUE(zWorkClock.TakeMaking("emitters", 2)) << "each kind by itself";
    zWorkClock.NewLoadBudget();
    EXPECT_TRUE(zWorkClock.TakeMaking(kItems, 2)) << "the next frame";
    const int64_t budget = zWorkClock.LoadBytesLeft;
    {
        LoadWork load;
        EXPECT_TRUE(zWorkClock.AsideOpen());
        load.Decoded(budget);
    }
    EXPECT_FALSE(zWorkClock.AsideOpen());
    EXPECT_EQ(zWorkClock.LoadBytesLeft, -zWorkClockModule::kLoadBaseBytes);
    {
        LoadWork load;
        EXPECT_FALSE(zWorkClock.AsideOpen()) << "the budget is spent";
        // A script run from inside work set aside is on the clock again.
        WorkAside making;
        EXPECT_TRUE(zWorkClock.AsideOpen());
        {
            WorkOnClock script;
            EXPECT_FALSE(zWorkClock.AsideOpen());
        }
        EXPECT_TRUE(zWorkClock.AsideOpen());
    }
    zWorkClock.Counting = false;
    {
        LoadWork outside;
        EXPECT_FALSE(zWorkClock.AsideOpen()) << "outside a script call nothing is measured";
    }
    zWorkClock.NewLoadBudget();
}

}  // namespace
}  // namespace zun::test

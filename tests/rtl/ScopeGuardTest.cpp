#include "rtl/ScopeGuard.h"

#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

TEST(ScopeGuard, RunsWhenTheScopeEndsUnlessDismissed) {
    int Runs = 0;
    {
        const TScopeGuard Guard([&] { ++Runs; });
    }
    EXPECT_EQ(Runs, 1);
    EXPECT_THROW(
        {
            const TScopeGuard Guard([&] { ++Runs; });
            throw Exception("work failed");
        },
        Exception);
    EXPECT_EQ(Runs, 2);
    {
        TScopeGuard Guard([&] { ++Runs; });
        Guard.Dismiss();
    }
    EXPECT_EQ(Runs, 2);
}

// The message of the error that Run raises.
template <class F> String ErrorOf(F Run) {
    try {
        Run();
    } catch (const Exception& E) {
        return E.Message();
    }
    return "no error";
}

TEST(ScopeGuard, TheFirstErrorIsTheOneReported) {
    // Left normally, the cleanup's error reaches the caller.
    EXPECT_EQ(ErrorOf([] { const TScopeGuard Guard([] { throw Exception("cleanup"); }); }),
              "cleanup");
    // Left by an error, the cleanup's own error is dropped.
    EXPECT_EQ(ErrorOf([] {
                  const TScopeGuard Guard([] { throw Exception("cleanup"); });
                  throw Exception("work");
              }),
              "work");
}

} // namespace
} // namespace zemfa

/*
 * Drives ProgressEstimator with a fake monotonic clock and a total size, feeding it percentages
 * through update and checking when an estimate appears and what speed and time left it gives. The
 * fixture's at helper advances the one shared clock before each update, so the order of calls sets
 * the elapsed times between percentages. The last test checks how estimateText words a speed and a
 * time left.
 */
#include "engine/progress_estimate.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/fake/fake_system.h"

namespace calvora::engine {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Total size of the fixture's estimator, so each percent stands for 10 MB in the expected figures
// below.
constexpr std::int64_t kGigabyte = 1'000'000'000;

class ProgressEstimatorTest : public ::testing::Test {
protected:
    // The estimate of a percentage reported after the clock moved on by `after`.
    std::optional<ProgressEstimate> at(milliseconds after, std::int32_t percent) {
        clock.advance(after);
        return estimator.update(percent);
    }

    platform::fake::FakeMonotonicClock clock;
    ProgressEstimator estimator{clock, kGigabyte};
};

TEST_F(ProgressEstimatorTest, SteadySpeedGivesExactSpeedAndTimeLeft) {
    EXPECT_FALSE(at(milliseconds(0), 0));
    std::optional<ProgressEstimate> estimate;
    for (int percent = 1; percent <= 10; ++percent) {
        estimate = at(seconds(1), percent);  // 10 MB each second
        ASSERT_TRUE(estimate) << percent;
    }
    // Ten percent in ten seconds is 100 MB / 10 s = 10 MB/s, and the remaining 900 MB at that
    // speed take 90 s.
    EXPECT_DOUBLE_EQ(estimate->bytesPerSecond, 10e6);
    EXPECT_EQ(estimate->secondsLeft, 90);
}

TEST_F(ProgressEstimatorTest, NothingBeforeTheSpeedIsKnownThenAtMostOnceASecond) {
    EXPECT_FALSE(at(milliseconds(0), 0));
    // Percentages within the first second measure nothing yet.
    EXPECT_FALSE(at(milliseconds(400), 2));
    EXPECT_FALSE(at(milliseconds(400), 4));
    std::vector<bool> shown;
    int percent = 4;
    for (int step = 0; step < 10; ++step) {
        percent += 2;
        shown.push_back(at(milliseconds(400), percent).has_value());
    }
    // 1.2 s, 1.6 s, ... 4.8 s: shown at 1.2, 2.4 (not 2.0), 3.6 (not 3.2) and 4.8 s.
    EXPECT_EQ(shown, (std::vector<bool>{true, false, false, true, false, false, true, false, false,
                                        true}));
}

TEST_F(ProgressEstimatorTest, BetweenSlowPercentagesTheTimeLeftCountsDown) {
    // A 64 GB stick at USB 2 speed: a percentage each 30 s.
    ProgressEstimator slow(clock, 64 * kGigabyte);
    slow.update(0);
    clock.advance(seconds(30));
    std::optional<ProgressEstimate> first = slow.update(1);
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->bytesPerSecond, 640e6 / 30, 1e-6);
    EXPECT_EQ(first->secondsLeft, 99 * 30);
    // An update with an unchanged percent 9 s later still yields an estimate, whose time left
    // drops by the elapsed 9 s instead of staying at the last measured value.
    clock.advance(seconds(9));
    std::optional<ProgressEstimate> later = slow.update(1);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->secondsLeft, 99 * 30 - 9);
}

TEST_F(ProgressEstimatorTest, ANewSpeedIsSmoothedIn) {
    at(milliseconds(0), 0);
    at(seconds(1), 1);                                           // 10 MB/s
    // Going from 1 % to 3 % in one second is 20 MB/s; the estimate blends this with the earlier 10
    // MB/s rather than replacing it.
    std::optional<ProgressEstimate> faster = at(seconds(1), 3);  // 20 MB/s
    ASSERT_TRUE(faster);
    // The new speed weighs 0.3 and the old one 0.7, giving 13 MB/s; 970e6 / 13e6 ≈ 74.6 s is
    // reported as 75.
    EXPECT_DOUBLE_EQ(faster->bytesPerSecond, 0.3 * 20e6 + 0.7 * 10e6);
    EXPECT_EQ(faster->secondsLeft, 75);  // 970 MB at 13 MB/s
}

TEST_F(ProgressEstimatorTest, ASecondPassStartsAfresh) {
    at(milliseconds(0), 0);
    ASSERT_TRUE(at(seconds(2), 100));
    // The read-back after the writes: its own speed, measured anew.
    EXPECT_FALSE(at(milliseconds(10), 0));
    EXPECT_FALSE(at(milliseconds(500), 1));
    std::optional<ProgressEstimate> reading = at(seconds(1), 5);
    ASSERT_TRUE(reading);
    // Five percent (50 MB) over 0.5 s + 1 s since the restart, with nothing of the first pass's
    // 500 MB/s blended in.
    EXPECT_NEAR(reading->bytesPerSecond, 50e6 / 1.5, 1e-6);
}

TEST(ProgressEstimatorWithoutSize, GivesNothing) {
    platform::fake::FakeMonotonicClock clock;
    // A negative total means an unknown size: no percentage yields an estimate, however far apart
    // the updates are.
    ProgressEstimator estimator(clock, -1);
    for (int percent = 0; percent <= 100; percent += 10) {
        clock.advance(seconds(2));
        EXPECT_FALSE(estimator.update(percent));
    }
}

TEST(EstimateText, SpeedAndMinutes) {
    struct Case {
        double speed;
        std::int64_t seconds;
        const char* text;
    };
    for (const Case& c : {
             // The speed is shown in MB with one decimal; 240 s reads as 4 min while 241 s already
             // reads as 5, and anything under 60 s, including 0, reads as less than a minute.
             Case{12.34e6, 240, "12.3 MB/s, about 4 min left"},
             Case{12.36e6, 241, "12.4 MB/s, about 5 min left"},
             Case{5e6, 59, "5.0 MB/s, less than a minute left"},
             Case{5e6, 0, "5.0 MB/s, less than a minute left"},
             Case{0.04e6, 60, "0.0 MB/s, about 1 min left"},
             Case{120e6, 1800, "120.0 MB/s, about 30 min left"},
         }) {
        EXPECT_EQ(estimateText({c.speed, c.seconds}), c.text);
    }
}

}  // namespace
}  // namespace calvora::engine

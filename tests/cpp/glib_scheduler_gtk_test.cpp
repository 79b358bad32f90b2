/*
 * Runs GlibScheduler on GLib's real default main context, so the delays are real milliseconds. A
 * test queues work, then turns the loop with RunUntil on its own thread until a flag or count
 * shows the work has run. The callbacks write to locals captured by reference, so those locals
 * have to outlive whatever is still queued.
 */
#include "platform/gtk/glib_scheduler.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zolvira {
namespace {

using std::chrono::milliseconds;

// Runs the default main context until `done`; the bound only keeps a broken run from hanging.
bool RunUntil(const std::function<bool()>& done) {
  const gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, TRUE);
  // Asked once more after the loop, so a condition met by the very last iteration still counts as
  // success.
  return done();
}

TEST(GlibSchedulerTest, TimersFireOnceAndCancelledOnesNever) {
  GlibScheduler scheduler;
  std::vector<int> fired;
  scheduler.After(milliseconds(1), [&] { fired.push_back(1); });
  // Due between the 1 ms and the 20 ms timers: once three entries are in, its moment has passed
  // and a 99 would have shown up among them.
  const auto cancelled = scheduler.After(milliseconds(10), [&] { fired.push_back(99); });
  scheduler.After(milliseconds(20), [&] { fired.push_back(2); });
  scheduler.After(milliseconds(30), [&] { fired.push_back(3); });
  scheduler.Cancel(cancelled);
  scheduler.Cancel(cancelled);  // twice, and unknown ids, do nothing
  scheduler.Cancel(12345);
  ASSERT_TRUE(RunUntil([&] { return fired.size() == 3; }));
  EXPECT_EQ(fired, (std::vector<int>{1, 2, 3}));
}

TEST(GlibSchedulerTest, IdsAreNeverZeroOrRepeatedAndATimerMayCancelItself) {
  GlibScheduler scheduler;
  Scheduler::TimerId self = 0;
  int runs = 0;
  self = scheduler.After(milliseconds(0), [&] {
    ++runs;
    scheduler.Cancel(self);  // already fired: nothing to do
  });
  const auto other = scheduler.After(milliseconds(0), [] {});
  EXPECT_NE(self, 0u);
  EXPECT_NE(other, self);
  ASSERT_TRUE(RunUntil([&] { return runs == 1; }));
}

TEST(GlibSchedulerTest, PostFromAnotherThreadRunsOnTheLoopThread) {
  GlibScheduler scheduler;
  std::atomic<bool> ran{false};
  std::thread::id ran_on;
  const auto loop_thread = std::this_thread::get_id();
  std::thread worker([&] {
    scheduler.Post([&] {
      // `ran_on` is a plain variable, so it is written before the atomic `ran`; the loop thread
      // reads it only after seeing `ran` true.
      ran_on = std::this_thread::get_id();
      ran = true;
    });
  });
  worker.join();
  ASSERT_TRUE(RunUntil([&] { return ran.load(); }));
  EXPECT_EQ(ran_on, loop_thread);
}

TEST(GlibSchedulerTest, DestroyingTheSchedulerDropsWhatIsPending) {
  bool fired = false;
  {
    GlibScheduler scheduler;
    scheduler.After(milliseconds(5), [&] { fired = true; });
  }
  bool later = false;
  // Due well after the dropped 5 ms timer, so when `later` turns true the other would have had its
  // turn. G_SOURCE_REMOVE makes it fire once, so `later` is not written to after the test ends.
  g_timeout_add(30, [](gpointer data) -> gboolean { *static_cast<bool*>(data) = true; return G_SOURCE_REMOVE; }, &later);
  ASSERT_TRUE(RunUntil([&] { return later; }));
  EXPECT_FALSE(fired);
}

}  // namespace
}  // namespace zolvira

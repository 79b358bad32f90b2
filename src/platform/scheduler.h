// Every timer of the shell goes through this, so tests can run a 45 s watch on a manual clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace zolvira {

class Scheduler {
 public:
  using Clock = std::chrono::steady_clock;
  using TimerId = std::uint64_t;

  virtual ~Scheduler() = default;

  // Monotonic time.
  virtual Clock::time_point Now() const = 0;
  // Runs `fn` once on the event loop after `delay`. Ids are never 0.
  virtual TimerId After(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
  // Cancelling a fired or unknown timer does nothing.
  virtual void Cancel(TimerId id) = 0;
  // Runs `fn` on the event loop as soon as it is free (from any thread).
  virtual void Post(std::function<void()> fn) = 0;
};

}  // namespace zolvira

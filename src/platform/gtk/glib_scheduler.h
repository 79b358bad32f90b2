// The shell's timers on GLib's default main context.
#pragma once

#include "platform/scheduler.h"

#include <map>

namespace zolvira {

class GlibScheduler : public Scheduler {
 public:
  GlibScheduler() = default;
  ~GlibScheduler() override;
  GlibScheduler(const GlibScheduler&) = delete;
  GlibScheduler& operator=(const GlibScheduler&) = delete;

  Clock::time_point Now() const override { return Clock::now(); }
  // After and Cancel are called on the loop's thread; Post from any thread.
  TimerId After(std::chrono::milliseconds delay, std::function<void()> fn) override;
  void Cancel(TimerId id) override;
  void Post(std::function<void()> fn) override;

 private:
  struct Timer;
  static int Fire(void* data);

  TimerId last_id_ = 0;
  std::map<TimerId, unsigned> sources_;  // timer id -> GLib source id, while pending
};

}  // namespace zolvira

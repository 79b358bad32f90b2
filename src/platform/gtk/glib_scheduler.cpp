/*
 * Runs delayed and posted callbacks on GLib's main loop, keeping a map from timer ids to pending
 * GLib sources so that timers can be cancelled.
 */
#include "platform/gtk/glib_scheduler.h"

#include <glib.h>

namespace zolvira {

struct GlibScheduler::Timer {
  GlibScheduler* owner;
  TimerId id;
  std::function<void()> fn;
};

GlibScheduler::~GlibScheduler() {
  // Removing a source also deletes its Timer, so no pending timer fires with a dangling owner.
  for (const auto& [_, source] : sources_) g_source_remove(source);
}

Scheduler::TimerId GlibScheduler::After(std::chrono::milliseconds delay, std::function<void()> fn) {
  const TimerId id = ++last_id_;
  auto* timer = new Timer{this, id, std::move(fn)};
  // A negative delay becomes 0: the timer still waits for the loop and does not run inside After.
  const auto ms = delay.count() < 0 ? 0u : static_cast<unsigned>(delay.count());
  sources_[id] = g_timeout_add_full(G_PRIORITY_DEFAULT, ms, &GlibScheduler::Fire, timer,
                                    [](gpointer data) { delete static_cast<Timer*>(data); });
  return id;
}

int GlibScheduler::Fire(void* data) {
  auto* timer = static_cast<Timer*>(data);
  // Forget the source first: the callback may cancel or schedule other timers, or this one.
  timer->owner->sources_.erase(timer->id);
  timer->fn();
  return G_SOURCE_REMOVE;
}

void GlibScheduler::Cancel(TimerId id) {
  auto it = sources_.find(id);
  // Unknown, cancelled and already fired ids end here, including a timer cancelling itself from
  // its own callback.
  if (it == sources_.end()) return;
  g_source_remove(it->second);
  sources_.erase(it);
}

void GlibScheduler::Post(std::function<void()> fn) {
  // Posted tasks get no id and are not in sources_, so Cancel cannot reach them.
  auto* task = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace zolvira

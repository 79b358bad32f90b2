// Fakes at the platform boundary: a manual clock, windows that play page loads, a secret store,
// a desktop that records what it was asked.
#pragma once

#include "platform/desktop.h"
#include "platform/scheduler.h"
#include "platform/secret_store.h"
#include "platform/web_window.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zolvira::testing {

// Time stands still until a test calls Advance or RunPending, and callbacks then run on the
// caller's own stack, one at a time.
class ManualScheduler : public Scheduler {
 public:
  Clock::time_point Now() const override { return now_; }

  TimerId After(std::chrono::milliseconds delay, std::function<void()> fn) override {
    // Ids start at 1 and grow with each call, so 0 names no timer and the id doubles as the order
    // of scheduling.
    const TimerId id = ++last_id_;
    timers_.push_back({now_ + delay, id, std::move(fn)});
    return id;
  }
  void Cancel(TimerId id) override {
    // An id that is unknown or has already fired matches nothing, so cancelling it is harmless.
    // That includes a timer cancelling itself from its own callback.
    std::erase_if(timers_, [id](const Timer& t) { return t.id == id; });
  }
  // The work never runs inside Post itself. It waits for the next Advance or RunPending, behind
  // earlier timers due at the same moment.
  void Post(std::function<void()> fn) override { After(std::chrono::milliseconds(0), std::move(fn)); }

  // Moves the clock forward, firing every timer that falls due, in order of due time then id.
  void Advance(std::chrono::milliseconds by) {
    const auto end = now_ + by;
    for (;;) {
      // The search starts afresh on each pass because the callback just run may have added or
      // cancelled timers.
      auto next = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
        return a.due != b.due ? a.due < b.due : a.id < b.id;
      });
      if (next == timers_.end() || next->due > end) break;
      // The timer leaves the list before its callback runs. The callback may call After or Cancel,
      // which change the vector and would invalidate the iterator, and an entry left in place
      // would fire again.
      Timer timer = std::move(*next);
      timers_.erase(next);
      // The clock stops at each due time, so delays set by a callback count from there. In
      // Advance(10 ms), a timer due at 4 that asks for 3 more fires at 7 in the same call. The max
      // keeps a negative delay from turning the clock back.
      now_ = std::max(now_, timer.due);
      timer.fn();
    }
    now_ = end;
  }
  // Runs what is due now (posted work) without moving the clock.
  void RunPending() { Advance(std::chrono::milliseconds(0)); }
  std::size_t PendingTimers() const { return timers_.size(); }

 private:
  struct Timer {
    Clock::time_point due;
    TimerId id;
    std::function<void()> fn;
  };
  // Starting an hour past the clock's epoch puts a default time_point in the past instead of equal
  // to now.
  Clock::time_point now_{std::chrono::hours(1)};
  TimerId last_id_ = 0;
  std::vector<Timer> timers_;
};

class FakeWindow : public WebWindow {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}

  const std::string& Label() const override { return label_; }
  Status Navigate(const std::string& url) override {
    // The address is recorded even when the call then fails. Neither current_url nor loading
    // changes here; a test sets them itself to play a page load.
    navigations.push_back(url);
    if (navigate_error) return *navigate_error;
    return Ok();
  }
  std::optional<std::string> CurrentUrl() const override { return current_url; }
  bool Loading() const override { return loading; }
  Status Show() override {
    ++shows;
    visible = true;
    return show_error ? Status(*show_error) : Ok();
  }
  Status Hide() override {
    ++hides;
    visible = false;
    return Ok();
  }
  void EvaluateScript(const std::string& script, Done done) override {
    scripts.push_back(script);
    // The callback runs before this method returns, as in the two removals below, so callers are
    // exercised with an immediate answer.
    done(script_error ? Status(*script_error) : Ok());
  }
  void RemoveWebsiteData(Done done) override {
    ++data_removals;
    done(remove_error ? Status(*remove_error) : Ok());
  }
  void RemoveServiceWorkers(Done done) override {
    ++worker_removals;
    done(workers_error ? Status(*workers_error) : Ok());
  }
  Status PrintPage() override {
    ++prints;
    return print_error ? Status(*print_error) : Ok();
  }
  void Emit(const std::string& event, const Json& payload) override { events.emplace_back(event, payload); }

  std::optional<std::string> current_url;
  bool loading = false;
  bool visible = false;
  int shows = 0, hides = 0, data_removals = 0, worker_removals = 0, prints = 0;
  std::vector<std::string> navigations;
  std::vector<std::string> scripts;
  std::vector<std::pair<std::string, Json>> events;
  // An unset error means success. A set one applies to each later call of its method until the
  // test resets it.
  std::optional<AppError> navigate_error, show_error, script_error, remove_error, workers_error, print_error;

 private:
  std::string label_;
};

class FakeWindows : public WindowDirectory {
 public:
  FakeWindow& Add(const std::string& label) {
    auto& slot = windows_[label];
    // Adding a label again destroys the earlier window, so pointers and references to it must not
    // be kept across the call.
    slot = std::make_unique<FakeWindow>(label);
    return *slot;
  }
  void Remove(const std::string& label) { windows_.erase(label); }
  WebWindow* Find(const std::string& label) override {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
  }
  // The downcast holds because Add is the only way in and stores nothing but FakeWindow.
  FakeWindow* Get(const std::string& label) { return static_cast<FakeWindow*>(Find(label)); }

 private:
  std::map<std::string, std::unique_ptr<FakeWindow>> windows_;
};

class FakeSecretStore : public SecretStore {
 public:
  Result<std::optional<std::string>> Load() override {
    if (error) return *error;
    return secret;
  }
  void Save(const std::string& value, std::function<void(Status)> done) override {
    // One error field fails Load, Save and Delete alike. A failed save leaves the secret and the
    // count untouched, so saves counts successes only.
    if (error) return done(*error);
    secret = value;
    ++saves;
    done(Ok());
  }
  void Delete(std::function<void(Status)> done) override {
    if (error) return done(*error);
    secret.reset();
    ++deletes;
    done(Ok());
  }

  std::optional<std::string> secret;
  std::optional<AppError> error;
  int saves = 0, deletes = 0;
};

class FakeDesktop : public Desktop {
 public:
  void Reveal(const std::filesystem::path& path) override { revealed.push_back(path); }
  Status Open(const std::filesystem::path& path) override {
    opened.push_back(path);
    return open_error ? Status(*open_error) : Ok();
  }
  std::optional<std::string> DefaultAppName(const std::filesystem::path&) override { return app_name; }
  void ChooseSavePath(const SaveDialogRequest& request,
                      std::function<void(Result<std::optional<std::filesystem::path>>)> done) override {
    save_requests.push_back(request);
    // An empty save_choice plays a cancelled dialog, which is a successful result without a path.
    done(save_choice);
  }
  void PrintPdf(const std::filesystem::path& path, const std::string& title,
                std::function<void(Status)> done) override {
    printed.emplace_back(path, title);
    done(print_error ? Status(*print_error) : Ok());
  }

  std::vector<std::filesystem::path> revealed, opened;
  std::vector<SaveDialogRequest> save_requests;
  std::vector<std::pair<std::filesystem::path, std::string>> printed;
  std::optional<std::string> app_name;
  std::optional<std::filesystem::path> save_choice;
  std::optional<AppError> open_error, print_error;
};

}  // namespace zolvira::testing

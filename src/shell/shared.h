// The state that the portal window, the jobs and the sign-in share. It lives on the event loop's
// thread, so its fields are plain members: waiting is done with continuations, never with locks.
#pragma once

#include "platform/scheduler.h"
#include "shell/app_error.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zolvira {

// The user's Fisconline credentials, kept as the JSON text of one keyring item.
struct Credentials {
  std::string username;
  std::string password;
  std::string pin;
  bool rejected = false;  // the agency refused them at the last attempt
};

// The keyring item's secret: {"username", "password", "pin", "rejected"}.
std::string CredentialsSecret(const Credentials& credentials);
// Nothing for text that is not such a record; the text itself never reaches an error or a log.
std::optional<Credentials> ParseCredentialsSecret(const std::string& secret);

// Who is told of the pages a window finished loading. Each listener hears only the addresses sent
// after it subscribed; nothing (nullopt) tells it that the window's loads have ended.
class LoadListeners {
 public:
  using Listener = std::function<void(const std::optional<std::string>& url)>;
  using Subscription = std::uint64_t;

  Subscription Subscribe(Listener listener);
  // Unknown or already removed subscriptions are ignored.
  void Unsubscribe(Subscription subscription);
  void Send(const std::string& url);
  // Tells every listener that no more addresses will come and drops them all.
  void Close();
  std::size_t size() const { return listeners_.size(); }

 private:
  Subscription last_ = 0;
  std::map<Subscription, Listener> listeners_;
  bool closed_ = false;
};

// One permit handed to jobs in the order they asked; a turn that is waiting is a continuation.
class JobsLock {
 public:
  using Turn = std::function<void()>;

  // Runs `turn` as soon as the permit is free; its holder must call Release exactly once.
  void Acquire(Turn turn);
  void Release();
  bool held() const { return held_; }
  std::size_t waiting() const { return waiting_.size(); }

 private:
  void Pass();

  bool held_ = false;
  bool passing_ = false;
  std::deque<Turn> waiting_;
};

struct AttemptInFlight {
  std::uint64_t number = 0;
  std::uint64_t credentials_version = 0;
  Scheduler::TimerId timer = 0;  // the 25 s abandonment
};

struct Shared {
  Shared() = default;
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  LoadListeners portal_loads;
  LoadListeners public_loads;
  // One-shot slots of the jobs running in a page, by job id.
  std::map<std::uint64_t, std::function<void(Result<Json>)>> pending_answers;
  // Job ids and sign-in attempt numbers both come from here, so they never repeat.
  std::uint64_t id_counter = 0;
  std::string session_state = "checking";
  JobsLock jobs_lock;
  std::optional<Credentials> credentials;
  std::uint64_t credentials_version = 0;
  std::optional<AttemptInFlight> attempt_in_flight;
  std::optional<Scheduler::Clock::time_point> last_automatic_sign_in;
  std::uint64_t checking_generation = 0;
  bool sign_in_pause = false;

  // The value before the increment: the first id of a run is 0.
  std::uint64_t TakeId() { return id_counter++; }
  // Kept credentials that the agency has not refused, or nullptr.
  const Credentials* UsableCredentials() const;
  // The attempt is no longer in flight; its 25 s timer is disarmed.
  void ForgetAttempt(Scheduler& scheduler);
};

}  // namespace zolvira

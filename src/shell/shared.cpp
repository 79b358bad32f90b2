#include "shell/shared.h"

#include <utility>

namespace zolvira {

std::string CredentialsSecret(const Credentials& credentials) {
  Json record = Json::object();
  record["username"] = credentials.username;
  record["password"] = credentials.password;
  record["pin"] = credentials.pin;
  record["rejected"] = credentials.rejected;
  // Replacing invalid UTF-8 keeps a malformed text from throwing through a callback.
  return record.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Credentials> ParseCredentialsSecret(const std::string& secret) {
  // Parsing without exceptions: a parse error's text would quote the secret.
  const Json record = Json::parse(secret, nullptr, false);
  if (!record.is_object()) return std::nullopt;
  const auto text = [&record](const char* key) -> const std::string* {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
  };
  const std::string* username = text("username");
  const std::string* password = text("password");
  const std::string* pin = text("pin");
  if (!username || !password || !pin) return std::nullopt;
  Credentials out{*username, *password, *pin, false};
  if (const auto it = record.find("rejected"); it != record.end() && !it->is_null()) {
    if (!it->is_boolean()) return std::nullopt;
    out.rejected = it->get<bool>();
  }
  return out;
}

LoadListeners::Subscription LoadListeners::Subscribe(Listener listener) {
  const Subscription id = ++last_;
  if (closed_) {
    listener(std::nullopt);
    return id;
  }
  listeners_.emplace(id, std::move(listener));
  return id;
}

void LoadListeners::Unsubscribe(Subscription subscription) { listeners_.erase(subscription); }

void LoadListeners::Send(const std::string& url) {
  // Listeners may subscribe or unsubscribe while being told: those present now are told, once,
  // unless they were removed before their turn; new ones wait for the next address.
  std::vector<Subscription> present;
  present.reserve(listeners_.size());
  for (const auto& [id, _] : listeners_) present.push_back(id);
  for (const Subscription id : present) {
    const auto it = listeners_.find(id);
    if (it == listeners_.end()) continue;
    Listener listener = it->second;  // a copy: the listener may unsubscribe itself
    listener(url);
  }
}

void LoadListeners::Close() {
  closed_ = true;
  auto listeners = std::exchange(listeners_, {});
  for (auto& [_, listener] : listeners) listener(std::nullopt);
}

void JobsLock::Acquire(Turn turn) {
  waiting_.push_back(std::move(turn));
  Pass();
}

void JobsLock::Release() {
  held_ = false;
  Pass();
}

void JobsLock::Pass() {
  // A turn that ends at once releases from inside its own call; the loop below then hands the
  // permit on, so a long queue of quick jobs does not nest calls.
  if (passing_) return;
  passing_ = true;
  while (!held_ && !waiting_.empty()) {
    Turn turn = std::move(waiting_.front());
    waiting_.pop_front();
    held_ = true;
    turn();
  }
  passing_ = false;
}

const Credentials* Shared::UsableCredentials() const {
  return credentials && !credentials->rejected ? &*credentials : nullptr;
}

void Shared::ForgetAttempt(Scheduler& scheduler) {
  if (attempt_in_flight && attempt_in_flight->timer != 0) scheduler.Cancel(attempt_in_flight->timer);
  attempt_in_flight.reset();
}

}  // namespace zolvira

// The automatic sign-in on the agency's login page, its attempts, time-outs and pause.
#pragma once

#include "platform/scheduler.h"
#include "platform/secret_store.h"
#include "platform/web_window.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "shell/shared.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zolvira {

class SignIn : public SignInControl {
 public:
  static constexpr auto kPause = std::chrono::seconds(30);    // between two automatic sign-ins
  static constexpr auto kAttempt = std::chrono::seconds(25);  // before an attempt is abandoned

  // `login_script` is the text of the built-in login script: one function expression taking
  // (attempt, loginOrigin, credentials).
  SignIn(Shared& shared, const Settings& settings, WindowDirectory& windows, Scheduler& scheduler,
         SecretStore& store, SessionTracker& session, std::string login_script);

  void StartAutomatic(std::function<void(bool started)> decided) override;
  void AbandonAny() override { Abandon(false, 0); }

  // abandon_sign_in: with `check`, only the attempt numbered `attempt`.
  void Abandon(bool check, std::uint64_t attempt);
  // credentials_sign_in: WAIT "sign-in pause" within 30 s of the last automatic sign-in.
  Status SignInOnRequest();
  // login_result from the login script.
  void OnLoginResult(std::uint64_t attempt, std::optional<bool> ok);

  // The script evaluated in the login page; the values go in as JSON literals only.
  std::string LoginScript(std::uint64_t attempt, const Credentials& credentials) const;

 private:
  bool InPause() const;

  Shared& shared_;
  const Settings& settings_;
  WindowDirectory& windows_;
  Scheduler& scheduler_;
  SecretStore& store_;
  SessionTracker& session_;
  std::string login_script_;
};

}  // namespace zolvira

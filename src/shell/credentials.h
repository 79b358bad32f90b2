// The user's credentials in the keyring: loaded at start, saved, forgotten, described.
#pragma once

#include "platform/scheduler.h"
#include "platform/secret_store.h"
#include "platform/web_window.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "shell/shared.h"

#include <functional>
#include <optional>
#include <string>

namespace zolvira {

class CredentialsKeeper {
 public:
  CredentialsKeeper(Shared& shared, const Settings& settings, WindowDirectory& windows, Scheduler& scheduler,
                    SecretStore& store, SessionTracker& session);

  // Reads the keyring item into `Shared`. Any failure counts as nothing kept; the returned error
  // (VAULT, never quoting the secret) is for the log.
  std::optional<AppError> LoadAtStart();
  // credentials_save: keyring first, then the shell's copy, then a fresh sign-in.
  void Save(std::string username, std::string password, std::string pin, std::function<void(Status)> done);
  // credentials_forget: the portal session is not touched.
  void Forget(std::function<void(Status)> done);
  // credentials_status: {"username": text or null, "rejected": boolean}.
  Json StatusJson() const;

 private:
  void Resume(std::function<void(Status)> done);

  Shared& shared_;
  const Settings& settings_;
  WindowDirectory& windows_;
  Scheduler& scheduler_;
  SecretStore& store_;
  SessionTracker& session_;
};

}  // namespace zolvira

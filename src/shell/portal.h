// The portal side of the shell: the shared state, the session tracking, the jobs, the
// credentials and the sign-in, wired together. One instance for the life of the process.
#pragma once

#include "platform/scheduler.h"
#include "platform/secret_store.h"
#include "platform/web_window.h"
#include "shell/credentials.h"
#include "shell/jobs.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "shell/shared.h"
#include "shell/signin.h"

#include <optional>
#include <string>

namespace zolvira {

// The built-in scripts evaluated in the hidden windows' pages (src/shell/scripts/*.js), each one
// function expression.
struct PortalScripts {
  std::string login;       // login.js: (attempt, loginOrigin, credentials)
  std::string run_job;     // run_job.js: (jobId, kind, payload)
  std::string cancel_job;  // cancel_job.js: (jobId)
};

class Portal {
 public:
  // Reads the credentials from the keyring (blocking, once): build it before the windows.
  Portal(const Settings& settings, WindowDirectory& windows, Scheduler& scheduler, SecretStore& store,
         PortalScripts scripts);
  Portal(const Portal&) = delete;
  Portal& operator=(const Portal&) = delete;

  // Once the hidden windows exist and the portal window has started loading the telematic entry:
  // arms the checking watch, so that a window that never finishes a load ends "unreachable".
  void Start() { session_.RunCheckingWatch(); }

  // The load-finished handlers of the hidden windows, with the address of the page loaded.
  void OnPortalLoad(const std::string& url) { session_.OnPortalLoad(url); }
  void OnPublicLoad(const std::string& url) { session_.OnPublicLoad(url); }

  // Why the kept credentials could not be read at start (VAULT), if so; never quotes the secret.
  const std::optional<AppError>& credentials_load_problem() const { return credentials_load_problem_; }

  Shared& shared() { return shared_; }
  const Shared& shared() const { return shared_; }
  SessionTracker& session() { return session_; }
  JobBridge& jobs() { return jobs_; }
  CredentialsKeeper& credentials() { return credentials_; }
  SignIn& sign_in() { return sign_in_; }

 private:
  Shared shared_;
  // The tracker gets the sign-in before it is built; it calls it only once pages load.
  SessionTracker session_;
  SignIn sign_in_;
  CredentialsKeeper credentials_;
  JobBridge jobs_;
  std::optional<AppError> credentials_load_problem_;
};

}  // namespace zolvira

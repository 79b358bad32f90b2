/*
 * Keeps the credentials in the secret store and the shared in-memory copy in step. Saving and
 * forgetting change the store first and touch memory only in its callback after success, so a
 * failed store call leaves the shared copy as it was. A successful save then restarts the portal
 * sign-in, removing the website data first if the session is ready. The callbacks capture this, so
 * the keeper must outlive pending operations.
 */
#include "shell/credentials.h"

#include <utility>

namespace zolvira {

CredentialsKeeper::CredentialsKeeper(Shared& shared, const Settings& settings, WindowDirectory& windows,
                                     Scheduler& scheduler, SecretStore& store, SessionTracker& session)
    : shared_(shared),
      settings_(settings),
      windows_(windows),
      scheduler_(scheduler),
      store_(store),
      session_(session) {}

std::optional<AppError> CredentialsKeeper::LoadAtStart() {
  shared_.credentials.reset();
  auto loaded = store_.Load();
  if (!loaded) return MakeError("VAULT", loaded.error().message);
  // No stored item is not an error, so nullopt means either loaded or nothing kept.
  if (!loaded.value()) return std::nullopt;
  shared_.credentials = ParseCredentialsSecret(*loaded.value());
  if (!shared_.credentials) return MakeError("VAULT", "the kept credentials are not readable");
  return std::nullopt;
}

void CredentialsKeeper::Save(std::string username, std::string password, std::string pin,
                             std::function<void(Status)> done) {
  Credentials record{std::move(username), std::move(password), std::move(pin), false};
  // Built before record is moved into the callback below, which would leave nothing to serialize.
  const std::string secret = CredentialsSecret(record);
  store_.Save(secret, [this, record = std::move(record), done = std::move(done)](Status saved) mutable {
    if (!saved) return done(MakeError("VAULT", saved.error().message));
    shared_.credentials = std::move(record);
    ++shared_.credentials_version;
    shared_.ForgetAttempt(scheduler_);
    shared_.last_automatic_sign_in.reset();
    shared_.sign_in_pause = false;

    if (session_.State() != "ready") return Resume(std::move(done));
    // By now the new credentials are stored and in memory; this error reports only that the
    // sign-in was not restarted.
    WebWindow* portal = windows_.Find("portal");
    if (!portal) return done(MakeError("PORTAL_MISSING"));
    // The open access belongs to whoever signed in before: end it.
    portal->RemoveWebsiteData([this, done = std::move(done)](Status removed) mutable {
      if (!removed) return done(MakeError("WINDOW", removed.error().message));
      Resume(std::move(done));
    });
  });
}

// Reports Ok once navigation has been requested, without waiting for the sign-in's outcome.
void CredentialsKeeper::Resume(std::function<void(Status)> done) {
  session_.SetSession("checking");
  session_.NavigatePortal(settings_.LoginPage());
  done(Ok());
}

void CredentialsKeeper::Forget(std::function<void(Status)> done) {
  store_.Delete([this, done = std::move(done)](Status removed) {
    if (!removed) return done(MakeError("VAULT", removed.error().message));
    shared_.credentials.reset();
    ++shared_.credentials_version;
    done(Ok());
  });
}

Json CredentialsKeeper::StatusJson() const {
  Json out = Json::object();
  out["username"] = shared_.credentials ? Json(shared_.credentials->username) : Json(nullptr);
  out["rejected"] = shared_.credentials ? shared_.credentials->rejected : false;
  return out;
}

}  // namespace zolvira

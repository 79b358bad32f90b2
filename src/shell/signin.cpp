#include "shell/signin.h"

#include <iostream>
#include <memory>
#include <utility>

namespace zolvira {
namespace {

// A JSON text is a JavaScript literal; escaping everything beyond ASCII keeps line separators and
// the like from ending the literal in older engines, and bad UTF-8 is replaced, never thrown.
std::string Literal(const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); }

}  // namespace

SignIn::SignIn(Shared& shared, const Settings& settings, WindowDirectory& windows, Scheduler& scheduler,
               SecretStore& store, SessionTracker& session, std::string login_script)
    : shared_(shared),
      settings_(settings),
      windows_(windows),
      scheduler_(scheduler),
      store_(store),
      session_(session),
      login_script_(std::move(login_script)) {}

bool SignIn::InPause() const {
  return shared_.last_automatic_sign_in && scheduler_.Now() - *shared_.last_automatic_sign_in < kPause;
}

std::string SignIn::LoginScript(std::uint64_t attempt, const Credentials& credentials) const {
  Json secret = Json::object();
  secret["username"] = credentials.username;
  secret["password"] = credentials.password;
  secret["pin"] = credentials.pin;
  // The file holds one function expression; `void` keeps its promise out of the evaluation's value.
  return "void (\n" + login_script_ + "\n)(" + Literal(attempt) + ", " +
         Literal("https://" + session_.pages().login()) + ", " + Literal(secret) + ");";
}

void SignIn::StartAutomatic(std::function<void(bool started)> decided) {
  AbandonAny();
  const Credentials* usable = shared_.UsableCredentials();
  if (!usable || shared_.sign_in_pause || InPause()) return decided(false);
  WebWindow* portal = windows_.Find("portal");
  if (!portal) return decided(false);

  const std::uint64_t attempt = shared_.TakeId();
  const std::string script = LoginScript(attempt, *usable);
  // The attempt counts as in flight before the page gets it: the script may answer before the
  // evaluation reports back. It is undone below if the page never got it.
  const auto previous_sign_in = shared_.last_automatic_sign_in;
  shared_.last_automatic_sign_in = scheduler_.Now();
  const Scheduler::TimerId timer = scheduler_.After(kAttempt, [this, attempt] { Abandon(true, attempt); });
  shared_.attempt_in_flight = AttemptInFlight{attempt, shared_.credentials_version, timer};

  // Whether the page-load handler has gone on (and told the load listeners) before the answer.
  auto returned = std::make_shared<bool>(false);
  // Undoes an attempt the page never got.
  auto not_handed = [this, attempt, previous_sign_in, returned](const std::function<void(bool)>& decided) {
    const bool undone = shared_.attempt_in_flight && shared_.attempt_in_flight->number == attempt;
    if (undone) {
      shared_.ForgetAttempt(scheduler_);
      shared_.last_automatic_sign_in = previous_sign_in;
    }
    decided(false);
    // The listeners heard this login page while the attempt still counted as in flight: a job
    // waiting for that attempt would otherwise wait out its 40 s.
    if (undone && *returned) shared_.portal_loads.Send(settings_.LoginPage());
  };
  // A service worker of the login host would read the request's body: every one goes first, and
  // without that the credentials are not handed over.
  portal->RemoveServiceWorkers([this, attempt, script, not_handed, decided = std::move(decided)](Status cleared) {
    // Meanwhile abandoned (a newer page, the timer, new credentials): that already said what follows.
    if (!shared_.attempt_in_flight || shared_.attempt_in_flight->number != attempt) return;
    WebWindow* portal = windows_.Find("portal");
    if (!cleared || !portal) {
      std::cerr << "zolvira: no automatic sign-in: " << (cleared ? "the portal window is gone" : cleared.error().message)
                << "\n";
      return not_handed(decided);
    }
    portal->EvaluateScript(script, [not_handed, decided](Status handed) {
      if (handed) return decided(true);
      not_handed(decided);
    });
  });
  *returned = true;
}

void SignIn::Abandon(bool check, std::uint64_t attempt) {
  if (!shared_.attempt_in_flight) return;
  if (check && shared_.attempt_in_flight->number != attempt) return;
  shared_.ForgetAttempt(scheduler_);
  shared_.sign_in_pause = true;
  session_.SetSession("login");
  // Jobs waiting for a page stop with SESSION on this.
  shared_.portal_loads.Send(settings_.LoginPage());
}

Status SignIn::SignInOnRequest() {
  if (InPause()) return MakeError("WAIT", "sign-in pause");
  shared_.ForgetAttempt(scheduler_);
  shared_.sign_in_pause = false;
  session_.SetSession("checking");
  session_.NavigatePortal(settings_.LoginPage());
  return Ok();
}

void SignIn::OnLoginResult(std::uint64_t attempt, std::optional<bool> ok) {
  if (!shared_.attempt_in_flight || shared_.attempt_in_flight->number != attempt) return;
  if (ok == true) {
    shared_.ForgetAttempt(scheduler_);
    session_.NavigatePortal(settings_.HomePage());
    return;
  }
  if (ok == false && shared_.credentials && shared_.attempt_in_flight->credentials_version == shared_.credentials_version) {
    shared_.credentials->rejected = true;
    // Kept as rejected in memory either way; the keyring copy is refreshed on a best-effort basis
    // and a later save replaces it.
    store_.Save(CredentialsSecret(*shared_.credentials), [](Status) {});
  }
  Abandon(true, attempt);
}

}  // namespace zolvira

// The automatic sign-in: attempts on the login page, their outcome, the 25 s abandonment, the
// 30 s pause, credentials_sign_in, and the login script built from JSON literals only.
#include "fakes.h"
#include "shell/portal.h"
#include "shell/portal_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace zolvira {
namespace {

using namespace std::chrono_literals;
using testing::FakeWindow;

// The text read here serves twice: it is given to the Portal and later compared with what the page
// received. An unreadable file gives an empty string.
std::string ReadScript(const std::string& name) {
  std::ifstream in(std::string(ZOLVIRA_SOURCE_DIR) + "/src/shell/scripts/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

constexpr const char* kReserved = "https://127.0.0.1:41001/territorio/Visure/home.do";
// Made to break out of a script that is put together by joining text: the quote and bracket would
// end the string and the call, and </script> would end the element. U+2028 counted as a line end
// inside JavaScript strings before ES2019.
constexpr const char* kPassword = "pw\"-);alert(1);//\u2028</script>";
constexpr const char* kPin = "98765";

// Like the fixture of the session tests, but it starts with usable credentials in the store, so a
// login page leads to an attempt unless the test changes something.
class SignInTest : public ::testing::Test {
 protected:
  SignInTest() {
    settings.hosts = {"127.0.0.1:41001", "127.0.0.1:41002", "127.0.0.1:41003", "127.0.0.1:41004"};
    main_window = &windows.Add("main");
    portal_window = &windows.Add("portal");
    windows.Add("public");
    // dump() does the escaping, so the awkward password is stored as valid JSON and comes back
    // unchanged when parsed.
    Json kept = {{"username", "RSRLWX43Y41X667P"}, {"password", kPassword}, {"pin", kPin}};
    store.secret = kept.dump();
  }

  // Builds a new Portal over the present store and windows, so a loop can change the secret and
  // call this again. The login script is kept for LoginArguments to compare with.
  void Make() {
    login_script = ReadScript("login.js");
    portal.emplace(settings, windows, scheduler, store,
                   PortalScripts{login_script, ReadScript("run_job.js"), ReadScript("cancel_job.js")});
    RegisterPortalCommands(table, *portal);
  }

  // The address is set first, so that the rules find the window already on the page being
  // reported.
  void PortalLoads(const std::string& url) {
    portal_window->current_url = url;
    portal->OnPortalLoad(url);
  }
  void LoginPageLoads() { PortalLoads(settings.LoginPage()); }
  std::string State() const { return portal->shared().session_state; }
  // Attempt numbers start at 0, so "no attempt" has to be an empty optional.
  // EXPECT_FALSE(InFlight()) therefore asks whether there is an attempt and never mistakes attempt
  // 0 for none.
  std::optional<std::uint64_t> InFlight() const {
    const auto& attempt = portal->shared().attempt_in_flight;
    return attempt ? std::optional(attempt->number) : std::nullopt;
  }
  // Counts only the scripts that carry the sign-in function's name, since the same list also holds
  // other scripts run in the window.
  std::size_t LoginScripts() const {
    return std::count_if(portal_window->scripts.begin(), portal_window->scripts.end(),
                         [](const std::string& s) { return s.find("zolviraSignIn") != std::string::npos; });
  }
  // The JSON literals handed to the login script's function, read back as a JSON array.
  Json LoginArguments(const std::string& script) const {
    // The shape expected is the script file unchanged, wrapped as a function expression and called
    // at once. Requiring an exact match shows that nothing was inserted into the script's own
    // text.
    const std::string head = "void (\n" + login_script + "\n)(";
    EXPECT_EQ(script.substr(0, head.size()), head);
    EXPECT_TRUE(script.ends_with(");"));
    // The 2 removes the closing ");". What is left must parse as a JSON list, so an argument that
    // is not a plain JSON literal throws and fails the test.
    return Json::parse("[" + script.substr(head.size(), script.size() - head.size() - 2) + "]");
  }

  Result<Json> CallSync(const std::string& name, Json args = Json::object()) {
    return std::get<SyncHandler>(table.Find(name)->handler)(Args(std::move(args)));
  }
  // The holder is shared with the callback, so an answer that comes after this returns still has a
  // place to go. It stays empty until then.
  std::shared_ptr<std::optional<Result<Json>>> CallAsync(const std::string& name, Json args = Json::object()) {
    auto out = std::make_shared<std::optional<Result<Json>>>();
    std::get<AsyncHandler>(table.Find(name)->handler)(Args(std::move(args)), [out](Result<Json> r) { *out = std::move(r); });
    return out;
  }
  // The command answers ok with null for every number, also for an attempt that is over or never
  // existed; whether the answer had an effect must be checked on the state.
  void LoginResult(std::uint64_t attempt, Json ok) {
    auto answer = CallSync("login_result", {{"attempt", attempt}, {"ok", ok}});
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer.value(), Json(nullptr));
  }

  testing::ManualScheduler scheduler;
  testing::FakeWindows windows;
  testing::FakeSecretStore store;
  Settings settings;
  FakeWindow* main_window = nullptr;
  FakeWindow* portal_window = nullptr;
  std::string login_script;
  CommandTable table;
  // Declared last so that it is destroyed before the fakes it was built with.
  std::optional<Portal> portal;
};

// The page gets three arguments: the attempt number, to be sent back with the result, the origin
// of the login host, and the credentials. The password must come back from the literals exactly as
// it was stored.
TEST_F(SignInTest, ALoginPageWithUsableCredentialsHandsTheScriptToThePage) {
  Make();
  LoginPageLoads();
  ASSERT_EQ(portal_window->scripts.size(), 1u);
  const Json args = LoginArguments(portal_window->scripts[0]);
  EXPECT_EQ(args, (Json{0, "https://127.0.0.1:41003",
                        {{"username", "RSRLWX43Y41X667P"}, {"password", kPassword}, {"pin", kPin}}}));
  EXPECT_EQ(InFlight(), 0u);
  EXPECT_EQ(portal->shared().attempt_in_flight->credentials_version, 0u);
  // The moment of the hand-over is noted, because the 30 s before the next attempt are counted
  // from it.
  EXPECT_EQ(portal->shared().last_automatic_sign_in, scheduler.Now());
  EXPECT_EQ(State(), "checking");  // the attempt is under way
}

// Acceptance alone does not make the session ready. It ends the attempt and loads the home page,
// the home page leads to the telematic entry after 2.5 s, and only the reserved page settles the
// state and hides the window.
TEST_F(SignInTest, AnAcceptedSignInGoesHomeAndFromThereIntoTheReservedArea) {
  Make();
  LoginPageLoads();
  LoginResult(0, true);
  EXPECT_FALSE(InFlight());
  EXPECT_EQ(portal_window->navigations, (std::vector<std::string>{settings.HomePage()}));
  PortalLoads(settings.HomePage());
  scheduler.Advance(2500ms);
  EXPECT_EQ(portal_window->navigations.back(), settings.TelematicEntry());
  PortalLoads(kReserved);
  EXPECT_EQ(State(), "ready");
  EXPECT_EQ(portal_window->hides, 1);
  scheduler.Advance(1min);  // the attempt's timer was disarmed
  EXPECT_EQ(State(), "ready");
}

// A refusal must not be repeated with the same credentials, which could get the account locked.
// The mark blocks further attempts until something new is saved.
TEST_F(SignInTest, ARefusalMarksTheCredentialsRejectedUntilTheyAreSavedAgain) {
  Make();
  std::vector<std::string> told;
  portal->shared().portal_loads.Subscribe([&](const auto& url) { told.push_back(*url); });
  LoginPageLoads();
  told.clear();
  LoginResult(0, false);

  EXPECT_EQ(State(), "login");
  EXPECT_TRUE(portal->shared().sign_in_pause);
  EXPECT_FALSE(InFlight());
  // No page was loaded after told.clear(). The refusal itself sends the current login address to
  // the listeners again, so those waiting for a sign-in learn that it has ended.
  EXPECT_EQ(told, (std::vector<std::string>{settings.LoginPage()}));
  EXPECT_EQ(CallSync("credentials_status").value(), (Json{{"username", "RSRLWX43Y41X667P"}, {"rejected", true}}));
  // The mark is written to the store as well as kept in memory, so it outlives the running
  // application.
  EXPECT_EQ(ParseCredentialsSecret(*store.secret)->rejected, true);

  // Five minutes is well past the 30 s between attempts, so the passing of time alone does not
  // bring another one.
  scheduler.Advance(5min);
  LoginPageLoads();
  EXPECT_EQ(LoginScripts(), 1u);
  EXPECT_EQ(State(), "login");

  auto saved = CallAsync("credentials_save", {{"username", "RSRLWX43Y41X667P"}, {"password", "new"}, {"pin", kPin}});
  ASSERT_TRUE(saved->has_value() && (*saved)->ok());
  EXPECT_EQ(CallSync("credentials_status").value()["rejected"], false);
  // Saving loads the login page by itself. The next load then makes an attempt at once, with the
  // new password, so neither the mark nor the pause is still in force.
  EXPECT_EQ(portal_window->navigations.back(), settings.LoginPage());
  LoginPageLoads();
  EXPECT_EQ(LoginScripts(), 2u);
  EXPECT_EQ(LoginArguments(portal_window->scripts.back())[2]["password"], "new");
}

// null means that the page could not tell. The attempt ends and the pause begins as after a
// refusal, but the credentials may be good, so they are not marked and nothing is written to the
// store.
TEST_F(SignInTest, AnUndecidedAnswerAbandonsWithoutRejecting) {
  Make();
  LoginPageLoads();
  LoginResult(0, nullptr);
  EXPECT_EQ(State(), "login");
  EXPECT_TRUE(portal->shared().sign_in_pause);
  EXPECT_FALSE(portal->shared().credentials->rejected);
  EXPECT_EQ(store.saves, 0);
}

// The limit is exact: attempt 0 is still in flight at 24,999 ms and gone at 25,000. Its answer may
// still arrive later, and then it must neither navigate nor mark the credentials.
TEST_F(SignInTest, AnAttemptIsAbandonedAfterTwentyFiveSecondsAndItsLateAnswerIgnored) {
  Make();
  LoginPageLoads();
  scheduler.Advance(24999ms);
  EXPECT_EQ(InFlight(), 0u);
  scheduler.Advance(1ms);
  EXPECT_FALSE(InFlight());
  EXPECT_EQ(State(), "login");
  EXPECT_TRUE(portal->shared().sign_in_pause);

  LoginResult(0, true);
  LoginResult(0, false);
  EXPECT_TRUE(portal_window->navigations.empty());
  EXPECT_FALSE(portal->shared().credentials->rejected);
}

// The number in the answer must be that of the attempt in flight. Answers for 5 while attempt 0
// runs leave the state, the credentials, the address and the events alone.
TEST_F(SignInTest, AnAnswerForAnotherAttemptChangesNothing) {
  Make();
  LoginPageLoads();
  const auto events = main_window->events.size();
  LoginResult(5, false);
  LoginResult(5, true);
  EXPECT_EQ(InFlight(), 0u);
  EXPECT_EQ(State(), "checking");
  EXPECT_FALSE(portal->shared().credentials->rejected);
  EXPECT_TRUE(portal_window->navigations.empty());
  EXPECT_EQ(main_window->events.size(), events);
}

// The attempts are spaced by time here, not by the pause flag, since the first one was accepted.
// The login pages come at 0, 10 and 30 s: the second gets no script and ends in login, the third
// is allowed because exactly 30 s is enough.
TEST_F(SignInTest, TwoLoginPagesWithinThirtySecondsMakeOneAttempt) {
  Make();
  LoginPageLoads();
  LoginResult(0, true);
  scheduler.Advance(10s);
  LoginPageLoads();
  EXPECT_EQ(LoginScripts(), 1u);
  EXPECT_EQ(State(), "login");
  scheduler.Advance(20s);  // 30 s after the first attempt
  LoginPageLoads();
  EXPECT_EQ(LoginScripts(), 2u);
}

// A login page that comes back during an attempt means the attempt did not get through. Trying
// again on it could go round in circles, so the attempt is dropped and the pause is set.
TEST_F(SignInTest, ALoginPageDuringAnAttemptAbandonsItAndTriesNoMore) {
  Make();
  LoginPageLoads();
  scheduler.Advance(5s);
  LoginPageLoads();
  EXPECT_EQ(LoginScripts(), 1u);
  EXPECT_FALSE(InFlight());
  EXPECT_EQ(State(), "login");
  EXPECT_TRUE(portal->shared().sign_in_pause);
}

// The request comes 20 s after the attempt began, so it is turned away with WAIT. That must not
// disturb attempt 0, which still has 5 s to run.
TEST_F(SignInTest, SignInOnRequestWithinThirtySecondsWaitsAndChangesNothing) {
  Make();
  LoginPageLoads();
  const auto events = main_window->events.size();
  const auto navigations = portal_window->navigations.size();
  scheduler.Advance(20s);
  auto answer = CallSync("credentials_sign_in");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), (AppError{"WAIT", "sign-in pause"}));
  EXPECT_EQ(InFlight(), 0u);
  EXPECT_EQ(State(), "checking");
  EXPECT_EQ(main_window->events.size(), events);
  EXPECT_EQ(portal_window->navigations.size(), navigations);
}

// The 30 s run from the start of the attempt, not from its abandonment at 25 s: the request fails
// at 29 s and succeeds at 30 s. The failed request also leaves the pause on.
TEST_F(SignInTest, SignInOnRequestWaitsForThirtySecondsAfterAnAbandonedAttempt) {
  Make();
  LoginPageLoads();
  scheduler.Advance(29s);  // abandoned at 25 s
  EXPECT_EQ(State(), "login");
  EXPECT_EQ(CallSync("credentials_sign_in").error().code, "WAIT");
  EXPECT_TRUE(portal->shared().sign_in_pause);
  scheduler.Advance(1s);
  EXPECT_TRUE(CallSync("credentials_sign_in").ok());
}

// Once the 30 s have passed, the user's own request lifts the pause that holds back automatic
// attempts, goes back to checking and loads the login page. The page load then starts the attempt,
// which takes the next number, 1.
TEST_F(SignInTest, SignInOnRequestAfterAnAbandonTriesAgain) {
  Make();
  LoginPageLoads();
  LoginResult(0, nullptr);
  EXPECT_TRUE(portal->shared().sign_in_pause);
  scheduler.Advance(30s);
  auto answer = CallSync("credentials_sign_in");
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer.value(), Json(nullptr));
  EXPECT_FALSE(portal->shared().sign_in_pause);
  EXPECT_EQ(State(), "checking");
  EXPECT_EQ(portal_window->navigations.back(), settings.LoginPage());
  LoginPageLoads();
  EXPECT_EQ(LoginScripts(), 2u);
  EXPECT_EQ(InFlight(), 1u);
}

// Clearing the time lets the request through while attempt 0 is still in flight. The request drops
// that attempt, so its late refusal finds nothing to act on.
TEST_F(SignInTest, SignInOnRequestForgetsTheAttemptInFlight) {
  Make();
  LoginPageLoads();
  portal->shared().last_automatic_sign_in.reset();  // as if the pause had passed
  ASSERT_TRUE(CallSync("credentials_sign_in").ok());
  EXPECT_FALSE(InFlight());
  LoginResult(0, false);
  EXPECT_FALSE(portal->shared().credentials->rejected);
}

// A refusal speaks only of the credentials that the page was given. Those saved while the attempt
// was running have not been tried yet, so they must stay usable both in memory and in the store.
TEST_F(SignInTest, ARefusalOfOldCredentialsNeverMarksNewOnes) {
  Make();
  LoginPageLoads();
  auto saved = CallAsync("credentials_save", {{"username", "BNFMWP67X62O053N"}, {"password", "other"}, {"pin", "1"}});
  ASSERT_TRUE(saved->has_value() && (*saved)->ok());
  LoginResult(0, false);
  EXPECT_FALSE(portal->shared().credentials->rejected);
  EXPECT_FALSE(ParseCredentialsSecret(*store.secret)->rejected);
}

// The late refusal must not write anything, or it would bring back a secret that the user has just
// removed. The state still ends in login.
TEST_F(SignInTest, ARefusalAfterTheCredentialsWereForgottenMarksNothing) {
  Make();
  LoginPageLoads();
  ASSERT_TRUE(CallAsync("credentials_forget")->value().ok());
  LoginResult(0, false);
  EXPECT_FALSE(portal->shared().credentials);
  EXPECT_FALSE(store.secret);
  EXPECT_EQ(State(), "login");
}

// An attempt begins only when the page has taken the script. After a failure neither the attempt
// nor its time is recorded, so the next login page may try at once instead of waiting 30 s.
TEST_F(SignInTest, AScriptThePageNeverGotStartsNoAttempt) {
  Make();
  portal_window->script_error = AppError{"WEBKIT", "page gone"};
  LoginPageLoads();
  EXPECT_FALSE(InFlight());
  EXPECT_FALSE(portal->shared().last_automatic_sign_in);
  EXPECT_EQ(State(), "login");
  portal_window->script_error.reset();
  LoginPageLoads();  // no pause: the failed hand-over did not count
  EXPECT_TRUE(InFlight());
}

// A service worker left in the window could see or answer the page's requests, so the workers are
// removed before each hand-over. If that fails, the credentials stay in the shell and the state
// goes to login.
TEST_F(SignInTest, EveryAttemptRemovesTheServiceWorkersAndWithoutThatHandsNoCredentials) {
  Make();
  LoginPageLoads();
  EXPECT_EQ(portal_window->worker_removals, 1);
  EXPECT_EQ(LoginScripts(), 1u);

  // The first attempt is abandoned during these minutes, which sets the pause. Time and pause are
  // both cleared so that only the failed removal can explain the missing second script.
  scheduler.Advance(5min);
  portal->shared().sign_in_pause = false;
  portal_window->workers_error = AppError{"WINDOW", "website data manager gone"};
  LoginPageLoads();
  EXPECT_EQ(portal_window->worker_removals, 2);
  EXPECT_EQ(LoginScripts(), 1u);  // no second script: nothing of the credentials went to the page
  EXPECT_FALSE(InFlight());
  EXPECT_EQ(State(), "login");
  for (const auto& script : portal_window->scripts) {
    if (script.find("zolviraSignIn") == std::string::npos) EXPECT_EQ(script.find(kPin), std::string::npos);
  }
}

// Each row has one reason not to try. The secret in the last row is usable, so there only the
// pause holds the attempt back.
TEST_F(SignInTest, NoAttemptWithoutUsableCredentialsOrDuringThePause) {
  struct Case {
    const char* name;
    std::optional<std::string> secret;
    bool pause;
  };
  const Case cases[] = {
      {"nothing kept", std::nullopt, false},
      {"rejected", R"({"username":"u","password":"p","pin":"1","rejected":true})", false},
      {"pause", R"({"username":"u","password":"p","pin":"1"})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before Make(), so that the new Portal works with this row's secret and not with the one
    // before.
    store.secret = c.secret;
    portal_window->scripts.clear();
    Make();
    portal->shared().sign_in_pause = c.pause;
    LoginPageLoads();
    EXPECT_TRUE(portal_window->scripts.empty());
    EXPECT_EQ(State(), "login");
  }
}

// The attempt takes 1 between two ids taken by hand, 0 and 2. With one counter, a number can never
// stand for both a job and an attempt.
TEST_F(SignInTest, AttemptNumbersAndJobIdsComeFromOneCounter) {
  Make();
  EXPECT_EQ(portal->shared().TakeId(), 0u);
  LoginPageLoads();
  EXPECT_EQ(InFlight(), 1u);
  EXPECT_EQ(portal->shared().TakeId(), 2u);
}

// Goes through an attempt, a refusal, a login page that is not tried again, a failing save and a
// request, then searches everything that left the shell: events, addresses, error messages, the
// status answer and scripts.
TEST_F(SignInTest, ThePasswordAndPinNeverLeaveTheShellOutsideTheLoginScript) {
  store.error.reset();
  Make();
  LoginPageLoads();
  LoginResult(0, false);
  scheduler.Advance(1min);
  LoginPageLoads();
  store.error = AppError{"VAULT", "keyring locked"};
  auto saved = CallAsync("credentials_save", {{"username", "u"}, {"password", kPassword}, {"pin", kPin}});
  ASSERT_TRUE(saved->has_value());
  ASSERT_FALSE((*saved)->ok());
  EXPECT_EQ((*saved)->error(), (AppError{"VAULT", "keyring locked"}));
  auto waited = CallSync("credentials_sign_in");

  // A leak need not look like the original text. Inside JSON the quote is escaped, and the third
  // form also writes U+2028 as an ASCII escape, so a search for the raw password alone could miss
  // both.
  const std::string forms[] = {kPassword, Json(kPassword).dump(), Json(kPassword).dump(-1, ' ', true), kPin};
  const auto leaks = [&](const std::string& text) {
    return std::any_of(std::begin(forms), std::end(forms),
                       [&](const std::string& form) { return text.find(form) != std::string::npos; });
  };
  for (const auto& [event, payload] : main_window->events) EXPECT_FALSE(leaks(payload.dump())) << event;
  for (const auto& url : portal_window->navigations) EXPECT_FALSE(leaks(url));
  EXPECT_FALSE(leaks((*saved)->error().message));
  // Either outcome of the request is accepted here; only an error has a message to search.
  if (!waited.ok()) {
    EXPECT_FALSE(leaks(waited.error().message));
  }
  EXPECT_FALSE(leaks(CallSync("credentials_status").value().dump()));
  // The login script is the one place where the password and PIN may appear.
  for (const auto& script : portal_window->scripts) {
    EXPECT_TRUE(!leaks(script) || script.find("zolviraSignIn") != std::string::npos);
  }
  // The count shows that the refused credentials were not handed over again by the second login
  // page.
  EXPECT_EQ(LoginScripts(), 1u);
}

}  // namespace
}  // namespace zolvira

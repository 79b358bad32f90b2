// The credentials in the keyring: the record's JSON, loading at start, saving, forgetting and
// the status the interface reads.
#include "fakes.h"
#include "shell/portal.h"
#include "shell/portal_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace zolvira {
namespace {

using testing::FakeWindow;

// Reads a script from the source tree through a path fixed at build time. A file that cannot be
// opened gives an empty string rather than an error, so a wrong name would show up only in how the
// portal behaves.
std::string ReadScript(const std::string& name) {
  std::ifstream in(std::string(ZOLVIRA_SOURCE_DIR) + "/src/shell/scripts/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Lies on the first of the four hosts the fixture sets. Handing it to OnPortalLoad is how the
// tests below bring the session to "ready".
constexpr const char* kReserved = "https://127.0.0.1:41001/territorio/Visure/home.do";

// Builds a Portal on fake windows, a fake keyring and a scheduler moved by hand, then talks to it
// through its registered commands. The portal is not built in the constructor: a test first fills
// the store, then calls Make, because the record is read while the portal is being made.
class CredentialsTest : public ::testing::Test {
 protected:
  CredentialsTest() {
    settings.hosts = {"127.0.0.1:41001", "127.0.0.1:41002", "127.0.0.1:41003", "127.0.0.1:41004"};
    main_window = &windows.Add("main");
    portal_window = &windows.Add("portal");
    windows.Add("public");
  }

  // Destroys any earlier portal and makes a new one, so one test can go through several starts.
  // The portal must exist before the commands are registered, since they are given a reference to
  // it.
  void Make() {
    portal.emplace(settings, windows, scheduler, store,
                   PortalScripts{ReadScript("login.js"), ReadScript("run_job.js"), ReadScript("cancel_job.js")});
    RegisterPortalCommands(table, *portal);
  }
  std::string State() const { return portal->shared().session_state; }
  // Runs the handler directly, without a dispatcher. std::get throws if the command stops being
  // synchronous, and value() expects success, so either change fails the calling test.
  Json Status() { return std::get<SyncHandler>(table.Find("credentials_status")->handler)(Args(Json::object())).value(); }
  // The outer optional stays empty until the handler replies; the Result inside tells success from
  // failure. The shared pointer is captured by value, so a reply that comes after this function
  // has returned still has a place to go.
  std::shared_ptr<std::optional<Result<Json>>> CallAsync(const std::string& name, Json args = Json::object()) {
    auto out = std::make_shared<std::optional<Result<Json>>>();
    std::get<AsyncHandler>(table.Find(name)->handler)(Args(std::move(args)), [out](Result<Json> r) { *out = std::move(r); });
    return out;
  }
  std::shared_ptr<std::optional<Result<Json>>> Save(const std::string& password = "s3cret!") {
    return CallAsync("credentials_save", {{"username", "RSRLWX43Y41X667P"}, {"password", password}, {"pin", "4321"}});
  }

  testing::ManualScheduler scheduler;
  testing::FakeWindows windows;
  testing::FakeSecretStore store;
  Settings settings;
  FakeWindow* main_window = nullptr;
  FakeWindow* portal_window = nullptr;
  CommandTable table;
  // Declared last so that it is destroyed first, while the settings, windows, scheduler and store
  // it was built with are still alive.
  std::optional<Portal> portal;
};

// The password carries a quote, a backslash, a newline and a non-ASCII letter, the characters most
// easily damaged by escaping. The pin "0012" must stay text, as a number would come back as 12.
TEST(CredentialsSecretTest, TheRecordRoundTripsThroughItsJson) {
  const Credentials kept{"RSRLWX43Y41X667P", "pa\"ss\\wörd\n", "0012", true};
  const std::string secret = CredentialsSecret(kept);
  // Compares parsed values, so the order of the keys and the style of escaping are free to change.
  EXPECT_EQ(Json::parse(secret),
            (Json{{"username", "RSRLWX43Y41X667P"}, {"password", "pa\"ss\\wörd\n"}, {"pin", "0012"}, {"rejected", true}}));
  const auto back = ParseCredentialsSecret(secret);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->username, kept.username);
  EXPECT_EQ(back->password, kept.password);
  EXPECT_EQ(back->pin, kept.pin);
  EXPECT_TRUE(back->rejected);
}

// Each case is a fresh start with its own keyring content. A record that is absent is no problem,
// while one that is malformed or cannot be read gives the same empty status and a load problem
// besides. A missing or null "rejected" counts as false, but any other non-boolean spoils the
// whole record.
TEST_F(CredentialsTest, LoadingAtStart) {
  struct Case {
    const char* name;
    std::optional<std::string> secret;
    std::optional<AppError> store_error;
    Json status;
    bool problem;
  };
  const Json nothing = {{"username", nullptr}, {"rejected", false}};
  const Case cases[] = {
      {"nothing kept", std::nullopt, std::nullopt, nothing, false},
      {"kept", R"({"username":"u1","password":"p","pin":"1"})", std::nullopt, {{"username", "u1"}, {"rejected", false}}, false},
      {"rejected", R"({"username":"u1","password":"p","pin":"1","rejected":true})", std::nullopt,
       {{"username", "u1"}, {"rejected", true}}, false},
      {"rejected null", R"({"username":"u1","password":"p","pin":"1","rejected":null})", std::nullopt,
       {{"username", "u1"}, {"rejected", false}}, false},
      {"bad json", R"({"username":"u1","password":"hunter2-leak)", std::nullopt, nothing, true},
      {"no pin", R"({"username":"u1","password":"hunter2-leak"})", std::nullopt, nothing, true},
      {"pin not text", R"({"username":"u1","password":"hunter2-leak","pin":1234})", std::nullopt, nothing, true},
      {"rejected not boolean", R"({"username":"u1","password":"hunter2-leak","pin":"1","rejected":"no"})",
       std::nullopt, nothing, true},
      {"not an object", R"(["hunter2-leak"])", std::nullopt, nothing, true},
      {"keyring refused", std::nullopt, AppError{"VAULT", "The collection is locked"}, nothing, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both fields are assigned in every round, so an error or a record from the previous case
    // cannot leak into the next start.
    store.secret = c.secret;
    store.error = c.store_error;
    Make();
    EXPECT_EQ(Status(), c.status);
    const auto& problem = portal->credentials_load_problem();
    EXPECT_EQ(problem.has_value(), c.problem);
    if (problem) {
      EXPECT_EQ(problem->code, "VAULT");
      // The malformed records contain "hunter2-leak", and a parser's own message may quote its
      // input. The reported problem must not repeat any of it.
      EXPECT_EQ(problem->message.find("hunter2"), std::string::npos);
    }
  }
}

TEST_F(CredentialsTest, SavingKeepsTheRecordAndSignsInAfresh) {
  Make();
  // Leaves traces of an earlier sign-in: a pause, a time and an attempt under way. The save has to
  // clear all three, or the new credentials would be held back by what happened to the old ones.
  portal->shared().sign_in_pause = true;
  portal->shared().last_automatic_sign_in = scheduler.Now();
  portal->shared().attempt_in_flight = AttemptInFlight{3, 0, 0};
  auto saved = Save();
  ASSERT_TRUE(saved->has_value());
  ASSERT_TRUE((*saved)->ok());
  EXPECT_EQ((*saved)->value(), Json(nullptr));

  EXPECT_EQ(Json::parse(*store.secret),
            (Json{{"username", "RSRLWX43Y41X667P"}, {"password", "s3cret!"}, {"pin", "4321"}, {"rejected", false}}));
  EXPECT_EQ(Status(), (Json{{"username", "RSRLWX43Y41X667P"}, {"rejected", false}}));
  const Shared& shared = portal->shared();
  // The counter starts at 0 and goes up by one when a save succeeds; a failed save or forget
  // leaves it alone.
  EXPECT_EQ(shared.credentials_version, 1u);
  EXPECT_FALSE(shared.attempt_in_flight);
  EXPECT_FALSE(shared.last_automatic_sign_in);
  EXPECT_FALSE(shared.sign_in_pause);
  EXPECT_EQ(State(), "checking");
  EXPECT_EQ(portal_window->data_removals, 0);  // not signed in: nothing to end
  EXPECT_EQ(portal_window->navigations, (std::vector<std::string>{settings.LoginPage()}));
}

// Loading the reserved page makes the session "ready", so the save must remove the portal's
// website data once before it checks the new credentials.
TEST_F(CredentialsTest, SavingWhileReadyEndsTheOpenAccessFirst) {
  Make();
  portal_window->current_url = kReserved;
  portal->OnPortalLoad(kReserved);
  auto saved = Save();
  ASSERT_TRUE(saved->has_value() && (*saved)->ok());
  EXPECT_EQ(portal_window->data_removals, 1);
  EXPECT_EQ(State(), "checking");
}

// Walks through three failures, each one step further into a save: the keyring refuses, the
// website data cannot be removed, the portal window is gone. What has changed by then differs, and
// the checks follow that.
TEST_F(CredentialsTest, SavingFailures) {
  Make();
  store.error = AppError{"VAULT", "Cannot create an item in a locked collection"};
  auto saved = Save("hunter2-leak");
  ASSERT_TRUE(saved->has_value());
  EXPECT_EQ((*saved)->error(), (AppError{"VAULT", "Cannot create an item in a locked collection"}));
  EXPECT_FALSE(portal->shared().credentials);
  EXPECT_EQ(portal->shared().credentials_version, 0u);
  EXPECT_TRUE(portal_window->navigations.empty());
  EXPECT_TRUE(main_window->events.empty());
  // With the keyring working again, the next save gets past storing and reaches the removal of
  // data, which happens because the session is made ready first.
  store.error.reset();

  portal->OnPortalLoad(kReserved);
  portal_window->remove_error = AppError{"WEBKIT", "website data not removed"};
  saved = Save("hunter2-leak");
  ASSERT_TRUE(saved->has_value());
  // The words pass through unchanged, but the code "WEBKIT" reaches the caller as "WINDOW".
  EXPECT_EQ((*saved)->error(), (AppError{"WINDOW", "website data not removed"}));
  EXPECT_TRUE(portal->shared().credentials);  // the keyring has them: so does the shell
  EXPECT_EQ(State(), "ready");

  windows.Remove("portal");
  saved = Save("hunter2-leak");
  ASSERT_TRUE(saved->has_value());
  EXPECT_EQ((*saved)->error(), (AppError{"PORTAL_MISSING", ""}));
}

TEST_F(CredentialsTest, ForgettingDropsTheRecordAndLeavesTheSessionAlone) {
  store.secret = R"({"username":"u1","password":"p","pin":"1"})";
  Make();
  portal->OnPortalLoad(kReserved);
  // Loading the page may already have sent events, so the count is taken here and compared
  // afterwards to show that forgetting sends none.
  const auto events = main_window->events.size();
  auto forgotten = CallAsync("credentials_forget");
  ASSERT_TRUE(forgotten->has_value() && (*forgotten)->ok());
  EXPECT_EQ((*forgotten)->value(), Json(nullptr));
  EXPECT_FALSE(store.secret);
  EXPECT_EQ(store.deletes, 1);
  EXPECT_EQ(Status(), (Json{{"username", nullptr}, {"rejected", false}}));
  EXPECT_EQ(portal->shared().credentials_version, 1u);
  EXPECT_EQ(State(), "ready");
  EXPECT_EQ(main_window->events.size(), events);
  EXPECT_EQ(portal_window->data_removals, 0);
}

TEST_F(CredentialsTest, ForgettingFailsWithTheKeyringsWordsAndKeepsTheRecord) {
  store.secret = R"({"username":"u1","password":"p","pin":"1"})";
  Make();
  // Set after Make, so the record loads normally and only the deletion meets the error. The
  // username must then still be reported.
  store.error = AppError{"VAULT", "The keyring is locked"};
  auto forgotten = CallAsync("credentials_forget");
  ASSERT_TRUE(forgotten->has_value());
  EXPECT_EQ((*forgotten)->error(), (AppError{"VAULT", "The keyring is locked"}));
  EXPECT_EQ(Status()["username"], "u1");
  EXPECT_EQ(portal->shared().credentials_version, 0u);
}

// The store's own code, here "OTHER", is replaced by "VAULT" for both saving and forgetting, while
// its message is kept.
TEST_F(CredentialsTest, EveryKeyringFailureIsReportedAsVault) {
  Make();
  store.error = AppError{"OTHER", "refused"};
  auto saved = Save();
  EXPECT_EQ((*saved)->error(), (AppError{"VAULT", "refused"}));
  auto forgotten = CallAsync("credentials_forget");
  EXPECT_EQ((*forgotten)->error(), (AppError{"VAULT", "refused"}));
}

}  // namespace
}  // namespace zolvira

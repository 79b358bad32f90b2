// Jobs for the portal engine: the service's window and page, the waits, the retry after an
// expired session, the answer with its time-out and cancellation, and the reports of the engine.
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

// Reads the script from the source tree, so the tests send the same text as the files there. A
// file that cannot be opened gives an empty string, not an error.
std::string ReadScript(const std::string& name) {
  std::ifstream in(std::string(ZOLVIRA_SOURCE_DIR) + "/src/shell/scripts/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The second and fourth addresses share a host and the path prefix of one service, so the start of
// "sister" is itself a page of it. The third has the same host but another prefix: only the path
// tells "public" from "sister".
constexpr const char* kReserved = "https://127.0.0.1:41001/territorio/Visure/home.do";
constexpr const char* kSisterPage = "https://127.0.0.1:41002/CitizenIspezioni/Vis/Home.do";
constexpr const char* kPublicPage = "https://127.0.0.1:41002/CitizenVisure/index.do";
constexpr const char* kSisterStart = "https://127.0.0.1:41002/CitizenIspezioni/Vis/AccettaServizio.do";

using Answer = std::shared_ptr<std::optional<Result<Json>>>;

// Drives a Portal from outside, through its command table. Run sends a job, PortalLoads and
// PublicLoads play the web views, Report, Succeed and Progress play the engine in the page, and
// the manual scheduler moves time. What the Portal did is then read from the scripts, navigations
// and events the fake windows recorded. A test has to call Make before any of these.
class JobsTest : public ::testing::Test {
 protected:
  JobsTest() {
    // The four hosts differ only in their port, so telling the services apart depends on comparing
    // the port too.
    settings.hosts = {"127.0.0.1:41001", "127.0.0.1:41002", "127.0.0.1:41003", "127.0.0.1:41004"};
    main_window = &windows.Add("main");
    portal_window = &windows.Add("portal");
    public_window = &windows.Add("public");
  }

  // Kept out of the constructor so that a test can fill the store first. Tests that loop over
  // cases call it once per case: the new Portal starts with fresh shared state and counts its job
  // ids from 0 again, while the windows and the store keep what the case before left in them.
  void Make() {
    run_script = ReadScript("run_job.js");
    cancel_script = ReadScript("cancel_job.js");
    portal.emplace(settings, windows, scheduler, store, PortalScripts{ReadScript("login.js"), run_script, cancel_script});
    RegisterPortalCommands(table, *portal);
  }
  // There is no `rejected` field here, so these credentials count as usable and allow an automatic
  // sign-in and a second try.
  void KeepCredentials() { store.secret = R"({"username":"RSSMRA80A01H501U","password":"pw","pin":"1234"})"; }

  // The window gets its new address before the Portal hears of the load, so code that looks at the
  // window while handling the load sees the page that has just arrived.
  void PortalLoads(const std::string& url) {
    portal_window->current_url = url;
    portal->OnPortalLoad(url);
  }
  void PublicLoads(const std::string& url) {
    public_window->current_url = url;
    portal->OnPublicLoad(url);
  }

  // Returns at once with a shared slot that is empty while the job waits and filled when it is
  // answered, which may happen before this returns or much later. The callback shares ownership of
  // the slot, so a late answer is still written to live memory.
  Answer Run(const std::string& service, const std::string& kind, Json payload = Json::object()) {
    auto out = std::make_shared<std::optional<Result<Json>>>();
    std::get<AsyncHandler>(table.Find("engine_run")->handler)(
        Args(Json{{"service", service}, {"kind", kind}, {"payload", std::move(payload)}}),
        [out](Result<Json> r) {
          EXPECT_FALSE(out->has_value()) << "answered twice";
          *out = std::move(r);
        });
    return out;
  }
  // The command itself succeeds with null whether or not the job is known, so this helper serves
  // for late and unknown ids too. A failed ASSERT leaves only this helper, not the test that
  // called it.
  void Report(Json args) {
    auto answer = std::get<SyncHandler>(table.Find("engine_result")->handler)(Args(std::move(args)));
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer.value(), Json(nullptr));
  }
  void Succeed(std::uint64_t job, Json data) { Report({{"jobId", job}, {"ok", true}, {"data", std::move(data)}}); }
  void Progress(std::uint64_t job, Json step) {
    auto answer = std::get<SyncHandler>(table.Find("engine_progress")->handler)(Args({{"jobId", job}, {"step", step}}));
    ASSERT_TRUE(answer.ok());
  }

  // The arguments of a run_job or cancel_job call, read back as a JSON array.
  Json CallArguments(const std::string& script, const std::string& function) const {
    // A call is the whole script text wrapped in parentheses and applied to its arguments.
    // Comparing that full text tells run calls from cancel calls and from the login script, which
    // gives null and is skipped by Runs and Cancels.
    const std::string head = "void (\n" + function + "\n)(";
    if (script.substr(0, head.size()) != head || !script.ends_with(");")) return nullptr;
    // Cuts off the head and the two characters of the closing `);`, then adds brackets: `0,"x",{}`
    // becomes `[0,"x",{}]`. Parsing succeeds only if each argument is a valid JSON literal.
    return Json::parse("[" + script.substr(head.size(), script.size() - head.size() - 2) + "]");
  }
  // Each entry is one run call as [job id, kind, payload], in the order in which the window was
  // given them.
  std::vector<Json> Runs(const FakeWindow& window) const {
    std::vector<Json> out;
    for (const auto& script : window.scripts) {
      if (Json args = CallArguments(script, run_script); !args.is_null()) out.push_back(args);
    }
    return out;
  }
  std::vector<Json> Cancels(const FakeWindow& window) const {
    std::vector<Json> out;
    for (const auto& script : window.scripts) {
      if (Json args = CallArguments(script, cancel_script); !args.is_null()) out.push_back(args);
    }
    return out;
  }
  std::vector<Json> ProgressEvents() const {
    std::vector<Json> out;
    for (const auto& [event, payload] : main_window->events) {
      if (event == "progress") out.push_back(payload);
    }
    return out;
  }

  testing::ManualScheduler scheduler;
  testing::FakeWindows windows;
  testing::FakeSecretStore store;
  Settings settings;
  FakeWindow* main_window = nullptr;
  FakeWindow* portal_window = nullptr;
  FakeWindow* public_window = nullptr;
  // Make fills these with the very text handed to the Portal; CallArguments needs them identical
  // to recognise the calls.
  std::string run_script, cancel_script;
  CommandTable table;
  // Declared last and so destroyed first, ahead of the windows, scheduler, store and settings it
  // was built from.
  std::optional<Portal> portal;
};

TEST(ServiceTableTest, EachServiceHasItsWindowHostStartAndPrefix) {
  Settings settings;
  settings.hosts = {"127.0.0.1:41001", "127.0.0.1:41002", "127.0.0.1:41003", "127.0.0.1:41004"};
  struct Case {
    const char* name;
    const char* window;
    const char* host;
    const char* start;
    const char* prefix;
  };
  // The start of "risultanze" lies outside its own prefix, so loading the start is not yet
  // arriving at the service. For the other two the start is already under the prefix.
  const Case cases[] = {
      {"risultanze", "portal", "127.0.0.1:41001",
       "https://127.0.0.1:41001/Servizi/Dispatcher?type=D&func=TER&menu=AGT", "/territorio"},
      {"sister", "portal", "127.0.0.1:41002", kSisterStart, "/CitizenIspezioni"},
      {"public", "public", "127.0.0.1:41002", kPublicPage, "/CitizenVisure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto service = FindService(settings, c.name);
    ASSERT_TRUE(service);
    EXPECT_EQ(service->window, c.window);
    EXPECT_EQ(service->host, c.host);
    EXPECT_EQ(service->start, c.start);
    EXPECT_EQ(service->prefix, c.prefix);
  }
  EXPECT_FALSE(FindService(settings, "Sister"));
  EXPECT_FALSE(FindService(settings, ""));
}

TEST_F(JobsTest, AJobOnAPageOfItsServiceRunsAtOnceWithoutLoading) {
  Make();
  portal_window->current_url = "https://127.0.0.1:41002/CitizenIspezioni/Vis/Ricerca.do?x=1";
  auto answer = Run("sister", "sisterOffices");
  EXPECT_TRUE(portal_window->navigations.empty());
  // The id is 0 because ids come from a counter that starts there in a new Portal.
  ASSERT_EQ(Runs(*portal_window), (std::vector<Json>{{0, "sisterOffices", Json::object()}}));
  EXPECT_FALSE(answer->has_value());

  Succeed(0, {{"offices", {"RM", "MI"}}});
  ASSERT_TRUE(answer->has_value());
  ASSERT_TRUE((*answer)->ok());
  EXPECT_EQ((*answer)->value(), (Json{{"offices", {"RM", "MI"}}}));
  // The answer also takes down the job's time-out, which would otherwise stay scheduled for a job
  // that is over.
  EXPECT_EQ(scheduler.PendingTimers(), 0u);
}

TEST_F(JobsTest, AJobElsewhereLoadsTheStartAndRunsOnceAPageOfTheServiceLoads) {
  Make();
  portal_window->current_url = "https://127.0.0.1:41004/PortaleWeb/home";
  PortalLoads(kReserved);  // ready
  PortalLoads("https://127.0.0.1:41004/PortaleWeb/home");
  auto answer = Run("sister", "sisterOffices");
  EXPECT_EQ(portal_window->navigations.back(), kSisterStart);
  EXPECT_TRUE(Runs(*portal_window).empty());
  // A foreign page neither runs the job nor ends the wait; the next load matches both host and
  // prefix, and only then is the job sent.
  PortalLoads("https://example.org/ad");
  PortalLoads(kSisterPage);
  EXPECT_EQ(Runs(*portal_window).size(), 1u);
  EXPECT_EQ(portal->shared().portal_loads.size(), 0u);  // stopped listening
  Succeed(0, "done");
  EXPECT_EQ((*answer)->value(), Json("done"));
}

TEST_F(JobsTest, ThePortalOfTheOtherReservedServiceLoadsTheStartAgain) {
  Make();
  auto answer = Run("sister", "sisterOffices");
  PortalLoads(kReserved);  // a sign-in lands on the telematic services
  // Both reserved services live in the portal window. The page that loaded belongs to
  // "risultanze", so the waiting "sister" job asks for its own start a second time instead of
  // running there.
  EXPECT_EQ(portal_window->navigations, (std::vector<std::string>{kSisterStart, kSisterStart}));
  PortalLoads(kSisterPage);
  EXPECT_EQ(Runs(*portal_window).size(), 1u);

  // This job queues behind job 0 and gets its turn when Succeed frees the lock. The window is
  // still on a "sister" page, so the entry is loaded once at its start and once more when such a
  // page loads again: two navigations in all.
  auto other = Run("risultanze", "account");
  Succeed(0, nullptr);
  PortalLoads(kSisterPage);
  EXPECT_EQ(portal_window->navigations.back(), settings.TelematicEntry());
  EXPECT_EQ(std::count(portal_window->navigations.begin(), portal_window->navigations.end(), settings.TelematicEntry()), 2);
}

TEST_F(JobsTest, UnknownServicesAndMissingWindowsFailAndFreeTheLock) {
  Make();
  auto unknown = Run("catasto", "x");
  ASSERT_TRUE(unknown->has_value());
  EXPECT_EQ((*unknown)->error(), (AppError{"UNKNOWN_SERVICE", "catasto"}));

  windows.Remove("public");
  auto missing = Run("public", "publicOffices");
  ASSERT_TRUE(missing->has_value());
  EXPECT_EQ((*missing)->error(), (AppError{"PORTAL_MISSING", ""}));
  // Both failures happen before a page is involved, yet each must give the lock back, or the jobs
  // queued after it would never start.
  EXPECT_FALSE(portal->shared().jobs_lock.held());
}

TEST_F(JobsTest, ANavigationThatCannotStartFailsWithTheWindowsWords) {
  Make();
  portal_window->navigate_error = AppError{"WEBKIT", "bad uri"};
  auto answer = Run("risultanze", "account");
  ASSERT_TRUE(answer->has_value());
  // The window's own code WEBKIT is replaced by WINDOW, and only its message is passed on. The
  // listener and the navigation time-out must be gone as well, since no load will come to end
  // them.
  EXPECT_EQ((*answer)->error(), (AppError{"WINDOW", "bad uri"}));
  EXPECT_EQ(portal->shared().portal_loads.size(), 0u);
  EXPECT_EQ(scheduler.PendingTimers(), 0u);
}

TEST_F(JobsTest, FortySecondsWithoutAPageOfTheServiceTimeOut) {
  Make();
  auto answer = Run("public", "publicOffices");
  EXPECT_EQ(public_window->navigations, (std::vector<std::string>{kPublicPage}));
  PublicLoads("about:blank");
  // The limit is exact: at 39,999 ms the job still waits, and one more millisecond makes 40 s. The
  // blank page that loaded before did not count as arriving.
  scheduler.Advance(39999ms);
  EXPECT_FALSE(answer->has_value());
  scheduler.Advance(1ms);
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ((*answer)->error(), (AppError{"TIMEOUT", "navigation"}));
  EXPECT_EQ(portal->shared().public_loads.size(), 0u);
}

TEST_F(JobsTest, APageOfTheServiceStillLoadingIsLoadedAgainAndWaitedFor) {
  Make();
  // The load that timed out is still under way: the view names its address already.
  public_window->current_url = kPublicPage;
  // A matching address is not enough to run at once: while the view is loading, the document that
  // would receive the script is still the previous one. The job therefore navigates and waits for
  // the load to be told.
  public_window->loading = true;
  auto answer = Run("public", "publicOffices");
  EXPECT_TRUE(public_window->scripts.empty()) << "no job sent to the page before it";
  EXPECT_EQ(public_window->navigations, (std::vector<std::string>{kPublicPage}));
  public_window->loading = false;
  PublicLoads(kPublicPage);
  EXPECT_EQ(Runs(*public_window).size(), 1u);
  Succeed(Runs(*public_window)[0][0].get<std::uint64_t>(), Json::array());
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ((*answer)->value(), Json::array());
}

TEST_F(JobsTest, ClosedLoadListenersFailTheWait) {
  Make();
  auto answer = Run("risultanze", "account");
  // Closing ends an open wait with WINDOW and no message, unlike a navigation that fails, which
  // carries the window's words.
  portal->shared().portal_loads.Close();
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ((*answer)->error(), (AppError{"WINDOW", ""}));

  auto later = Run("risultanze", "account");  // listeners that are already closed
  ASSERT_TRUE(later->has_value());
  EXPECT_EQ((*later)->error(), (AppError{"WINDOW", ""}));
  // Still the one navigation of the first job: the later one finds the listeners closed and fails
  // before it loads anything.
  EXPECT_EQ(portal_window->navigations.size(), 1u);
  EXPECT_EQ(scheduler.PendingTimers(), 0u);
}

TEST_F(JobsTest, ALoginPageWithoutCredentialsFailsWithSessionAtThatLoad) {
  Make();
  auto answer = Run("risultanze", "risultanzeSearch", {{"code", "RSSMRA80A01H501U"}});
  PortalLoads(settings.LoginPage());
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ((*answer)->error(), (AppError{"SESSION", ""}));
  EXPECT_EQ(portal->shared().session_state, "login");
  EXPECT_EQ(portal_window->navigations.size(), 1u);  // no second try without credentials
}

TEST_F(JobsTest, LoginPagesWhileWaiting) {
  // The rows differ in what decides on a second try: credentials have to be kept, not marked as
  // rejected, and no pause may be set. The kind of login page makes no difference, as the
  // telematic and "sister" ones behave like the login host.
  struct Case {
    const char* name;
    const char* url;
    bool credentials;
    bool rejected;
    bool pause;
    bool fails;
    bool retried;  // SESSION with usable credentials: once more from the start
  };
  const Case cases[] = {
      // The load handler has already decided: without an attempt in flight, nothing is starting.
      {"login host, usable credentials, no attempt", "https://127.0.0.1:41003/sam/UI/Login?realm=/agenziaentrate",
       true, false, false, true, true},
      {"login host, nothing kept", "https://127.0.0.1:41003/sam/UI/Login", false, false, false, true, false},
      {"login host, rejected", "https://127.0.0.1:41003/sam/UI/Login", true, true, false, true, false},
      {"login host, pause", "https://127.0.0.1:41003/sam/UI/Login", true, false, true, true, false},
      {"telematic login page", "https://127.0.0.1:41001/Servizi/Login.jsp", true, false, false, true, true},
      {"sister login page", "https://127.0.0.1:41002/cas/Login", true, false, false, true, true},
      {"telematic login page, nothing kept", "https://127.0.0.1:41001/Servizi/Login.jsp", false, false, false, true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.secret.reset();
    if (c.credentials) {
      store.secret = std::string(R"({"username":"u","password":"p","pin":"1","rejected":)") +
                     (c.rejected ? "true" : "false") + "}";
    }
    portal_window->navigations.clear();
    Make();
    // Set after Make, because the new Portal brings its own shared state and would lose an earlier
    // value.
    portal->shared().sign_in_pause = c.pause;
    auto answer = Run("risultanze", "account");
    // Told directly, as the load handler's last step would, so that no sign-in interferes.
    portal->shared().portal_loads.Send(c.url);
    // In a retried row the first login page ends only the first try: the answer stays empty and
    // the start is loaded again, two navigations in all. The second login page then ends the
    // second try, and that gives the answer. In the other rows the first page already answers,
    // after one navigation.
    EXPECT_EQ(answer->has_value(), c.fails && !c.retried);
    EXPECT_EQ(portal_window->navigations.size(), c.retried ? 2u : 1u);
    if (c.retried) portal->shared().portal_loads.Send(c.url);
    ASSERT_EQ(answer->has_value(), c.fails);
    if (c.fails) {
      EXPECT_EQ((*answer)->error(), (AppError{"SESSION", ""}));
    }
    portal->shared().portal_loads.Close();  // ends a wait still open
  }
}

TEST_F(JobsTest, ALoginPageDuringAnAttemptKeepsWaiting) {
  Make();
  // An attempt put in place by hand. The same page without one ends the wait; with one in flight
  // the login page is part of signing in, so the job has to go on waiting.
  portal->shared().attempt_in_flight = AttemptInFlight{9, 0, 0};
  auto answer = Run("risultanze", "account");
  portal->shared().portal_loads.Send("https://127.0.0.1:41003/sam/UI/Login");
  EXPECT_FALSE(answer->has_value());
}

TEST_F(JobsTest, AnExpiredSessionIsTriedOnceMoreAndTheSignInHappensOnTheWay) {
  KeepCredentials();
  Make();
  // Puts the window on a page of the service, so job 0 runs without a navigation and the failure
  // comes from the engine, not from the wait.
  PortalLoads(kReserved);
  auto answer = Run("risultanze", "risultanzeSearch", {{"code", "RSSMRA80A01H501U"}});
  EXPECT_TRUE(portal_window->navigations.empty());
  ASSERT_EQ(Runs(*portal_window).size(), 1u);
  Report({{"jobId", 0}, {"ok", false}, {"error", {{"code", "SESSION"}, {"message", "https://127.0.0.1:41003/x"}}}});
  EXPECT_FALSE(answer->has_value());
  // The SESSION failure is held back from the caller. The second try loads the entry although the
  // window's address was already a page of the service, since running there again would meet the
  // same expired session.
  EXPECT_EQ(portal_window->navigations, (std::vector<std::string>{settings.TelematicEntry()}));

  PortalLoads(settings.LoginPage());  // the automatic sign-in starts: attempt 1
  ASSERT_TRUE(portal->shared().attempt_in_flight);
  EXPECT_EQ(portal->shared().attempt_in_flight->number, 1u);
  EXPECT_FALSE(answer->has_value());
  auto login = std::get<SyncHandler>(table.Find("login_result")->handler)(Args({{"attempt", 1}, {"ok", true}}));
  ASSERT_TRUE(login.ok());
  PortalLoads(settings.HomePage());
  scheduler.Advance(2500ms);
  PortalLoads("https://127.0.0.1:41001/territorio/Visure/ricerca.do");
  ASSERT_EQ(Runs(*portal_window).size(), 2u);
  EXPECT_EQ(Runs(*portal_window)[1][0], 2);  // ids and attempts share one counter
  Succeed(2, {{"subjects", Json::array()}});
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ((*answer)->value(), (Json{{"subjects", Json::array()}}));
}

TEST_F(JobsTest, AnExpiredSessionWithinThirtySecondsOfTheLastSignInFailsWithSessionAtOnce) {
  KeepCredentials();
  Make();
  PortalLoads(settings.LoginPage());  // attempt 0
  auto login = std::get<SyncHandler>(table.Find("login_result")->handler)(Args({{"attempt", 0}, {"ok", true}}));
  ASSERT_TRUE(login.ok());
  PortalLoads(settings.HomePage());
  scheduler.Advance(2500ms);
  PortalLoads(kReserved);
  ASSERT_EQ(portal->shared().session_state, "ready");
  scheduler.Advance(10s);

  auto answer = Run("risultanze", "risultanzeSearch", {{"code", "RSSMRA80A01H501U"}});
  // The job has id 1 because the sign-in attempt above took 0 from the shared counter.
  Report({{"jobId", 1}, {"ok", false}, {"error", {{"code", "SESSION"}, {"message", ""}}}});
  ASSERT_FALSE(answer->has_value());  // tried once more, from the start
  EXPECT_EQ(portal_window->navigations.back(), settings.TelematicEntry());

  // The last sign-in was 12.5 s ago, so this login page starts none: nothing to wait for.
  PortalLoads(settings.LoginPage());
  EXPECT_FALSE(portal->shared().attempt_in_flight);
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ((*answer)->error(), (AppError{"SESSION", ""}));
  EXPECT_EQ(portal->shared().session_state, "login");
  // The second try never reached a page of its service, so only the first try's call is recorded.
  // Its listener and the lock must still be released when the login page ends it.
  EXPECT_EQ(Runs(*portal_window).size(), 1u);
  EXPECT_EQ(portal->shared().portal_loads.size(), 0u);
  EXPECT_FALSE(portal->shared().jobs_lock.held());
}

TEST_F(JobsTest, ALoginPageWithUsableCredentialsIsWaitedOnlyWhileItsAttemptIsInFlight) {
  KeepCredentials();
  Make();
  auto answer = Run("risultanze", "account");
  PortalLoads(settings.LoginPage());  // the automatic sign-in starts
  ASSERT_TRUE(portal->shared().attempt_in_flight);
  EXPECT_FALSE(answer->has_value());
  // The 25 s end before the 40 s allowed for the navigation, so the job fails with SESSION and not
  // with TIMEOUT.
  scheduler.Advance(25s);  // abandoned: the pause is set, so no second try either
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ((*answer)->error(), (AppError{"SESSION", ""}));
  EXPECT_EQ(portal_window->navigations.size(), 1u);
}

TEST_F(JobsTest, TheSecondTryAnswersEvenWhenItFailsToo) {
  KeepCredentials();
  Make();
  PortalLoads(kSisterPage);
  auto answer = Run("sister", "sisterOffices");
  Report({{"jobId", 0}, {"ok", false}, {"error", {{"code", "SESSION"}, {"message", "first"}}}});
  // The second try waits for this load before it sends the job again, now under id 1. When that
  // fails too, its own error is the answer and "first" is never seen by the caller; there is no
  // third try.
  PortalLoads(kSisterPage);
  Report({{"jobId", 1}, {"ok", false}, {"error", {{"code", "SESSION"}, {"message", "second"}}}});
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ((*answer)->error(), (AppError{"SESSION", "second"}));
  EXPECT_EQ(Runs(*portal_window).size(), 2u);
}

TEST_F(JobsTest, NoSecondTryForPublicWithoutUsableCredentialsOrDuringThePause) {
  struct Case {
    const char* name;
    const char* service;
    bool credentials;
    bool pause;
  };
  const Case cases[] = {
      {"public", "public", true, false},
      {"no credentials", "sister", false, false},
      {"pause", "sister", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.secret.reset();
    if (c.credentials) KeepCredentials();
    // The fixture's windows outlive the cases, so their records are emptied by hand. Job ids need
    // no such care: Make starts them at 0 again, which the report below relies on.
    portal_window->scripts.clear();
    public_window->scripts.clear();
    portal_window->navigations.clear();
    public_window->navigations.clear();
    Make();
    // The addresses are set directly, without telling the Portal of a load, so the job runs at
    // once and no sign-in logic comes into play.
    portal_window->current_url = kSisterPage;
    public_window->current_url = kPublicPage;
    portal->shared().sign_in_pause = c.pause;
    auto answer = Run(c.service, "x");
    Report({{"jobId", 0}, {"ok", false}, {"error", {{"code", "SESSION"}, {"message", ""}}}});
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ((*answer)->error().code, "SESSION");
    EXPECT_TRUE(portal_window->navigations.empty());
    EXPECT_TRUE(public_window->navigations.empty());
  }
}

TEST_F(JobsTest, OtherFailuresAreNotTriedAgain) {
  KeepCredentials();
  Make();
  PortalLoads(kSisterPage);
  auto answer = Run("sister", "sisterUnits");
  // Credentials are usable and no pause is set, so the error code alone decides here: anything but
  // SESSION goes straight to the caller.
  Report({{"jobId", 0}, {"ok", false}, {"error", {{"code", "PROPERTY_NOT_FOUND"}, {"message", "Nessuna unità"}}}});
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ((*answer)->error(), (AppError{"PROPERTY_NOT_FOUND", "Nessuna unità"}));
  EXPECT_TRUE(portal_window->navigations.empty());
}

TEST_F(JobsTest, TheEnginesAnswers) {
  // The reports may leave fields out. A success without `data` answers null, just as an explicit
  // null does, and a failure without a usable `error` becomes ENGINE with an empty message.
  struct Case {
    const char* name;
    Json report;  // without jobId
    Result<Json> expected;
  };
  const Case cases[] = {
      {"data", {{"ok", true}, {"data", {1, 2}}}, Json{1, 2}},
      {"no data", {{"ok", true}}, Json(nullptr)},
      {"null data", {{"ok", true}, {"data", nullptr}}, Json(nullptr)},
      {"error", {{"ok", false}, {"error", {{"code", "HTTP"}, {"message", "500"}}}}, AppError{"HTTP", "500"}},
      {"no error", {{"ok", false}}, AppError{"ENGINE", ""}},
      {"null error", {{"ok", false}, {"error", nullptr}}, AppError{"ENGINE", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make();
    public_window->current_url = kPublicPage;
    auto answer = Run("public", "publicOffices");
    // Scripts pile up in the window from case to case, so the last run call is the one that
    // belongs to this case.
    const std::uint64_t id = Runs(*public_window).back()[0].get<std::uint64_t>();
    Json report = c.report;
    report["jobId"] = id;
    Report(report);
    ASSERT_TRUE(answer->has_value());
    ASSERT_EQ((*answer)->ok(), c.expected.ok());
    if (c.expected.ok()) {
      EXPECT_EQ((*answer)->value(), c.expected.value());
    } else {
      EXPECT_EQ((*answer)->error(), c.expected.error());
    }
  }
}

TEST_F(JobsTest, NoAnswerInThreeMinutesCancelsTheJobInThePage) {
  Make();
  public_window->current_url = kPublicPage;
  auto answer = Run("public", "publicUnits", {{"sheet", "12"}});
  Progress(0, {{"request", {{"method", "GET"}}}});
  scheduler.Advance(179999ms);
  EXPECT_FALSE(answer->has_value());
  scheduler.Advance(1ms);
  ASSERT_TRUE(answer->has_value());
  // The message is the kind of the job, while a time-out before the page arrives says
  // "navigation"; that is how a caller can tell the two limits apart.
  EXPECT_EQ((*answer)->error(), (AppError{"TIMEOUT", "publicUnits"}));
  // The cancel call goes to the window the job ran in and carries only its id, so the page can
  // stop that one job.
  EXPECT_EQ(Cancels(*public_window), (std::vector<Json>{{0}}));
  EXPECT_TRUE(portal->shared().pending_answers.empty());

  // Late reports change nothing: no second answer, no event.
  Succeed(0, "late");
  Progress(0, {{"request", {{"method", "POST"}}}});
  // The one event is the progress sent before the time-out; the late POST step finds no pending
  // answer and is dropped.
  EXPECT_EQ(ProgressEvents().size(), 1u);
  EXPECT_EQ((*answer)->error().code, "TIMEOUT");
}

TEST_F(JobsTest, ProgressReachesTheMainWindowOnlyForJobsWaitedFor) {
  Make();
  portal_window->current_url = kSisterPage;
  auto answer = Run("sister", "sisterVisura");
  const Json step = {{"request", {{"method", "POST"}, {"path", "/CitizenIspezioni/Vis/x.do"}, {"ms", 12}}}};
  Progress(0, step);
  Progress(41, {{"request", "unknown"}});
  // The step is passed on unchanged as the event's payload, without the job id. The step for id 41
  // is missing because no job with that id is waiting.
  EXPECT_EQ(ProgressEvents(), (std::vector<Json>{step}));
  EXPECT_TRUE(portal_window->events.empty());
  Succeed(41, "unknown");  // an unknown id changes nothing
  EXPECT_FALSE(answer->has_value());
}

TEST_F(JobsTest, AScriptThatCannotBeEvaluatedFailsWithTheWindowsWords) {
  Make();
  portal_window->current_url = kSisterPage;
  portal_window->script_error = AppError{"WEBKIT", "JavaScript is disabled"};
  auto answer = Run("sister", "sisterOffices");
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ((*answer)->error(), (AppError{"WINDOW", "JavaScript is disabled"}));
  // The error arrives instead of a report from the engine, so the pending answer and its
  // three-minute timer must be removed here as well.
  EXPECT_TRUE(portal->shared().pending_answers.empty());
  EXPECT_EQ(scheduler.PendingTimers(), 0u);
}

TEST_F(JobsTest, TheRunCallCarriesEveryValueAsAJsonLiteral) {
  Make();
  portal_window->current_url = kSisterPage;
  // Pasted in raw, this would close the string and the call and start a statement of its own.
  // U+2028 is included because JavaScript counts it as a line terminator, although JSON allows it
  // unescaped inside a string.
  const std::string kind = "x\");window.evil(\"\n\u2028";
  const Json payload = {{"note", "</script><script>alert(1)</script>"}, {"n", {1, nullptr, true}}};
  auto answer = Run("sister", kind, payload);
  // Reading the arguments back gives the same kind and payload, so the escaping loses nothing.
  ASSERT_EQ(Runs(*portal_window), (std::vector<Json>{{0, kind, payload}}));
  const std::string& script = portal_window->scripts[0];
  EXPECT_EQ(script.find("evil(\"\n"), std::string::npos);
  EXPECT_EQ(script.find("\u2028"), std::string::npos);  // escaped, not raw
}

TEST_F(JobsTest, JobsRunOneAfterTheOtherAndTheSecondsLimitsStartOnItsTurn) {
  Make();
  portal_window->current_url = kSisterPage;
  auto first = Run("sister", "sisterVisura");
  auto second = Run("risultanze", "account");
  EXPECT_EQ(Runs(*portal_window).size(), 1u);
  EXPECT_TRUE(portal_window->navigations.empty());

  // Both jobs were asked for at 0 s, but the second gets its turn only now, at 170 s. It is still
  // waiting at 209 s, after 39 s of its own 40; then its page loads and a new limit of 180 s
  // begins, which runs out at 389 s. Counted from the request, either limit would have ended it
  // far too early.
  scheduler.Advance(170s);
  Succeed(0, "first");
  ASSERT_TRUE(first->has_value());
  EXPECT_EQ((*first)->value(), Json("first"));
  // Now the second: it leaves SISTER for the telematic entry, with 40 s of its own.
  EXPECT_EQ(portal_window->navigations, (std::vector<std::string>{settings.TelematicEntry()}));
  scheduler.Advance(39s);
  EXPECT_FALSE(second->has_value());
  PortalLoads(kReserved);
  ASSERT_EQ(Runs(*portal_window).size(), 2u);
  scheduler.Advance(179s);
  EXPECT_FALSE(second->has_value());
  scheduler.Advance(1s);
  ASSERT_TRUE(second->has_value());
  EXPECT_EQ((*second)->error(), (AppError{"TIMEOUT", "account"}));
  EXPECT_FALSE(portal->shared().jobs_lock.held());
}

TEST_F(JobsTest, ManyJobsThatFailAtOnceAreAnsweredInOrder) {
  Make();
  std::vector<std::string> order;
  // Waits for a page that never loads and so holds the lock while the thousand jobs queue behind
  // it.
  auto blocker = Run("sister", "first");
  for (int i = 0; i < 1000; ++i) {
    std::get<AsyncHandler>(table.Find("engine_run")->handler)(
        Args(Json{{"service", "nowhere"}, {"kind", "k"}, {"payload", i}}),
        [&order, i](Result<Json> r) { order.push_back(std::to_string(i) + r.error().code); });
  }
  EXPECT_TRUE(order.empty());
  // This one call ends the blocker and sets off the whole chain: each job takes the lock, fails on
  // its unknown service and hands the lock on, so all thousand answers are in before Close
  // returns.
  portal->shared().portal_loads.Close();  // the first job's wait ends
  ASSERT_TRUE(blocker->has_value());
  ASSERT_EQ(order.size(), 1000u);
  EXPECT_EQ(order.front(), "0UNKNOWN_SERVICE");
  EXPECT_EQ(order.back(), "999UNKNOWN_SERVICE");
}

// A web view reports on an evaluation later, once the load handler has told the listeners.
class LateScriptWindow : public FakeWindow {
 public:
  using FakeWindow::FakeWindow;
  // Keeps the callback instead of calling it, so a test decides when, and with which result, the
  // evaluation is reported.
  void EvaluateScript(const std::string& script, Done done) override {
    scripts.push_back(script);
    held.push_back(std::move(done));
  }
  // One entry for each evaluation, in the same order and at the same index as `scripts`.
  std::vector<Done> held;
};

// Only the portal window reports late; the other two are ordinary fakes. An unknown label gives
// null.
class LateScriptWindows : public WindowDirectory {
 public:
  WebWindow* Find(const std::string& label) override {
    if (label == "main") return &main;
    if (label == "portal") return &portal;
    if (label == "public") return &public_window;
    return nullptr;
  }
  FakeWindow main{"main"};
  LateScriptWindow portal{"portal"};
  FakeWindow public_window{"public"};
};

TEST(JobsLateScriptTest, ALoginScriptThePageNeverGotEndsTheWaitWithSession) {
  Settings settings;
  settings.hosts = {"127.0.0.1:41001", "127.0.0.1:41002", "127.0.0.1:41003", "127.0.0.1:41004"};
  testing::ManualScheduler scheduler;
  LateScriptWindows windows;
  testing::FakeSecretStore store;
  store.secret = R"({"username":"RSSMRA80A01H501U","password":"pw","pin":"1234"})";
  // Built without the fixture, whose windows are plain FakeWindows, and started through jobs()
  // directly instead of the command table. It is declared after the windows, scheduler and store,
  // so it is destroyed before them.
  Portal portal(settings, windows, scheduler, store,
                PortalScripts{ReadScript("login.js"), ReadScript("run_job.js"), ReadScript("cancel_job.js")});
  auto answer = std::make_shared<std::optional<Result<Json>>>();
  portal.jobs().Run("risultanze", "account", Json::object(), [answer](Result<Json> r) { *answer = std::move(r); });
  const auto login_page_loads = [&] {
    windows.portal.current_url = settings.LoginPage();
    portal.OnPortalLoad(settings.LoginPage());
  };

  login_page_loads();
  ASSERT_EQ(windows.portal.held.size(), 1u);
  EXPECT_TRUE(portal.shared().attempt_in_flight);  // so the job keeps waiting
  // Reports that the login script never reached the page. This clears the attempt after the load
  // has already been handled, so no further load is due that could wake the waiting job: the
  // failed hand-over itself has to end its wait.
  windows.portal.held[0](AppError{"WEBKIT", "page gone"});
  EXPECT_FALSE(portal.shared().attempt_in_flight);
  EXPECT_EQ(portal.shared().session_state, "login");
  // The first try ended with SESSION at once; the second starts from the entry again.
  ASSERT_EQ(windows.portal.navigations.size(), 2u);
  EXPECT_FALSE(answer->has_value());

  login_page_loads();  // the failed hand-over did not count as a sign-in: another attempt
  ASSERT_EQ(windows.portal.held.size(), 2u);
  // The second try ends the same way, and now the caller gets SESSION: a job is tried at most
  // twice, and its load listener must be gone afterwards.
  windows.portal.held[1](AppError{"WEBKIT", "page gone"});
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ((*answer)->error(), (AppError{"SESSION", ""}));
  EXPECT_EQ(portal.shared().portal_loads.size(), 0u);
}

}  // namespace
}  // namespace zolvira

// Session tracking of the portal window: the page-load rules, the checking watch, the home-page
// hop and the commands portal_show, portal_recheck, sign_out and session_state.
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

// Reads a script from the source tree into one string. The path starts at ZOLVIRA_SOURCE_DIR, so
// the folder the tests are run from does not matter. A file that cannot be opened gives an empty
// string, not a failure.
std::string ReadScript(const std::string& name) {
  std::ifstream in(std::string(ZOLVIRA_SOURCE_DIR) + "/src/shell/scripts/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The ports decide which agency host a page belongs to: the fixture lists 41001 to 41004 as its
// four hosts, so this page is on the first, the next one on the second, and example.org on none of
// them.
constexpr const char* kReserved = "https://127.0.0.1:41001/territorio/Visure/home.do";
constexpr const char* kSisterPage = "https://127.0.0.1:41002/CitizenIspezioni/Vis/Home.do";
constexpr const char* kElsewhere = "https://example.org/";

class SessionTest : public ::testing::Test {
 protected:
  // The settings and windows must be in place before Make() hands them to the Portal. The pointers
  // from Add are kept while more windows are added, so Add must leave earlier windows where they
  // are.
  SessionTest() {
    settings.hosts = {"127.0.0.1:41001", "127.0.0.1:41002", "127.0.0.1:41003", "127.0.0.1:41004"};
    main_window = &windows.Add("main");
    portal_window = &windows.Add("portal");
    public_window = &windows.Add("public");
  }

  // Kept apart from the constructor so that a test can fill the store first. emplace destroys an
  // earlier Portal before it builds the next, which lets the table-driven tests start each case
  // from a new one.
  void Make() {
    portal.emplace(settings, windows, scheduler, store,
                   PortalScripts{ReadScript("login.js"), ReadScript("run_job.js"), ReadScript("cancel_job.js")});
    RegisterPortalCommands(table, *portal);
  }
  // Call this before Make(), as the tests here do. The password mixes ASCII and Cyrillic, so the
  // secret is not plain ASCII text.
  void KeepCredentials() { store.secret = R"({"username":"RSSMRA80A01H501U","password":"pw-Секрет","pin":"1234"})"; }

  // The window gets its address before the load is reported, so that a rule or a later timer that
  // asks the window where it is sees the page just loaded.
  void PortalLoads(const std::string& url) {
    portal_window->current_url = url;
    portal->OnPortalLoad(url);
  }
  std::string State() const { return portal->shared().session_state; }
  // Picks the states out of everything sent to the main window, in the order sent and with
  // repeats. The get throws on a payload that is not text, which fails the test.
  std::vector<std::string> SessionEvents() const {
    std::vector<std::string> out;
    for (const auto& [event, payload] : main_window->events) {
      if (event == "session") out.push_back(payload.get<std::string>());
    }
    return out;
  }

  // The command must be registered under this name and as a synchronous one: std::get throws when
  // the handler is the asynchronous kind.
  Result<Json> CallSync(const std::string& name, Json args = Json::object()) {
    const Command* command = table.Find(name);
    EXPECT_NE(command, nullptr) << name;
    return std::get<SyncHandler>(command->handler)(Args(std::move(args)));
  }
  // The answer may come long after this returns, so the callback shares ownership of the holder.
  // An empty optional means "not answered yet"; once it is filled, the Result inside tells success
  // from failure.
  std::shared_ptr<std::optional<Result<Json>>> CallAsync(const std::string& name, Json args = Json::object()) {
    auto out = std::make_shared<std::optional<Result<Json>>>();
    const Command* command = table.Find(name);
    EXPECT_NE(command, nullptr) << name;
    std::get<AsyncHandler>(command->handler)(Args(std::move(args)), [out](Result<Json> r) { *out = std::move(r); });
    return out;
  }

  testing::ManualScheduler scheduler;
  testing::FakeWindows windows;
  testing::FakeSecretStore store;
  Settings settings;
  // These do not own the windows, which belong to `windows`. A test that replaces that collection
  // must fetch all three again.
  FakeWindow* main_window = nullptr;
  FakeWindow* portal_window = nullptr;
  FakeWindow* public_window = nullptr;
  CommandTable table;
  // Empty until Make(). It is declared last so that it is destroyed first, while the scheduler,
  // windows, store and command table it was set up with still exist.
  std::optional<Portal> portal;
};

// The initial state is there before any page loads and is not announced; it can be had by asking
// session_state.
TEST_F(SessionTest, StartsCheckingWithoutTellingAnyone) {
  Make();
  auto state = CallSync("session_state");
  ASSERT_TRUE(state.ok());
  EXPECT_EQ(state.value(), Json("checking"));
  EXPECT_TRUE(SessionEvents().empty());
}

// SetSession does not compare with the state it replaces: three calls give three events, although
// the first two only repeat the starting state. The other two windows hear nothing.
TEST_F(SessionTest, SetSessionTellsTheMainWindowEveryTimeEvenWithoutChange) {
  Make();
  portal->session().SetSession("checking");
  portal->session().SetSession("checking");
  portal->session().SetSession("login");
  EXPECT_EQ(SessionEvents(), (std::vector<std::string>{"checking", "checking", "login"}));
  EXPECT_TRUE(portal_window->events.empty());
  EXPECT_TRUE(public_window->events.empty());
}

// The watch lasts 45 s. Start must arm it because without a first page there is no load to do so:
// at 44,999 ms the state is still checking, and the next millisecond ends it.
TEST_F(SessionTest, StartArmsTheWatchSoAWindowThatNeverLoadsEndsUnreachable) {
  Make();
  portal->Start();
  scheduler.Advance(44999ms);
  EXPECT_EQ(State(), "checking");
  scheduler.Advance(1ms);
  EXPECT_EQ(State(), "unreachable");
  // A single event also shows that arming the watch does not announce "checking".
  EXPECT_EQ(SessionEvents(), (std::vector<std::string>{"unreachable"}));
}

// Each load restarts the 45 s, even one of a page that no rule knows. The loads come at 0 s and 30
// s, so the limit moves from 45 s to 75 s; the checks fall at 45, 74 and 75 s.
TEST_F(SessionTest, TheWatchCountsFromTheLastLoad) {
  Make();
  PortalLoads(kElsewhere);
  scheduler.Advance(30s);
  PortalLoads(kElsewhere);
  scheduler.Advance(15s);  // 45 s after the first load
  EXPECT_EQ(State(), "checking");
  scheduler.Advance(29s);
  EXPECT_EQ(State(), "checking");
  scheduler.Advance(1s);  // 45 s after the second
  EXPECT_EQ(State(), "unreachable");
}

// Ten minutes is far beyond the 45 s that the first load armed. A watch left running would add
// "unreachable" after "ready".
TEST_F(SessionTest, TheWatchIsDisarmedOnceTheStateSettles) {
  Make();
  PortalLoads(kElsewhere);
  PortalLoads(kReserved);
  scheduler.Advance(10min);
  EXPECT_EQ(State(), "ready");
  EXPECT_EQ(SessionEvents(), (std::vector<std::string>{"ready"}));
}

// A page counts as reserved only when scheme, host with port, and path all fit. Each row that must
// fail breaks one of these, and such a page must leave the state, both windows and the pause as
// they were.
TEST_F(SessionTest, AReservedAreaPageMakesReadyHidesThePortalAndRaisesMain) {
  struct Case {
    const char* url;
    bool reserved;
  };
  // The path belongs to its host: /territorio counts on port 41001 and /CitizenIspezioni/Vis on
  // 41002, not the other way round. In the last row /territorio stands only in the query, which is
  // not looked at for this rule.
  const Case cases[] = {
      {kReserved, true},
      {"https://127.0.0.1:41001/territorio", true},
      {kSisterPage, true},
      {"https://127.0.0.1:41002/CitizenIspezioni/Vis/AccettaServizio.do?x=1", true},
      {"https://127.0.0.1:41001/CitizenIspezioni/Vis/Home.do", false},  // SISTER's path on the other host
      {"https://127.0.0.1:41002/territorio/Visure", false},
      {"https://127.0.0.1:41001/Territorio/Visure", false},  // paths compare exactly
      {"http://127.0.0.1:41001/territorio/Visure", false},   // never over plain http
      {"https://127.0.0.1:41005/territorio/Visure", false},  // another port is another host
      {"https://127.0.0.1/territorio/Visure", false},
      {"https://127.0.0.1:41001/Servizi/Dispatcher?next=/territorio", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // New windows bring the counts of hides and shows back to zero for the next case. The old
    // pointers are of no use after this, so they are fetched again before Make().
    windows = {};
    main_window = &windows.Add("main");
    portal_window = &windows.Add("portal");
    public_window = &windows.Add("public");
    Make();
    // Set by hand so that the last check can see it cleared: reaching a reserved page ends the
    // pause, any other page in the table leaves it on.
    portal->shared().sign_in_pause = true;
    PortalLoads(c.url);
    EXPECT_EQ(State(), c.reserved ? "ready" : "checking");
    EXPECT_EQ(portal_window->hides, c.reserved ? 1 : 0);
    EXPECT_EQ(main_window->shows, c.reserved ? 1 : 0);
    EXPECT_EQ(portal->shared().sign_in_pause, !c.reserved);
  }
}

// Hiding and raising belong to the change into ready, not to each reserved page. Someone who has
// opened the portal window again can go on browsing there without having it taken away.
TEST_F(SessionTest, AReservedAreaPageWhileReadyHidesAndShowsNothing) {
  Make();
  PortalLoads(kReserved);
  ASSERT_TRUE(portal_window->Show().ok());
  PortalLoads(kSisterPage);
  EXPECT_EQ(State(), "ready");
  // The one hide and the one show below come from the first load. The second load still sends its
  // own "ready" event.
  EXPECT_EQ(portal_window->hides, 1);
  EXPECT_TRUE(portal_window->visible);
  EXPECT_EQ(main_window->shows, 1);
  EXPECT_EQ(SessionEvents(), (std::vector<std::string>{"ready", "ready"}));
}

// With nothing in the store there is nothing to hand to the page, so the state settles at once,
// with no script and no navigation.
TEST_F(SessionTest, ALoginPageWithoutCredentialsEndsInLogin) {
  Make();
  PortalLoads(settings.LoginPage());
  EXPECT_EQ(State(), "login");
  EXPECT_TRUE(portal_window->scripts.empty());
  EXPECT_TRUE(portal_window->navigations.empty());
}

// A login page is recognised on these hosts too, and in upper case, unlike the reserved paths,
// which compare exactly. The state stays at checking because the page now being loaded will decide
// it.
TEST_F(SessionTest, ALoginPageOfTheOtherHostsLoadsTheAgencyLoginPage) {
  const char* urls[] = {"https://127.0.0.1:41001/Servizi/LoginPage.jsp", "https://127.0.0.1:41002/cas/LOGIN?x=1"};
  for (const char* url : urls) {
    SCOPED_TRACE(url);
    portal_window->navigations.clear();
    Make();
    PortalLoads(url);
    EXPECT_EQ(portal_window->navigations, (std::vector<std::string>{settings.LoginPage()}));
    EXPECT_EQ(State(), "checking");
  }
}

// The hop waits exactly 2500 ms after the home page loads: nothing at 2499 ms, the navigation one
// millisecond later.
TEST_F(SessionTest, TheHomePageLeadsToTheTelematicEntryAfterTwoAndAHalfSeconds) {
  Make();
  PortalLoads(settings.HomePage());
  scheduler.Advance(2499ms);
  EXPECT_TRUE(portal_window->navigations.empty());
  scheduler.Advance(1ms);
  EXPECT_EQ(portal_window->navigations, (std::vector<std::string>{settings.TelematicEntry()}));
}

// The second page arrives at 1 s, before the hop is due at 2.5 s. Running on to 6 s shows that the
// hop does not pull the window away from where it has gone since.
TEST_F(SessionTest, TheHomePageHopIsDroppedWhenThePortalLeftThatHost) {
  Make();
  PortalLoads(settings.HomePage());
  scheduler.Advance(1s);
  PortalLoads(kElsewhere);
  scheduler.Advance(5s);
  EXPECT_TRUE(portal_window->navigations.empty());
}

// The Dispatcher address lies on the same host as the reserved area and still matches no rule,
// since its path is not under /territorio. Listeners get every load, whether or not a rule applied
// to it.
TEST_F(SessionTest, PagesNoRuleNamesChangeNothingButAreStillTold) {
  Make();
  std::vector<std::string> told;
  portal->shared().portal_loads.Subscribe([&](const std::optional<std::string>& url) { told.push_back(*url); });
  const std::string urls[] = {kElsewhere, "https://127.0.0.1:41001/Servizi/Dispatcher?type=D", "about:blank"};
  for (const auto& url : urls) PortalLoads(url);
  EXPECT_EQ(told, (std::vector<std::string>(std::begin(urls), std::end(urls))));
  EXPECT_EQ(State(), "checking");
  EXPECT_TRUE(SessionEvents().empty());
  EXPECT_TRUE(portal_window->navigations.empty());
}

// A new subscriber is not told of the load that came before it. The rules run before the
// listeners, so a listener that reads the state sees the result of the very page it is told about:
// "ready" here, not "checking".
TEST_F(SessionTest, ListenersHearOnlyAddressesSentAfterTheySubscribedAndAfterTheRules) {
  Make();
  PortalLoads(kElsewhere);
  std::vector<std::string> told;
  std::vector<std::string> state_when_told;
  portal->shared().portal_loads.Subscribe([&](const std::optional<std::string>& url) {
    told.push_back(*url);
    state_when_told.push_back(State());
  });
  PortalLoads(kReserved);
  EXPECT_EQ(told, (std::vector<std::string>{kReserved}));
  EXPECT_EQ(state_when_told, (std::vector<std::string>{"ready"}));
}

// The address is one that would make the session ready if the portal window loaded it. From the
// public window it must touch neither the state nor the watch, hence no pending timer.
TEST_F(SessionTest, PublicLoadsReachOnlyThePublicListeners) {
  Make();
  std::vector<std::string> portal_told, public_told;
  portal->shared().portal_loads.Subscribe([&](const auto& url) { portal_told.push_back(*url); });
  portal->shared().public_loads.Subscribe([&](const auto& url) { public_told.push_back(*url); });
  portal->OnPublicLoad(kReserved);
  EXPECT_EQ(public_told, (std::vector<std::string>{kReserved}));
  EXPECT_TRUE(portal_told.empty());
  EXPECT_EQ(State(), "checking");
  EXPECT_EQ(scheduler.PendingTimers(), 0u);
}

// The login page is loaded only if the state is login and the window is not already showing it.
// Loading it again in the third row would throw away what has been typed there. In every row the
// window is shown once.
TEST_F(SessionTest, PortalShowLoadsTheLoginPageOnlyWhenItIsNeeded) {
  struct Case {
    const char* state;
    std::optional<std::string> current;
    bool loads_login;
  };
  const Case cases[] = {
      {"login", std::nullopt, true},
      {"login", kReserved, true},
      {"login", "https://127.0.0.1:41003/sam/UI/Login?realm=/agenziaentrate", false},
      {"checking", std::nullopt, false},
      {"ready", kReserved, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state) + " " + c.current.value_or("-"));
    portal_window->navigations.clear();
    portal_window->shows = 0;
    Make();
    // Written directly instead of through SetSession or a page load, so that each pair of state
    // and address can be set up without the rules acting on it.
    portal->shared().session_state = c.state;
    portal_window->current_url = c.current;
    auto shown = CallSync("portal_show");
    ASSERT_TRUE(shown.ok());
    EXPECT_EQ(shown.value(), Json(nullptr));
    EXPECT_EQ(portal_window->shows, 1);
    EXPECT_EQ(portal_window->navigations.size(), c.loads_login ? 1u : 0u);
  }
}

// State login and a window without an address would load the login page, as in the first row of
// the test above. The attempt in flight is what prevents it here, because a navigation would cut
// that attempt off.
TEST_F(SessionTest, PortalShowLeavesTheLoginPageAloneWhileAnAttemptIsInFlight) {
  Make();
  portal->shared().session_state = "login";
  portal->shared().attempt_in_flight = AttemptInFlight{7, 0, 0};
  ASSERT_TRUE(CallSync("portal_show").ok());
  EXPECT_TRUE(portal_window->navigations.empty());
}

// A failing window keeps its message but gets the code WINDOW in place of its own, so callers need
// not know the toolkit's codes. A window that does not exist has a code of its own and no message.
TEST_F(SessionTest, PortalShowFailures) {
  Make();
  portal_window->show_error = AppError{"GTK", "no display"};
  auto shown = CallSync("portal_show");
  ASSERT_FALSE(shown.ok());
  EXPECT_EQ(shown.error(), (AppError{"WINDOW", "no display"}));

  windows.Remove("portal");
  shown = CallSync("portal_show");
  ASSERT_FALSE(shown.ok());
  EXPECT_EQ(shown.error(), (AppError{"PORTAL_MISSING", ""}));
}

// A recheck gives up even a ready session: it goes back to checking and loads the telematic entry,
// whose outcome the page rules then judge. Without a portal window it still answers ok.
TEST_F(SessionTest, PortalRecheckChecksAgainAndNeverFails) {
  Make();
  PortalLoads(kReserved);
  auto rechecked = CallSync("portal_recheck");
  ASSERT_TRUE(rechecked.ok());
  EXPECT_EQ(State(), "checking");
  EXPECT_EQ(portal_window->navigations.back(), settings.TelematicEntry());

  windows.Remove("portal");
  EXPECT_TRUE(CallSync("portal_recheck").ok());
}

// Sign-out runs in steps, each started by the load before it: SISTER's close page, the sign-on's
// logout, then removal of the data and a new check. Usable credentials are kept on purpose, to
// show that the next login page does not sign the user straight back in.
TEST_F(SessionTest, SignOutRemovesTheDataAndTheNextLoginPageIsNotSignedIn) {
  KeepCredentials();
  Make();
  PortalLoads(kReserved);
  auto answer = CallAsync("sign_out");
  // The agency's sessions are closed first, one page after the other.
  EXPECT_EQ(portal_window->navigations, (std::vector<std::string>{settings.SisterCloseSessions()}));
  PortalLoads(settings.SisterCloseSessions());
  // One of the two close pages has loaded, so the answer must still be open; it may come only
  // after the data has been removed.
  EXPECT_FALSE(answer->has_value());
  PortalLoads(settings.HomePage());  // where the sign-on's logout lands
  ASSERT_TRUE(answer->has_value());
  ASSERT_TRUE((*answer)->ok());
  EXPECT_EQ(portal_window->data_removals, 1);
  EXPECT_EQ(State(), "checking");
  // The telematic entry is there without any time having passed, so it comes from the sign-out
  // itself and not from the home page's 2.5 s hop.
  EXPECT_EQ(portal_window->navigations,
            (std::vector<std::string>{settings.SisterCloseSessions(), settings.SignOnLogout(), settings.TelematicEntry()}));

  PortalLoads(settings.LoginPage());
  EXPECT_TRUE(portal_window->scripts.empty());
  EXPECT_EQ(State(), "login");
  EXPECT_EQ(SessionEvents(), (std::vector<std::string>{"ready", "checking", "login"}));
}

// If the data cannot be removed, the sign-out is not half done: the state stays ready, no pause is
// left behind and the telematic entry is not loaded. The error keeps its message under the code
// WINDOW.
TEST_F(SessionTest, SignOutFailures) {
  Make();
  PortalLoads(kReserved);
  portal_window->remove_error = AppError{"WEBKIT", "data manager busy"};
  auto answer = CallAsync("sign_out");
  // Each of the two close pages may take one step before the close goes on without it, so two
  // steps are enough to reach the removal.
  scheduler.Advance(2 * SessionTracker::kCloseStep);  // the close's pages never load
  ASSERT_TRUE(answer->has_value());
  ASSERT_FALSE((*answer)->ok());
  EXPECT_EQ((*answer)->error(), (AppError{"WINDOW", "data manager busy"}));
  EXPECT_EQ(State(), "ready");
  EXPECT_FALSE(portal->shared().sign_in_pause);
  EXPECT_EQ(portal_window->navigations, (std::vector<std::string>{settings.SisterCloseSessions(), settings.SignOnLogout()}));

  windows.Remove("portal");
  answer = CallAsync("sign_out");
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ((*answer)->error(), (AppError{"PORTAL_MISSING", ""}));
}

// The callback must come exactly once for each call, whether there is nothing to close, a page
// fails to load or the close is already done. The counter rises from 1 to 3 over the three calls.
TEST_F(SessionTest, TheCloseOfTheAgencySessionsIsBoundedAndSignsNothingIn) {
  KeepCredentials();
  Make();
  SessionTracker& session = portal->session();
  int done = 0;
  // No reserved area reached: there is nothing to close, and nothing is loaded.
  session.CloseAgencySessions(SessionTracker::kQuitCloseStep, [&done] { ++done; });
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(portal_window->navigations.empty());

  PortalLoads(kSisterPage);
  session.CloseAgencySessions(SessionTracker::kQuitCloseStep, [&done] { ++done; });
  // A login page met on the way is no reason to sign in again, nor a home page to hop.
  PortalLoads(settings.LoginPage());
  EXPECT_TRUE(portal_window->scripts.empty());
  // The login page counted as the end of the first step, so the logout followed it. It is the only
  // further navigation: no sign-in and no reload of the login page.
  EXPECT_EQ(portal_window->navigations, (std::vector<std::string>{settings.SisterCloseSessions(), settings.SignOnLogout()}));
  // The logout never loads: the quit waits one step for it, no longer.
  scheduler.Advance(SessionTracker::kQuitCloseStep - 1ms);
  EXPECT_EQ(done, 1);
  scheduler.Advance(1ms);
  EXPECT_EQ(done, 2);
  EXPECT_FALSE(session.Closing());
  // Closed: a second close loads nothing.
  session.CloseAgencySessions(SessionTracker::kQuitCloseStep, [&done] { ++done; });
  EXPECT_EQ(done, 3);
  EXPECT_EQ(portal_window->navigations.size(), 2u);
  // Closing does not itself change the state, and the login page met on the way did not turn it
  // into "login" either.
  EXPECT_EQ(State(), "ready");
}

// The table is the contract with the pages that call these commands: the name, whether the answer
// comes at once or later, and the arguments with their types in order.
TEST_F(SessionTest, CommandsAreRegisteredWithTheirArguments) {
  Make();
  struct Expected {
    const char* name;
    bool async;
    std::vector<std::pair<std::string, ArgType>> args;
  };
  const Expected expected[] = {
      {"session_state", false, {}},
      {"portal_show", false, {}},
      {"portal_recheck", false, {}},
      {"sign_out", true, {}},
      {"engine_run", true, {{"service", ArgType::kText}, {"kind", ArgType::kText}, {"payload", ArgType::kAny}}},
      {"engine_result", false,
       {{"jobId", ArgType::kUInt}, {"ok", ArgType::kBool}, {"data", ArgType::kAny}, {"error", ArgType::kError}}},
      {"engine_progress", false, {{"jobId", ArgType::kUInt}, {"step", ArgType::kAny}}},
      {"credentials_status", false, {}},
      {"credentials_save", true, {{"username", ArgType::kText}, {"password", ArgType::kText}, {"pin", ArgType::kText}}},
      {"credentials_forget", true, {}},
      {"credentials_sign_in", false, {}},
      {"login_result", false, {{"attempt", ArgType::kUInt}, {"ok", ArgType::kBoolOrNull}}},
  };
  // Comparing the count catches a command that was registered without a row here; the loop catches
  // one that is missing or has changed.
  EXPECT_EQ(table.Names().size(), std::size(expected));
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    const Command* command = table.Find(e.name);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(std::holds_alternative<AsyncHandler>(command->handler), e.async);
    ASSERT_EQ(command->args.size(), e.args.size());
    for (std::size_t i = 0; i < e.args.size(); ++i) {
      EXPECT_EQ(command->args[i].key, e.args[i].first);
      EXPECT_EQ(command->args[i].type, e.args[i].second);
    }
  }
  // The table above does not hold whether an argument is required. A job's result may leave out
  // its data or its error, so both must be marked optional.
  for (const char* optional : {"data", "error"}) {
    const auto& args = table.Find("engine_result")->args;
    const auto it = std::find_if(args.begin(), args.end(), [&](const ArgSpec& a) { return a.key == optional; });
    EXPECT_FALSE(it->required) << optional;
  }
}

}  // namespace
}  // namespace zolvira

/*
 * Checks which page in which window may call which command, and what the caller hears back. A call
 * carries a window label, the page address, a command name and arguments as JSON text; the
 * dispatcher looks the command up in a table, checks the caller and the arguments, runs the
 * handler and turns the outcome into a BridgeAnswer. That answer is a value, a failure with code
 * and message, or a refusal in plain text when the call is turned away. The fixture swaps handlers
 * for spies to see what gets through, while the later tests build small tables of their own. The
 * last tests cover the core command table and the content security policy made from the same
 * settings.
 */
#include "shell/core_commands.h"
#include "shell/dispatcher.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace zolvira {
namespace {

// The ports decide what a page may do, as they match the hosts in TestSettings. The 41001 and
// 41002 pages may report engine work, the 41003 page may report a sign-in, and the 41004 page is
// refused when it tries to report a job.
constexpr char kMain[] = "zolvira://app/index.html";
constexpr char kTelematic[] = "https://127.0.0.1:41001/territorio/Visure?x=1";
constexpr char kSister[] = "https://127.0.0.1:41002/CitizenIspezioni/Vis";
constexpr char kLogin[] = "https://127.0.0.1:41003/sam/UI/Login?realm=/agenziaentrate";
constexpr char kHome[] = "https://127.0.0.1:41004/PortaleWeb/home";

Settings TestSettings() {
  Settings settings;
  settings.hosts = {"127.0.0.1:41001", "127.0.0.1:41002", "127.0.0.1:41003", "127.0.0.1:41004"};
  settings.geo_service = "https://127.0.0.1:41006";
  // The path is there on purpose: the policy tests check that the origin alone is kept.
  settings.map_service = "https://127.0.0.1:41005/tiles";
  return settings;
}

// The real table (argument specs as the shell declares them) with every handler replaced by a
// spy, so a test sees whether a call got through and with what.
class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterCoreCommands(table_);
    // Not among the core commands, so it is declared here. Its empty handler is never run, as the
    // loop below replaces it with a spy.
    table_.Add(Command{"data_read", {{"name", ArgType::kText}}, SyncHandler{}});
    for (const std::string& name : table_.Names()) {
      // Copies the declaration with its argument specs and changes just the handler; adding a
      // command under an existing name replaces the old one. The name is captured by value because
      // the loop variable is gone when the spy runs.
      Command spy = *table_.Find(name);
      spy.handler = SyncHandler([this, name](const Args& args) -> Result<Json> {
        calls_[name].push_back(args.All());
        return Json("ran " + name);
      });
      table_.Add(std::move(spy));
    }
  }

  // Dispatches one call and insists on exactly one answer. The callback refers to locals of this
  // function, so it suits handlers that answer before Dispatch returns, as the spies do.
  BridgeAnswer Call(const std::string& window, std::optional<std::string> url, const std::string& command,
                    const std::string& args) {
    std::optional<BridgeAnswer> answer;
    int answers = 0;
    dispatcher_.Dispatch(Caller{window, std::move(url)}, command, args, [&](BridgeAnswer a) {
      ++answers;
      answer = std::move(a);
    });
    EXPECT_EQ(answers, 1);
    // Without an answer the count check has already failed; a made-up refusal then keeps the test
    // from reading an empty optional.
    return answer.value_or(BridgeAnswer::Refusal("no answer"));
  }

  // Goes through the map as it is, whereas calls_[name] would add an empty entry for a name not
  // yet called.
  std::size_t TotalCalls() const {
    std::size_t total = 0;
    for (const auto& [_, list] : calls_) total += list.size();
    return total;
  }

  Settings settings_ = TestSettings();
  CommandTable table_;
  // Must follow the table and the settings it is built from. The table is still empty at this
  // point and is filled in SetUp, so the dispatcher has to look commands up at call time.
  Dispatcher dispatcher_{table_, settings_};
  std::map<std::string, std::vector<Json>> calls_;
};

// One call that must be turned away. Matching a part of the text leaves the rest of the wording
// free to change.
struct RefusalCase {
  const char* what;
  const char* window;
  const char* url;  // nullptr: the address cannot be read
  const char* command;
  const char* args;
  const char* words;  // part of the refusal text
};

// Each case has one thing wrong. Where "not allowed" is expected the arguments are well formed, so
// the caller alone can be the cause; where an argument is at fault, the window and page are ones
// that may make the call.
TEST_F(DispatcherTest, RefusalsAreTextsAndNeverReachAHandler) {
  const RefusalCase cases[] = {
      {"unknown command", "main", kMain, "format_disk", "{}", "unknown command"},
      {"pdf_open is declared nowhere", "main", kMain, "pdf_open", R"({"id":"1"})", "unknown command"},
      {"the portal page reading data", "portal", kTelematic, "data_read", R"({"name":"lists.json"})", "not allowed"},
      {"the main page reporting a job", "main", kMain, "engine_result", R"({"jobId":1,"ok":true})", "not allowed"},
      {"the main page reporting progress", "main", kMain, "engine_progress", R"({"jobId":1,"step":{}})", "not allowed"},
      {"the main page reporting a sign-in", "main", kMain, "login_result", R"({"attempt":1,"ok":true})", "not allowed"},
      {"an https page of another host", "portal", "https://127.0.0.1:41099/territorio", "engine_result",
       R"({"jobId":1,"ok":true})", "not allowed"},
      {"the agency's home page", "portal", kHome, "engine_result", R"({"jobId":1,"ok":true})", "not allowed"},
      {"a login-host page reporting a job", "portal", kLogin, "engine_result", R"({"jobId":1,"ok":true})",
       "not allowed"},
      {"the right host without https", "portal", "http://127.0.0.1:41001/territorio", "engine_result",
       R"({"jobId":1,"ok":true})", "not allowed"},
      {"the public window signing in", "public", kLogin, "login_result", R"({"attempt":1,"ok":true})", "not allowed"},
      {"an agency page asking for the session", "portal", kTelematic, "session_state", "{}", "not allowed"},
      {"the main window on a foreign page", "main", kTelematic, "dev_log", R"({"text":"x"})", "not allowed"},
      {"another host of the assets scheme", "main", "zolvira://other/index.html", "dev_log", R"({"text":"x"})",
       "not allowed"},
      {"an address that cannot be read", "portal", nullptr, "engine_result", R"({"jobId":1,"ok":true})",
       "not allowed"},
      {"about:blank", "public", "about:blank", "engine_result", R"({"jobId":1,"ok":true})", "not allowed"},
      {"a window of no known label", "devtools", kMain, "dev_log", R"({"text":"x"})", "not allowed"},
      {"missing text", "main", kMain, "dev_log", "{}", "missing argument \"text\""},
      {"text of the wrong type", "main", kMain, "dev_log", R"({"text":5})", "\"text\" of \"dev_log\" must be text"},
      {"text null", "main", kMain, "dev_log", R"({"text":null})", "must be text"},
      {"arguments not an object", "main", kMain, "dev_log", R"(["text"])", "must be an object"},
      {"arguments not JSON", "main", kMain, "dev_log", R"({"text":)", "not valid JSON"},
      {"a negative job id", "portal", kTelematic, "engine_result", R"({"jobId":-1,"ok":true})", "unsigned integer"},
      {"a fractional job id", "portal", kSister, "engine_result", R"({"jobId":1.5,"ok":true})", "unsigned integer"},
      {"a job id as text", "public", kSister, "engine_progress", R"({"jobId":"1","step":1})", "unsigned integer"},
      {"ok missing", "portal", kTelematic, "engine_result", R"({"jobId":1})", "missing argument \"ok\""},
      {"an error without message", "portal", kTelematic, "engine_result",
       R"({"jobId":1,"ok":false,"error":{"code":"HTTP"}})", "error record"},
      {"an error as text", "portal", kTelematic, "engine_result", R"({"jobId":1,"ok":false,"error":"HTTP"})",
       "error record"},
      {"a step missing", "portal", kTelematic, "engine_progress", R"({"jobId":1})", "missing argument \"step\""},
      {"a sign-in outcome as text", "portal", kLogin, "login_result", R"({"attempt":1,"ok":"yes"})",
       "boolean or null"},
      {"a sign-in outcome missing", "portal", kLogin, "login_result", R"({"attempt":1})", "missing argument \"ok\""},
      {"a payload missing", "main", kMain, "engine_run", R"({"service":"sister","kind":"sisterOffices"})",
       "missing argument \"payload\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A null address becomes an empty optional, meaning that the page's address could not be read.
    // Such a caller is refused like one from an unknown page.
    const auto url = c.url ? std::optional<std::string>(c.url) : std::nullopt;
    BridgeAnswer answer = Call(c.window, url, c.command, c.args);
    ASSERT_TRUE(answer.IsRefusal());
    EXPECT_NE(answer.refusal().find(c.words), std::string::npos) << answer.refusal();
    // The recorded calls are not cleared between cases, so a handler reached by an earlier case
    // would show here as well.
    EXPECT_EQ(TotalCalls(), 0u);
    // On the wire a refusal is a text, never an error record.
    const Json wire = Json::parse(answer.Wire());
    EXPECT_TRUE(wire["refusal"].is_string());
    EXPECT_FALSE(wire.contains("error"));
  }
}

// The pin is sent as a number to provoke a type refusal. The text may name the argument but must
// contain neither the password nor the number, since refusals can end up in logs or on a page.
TEST_F(DispatcherTest, ARefusalNeverQuotesTheValuesItWasSent) {
  BridgeAnswer answer =
      Call("main", kMain, "credentials_save", R"({"username":"utente","password":"s3gret0","pin":12345678})");
  ASSERT_TRUE(answer.IsRefusal());
  EXPECT_NE(answer.refusal().find("\"pin\""), std::string::npos);
  EXPECT_EQ(answer.refusal().find("s3gret0"), std::string::npos);
  EXPECT_EQ(answer.refusal().find("12345678"), std::string::npos);
  EXPECT_EQ(TotalCalls(), 0u);
}

struct AllowedCase {
  const char* what;
  const char* window;
  const char* url;
  const char* command;
  const char* args;
  const char* handed;  // the arguments the handler gets
};

// The handler sees what the command declares and nothing else: "extra" is dropped from
// {"name":"lists.json","extra":1}. Empty or null arguments become {}. A null optional "error" is
// left out, while a null "data" is passed on, because there null is a value. The job id
// 18446744073709551615, the largest unsigned 64-bit number, must come through exactly.
TEST_F(DispatcherTest, AllowedCallsReachTheHandlerWithTheDeclaredArgumentsOnly) {
  const AllowedCase cases[] = {
      {"the main page", "main", kMain, "data_read", R"({"name":"lists.json","extra":1})", R"({"name":"lists.json"})"},
      {"no arguments at all", "main", kMain, "session_state", "", "{}"},
      {"null arguments", "main", kMain, "portal_show", "null", "{}"},
      {"a telematic page's report", "portal", kTelematic, "engine_result",
       R"({"jobId":7,"ok":false,"error":{"code":"HTTP","message":"500"},"data":null})",
       R"({"jobId":7,"ok":false,"error":{"code":"HTTP","message":"500"},"data":null})"},
      {"optional arguments absent", "portal", kTelematic, "engine_result", R"({"jobId":0,"ok":true})",
       R"({"jobId":0,"ok":true})"},
      {"optional error null", "public", kSister, "engine_result", R"({"jobId":2,"ok":true,"data":[1],"error":null})",
       R"({"jobId":2,"ok":true,"data":[1]})"},
      {"a SISTER page's progress", "public", "https://127.0.0.1:41002/CitizenVisure/x", "engine_progress",
       R"({"jobId":18446744073709551615,"step":"page"})", R"({"jobId":18446744073709551615,"step":"page"})"},
      {"the login page's outcome", "portal", kLogin, "login_result", R"({"attempt":3,"ok":null})",
       R"({"attempt":3,"ok":null})"},
      {"an engine job with a null payload", "main", kMain, "engine_run",
       R"({"service":"public","kind":"publicOffices","payload":null})",
       R"({"service":"public","kind":"publicOffices","payload":null})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Several cases use the same command, so the calls are cleared to make a count of one refer to
    // this case alone.
    calls_.clear();
    BridgeAnswer answer = Call(c.window, c.url, c.command, c.args);
    ASSERT_TRUE(answer.IsValue()) << (answer.IsRefusal() ? answer.refusal() : answer.error().code);
    EXPECT_EQ(answer.value(), Json("ran " + std::string(c.command)));
    ASSERT_EQ(calls_[c.command].size(), 1u);
    EXPECT_EQ(calls_[c.command][0], Json::parse(c.handed));
  }
}

// With a host configured without a port, https implies 443: the bare address and the one ending in
// :443 are the same host, and upper case makes no difference. Port 8443 is another host and is
// refused.
TEST_F(DispatcherTest, HostsAreComparedWithTheirPorts) {
  settings_.hosts.telematic = "telematici.example.org";
  Dispatcher dispatcher(table_, settings_);
  std::vector<BridgeAnswer> answers;
  auto record = [&](BridgeAnswer a) { answers.push_back(std::move(a)); };
  dispatcher.Dispatch({"portal", "https://telematici.example.org/territorio"}, "engine_progress",
                      R"({"jobId":1,"step":1})", record);
  dispatcher.Dispatch({"portal", "https://TELEMATICI.example.org:443/territorio"}, "engine_progress",
                      R"({"jobId":1,"step":1})", record);
  dispatcher.Dispatch({"portal", "https://telematici.example.org:8443/territorio"}, "engine_progress",
                      R"({"jobId":1,"step":1})", record);
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_TRUE(answers[0].IsValue());
  EXPECT_TRUE(answers[1].IsValue());
  EXPECT_TRUE(answers[2].IsRefusal());
}

// A handler's error is a failure, not a refusal. The wire text is compared literally, so the order
// of the keys is fixed and an empty message is still written out.
TEST(DispatcherFailure, AFailedCommandRejectsWithExactlyCodeThenMessage) {
  CommandTable table;
  table.Add(Command{"visura_read", {{"id", ArgType::kText}}, SyncHandler([](const Args&) -> Result<Json> {
                      return MakeError("FILE_MISSING");
                    })});
  Settings settings = TestSettings();
  Dispatcher dispatcher(table, settings);
  std::optional<BridgeAnswer> answer;
  dispatcher.Dispatch({"main", kMain}, "visura_read", R"({"id":"42"})", [&](BridgeAnswer a) { answer = a; });
  ASSERT_TRUE(answer && answer->IsFailure());
  EXPECT_EQ(answer->error(), (AppError{"FILE_MISSING", ""}));
  EXPECT_EQ(answer->Wire(), R"({"ok":false,"error":{"code":"FILE_MISSING","message":""}})");
}

// Builds answers directly, without a dispatcher, to fix the wire form of each kind: "ok" tells
// success, and what follows is "value", "error" or "refusal".
TEST(DispatcherFailure, ResultsCrossAsJson) {
  EXPECT_EQ(BridgeAnswer::Value(nullptr).Wire(), R"({"ok":true,"value":null})");
  EXPECT_EQ(BridgeAnswer::Value("ready").Wire(), R"({"ok":true,"value":"ready"})");
  EXPECT_EQ(BridgeAnswer::Failure({"WINDOW", "gone"}).Wire(), R"({"ok":false,"error":{"code":"WINDOW","message":"gone"}})");
  // Non-ASCII text is escaped, so the wire can be embedded in a script as it is.
  EXPECT_EQ(BridgeAnswer::Refusal("l’errore").Wire(), R"({"ok":false,"refusal":"l\u2019errore"})");
}

// The handler stores its reply instead of using it, so Dispatch returns with nothing answered. The
// first use of the reply delivers the value; the second, an error, must be ignored, or the page
// would get two answers to one call.
TEST(DispatcherAsync, TheAnswerComesWhenTheWorkEndsAndOnlyOnce) {
  CommandTable table;
  Reply later;
  table.Add(Command{"visura_save",
                    {{"id", ArgType::kText}, {"name", ArgType::kText}},
                    AsyncHandler([&](const Args&, Reply reply) { later = std::move(reply); })});
  Settings settings = TestSettings();
  Dispatcher dispatcher(table, settings);
  std::vector<BridgeAnswer> answers;
  dispatcher.Dispatch({"main", kMain}, "visura_save", R"({"id":"1","name":"Visura.pdf"})",
                      [&](BridgeAnswer a) { answers.push_back(std::move(a)); });
  EXPECT_TRUE(answers.empty());
  ASSERT_TRUE(later);
  later(Result<Json>(Json("Visura.pdf")));
  later(Result<Json>(MakeError("FILE", "late")));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].value(), Json("Visura.pdf"));
}

// An exception must not escape Dispatch, nor leave the page waiting. It becomes a refusal, unlike
// an error that the handler returns itself.
TEST(DispatcherAsync, AThrowingHandlerStillAnswers) {
  CommandTable table;
  table.Add(Command{"print_page", {}, SyncHandler([](const Args&) -> Result<Json> {
                      throw std::runtime_error("boom");
                    })});
  Settings settings = TestSettings();
  Dispatcher dispatcher(table, settings);
  std::optional<BridgeAnswer> answer;
  dispatcher.Dispatch({"main", kMain}, "print_page", "{}", [&](BridgeAnswer a) { answer = a; });
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->IsRefusal());
}

TEST(CoreCommands, DevLogAnswersNullForAnyText) {
  CommandTable table;
  RegisterCoreCommands(table);
  Settings settings = TestSettings();
  Dispatcher dispatcher(table, settings);
  // Covers an empty text, ordinary text, and a text with a NUL character and a surrogate pair. All
  // are valid JSON strings, so the log must take them and answer null.
  for (const char* args : {R"({"text":""})", R"({"text":"boot 12.5 ms"})", R"({"text":"\u0000\ud83d\ude00 ’…"})"}) {
    std::optional<BridgeAnswer> answer;
    dispatcher.Dispatch({"main", kMain}, "dev_log", args, [&](BridgeAnswer a) { answer = a; });
    ASSERT_TRUE(answer && answer->IsValue()) << args;
    EXPECT_TRUE(answer->value().is_null());
  }
}

// With only the core commands registered, these answer with an error record. It is a failure and
// not a refusal, which shows that the call passed the caller and argument checks and reached the
// stub.
TEST(CoreCommands, StubsAnswerWindowNotAvailableYet) {
  CommandTable table;
  RegisterCoreCommands(table);
  Settings settings = TestSettings();
  Dispatcher dispatcher(table, settings);
  // Commands with required arguments get a complete set, since a missing one would be refused
  // before the stub is reached.
  const std::pair<const char*, const char*> calls[] = {
      {"session_state", "{}"},
      {"portal_show", "{}"},
      {"sign_out", "{}"},
      {"engine_run", R"({"service":"sister","kind":"sisterOffices","payload":{}})"},
      {"credentials_status", "{}"},
      {"credentials_save", R"({"username":"u","password":"p","pin":"1"})"},
      {"credentials_forget", "{}"},
      {"credentials_sign_in", "{}"},
  };
  for (const auto& [command, args] : calls) {
    std::optional<BridgeAnswer> answer;
    dispatcher.Dispatch({"main", kMain}, command, args, [&](BridgeAnswer a) { answer = a; });
    ASSERT_TRUE(answer && answer->IsFailure()) << command;
    EXPECT_EQ(answer->error(), (AppError{"WINDOW", "not available yet"})) << command;
  }
}

TEST(CoreCommands, TheWholeTableOfThisModuleIsDeclared) {
  CommandTable table;
  RegisterCoreCommands(table);
  // In alphabetical order, as Names() returns them. The whole list is compared, so a command added
  // or removed must be changed here too.
  const std::vector<std::string> expected = {
      "credentials_forget", "credentials_save", "credentials_sign_in", "credentials_status", "dev_log",
      "engine_progress",    "engine_result",    "engine_run",          "login_result",       "portal_recheck",
      "portal_show",        "session_state",    "sign_out"};
  EXPECT_EQ(table.Names(), expected);
  EXPECT_TRUE(std::holds_alternative<AsyncHandler>(table.Find("engine_run")->handler));
  // Find gives a null pointer for a name that was not declared, so callers must check it before
  // use.
  EXPECT_EQ(table.Find("pdf_open"), nullptr);
}

TEST(ContentSecurityPolicy, NamesTheAgencysWmsAndTheStreetStyleWhenTheyAreDrawn) {
  Settings settings = TestSettings();
  settings.map_service.clear();
  settings.cadastre_wms.url = "https://127.0.0.1:41007/wms";
  settings.street_style = "https://127.0.0.1:41008/style.json";
  const std::string policy = MainContentSecurityPolicy(settings);
  EXPECT_NE(policy.find("connect-src 'self' zolvira: https://127.0.0.1:41006 https://127.0.0.1:41007 https://127.0.0.1:41008 blob:;"),
            std::string::npos)
      << policy;
}

// The usual case with a map service set: connect-src names the geographic service and then the map
// service, and the agency's own map host stays out.
TEST(ContentSecurityPolicy, NamesTheServiceOriginsInConnectSrc) {
  const std::string policy = MainContentSecurityPolicy(TestSettings());
  EXPECT_NE(policy.find("default-src 'self';"), std::string::npos);
  EXPECT_NE(policy.find("script-src 'self' 'wasm-unsafe-eval';"), std::string::npos);
  EXPECT_NE(policy.find("connect-src 'self' zolvira: https://127.0.0.1:41006 https://127.0.0.1:41005 blob:;"),
            std::string::npos)
      << policy;
  EXPECT_NE(policy.find("object-src 'none'"), std::string::npos);
  EXPECT_NE(policy.find("base-uri 'none';"), std::string::npos);
  EXPECT_EQ(policy.find("/tiles"), std::string::npos);  // origins, not paths
  EXPECT_EQ(policy.find("agenziaentrate"), std::string::npos);  // the agency's WMS only without a map service
}

}  // namespace
}  // namespace zolvira

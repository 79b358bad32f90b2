// The bridge in real web views: which script world sees it, what a call carries to the native
// side, and how answers and events come back. Runs under scripts/with-session.sh.
#include "platform/gtk/asset_scheme.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/web_window_gtk.h"
#include "shell/archive.h"
#include "shell/base64.h"
#include "shell/core_commands.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>

namespace zolvira {
namespace {

// Drives real WebKitGTK views on the default GLib main loop and checks the script bridge, the
// asset scheme and the shell's windows from both the native and the script side. Nothing moves
// unless the loop is pumped, so a test starts a load or a script, pumps until a callback sets a
// flag, then compares. RunJs wraps that cycle for scripts and hands back JSON text. The bridge
// tests use one window with a canned command handler that records its calls, while the shell tests
// go through GtkShell and a Dispatcher with the core commands registered.
constexpr char kWorld[] = "zolvira-engine";

// Runs the loop until `done` holds; the bound only keeps a broken run from hanging.
bool Pump(const std::function<bool()>& done) {
  // The steady clock keeps the 30 second bound independent of changes to the system time. The
  // condition is tested before the first iteration, so something already true returns at once
  // without running the loop.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    // Iterations do not block, so an idle loop would spin at full load without this one
    // millisecond sleep. While events are pending it is skipped and they are drained at full
    // speed.
    if (!g_main_context_pending(nullptr)) g_usleep(1000);
  }
  return true;
}

// Runs the loop for at most `limit`, or until `done` holds; for what must not happen.
void PumpFor(std::chrono::milliseconds limit, const std::function<bool()>& done) {
  // Nothing is reported when the time runs out: the caller looks at its own state afterwards.
  // `done` is there to end the wait early when the unwanted thing does happen, so a broken build
  // need not sit out the whole limit.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) {
    g_main_context_iteration(nullptr, FALSE);
    if (!g_main_context_pending(nullptr)) g_usleep(1000);
  }
}

// Runs `body` as an async function in `world` (nullptr: the page's) and gives its result as JSON.
std::string RunJs(WebKitWebView* view, const char* world, const std::string& body) {
  struct State {
    bool done = false;
    std::string json;
  } state;
  // The callback is a plain C function pointer, so the lambda captures nothing and reaches `state`
  // through the user data argument. The body runs as an async function, which is why scripts
  // passed here may use `await` and must `return` their result.
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, world, nullptr, nullptr,
      [](GObject* object, GAsyncResult* result, gpointer data) {
        auto* state = static_cast<State*>(data);
        g_autoptr(GError) error = nullptr;
        g_autoptr(JSCValue) value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), result, &error);
        if (!value) {
          // A thrown error or rejected promise comes back as "ERROR " plus the message. That is
          // not valid JSON, so a comparison with an expected result fails and shows the message.
          state->json = std::string("ERROR ") + (error ? error->message : "");
        } else {
          g_autofree char* json = jsc_value_to_json(value, 0);
          // A null from the serializer is given as the bare word undefined, which differs from the
          // JSON text "null" and from the quoted string that a `typeof` expression returns.
          state->json = json ? json : "undefined";
        }
        state->done = true;
      },
      &state);
  // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot stand
  // in a function that returns a string.
  EXPECT_TRUE(Pump([&] { return state.done; }));
  return state.json;
}

std::string BridgeScript() {
  auto bridge = ReadAsset("scripts/bridge.js");
  EXPECT_TRUE(bridge.has_value());
  // The configuration is put in front so that the global exists when the bridge's own code starts.
  // It is gone once the bridge has run, which the first test checks. The version is an arbitrary
  // one that the tests can recognize.
  return "globalThis.__zolviraBridgeConfig = {\"version\": \"9.8.7\"};\n" + bridge.value_or("");
}

// Each test gets a fresh ephemeral web context, so no cookies or storage pass from one to the
// next. Open builds the window with a handler that picks its answer by command name, so a test
// selects the kind of reply simply by the command it invokes.
class BridgeGtkTest : public ::testing::Test {
 protected:
  // gtk_init_check returns false without a display where gtk_init would end the process, so the
  // missing display is reported as a test failure.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display"; }

  void SetUp() override { context_ = webkit_web_context_new_ephemeral(); }
  void TearDown() override {
    // The window goes first, while the fixture still holds its reference to the context the window
    // was built on.
    window_.reset();
    g_object_unref(context_);
  }

  // A window on `url` showing a small page of its own, the bridge in `world`.
  void Open(const std::string& label, const std::string& world, const std::string& url) {
    // May be called more than once in a test. The new window is built before the assignment
    // destroys the old one, and `calls_` is not cleared in between, so a test that counts calls
    // has to allow for earlier windows.
    WebWindowOptions options;
    options.label = label;
    options.world = world;
    options.scripts = {BridgeScript()};
    window_ = std::make_unique<GtkWebWindow>(
        context_, options,
        [this](GtkWebWindow& window, const std::string& command, const std::string& args,
               std::function<void(BridgeAnswer)> reply) {
          // Recorded before any answer is chosen, so refused and failed commands are in `calls_`
          // as well. An empty `calls_` therefore means that the handler was never reached.
          calls_.push_back({window.Label(), window.CurrentUrl().value_or(""), command, args});
          // This branch and the next do not parse the arguments, so these commands may be invoked
          // with none. "value" needs a JSON object with the key "value", and an unlisted command
          // gets its arguments back under "echo".
          if (command == "fails") return reply(BridgeAnswer::Failure({"FILE_MISSING", ""}));
          if (command == "refused") return reply(BridgeAnswer::Refusal("not allowed here"));
          if (command == "value") return reply(BridgeAnswer::Value(Json::parse(args).at("value")));
          if (command == "base64") return reply(BridgeAnswer::Value(base64_));
          reply(BridgeAnswer::Value(Json{{"echo", Json::parse(args)}}));
        });
    bool loaded = false;
    window_->SetLoadHandler([&](const std::string&) { loaded = true; });
    // The HTML is supplied directly and `url` only becomes the page's address and origin, so no
    // server has to listen at the https addresses the tests use. The load still ends through the
    // main loop, hence the pump that follows.
    webkit_web_view_load_html(window_->view(), "<html><body><p>pagina</p></body></html>", url.c_str());
    ASSERT_TRUE(Pump([&] { return loaded; }));
    // The handler holds a reference to the local `loaded`, so it has to be removed before this
    // function returns. Tests that want to follow later loads set their own.
    window_->SetLoadHandler(nullptr);
  }

  struct Call {
    std::string window, url, command, args;
  };
  WebKitWebContext* context_ = nullptr;
  std::unique_ptr<GtkWebWindow> window_;
  std::string base64_;  // what the command "base64" answers
  std::vector<Call> calls_;
};

TEST_F(BridgeGtkTest, InTheAgencyWindowsOnlyTheEngineWorldSeesTheBridge) {
  Open("portal", kWorld, "https://127.0.0.1:9/territorio/Visure");
  // RunJs gives JSON, so a string result carries its own quotes: `typeof` yields undefined as a
  // word and arrives here as "\"undefined\"". A null world means the page's own.
  EXPECT_EQ(RunJs(window_->view(), nullptr, "return typeof window.__zolviraShell;"), "\"undefined\"");
  EXPECT_EQ(RunJs(window_->view(), nullptr,
                "return typeof (window.webkit && window.webkit.messageHandlers &&"
                " window.webkit.messageHandlers.zolvira);"),
            "\"undefined\"");
  EXPECT_EQ(RunJs(window_->view(), kWorld, "return window.__zolviraShell.version;"), "\"9.8.7\"");
  EXPECT_EQ(RunJs(window_->view(), kWorld, "return typeof globalThis.__zolviraBridgeConfig;"), "\"undefined\"");
}

TEST_F(BridgeGtkTest, TheMainWindowsPageSeesTheBridgeInItsOwnWorld) {
  Open("main", "", "zolvira://app/index.html");
  // The keys are sorted in the script, so the check does not depend on the order in which the
  // bridge defines them. It is also exact: a further enumerable member on the object would fail
  // it.
  EXPECT_EQ(RunJs(window_->view(), nullptr, "return Object.keys(window.__zolviraShell).sort();"),
            R"(["invoke","listen","version"])");
  EXPECT_EQ(RunJs(window_->view(), nullptr, "window.__zolviraShell = 1; return typeof window.__zolviraShell;"),
            "\"object\"");  // the page cannot replace it
}

TEST_F(BridgeGtkTest, ACallCarriesTheCommandAndArgumentsAndTheWindowReadsItsOwnAddress) {
  Open("portal", kWorld, "https://127.0.0.1:9/territorio/Visure?x=1");
  // The curly apostrophe in the argument takes the call through text beyond ASCII, and the nested
  // object shows that structure survives. Both must come back in the echo.
  const std::string answer = RunJs(window_->view(), kWorld,
                                 "return await window.__zolviraShell.invoke('engine_progress', {jobId: 3, step: "
                                 "{request: 'pagina’'}});");
  // Compared as parsed JSON, so the order of keys in the answer does not matter.
  EXPECT_EQ(Json::parse(answer), (Json{{"echo", {{"jobId", 3}, {"step", {{"request", "pagina’"}}}}}}));
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].window, "portal");
  // The script passes only a command and arguments. The address is read from the window by the
  // handler, query string included, so a page cannot state a different one through the call.
  EXPECT_EQ(calls_[0].url, "https://127.0.0.1:9/territorio/Visure?x=1");
  EXPECT_EQ(calls_[0].command, "engine_progress");
}

TEST_F(BridgeGtkTest, AFailureRejectsWithCodeThenMessageAndARefusalWithAText) {
  Open("main", "", "zolvira://app/index.html");
  const std::string failure = RunJs(window_->view(), nullptr,
                                  "try { await window.__zolviraShell.invoke('fails', {}); return 'resolved'; }"
                                  " catch (e) { return {type: typeof e, keys: Object.keys(e), e}; }");
  // Compared as text, so the order of the keys counts: code first, then message. The empty message
  // must still be present as a key and not be dropped.
  EXPECT_EQ(failure, R"({"type":"object","keys":["code","message"],"e":{"code":"FILE_MISSING","message":""}})");
  const std::string refusal = RunJs(window_->view(), nullptr,
                                  "try { await window.__zolviraShell.invoke('refused'); return 'resolved'; }"
                                  " catch (e) { return {type: typeof e, e}; }");
  EXPECT_EQ(refusal, R"({"type":"string","e":"not allowed here"})");
}

// Results reach the page as the very values the handler gave, whichever way they travel (ASCII
// text goes as an object built natively, everything else as JSON text), in both script worlds.
TEST_F(BridgeGtkTest, ResultsReachThePageUnchanged) {
  // Each value makes a round trip. For "ready" the script sends {"value":"ready"}, the handler
  // replies with "ready", and the result is {"type":"string","v":"ready"}. The strings cover the
  // empty one, quotes, control characters, a closing script tag, and text beyond ASCII with a line
  // separator. 9007199254740991 is 2^53 - 1, the largest integer up to which a JavaScript number
  // holds every integer exactly.
  const std::vector<std::pair<Json, std::string>> cases = {
      {"ready", "string"},
      {"", "string"},
      {"quote \" backslash \\ newline \n tab \t bell \x07 del \x7f </script> ${x}", "string"},
      {"l’errore è qui 😀 \u2028", "string"},
      {nullptr, "object"},
      {true, "boolean"},
      {0, "number"},
      {9007199254740991ull, "number"},
      {-2.5, "number"},
      {Json::array({"a", 1, nullptr}), "object"},
      {Json{{"pdfBase64", "QUJD"}, {"status", "ok"}}, "object"},
  };
  // The empty world name stands for the page's own world in the window options, but the WebKit
  // call wants a null pointer for it. That is what `*world ? world : nullptr` converts below.
  for (const auto& [label, world, url] : {std::tuple{"main", "", "zolvira://app/index.html"},
                                          std::tuple{"portal", kWorld, "https://127.0.0.1:9/territorio"}}) {
    Open(label, world, url);
    for (const auto& [value, type] : cases) {
      const std::string got = RunJs(window_->view(), *world ? world : nullptr,
                                    "const v = await window.__zolviraShell.invoke('value', " +
                                        Json{{"value", value}}.dump() + "); return {type: typeof v, v};");
      const Json parsed = Json::parse(got);
      // A missing "v" reads as null here, because serializing drops a key whose value is
      // undefined. The type check on the next line tells the two apart: null gives "object",
      // undefined would give "undefined".
      EXPECT_EQ(parsed.value("v", Json()), value) << label << ": " << got;
      EXPECT_EQ(parsed["type"], type) << label << ": " << got;
    }
  }
}

TEST_F(BridgeGtkTest, AVisurasBase64ArrivesWhole) {
  // 3 MiB of every byte value, encoded as the archive encodes a PDF.
  std::string bytes(3 * 1024 * 1024 + 1, '\0');
  // 7919 is odd, so its multiples modulo 256 run through all 256 byte values before repeating: 0,
  // 239, 222 and so on. A lost or shifted stretch is thus easier to notice than in a run of equal
  // bytes.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) % 256);
  base64_ = Base64Encode(bytes);
  for (const auto& [label, world, url] : {std::tuple{"main", "", "zolvira://app/index.html"},
                                          std::tuple{"portal", kWorld, "https://127.0.0.1:9/territorio"}}) {
    Open(label, world, url);
    const std::string got =
        RunJs(window_->view(), *world ? world : nullptr, "return await window.__zolviraShell.invoke('base64', {});");
    // EXPECT_TRUE on the comparison instead of EXPECT_EQ, so that a failure prints only a length
    // and not two strings of about four million characters.
    EXPECT_TRUE(Json::parse(got) == base64_) << label << ": " << got.size() << " characters";
  }
}

TEST_F(BridgeGtkTest, ArgumentsThatCannotBeSentAreRefusedInThePage) {
  Open("main", "", "zolvira://app/index.html");
  // An object that contains itself cannot be turned into JSON. The promise must reject with a
  // text, as a native refusal does, and the empty `calls_` shows that nothing was sent.
  const std::string refusal = RunJs(window_->view(), nullptr,
                                  "const a = {}; a.self = a;"
                                  "try { await window.__zolviraShell.invoke('dev_log', a); return 'resolved'; }"
                                  " catch (e) { return typeof e; }");
  EXPECT_EQ(refusal, "\"string\"");
  EXPECT_TRUE(calls_.empty());
}

TEST_F(BridgeGtkTest, EventsReachTheListenersAsPayloadUntilTheyStopListening) {
  Open("portal", kWorld, "https://127.0.0.1:9/territorio");
  RunJs(window_->view(), kWorld,
      "globalThis.got = []; globalThis.stop = window.__zolviraShell.listen('session', (e) => got.push(e));"
      "return null;");
  window_->Emit("session", "ready");
  // A different event name with no listener. If names were ignored, `got` would also hold the step
  // object and the exact comparison below would fail.
  window_->Emit("progress", Json{{"step", 1}});
  // Emit gives no sign of delivery, so the page is asked repeatedly. Each question pumps the loop
  // itself through RunJs, which is what lets the event arrive.
  EXPECT_TRUE(Pump([&] { return RunJs(window_->view(), kWorld, "return got.length;") == "1"; }));
  EXPECT_EQ(RunJs(window_->view(), kWorld, "return got;"), R"([{"payload":"ready"}])");
  RunJs(window_->view(), kWorld, "stop(); return null;");
  window_->Emit("session", "login");
  window_->Emit("session", "checking");
  // Events are delivered in order: a later script sees the two late ones delivered (or dropped).
  EXPECT_EQ(RunJs(window_->view(), kWorld, "return got.length;"), "1");
}

TEST_F(BridgeGtkTest, EvaluateScriptRunsInTheEngineWorldAndReportsFailures) {
  Open("portal", kWorld, "https://127.0.0.1:9/territorio");
  std::optional<Status> done;
  // The script's value is a promise, and success must be reported all the same. The two checks
  // after it show that the global was set in the engine world and not in the page's.
  window_->EvaluateScript("globalThis.ran = Promise.resolve(1)", [&](Status s) { done = s; });
  ASSERT_TRUE(Pump([&] { return done.has_value(); }));
  EXPECT_TRUE(done->ok());
  EXPECT_EQ(RunJs(window_->view(), kWorld, "return typeof ran;"), "\"object\"");
  EXPECT_EQ(RunJs(window_->view(), nullptr, "return typeof ran;"), "\"undefined\"");

  // Without the reset the next pump would see the earlier status and return at once, before the
  // second script had run.
  done.reset();
  window_->EvaluateScript("throw new Error('rotto')", [&](Status s) { done = s; });
  ASSERT_TRUE(Pump([&] { return done.has_value(); }));
  ASSERT_FALSE(done->ok());
  EXPECT_EQ(done->error().code, "WINDOW");
}

// A loopback port that accepts connections and never answers, and one that refuses them.
struct LoopbackPorts {
  int silent_fd = -1;
  int silent = 0, refused = 0;
  LoopbackPorts() {
    auto bound = [](int fd) {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t size = sizeof address;
      bind(fd, reinterpret_cast<sockaddr*>(&address), size);
      // bind leaves the caller's address untouched with port 0. Only this call fills in the port
      // chosen, in network byte order, hence the ntohs.
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
      return static_cast<int>(ntohs(address.sin_port));
    };
    silent_fd = socket(AF_INET, SOCK_STREAM, 0);
    silent = bound(silent_fd);
    listen(silent_fd, 8);
    const int closed = socket(AF_INET, SOCK_STREAM, 0);
    refused = bound(closed);
    close(closed);
  }
  ~LoopbackPorts() { close(silent_fd); }
};

TEST_F(BridgeGtkTest, FailedAndInterruptedLoadsAreNotToldOnlyThePageThatLoads) {
  Open("portal", kWorld, "https://127.0.0.1:9/territorio");
  LoopbackPorts ports;
  std::vector<std::string> told;
  window_->SetLoadHandler([&](const std::string& url) { told.push_back(url); });
  int started = 0, finished = 0;
  struct Counters {
    int* started;
    int* finished;
  } counters{&started, &finished};
  // The unary plus turns the lambda into a plain function pointer, which the G_CALLBACK cast
  // needs. Counting the raw WebKit events separately from `told` shows which loads took place and
  // which of them the window reported.
  g_signal_connect(window_->view(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto* c = static_cast<Counters*>(data);
                     if (event == WEBKIT_LOAD_STARTED) ++*c->started;
                     if (event == WEBKIT_LOAD_FINISHED) ++*c->finished;
                   }),
                   &counters);

  const std::string refused = "https://127.0.0.1:" + std::to_string(ports.refused) + "/territorio";
  ASSERT_TRUE(window_->Navigate(refused).ok());
  ASSERT_TRUE(Pump([&] { return finished == 1; }));
  // WebKit's error page would now load under the failed address (a second start and finish);
  // it must not. Give it the time it takes, then look.
  PumpFor(std::chrono::seconds(2), [&] { return finished == 2; });
  // One start and one finish belong to the refused address itself. A second start would be the
  // error page, and an entry in `told` would mean that the failure was reported as a loaded page.
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(told.empty());
  const std::string silent = "https://127.0.0.1:" + std::to_string(ports.silent) + "/territorio";
  ASSERT_TRUE(window_->Navigate(silent).ok());
  // The new page is loaded only once the silent load has really started, so that it interrupts a
  // load in progress. `told` must then hold the new address alone.
  ASSERT_TRUE(Pump([&] { return started == 2; }));
  webkit_web_view_load_html(window_->view(), "<p>dopo</p>", "https://127.0.0.1:9/territorio/dopo");
  ASSERT_TRUE(Pump([&] { return !told.empty(); }));
  EXPECT_EQ(told, std::vector<std::string>{"https://127.0.0.1:9/territorio/dopo"});
  // The view belongs to the fixture and outlives this function, whereas `counters` is a local, so
  // the signal must not stay connected to it.
  g_signal_handlers_disconnect_by_data(window_->view(), &counters);
}

TEST(AssetSchemeTest, OnlyPlainPathsMayNameAnAsset) {
  for (const char* path : {"/index.html", "/vendor/pdf.worker.min.mjs", "/fonts/bricolage-grotesque.woff2",
                           "/img/ruspo@2x.png", "/screens/map-screen.js"}) {
    EXPECT_TRUE(IsServablePath(path)) << path;
  }
  // What these cases pin down: a leading slash is required, empty segments and segments that begin
  // with a dot are refused, and so are percent escapes, backslashes, spaces and question marks.
  // Escapes are refused as written, whatever they would decode to.
  for (const char* path : {"", "/", "index.html", "/../secret", "/web/../x", "//index.html", "/a//b", "/.hidden",
                           "/a/./b", "/a%2e%2e/b", "/a\\b", "/a b", "/a?b"}) {
    EXPECT_FALSE(IsServablePath(path)) << path;
  }
}

TEST(AssetSchemeTest, MediaTypesFollowTheExtension) {
  // Ruspo.PNG shows that the case of the extension does not matter. In /dir.v2/file the dot
  // belongs to a folder, so the file has no extension and gets the generic binary type, like
  // LICENSE.
  const std::pair<const char*, const char*> cases[] = {
      {"/app.js", "text/javascript; charset=utf-8"},   {"/vendor/pdf.min.mjs", "text/javascript; charset=utf-8"},
      {"/index.html", "text/html; charset=utf-8"},     {"/style.css", "text/css; charset=utf-8"},
      {"/data/comuni.json", "application/json"},       {"/img/a.svg", "image/svg+xml"},
      {"/img/Ruspo.PNG", "image/png"},                 {"/fonts/b.woff2", "font/woff2"},
      {"/LICENSE", "application/octet-stream"},        {"/dir.v2/file", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(AssetMimeType(path), type) << path;
}

TEST(AssetSchemeTest, TheBuildCarriesTheInterfaceTheBridgeAndThePageLibraries) {
  for (const char* name : {"web/index.html", "scripts/bridge.js", "web/vendor/pdf.min.mjs",
                           "web/vendor/pdf.worker.min.mjs", "web/vendor/maplibre-gl.mjs",
                           "web/vendor/maplibre-gl-worker.mjs", "web/vendor/maplibre-gl.css",
                           "web/fonts/bricolage-grotesque.woff2", "web/fonts/bricolage-grotesque-latin-ext.woff2",
                           "web/fonts/bricolage-grotesque.LICENSE.txt", "web/vendor/icons.js",
                           "web/vendor/lucide.LICENSE.txt", "web/vendor/maplibre-gl.LICENSE.txt"}) {
    EXPECT_TRUE(ReadAsset(name).has_value()) << name;
  }
  for (const char* name : {"web/package.json", "web/core/README.md", "web/../package.json"}) {
    EXPECT_FALSE(ReadAsset(name).has_value()) << name;
  }
  // The icons are generated for the names the interface draws: the kit's own, and those that
  // only the page names (read from the sources, not from the folder the build writes into).
  const auto icons = ReadAsset("web/vendor/icons.js").value_or("");
  for (const char* name : {"x", "search", "map-pin", "printer"}) {
    // The quotes and the colon are part of the search, so that "map" could not pass because of
    // "map-pin", nor "x" because of a letter inside another name.
    EXPECT_NE(icons.find("\"" + std::string(name) + "\":"), std::string::npos) << name;
  }
  std::ifstream page(std::string(ZOLVIRA_SOURCE_DIR) + "/web/index.html");
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string html((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
  const std::regex named("data-icon=\"([a-z0-9-]+)\"");
  int checked = 0;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), named); it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    if (!std::filesystem::exists(std::string(ZOLVIRA_SOURCE_DIR) + "/node_modules/lucide-static/icons/" + name + ".svg")) {
      continue;  // a kit name, drawn under its Lucide name
    }
    ++checked;
    EXPECT_NE(icons.find("\"" + name + "\":"), std::string::npos) << name;
  }
  // Guards against an empty pass. If the page or the icon folder were absent, the loop would
  // compare nothing and report no error, leaving `checked` at 0.
  EXPECT_GT(checked, 0);
}

// Builds the shell's surroundings without the shell itself, so that a test can still change
// `settings_` before it calls GtkShell::Create. The hosts are loopback addresses, and data and
// cache go to a folder named after the monotonic clock, which TearDown removes.
class GtkShellTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display"; }
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("zolvira-shell-" + std::to_string(g_get_monotonic_time()));
    settings_.hosts = {"127.0.0.1:9", "127.0.0.1:9", "127.0.0.1:9", "127.0.0.1:9"};
    settings_.domain = "127.0.0.1";
    settings_.version = "1.2.3";
    settings_.data_dir = dir_ / "data";
    settings_.cache_dir = dir_ / "cache";
    RegisterCoreCommands(table_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
  Settings settings_;
  CommandTable table_;
  // Members are built in the order they are declared, so the table and the settings have to stay
  // above the dispatcher that is constructed from them. The commands themselves are registered
  // later, in SetUp.
  Dispatcher dispatcher_{table_, settings_};
};

TEST_F(GtkShellTest, TheHiddenWindowsCarryTheEngineConfigurationInTheEngineWorld) {
  auto created = GtkShell::Create(settings_, dispatcher_);
  ASSERT_TRUE(created.ok()) << created.error().message;
  auto shell = std::move(created).value();
  ASSERT_TRUE(shell->BuildHiddenWindows().ok());
  for (const char* label : {"portal", "public"}) {
    SCOPED_TRACE(label);
    // Find returns the general window type. The cast gives access to the GTK side, such as the
    // view and the loading state, that the checks below need.
    auto* window = static_cast<GtkWebWindow*>(shell->Find(label));
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window->window())));
    // The window's own first load (the telematic entry, refused at port 9) ends first, so that
    // it cannot cross the page loaded here.
    ASSERT_TRUE(Pump([&] { return !window->Loading(); }));
    bool loaded = false;
    window->SetLoadHandler([&](const std::string&) { loaded = true; });
    webkit_web_view_load_html(window->view(), "<p>agenzia</p>", "https://127.0.0.1:9/territorio/");
    ASSERT_TRUE(Pump([&] { return loaded; }));
    EXPECT_EQ(RunJs(window->view(), kWorld, "return globalThis.__zolviraEngineConfig;"), R"({"domain":"127.0.0.1"})");
    EXPECT_EQ(RunJs(window->view(), kWorld, "return window.__zolviraShell.version;"), "\"1.2.3\"");
    EXPECT_EQ(RunJs(window->view(), nullptr,
                  "return [typeof __zolviraEngineConfig, typeof __zolviraShell, typeof __zolvo].join();"),
              "\"undefined,undefined,undefined\"");
    // The dispatcher answers for this window: an agency page may report, not read data.
    EXPECT_EQ(RunJs(window->view(), kWorld,
                  "try { await __zolviraShell.invoke('session_state'); return 'resolved'; }"
                  " catch (e) { return typeof e; }"),
              "\"string\"");
  }
  EXPECT_EQ(shell->Find("main"), nullptr);  // not opened in this test
  EXPECT_EQ(shell->Find("other"), nullptr);
}

TEST_F(GtkShellTest, ClosingThePortalWindowHidesIt) {
  auto shell = std::move(GtkShell::Create(settings_, dispatcher_)).value();
  ASSERT_TRUE(shell->BuildHiddenWindows().ok());
  auto* portal = shell->PortalWindow();
  ASSERT_TRUE(portal->Show().ok());
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(portal->window())));
  // This asks the window to close as its close button would, and the request is handled by the
  // loop, hence the pump. The window must end up hidden but alive, and the shell must still find
  // the same object.
  gtk_window_close(portal->window());
  EXPECT_TRUE(Pump([&] { return !gtk_widget_get_visible(GTK_WIDGET(portal->window())); }));
  EXPECT_FALSE(portal->destroyed());
  EXPECT_EQ(shell->Find("portal"), portal);
}

TEST_F(GtkShellTest, TheHiddenWindowsHaveNoServiceWorkersAndThePortalsTitleNamesTheHost) {
  // One host gets port 10 so that two pages of the same address can be told apart by port. It is
  // set before Create, since the shell is built from the settings.
  settings_.hosts = {"127.0.0.1:9", "127.0.0.1:9", "127.0.0.1:9", "127.0.0.1:10"};
  auto shell = std::move(GtkShell::Create(settings_, dispatcher_)).value();
  ASSERT_TRUE(shell->BuildHiddenWindows().ok());
  GtkWebWindow* portal = shell->PortalWindow();
  ASSERT_TRUE(Pump([&] { return !portal->Loading(); }));
  std::vector<std::string> told;
  portal->SetLoadHandler([&](const std::string& url) { told.push_back(url); });

  webkit_web_view_load_html(portal->view(), "<p>agenzia</p>", "https://127.0.0.1:10/PortaleWeb/home");
  ASSERT_TRUE(Pump([&] { return told.size() == 1; }));
  // The three escaped bytes are an em dash in UTF-8. The title must follow each page that loads:
  // port 10 here, and port 9 after the login page below.
  EXPECT_STREQ(gtk_window_get_title(portal->window()), "Agenzia delle Entrate \xE2\x80\x94 127.0.0.1:10");
  EXPECT_EQ(RunJs(portal->view(), nullptr, "return typeof navigator.serviceWorker;"), "\"undefined\"");
  EXPECT_EQ(RunJs(portal->view(), kWorld, "return typeof navigator.serviceWorker;"), "\"undefined\"");
  webkit_web_view_load_html(portal->view(), "<p>accesso</p>", "https://127.0.0.1:9/sam/UI/Login");
  ASSERT_TRUE(Pump([&] { return told.size() == 2; }));
  EXPECT_STREQ(gtk_window_get_title(portal->window()), "Agenzia delle Entrate \xE2\x80\x94 127.0.0.1:9");
}

TEST_F(GtkShellTest, AnUnreadableTrustCertificateStopsTheStart) {
  // Nothing in the test creates this file. Create must return an error that names the file, and no
  // shell, instead of going on without the certificate.
  settings_.trust_certificate = dir_ / "missing.pem";
  settings_.trust_hosts = {"127.0.0.1"};
  auto created = GtkShell::Create(settings_, dispatcher_);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error().code, "FILE");
  EXPECT_NE(created.error().message.find("missing.pem"), std::string::npos);
}

}  // namespace
}  // namespace zolvira

namespace zolvira {
namespace {

TEST_F(GtkShellTest, TheMainWindowShowsTheAssetsThroughTheDispatcherAndItsEndIsTold) {
  auto shell = std::move(GtkShell::Create(settings_, dispatcher_)).value();
  bool ended = false;
  ASSERT_TRUE(shell->OpenMainWindow([&] { ended = true; }).ok());
  GtkWebWindow* main = shell->MainWindow();
  std::string loaded;
  // The handler can still be set after the window is opened, because this test does not run the
  // loop in between and the end of the load arrives through it.
  main->SetLoadHandler([&](const std::string& url) { loaded = url; });
  ASSERT_TRUE(Pump([&] { return !loaded.empty(); }));
  EXPECT_EQ(loaded, "zolvira://app/index.html");
  EXPECT_EQ(shell->Find("main"), main);

  EXPECT_STREQ(gtk_window_get_title(main->window()), "Zolvira");
  int width = 0, height = 0;
  gtk_window_get_default_size(main->window(), &width, &height);
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 820);
  EXPECT_TRUE(GTK_IS_HEADER_BAR(gtk_window_get_titlebar(main->window())));
  EXPECT_FALSE(webkit_web_context_is_automation_allowed(webkit_web_view_get_context(main->view())));

  // A real command through the real dispatcher, from the real page of the assets.
  EXPECT_EQ(RunJs(main->view(), nullptr, "return await __zolviraShell.invoke('dev_log', {text: 'prova'});"), "null");
  // The same type check as for the hidden windows, the other way round: the main page may not
  // report engine results, so the command is refused with a text.
  EXPECT_EQ(RunJs(main->view(), nullptr,
                  "try { await __zolviraShell.invoke('engine_result', {jobId: 0, ok: true}); return 'resolved'; }"
                  " catch (e) { return typeof e; }"),
            "\"string\"");

  // Destroying the widget takes effect at once, so the checks follow without a pump. `main` itself
  // must stay usable after that: it reports that it is destroyed, and Show and Navigate answer
  // with an error.
  gtk_widget_destroy(GTK_WIDGET(main->window()));
  EXPECT_TRUE(ended);
  EXPECT_TRUE(main->destroyed());
  EXPECT_EQ(shell->Find("main"), nullptr);
  EXPECT_FALSE(main->Show().ok());
  EXPECT_EQ(main->Navigate("zolvira://app/index.html").error().code, "WINDOW");
}

TEST_F(GtkShellTest, OnlyTheMainPageIsHandedTheMapServicesAsFrozenJson) {
  settings_.map_service = "https://127.0.0.1:41005";
  settings_.geo_service = "https://127.0.0.1:41006/base";
  // The key contains a quote, a closing bracket, a statement, a closing script tag and a line
  // separator. Pasted raw between quotes in a script, it would end the string early and set
  // `owned`. It has to arrive as plain data, character for character, with `owned` still
  // undefined.
  settings_.geo_key = "k\"); globalThis.owned = 1; (\"</script>\u2028";
  auto shell = std::move(GtkShell::Create(settings_, dispatcher_)).value();
  ASSERT_TRUE(shell->OpenMainWindow([] {}).ok());
  GtkWebWindow* main = shell->MainWindow();
  bool loaded = false;
  main->SetLoadHandler([&](const std::string&) { loaded = true; });
  ASSERT_TRUE(Pump([&] { return loaded; }));
  const Json expected = {{"mapService", "https://127.0.0.1:41005"},
                         {"geoService", "https://127.0.0.1:41006/base"},
                         {"geoKey", settings_.geo_key},
                         {"cadastreWms",
                          {{"url", settings_.cadastre_wms.url},
                           {"layers", settings_.cadastre_wms.layers},
                           {"queryLayers", settings_.cadastre_wms.query_layers},
                           {"infoFormat", settings_.cadastre_wms.info_format}}},
                         {"streetStyle", ""}};
  EXPECT_EQ(Json::parse(RunJs(main->view(), nullptr, "return globalThis.__zolviraSettings;")), expected);
  // Strict mode is essential here: a write to a frozen object then throws, and the catch returns
  // the findings. Without it the write would be ignored silently and the script would return
  // 'writable' for a frozen object too.
  EXPECT_EQ(RunJs(main->view(), nullptr,
                  "'use strict'; const s = globalThis.__zolviraSettings;"
                  " try { s.geoKey = 'x'; } catch (e) { return [Object.isFrozen(s), typeof globalThis.owned].join(); }"
                  " return 'writable';"),
            "\"true,undefined\"");

  ASSERT_TRUE(shell->BuildHiddenWindows().ok());
  auto* portal = shell->PortalWindow();
  bool portal_loaded = false;
  portal->SetLoadHandler([&](const std::string&) { portal_loaded = true; });
  webkit_web_view_load_html(portal->view(), "<p>agenzia</p>", "https://127.0.0.1:9/territorio/");
  ASSERT_TRUE(Pump([&] { return portal_loaded; }));
  EXPECT_EQ(RunJs(portal->view(), nullptr, "return typeof globalThis.__zolviraSettings;"), "\"undefined\"");
  EXPECT_EQ(RunJs(portal->view(), kWorld, "return typeof globalThis.__zolviraSettings;"), "\"undefined\"");
}

}  // namespace
}  // namespace zolvira

namespace zolvira {
namespace {

// The archive's PDFs are read by the main page from its own scheme, by the visura's id alone.
TEST_F(GtkShellTest, TheMainPageReadsAVisuraOfTheArchiveByItsIdAloneAndNothingElse) {
  const std::string pdf = "%PDF-1.4\n" + std::string(300000, '\xE8') + "\n%%EOF";
  // Stored in the data directory that the shell's settings name, before the shell exists, so the
  // page reads what the archive really wrote.
  ASSERT_TRUE(Archive(settings_.data_dir).VisuraStore("2024000001", Base64Encode(pdf)).ok());
  auto shell = std::move(GtkShell::Create(settings_, dispatcher_)).value();
  ASSERT_TRUE(shell->OpenMainWindow([] {}).ok());
  GtkWebWindow* main = shell->MainWindow();
  bool loaded = false;
  main->SetLoadHandler([&](const std::string&) { loaded = true; });
  ASSERT_TRUE(Pump([&] { return loaded; }));

  // The header "%PDF-1.4" and its newline take 9 bytes, so index 9 is the first \xE8, which is
  // 232, and the last byte is the F of %%EOF, which is 70. The length is 9 + 300000 + 6 = 300015.
  // A byte like \xE8 would not survive a detour through UTF-8 text, so these values show that the
  // body travels as raw bytes.
  EXPECT_EQ(RunJs(main->view(), nullptr,
                  "const answer = await fetch('/visura/2024000001');"
                  "const bytes = new Uint8Array(await answer.arrayBuffer());"
                  "return [answer.status, answer.headers.get('content-type'), bytes.length,"
                  " String.fromCharCode(...bytes.subarray(0, 5)), bytes[9], bytes[bytes.length - 1]];"),
            "[200,\"application/pdf\"," + std::to_string(pdf.size()) + ",\"%PDF-\",232,70]");
  // Not an id (letters, too long, escapes, a path), and an id whose visura is not in the archive.
  struct Case {
    const char* path;
    int status;
  };
  // The escaped case spells the digits 2024, so it is refused for being escaped and not for what
  // it means. A well-formed id without a visura gives 404 where the malformed ones give 400, and
  // the body is empty in both cases.
  for (const auto& [path, status] :
       {Case{"/visura/20240000x1", 400}, Case{"/visura/123456789012345678901", 400}, Case{"/visura/", 400},
        Case{"/visura/%32%30%32%34", 400}, Case{"/visura/2024000001/x", 400},
        Case{"/visura/2024000001.pdf", 400}, Case{"/visura/2024000002", 404}}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(RunJs(main->view(), nullptr,
                    std::string("const answer = await fetch('") + path + "'); return [answer.status, (await answer.text()).length];"),
              "[" + std::to_string(status) + ",0]");
  }
  // The archive's folder is not reachable as assets.
  EXPECT_EQ(RunJs(main->view(), nullptr,
                  "try { await fetch('/visura/../archive/visure/2024000001.pdf'); return 'read'; }"
                  " catch (e) { return 'refused'; }"),
            "\"refused\"");
  // Every answer of the scheme carries the policy, the assets' as before.
  EXPECT_EQ(RunJs(main->view(), nullptr,
                  "const a = await fetch('/visura/2024000001'); const b = await fetch('/index.html');"
                  "return a.headers.get('content-security-policy') === b.headers.get('content-security-policy')"
                  " && b.headers.get('content-security-policy').startsWith(\"default-src 'self'\");"),
            "true");
  gtk_widget_destroy(GTK_WIDGET(main->window()));
}

}  // namespace
}  // namespace zolvira

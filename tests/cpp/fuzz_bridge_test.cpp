// The command bridge under random calls: random windows and addresses, random command names and
// random JSON arguments (right-typed, wrong-typed, malformed, nested), through the real dispatcher
// and the real command table with every module's handlers over the platform fakes.
//
// Checked at every call: nothing escapes Dispatch; exactly one answer, a refusal text, a result or an
// error with a code; a handler never runs for a refused call, never for a caller the permission table
// keeps out, and only with its declared arguments of their declared types; every answer writes as
// JSON. Checked after every block of calls: every asynchronous call was answered once the clock ran
// on, and no file appeared outside the block's temporary folder.
//
// Short mode (make test): a fixed seed and a fixed number of calls. Long mode for a person:
//   ZOLVIRA_FUZZ_SECONDS=300 [ZOLVIRA_FUZZ_SEED=S] zolvira_tests --gtest_filter='Fuzz*'
// A finding names its seed and block; ZOLVIRA_FUZZ_SEED=S ZOLVIRA_FUZZ_BLOCK=B replays that block.
#include "fakes.h"
#include "shell/core_commands.h"
#include "shell/dispatcher.h"
#include "shell/file_commands.h"
#include "shell/portal.h"
#include "shell/portal_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zolvira {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint64_t kShortSeed = 20261204;
constexpr int kShortBlocks = 150;  // one to a few seconds: the file commands sync what they write
// A short run makes 150 blocks of 250, which is 37,500 calls.
constexpr int kCallsPerBlock = 250;
// Nesting of JSON arguments: deep enough to walk every recursive reader, well within the stack.
constexpr int kMaxDepth = 400;

// A variable set to an empty text counts as unset.
std::optional<std::string> Env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

// When only_block is set it decides the length of the run alone, and neither the budget nor the
// fixed number of blocks is consulted.
struct Mode {
  bool long_run = false;
  std::uint64_t seed = kShortSeed;
  std::chrono::seconds budget{0};
  std::optional<int> only_block;
};

Mode ReadMode() {
  Mode mode;
  if (auto seconds = Env("ZOLVIRA_FUZZ_SECONDS")) {
    mode.long_run = true;
    // Text that is no number reads as 0 and is raised to one second, so a mistyped value still
    // gives a long run.
    mode.budget = std::chrono::seconds(std::max<long>(1, std::strtol(seconds->c_str(), nullptr, 10)));
    mode.seed = std::random_device{}();
  }
  // Read after the random seed is drawn, so a given seed wins in long mode too and a finding can
  // be replayed.
  if (auto seed = Env("ZOLVIRA_FUZZ_SEED")) mode.seed = std::strtoull(seed->c_str(), nullptr, 10);
  if (auto block = Env("ZOLVIRA_FUZZ_BLOCK")) mode.only_block = std::atoi(block->c_str());
  return mode;
}

// One stream per block, from the seed and the block's number.
class Rng {
 public:
  // The block number is mixed before it meets the seed. With a plain seed ^ block, seed 1 block 2
  // and seed 2 block 1 would both give 3 and share a stream. The added constant matters because
  // Mix(0) is 0, which would leave block 0 with the bare seed.
  Rng(std::uint64_t seed, std::uint64_t block) : engine_(Mix(seed ^ Mix(block + 0x9e3779b97f4a7c15ULL))) {}
  std::uint64_t Next() { return engine_(); }
  // Zero is answered for an empty range, which avoids a division by zero. The slight lean of the
  // remainder towards low numbers does not matter for test input.
  std::size_t Below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(Next() % n); }
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(engine_) < p; }
  // The list must not be empty, since Below(0) gives 0 and the index would then be out of range.
  // The result refers into the list, so a value picked from a temporary list has to be copied
  // within the same statement.
  template <class T>
  const T& Pick(const std::vector<T>& list) { return list[Below(list.size())]; }
  // Usually small, now and then up to max.
  std::size_t Size(std::size_t max) {
    // First a number of bits is drawn, then a value below that power of two. For max 64 the bits
    // run from 0 to 7: 0 bits gives 0, 3 bits gives 0 to 7, and 7 bits gives 0 to 127, cut to 64.
    // Small sizes are thus frequent and the maximum is still reached.
    const std::size_t bits = Below(static_cast<std::size_t>(std::log2(max + 1)) + 2);
    return std::min<std::size_t>(max, Below(std::size_t{1} << bits));
  }

 private:
  static std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  std::mt19937_64 engine_;
};

const std::string kPdfBase64 = "JVBFRi0xLjcKZnV6emluZyBzYW1wbGUKJSVFT0YK";  // "%PDF-1.7\nfuzzing sample\n%%EOF\n"

// Built once, on first use. The final check of the working folder looks up new file names in this
// same list. Texts holding a zero byte are given with their length, because a plain literal would
// end at that byte.
const std::vector<std::string>& NastyTexts() {
  static const std::vector<std::string> kTexts = {
      "", " ", "lists.json", "searches.json", "visure.json", "LISTS.JSON", "lists.json ", "x.json", ".json",
      "../lists.json", "..", ".", "/", "//", "/etc/passwd", "../../../../../tmp/zolvira-fuzz-escape",
      "..\\..\\escape", "a/b", "a\\b", "~", "~/x", "%2e%2e%2fx", "file:///etc/passwd", std::string("lists.json\0x", 12),
      std::string("\0", 1), "\xff\xfe\xfd", "\xc3\x28", "\xed\xa0\x80", "é", "€ è ’…", "\u2028", "CON", "nul",
      "T123456", "T204811", "T123456#MI#1#20261204", "../T123456", "T123456/../../x", "T1 2", "t123456",
      std::string(300, 'a'), std::string(5000, 'T'), "report.csv", "report.CSV", "x.xlsx", "X.XLSX", ".csv", "..csv",
      "../x.csv", "/tmp/x.csv", "a\nb.csv", "Visure export", "../Visure", "Visura attuale MILANO fg. 261 part. 92",
      "risultanze", "sister", "public", "Sister", "account", "risultanzeSearch", "sisterVisura", "publicUnits",
      "sisterOffices", "current", "map", "RSSMRA80A01H501U", "pa\"ss\\wörd\n", "1234", "{}", "[]", "null", "true",
      "<script>alert(1)</script>", "'); drop table x; --", "${HOME}", "$(touch /tmp/zolvira-fuzz-escape)",
      kPdfBase64, "JVBERi0", "====", "not base64!", "AAAA",
  };
  return kTexts;
}

Json RandomValue(Rng& rng, int depth);

std::string RandomText(Rng& rng) {
  if (rng.Chance(0.75)) return rng.Pick(NastyTexts());
  std::string s;
  const std::size_t n = rng.Size(64);
  // Raw bytes include zero and sequences that are not UTF-8. Json's dump throws on the latter by
  // default, so the dumps in this file ask for replacement instead.
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(rng.Below(256)));
  return s;
}

Json RandomNumber(Rng& rng) {
  switch (rng.Below(9)) {
    // Held as a signed number here, but arguments travel as text and a plain 0 is read back as
    // unsigned, so it still suits an unsigned argument.
    case 0: return 0;
    case 1: return 1;
    case 2: return -1;
    // Too large for a signed 64-bit number, so a reader that assumes one is put to the test.
    case 3: return std::numeric_limits<std::uint64_t>::max();
    case 4: return std::numeric_limits<std::int64_t>::min();
    case 5: return 1.5;
    case 6: return 1e308;
    case 7: return std::uint64_t{1} << 32;
    default: return rng.Below(50);
  }
}

Json RandomValue(Rng& rng, int depth) {
  // From depth 4 on, only the five plain kinds can be drawn, which ends the recursion. Callers
  // pass a higher starting depth to get flatter values.
  const std::size_t kinds = depth >= 4 ? 5 : 7;
  switch (rng.Below(kinds)) {
    case 0: return nullptr;
    case 1: return rng.Chance(0.5);
    case 2: return RandomNumber(rng);
    // Two cases share this result, so text is drawn twice as often as each other kind.
    case 3:
    case 4: return RandomText(rng);
    case 5: {
      Json list = Json::array();
      for (std::size_t i = rng.Size(6); i > 0; --i) list.push_back(RandomValue(rng, depth + 1));
      return list;
    }
    default: {
      Json object = Json::object();
      static const std::vector<std::string> kKeys = {"id", "name", "code", "message", "rows", "folder", "items",
                                                     "jobId", "ok", "x", "__proto__", ""};
      // A key drawn twice overwrites its earlier value, so the object may have fewer members than
      // the size drawn.
      for (std::size_t i = rng.Size(6); i > 0; --i) object[rng.Chance(0.8) ? rng.Pick(kKeys) : RandomText(rng)] = RandomValue(rng, depth + 1);
      return object;
    }
  }
}

// A value nested `depth` times in lists or objects.
Json Nested(Rng& rng, int depth) {
  // Depth 4 makes the core a plain value, so the nesting comes from the loop alone.
  Json value = RandomValue(rng, 4);
  const bool lists = rng.Chance(0.5);
  for (int i = 0; i < depth; ++i) {
    if (lists) {
      Json list = Json::array();
      // Moving the inner value avoids copying the whole nest again at each level.
      list.push_back(std::move(value));
      value = std::move(list);
    } else {
      Json object = Json::object();
      object["a"] = std::move(value);
      value = std::move(object);
    }
  }
  return value;
}

// A value of the declared type, mostly; the wrong type now and then.
Json ValueFor(Rng& rng, ArgType type, const std::string& key) {
  // The random value may still have the declared type by chance, so no check can assume that the
  // call will be refused.
  if (rng.Chance(0.15)) return RandomValue(rng, 1);
  switch (type) {
    case ArgType::kText:
      // Random text is seldom a PDF, so a valid one is supplied often enough for storing to get
      // past its content check.
      if (key == "base64" && rng.Chance(0.6)) return kPdfBase64;
      return RandomText(rng);
    case ArgType::kBool: return rng.Chance(0.5);
    case ArgType::kBoolOrNull: return rng.Chance(0.3) ? Json(nullptr) : Json(rng.Chance(0.5));
    case ArgType::kUInt: return rng.Chance(0.7) ? Json(rng.Below(6)) : RandomNumber(rng);
    case ArgType::kError:
      if (rng.Chance(0.7)) return Json{{"code", RandomText(rng)}, {"message", RandomText(rng)}};
      return RandomValue(rng, 1);
    case ArgType::kList: {
      Json list = Json::array();
      for (std::size_t i = rng.Size(4); i > 0; --i) {
        // Sheets and items get the shape their commands read. Purely random lists would nearly
        // always be refused at the first element, and the code behind that check would hardly run.
        if (key == "sheets") {
          Json rows = Json::array();
          for (std::size_t r = rng.Size(5); r > 0; --r) {
            Json row = Json::array();
            for (std::size_t c = rng.Size(5); c > 0; --c) row.push_back(RandomValue(rng, 3));
            rows.push_back(std::move(row));
          }
          list.push_back(Json{{"name", RandomText(rng)}, {"rows", std::move(rows)}});
        } else if (key == "items") {
          list.push_back(Json{{"id", rng.Chance(0.5) ? std::string("T123456") : RandomText(rng)}, {"name", RandomText(rng)}});
        } else {
          list.push_back(RandomValue(rng, 1));
        }
      }
      return list;
    }
    case ArgType::kAny:
      if (rng.Chance(0.05)) return Nested(rng, static_cast<int>(rng.Size(kMaxDepth)));
      return RandomValue(rng, 0);
  }
  // Reached only by a type that the switch does not list.
  return nullptr;
}

// Byte-level damage to a JSON text.
std::string Damaged(Rng& rng, std::string text) {
  // The damaged text may still be valid JSON, for instance when the cut falls at the very end.
  // RunBlock therefore judges only whether the answer is consistent, not whether it is a refusal.
  switch (rng.Below(7)) {
    case 0: return text.substr(0, rng.Below(text.size() + 1));
    case 1:
      // An empty text has no byte to change, and Below(0) would point at its terminator.
      if (!text.empty()) text[rng.Below(text.size())] = static_cast<char>(rng.Below(256));
      return text;
    case 2: return "\xef\xbb\xbf" + text;
    case 3: return text + rng.Pick(std::vector<std::string>{"}", ",", " x", "\0", "/*c*/"});
    case 4: return rng.Pick(std::vector<std::string>{"", "null", "[]", "42", "\"text\"", "NaN", "{", "{\"a\":}", "{'a':1}",
                                                    "{\"a\":1,\"a\":2}", "{\"id\":\"\\ud800\"}", "{\"name\":\"\\u0000\"}"});
    case 5: {
      // This goes up to 5,000 levels, well beyond kMaxDepth, because the text is never built as a
      // Json value on this side. Half of these texts are left unclosed.
      const std::size_t depth = rng.Size(5000);
      return std::string(depth, '[') + std::string(rng.Chance(0.5) ? depth : 0, ']');
    }
    default: return "{\"k\":" + std::string(rng.Size(3000), '{');
  }
}

std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  // The error code keeps the walk from throwing when another program changes a shared folder
  // during the listing. An error ends the loop with the names gathered so far.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.insert(it->path().filename().string());
  }
  return names;
}

constexpr char kMain[] = "zolvira://app/index.html";
// RandomCall uses this set to choose a fitting caller and MayRun to judge one. A new command for
// the agency's pages has to be added here, or its legitimate runs are reported as findings.
const std::set<std::string> kPortalOnly = {"engine_result", "engine_progress", "login_result"};

// One block's world: a temporary folder inside a parent of its own, the fakes, the real table.
class World {
 public:
  World() {
    std::string pattern = (fs::temp_directory_path() / "zolvira-fuzz-XXXXXX").string();
    parent_ = ::mkdtemp(pattern.data());
    // Home is the only thing placed in the parent. A command that climbs one level out of it
    // leaves an entry beside it, which RunBlock looks for at the end.
    home_ = parent_ / "home";
    fs::create_directories(home_);
    // These are loopback addresses, and the fake windows only record the navigations they are
    // asked for.
    settings_.hosts = {"127.0.0.1:41001", "127.0.0.1:41002", "127.0.0.1:41003", "127.0.0.1:41004"};
    settings_.geo_service = "https://127.0.0.1:41006";
    settings_.map_service = "https://127.0.0.1:41005";
    settings_.data_dir = home_ / "data";
    settings_.cache_dir = home_ / "cache";
    settings_.downloads_dir = home_ / "Downloads";
    // Only the main window starts with a page. The other two have no address until RunBlock plays
    // a load.
    windows_.Add("main").current_url = kMain;
    windows_.Add("portal");
    windows_.Add("public");
    RegisterCoreCommands(table_);
    RegisterFileCommands(table_, FileCommandDeps{settings_, desktop_, windows_, scheduler_});
    // Built here and not in the member list because the settings and windows it is given have to
    // be filled in first.
    portal_.emplace(settings_, windows_, scheduler_, store_,
                    PortalScripts{"(function login(){})", "(function run(){})", "(function cancel(){})"});
    RegisterPortalCommands(table_, *portal_);
    portal_->Start();
    // This comes last because it wraps the commands found in the table at that moment. One
    // registered later would run unseen and look like an answer without a handler.
    SpyOnEveryHandler();
  }
  ~World() {
    // An exception leaving a destructor would end the process, so a failed removal is ignored.
    std::error_code ignored;
    fs::remove_all(parent_, ignored);
  }

  // Wraps every handler so the block sees when one runs, and with what.
  void SpyOnEveryHandler() {
    for (const std::string& name : table_.Names()) {
      Command spied = *table_.Find(name);
      const std::vector<ArgSpec> specs = spied.args;
      if (auto* sync = std::get_if<SyncHandler>(&spied.handler)) {
        // The wrapper keeps its own copy of the original handler, since the table's entry is
        // replaced by the wrapper. It also holds this, so a World must stay where it was built.
        spied.handler = SyncHandler([this, name, specs, inner = *sync](const Args& args) {
          Saw(name, specs, args);
          return inner(args);
        });
      } else {
        auto inner = std::get<AsyncHandler>(spied.handler);
        spied.handler = AsyncHandler([this, name, specs, inner](const Args& args, Reply reply) {
          // Noted before the handler starts, so one that throws still counts as having run.
          Saw(name, specs, args);
          inner(args, std::move(reply));
        });
      }
      table_.Add(std::move(spied));
    }
  }

  // Checks what the dispatcher promises a handler: no undeclared argument, none missing that is
  // required, and each of its declared type. Problems are collected here instead of asserted, so
  // that RunBlock can add the seed, block and call to each.
  void Saw(const std::string& name, const std::vector<ArgSpec>& specs, const Args& args) {
    ++runs_;
    ran_.push_back(name);
    // Only declared keys, each of its declared type (or null when optional and allowed).
    std::set<std::string> declared;
    for (const ArgSpec& spec : specs) declared.insert(spec.key);
    for (const auto& [key, value] : args.All().items()) {
      if (!declared.count(key)) Problem("handler " + name + " got the undeclared argument " + Json(key).dump(-1, ' ', true, Json::error_handler_t::replace));
    }
    for (const ArgSpec& spec : specs) {
      auto it = args.All().find(spec.key);
      if (it == args.All().end()) {
        // An optional argument may be absent. One that is present is checked like the required
        // ones.
        if (spec.required) Problem("handler " + name + " ran without its argument " + spec.key);
        continue;
      }
      const Json& v = *it;
      bool right = false;
      switch (spec.type) {
        case ArgType::kText: right = v.is_string(); break;
        case ArgType::kBool: right = v.is_boolean(); break;
        // Negative and fractional numbers fail this test, so -1 and 1.5 must have been refused
        // before a handler saw them.
        case ArgType::kUInt: right = v.is_number_unsigned(); break;
        case ArgType::kBoolOrNull: right = v.is_boolean() || v.is_null(); break;
        case ArgType::kAny: right = true; break;
        case ArgType::kList: right = v.is_array(); break;
        case ArgType::kError:
          // Each contains comes before its lookup because indexing a const object by a missing key
          // is undefined.
          right = v.is_object() && v.contains("code") && v["code"].is_string() && v.contains("message") &&
                  v["message"].is_string();
          break;
      }
      if (!right) Problem("handler " + name + " got " + spec.key + " = " + v.dump(-1, ' ', true, Json::error_handler_t::replace));
    }
  }

  void Problem(std::string what) { problems_.push_back(std::move(what)); }

  Settings settings_;
  fs::path parent_, home_;
  testing::ManualScheduler scheduler_;
  testing::FakeWindows windows_;
  testing::FakeSecretStore store_;
  testing::FakeDesktop desktop_;
  CommandTable table_;
  // Declared after the settings, scheduler, windows and store it was given, so it is destroyed
  // before them.
  std::optional<Portal> portal_;
  int runs_ = 0;
  std::vector<std::string> ran_;
  std::vector<std::string> problems_;
};

struct Call {
  Caller caller;
  std::string command;
  // Kept as text because that is what Dispatch takes, and because damaged arguments could not be
  // held as a Json value.
  std::string args;
};

Call RandomCall(Rng& rng, const CommandTable& table) {
  // Repeated entries raise the odds: main is three of the nine.
  static const std::vector<std::string> kWindows = {"main", "main", "main", "portal", "portal", "public", "", "Main", "other"};
  // Several addresses differ from an allowed one by a single detail, such as a longer host name, a
  // user before the host, an extra digit in the port, plain http or capital letters in the scheme.
  static const std::vector<std::optional<std::string>> kUrls = {
      kMain, kMain, kMain, "zolvira://app/screens/search.html", "zolvira://other/index.html", "zolvira:app/index.html",
      "https://127.0.0.1:41001/territorio/Visure/home.do", "https://127.0.0.1:41002/CitizenIspezioni/Vis/Home.do",
      "https://127.0.0.1:41002/CitizenVisure/index.do", "https://127.0.0.1:41003/sam/UI/Login?realm=/agenziaentrate",
      "https://127.0.0.1:41004/PortaleWeb/home", "http://127.0.0.1:41001/territorio", "https://127.0.0.1:41001.evil.example/",
      "https://user@127.0.0.1:41002/", "https://127.0.0.1:410011/", "HTTPS://127.0.0.1:41002/", "about:blank", "", std::nullopt,
      "javascript:alert(1)", "data:text/html,x"};
  Call call;
  const std::vector<std::string> names = table.Names();
  call.command = rng.Pick(names);
  if (rng.Chance(0.5)) {
    // The caller the command is meant for, so that many calls reach their handlers.
    const bool agency = kPortalOnly.count(call.command) > 0;
    // login_result comes from the portal window on the login page, the two engine commands from
    // either hidden window, and the rest from the main window.
    call.caller.window = agency ? (call.command == "login_result" ? "portal" : rng.Pick(std::vector<std::string>{"portal", "public"})) : "main";
    call.caller.page_url = agency ? (call.command == "login_result" ? "https://127.0.0.1:41003/sam/UI/Login?realm=/agenziaentrate"
                                                                    : "https://127.0.0.1:41002/CitizenIspezioni/Vis/Home.do")
                                  : kMain;
  } else {
    call.caller.window = rng.Chance(0.9) ? rng.Pick(kWindows) : RandomText(rng);
    call.caller.page_url = rng.Chance(0.9) ? rng.Pick(kUrls) : std::optional<std::string>(RandomText(rng));
  }
  // The name is changed after the caller was chosen, so an unknown command also arrives from a
  // caller that would have been allowed the original one.
  if (rng.Chance(0.1)) call.command = RandomText(rng);
  else if (rng.Chance(0.05)) call.command += rng.Pick(std::vector<std::string>{" ", "\n", "_", "X"});
  const Command* command = table.Find(call.command);
  Json args = Json::object();
  // A name that is not in the table has no declared arguments to follow, so it gets a random
  // value, which need not even be an object.
  if (command && rng.Chance(0.8)) {
    for (const ArgSpec& spec : command->args) {
      if (rng.Chance(0.07)) continue;  // missing
      // Null is sent now and then for required arguments too, which the dispatcher has to sort out
      // before a handler runs.
      args[spec.key] = rng.Chance(0.05) ? Json(nullptr) : ValueFor(rng, spec.type, spec.key);
    }
    // An extra argument, usually undeclared. If it reaches a handler, Saw reports it.
    if (rng.Chance(0.1)) args[RandomText(rng)] = RandomValue(rng, 1);
  } else {
    args = RandomValue(rng, 0);
  }
  // Non-ASCII characters are left as raw UTF-8 here, so the dispatcher has to read them and not
  // only escapes.
  call.args = args.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (rng.Chance(0.1)) call.args = Damaged(rng, call.args);
  return call;
}

// Everything is written as escaped ASCII, so control characters and broken bytes cannot garble the
// test log. Arguments are cut to 300 bytes, which may split a character, and the replacing dump
// copes with that.
std::string Describe(const Call& call) {
  std::ostringstream out;
  out << "window " << Json(call.caller.window).dump(-1, ' ', true, Json::error_handler_t::replace) << ", page "
      << (call.caller.page_url ? Json(*call.caller.page_url).dump(-1, ' ', true, Json::error_handler_t::replace) : "none")
      << ", command " << Json(call.command).dump(-1, ' ', true, Json::error_handler_t::replace) << ", args "
      << Json(call.args.substr(0, 300)).dump(-1, ' ', true, Json::error_handler_t::replace);
  return out.str();
}

// A looser table than the dispatcher's, written apart from it: the main page only from the built-in
// assets and never the agency's commands; the hidden windows only the agency's commands, from https
// pages of the simulated hosts. Schemes and hosts are compared ignoring case.
bool MayRun(const Caller& caller, const std::string& command) {
  if (!caller.page_url) return false;
  std::string url = *caller.page_url;
  // The cast to unsigned char is needed because tolower is undefined for negative values, and
  // random addresses contain bytes above 127.
  for (char& c : url) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (caller.window == "main") return url.rfind("zolvira://app/", 0) == 0 && !kPortalOnly.count(command);
  // One prefix covers ports 41001 to 41004. It also matches a longer port such as 410011, so this
  // table alone does not prove that an address is exact.
  return (caller.window == "portal" || caller.window == "public") && kPortalOnly.count(command) &&
         url.rfind("https://127.0.0.1:4100", 0) == 0;
}

struct BlockOutcome {
  // Calls from which an exception escaped are not counted.
  int calls = 0;
  std::vector<std::string> findings;
  std::map<std::string, int> ran;  // handler runs by command
};

// Plays one block in a fresh World, so its course depends on the seed and block number and not on
// earlier blocks. Each round may play a page load, dispatches one call, judges the answer at once
// and then runs posted work. Calls still unanswered are kept and judged after the final hour.
BlockOutcome RunBlock(std::uint64_t seed, int block) {
  BlockOutcome out;
  Rng rng(seed, static_cast<std::uint64_t>(block));
  World world;
  const Dispatcher dispatcher(world.table_, world.settings_);
  struct Pending {
    std::string call;
    // Shared with the reply callback, so a late answer is still counted after the round that made
    // the call has ended.
    std::shared_ptr<int> answers;
  };
  std::vector<Pending> pending;
  const auto finding = [&](int i, const std::string& what, const Call& call) {
    out.findings.push_back("seed " + std::to_string(seed) + " block " + std::to_string(block) + " call " +
                           std::to_string(i) + ": " + what + " (" + Describe(call) + ")");
  };

  for (int i = 0; i < kCallsPerBlock; ++i) {
    // A page navigates now and then, so the session and jobs see pages load.
    if (rng.Chance(0.05)) {
      static const std::vector<std::string> kLoads = {
          "https://127.0.0.1:41001/territorio/Visure/home.do", "https://127.0.0.1:41002/CitizenIspezioni/Vis/Home.do",
          "https://127.0.0.1:41003/sam/UI/Login?realm=/agenziaentrate", "https://127.0.0.1:41004/PortaleWeb/home",
          "https://127.0.0.1:41002/CitizenVisure/index.do", "about:blank"};
      const std::string url = rng.Pick(kLoads);
      if (rng.Chance(0.5)) {
        // The window's address changes before the portal is told of the load, so code that asks
        // the window during the callback sees the same page.
        world.windows_.Get("portal")->current_url = url;
        world.portal_->OnPortalLoad(url);
      } else {
        world.windows_.Get("public")->current_url = url;
        world.portal_->OnPublicLoad(url);
      }
    }
    const Call call = RandomCall(rng, world.table_);
    // Handlers are only counted, so comparing with these earlier totals is what ties a run or a
    // problem to this call.
    const int runs_before = world.runs_;
    const std::size_t problems_before = world.problems_.size();
    // The reply may come rounds later, or during the final hour, when locals of this round would
    // be gone.
    auto answers = std::make_shared<int>(0);
    auto last = std::make_shared<std::optional<BridgeAnswer>>();
    try {
      dispatcher.Dispatch(call.caller, call.command, call.args, [answers, last](BridgeAnswer a) {
        ++*answers;
        *last = std::move(a);
      });
    } catch (const std::exception& e) {
      finding(i, std::string("an exception escaped Dispatch: ") + e.what(), call);
      continue;
    } catch (...) {
      finding(i, "a non-standard exception escaped Dispatch", call);
      continue;
    }
    ++out.calls;
    // Only a handler started inside Dispatch counts here. Posted work runs later in the round.
    const bool ran = world.runs_ > runs_before;
    for (std::size_t p = problems_before; p < world.problems_.size(); ++p) finding(i, world.problems_[p], call);
    if (ran && !MayRun(call.caller, call.command)) finding(i, "a handler ran for a caller the permissions keep out", call);
    if (*answers > 1) finding(i, "answered " + std::to_string(*answers) + " times", call);
    if (*answers == 1) {
      // The first star follows the shared pointer and the second the optional, which is filled
      // because one answer was counted.
      const BridgeAnswer& a = **last;
      if (a.IsRefusal()) {
        if (a.refusal().empty()) finding(i, "an empty refusal", call);
        // A handler that throws is answered with a refusal holding this phrase, and is recognised
        // by it. If the dispatcher's wording changed, the same case would fall to the next branch
        // and be reported as a refused call that ran.
        if (a.refusal().find("failed inside the shell") != std::string::npos) finding(i, "a handler threw: " + a.refusal(), call);
        else if (ran) finding(i, "a handler ran for a refused call: " + a.refusal(), call);
      } else if (a.IsFailure() && a.error().code.empty()) {
        finding(i, "an error without a code: " + a.error().message, call);
      } else if (!ran) {
        // A success, or an error with a code, has to come from a handler. The dispatcher itself
        // may only refuse.
        finding(i, "an answer that is no refusal, without any handler", call);
      }
      const std::string wire = a.Wire();
      // Parsing without exceptions gives a discarded value for bad text, which becomes a finding
      // instead of ending the block.
      const Json back = Json::parse(wire, nullptr, false);
      if (back.is_discarded() || !back.is_object() || !back.contains("ok")) finding(i, "the wire text is not the answer's JSON", call);
      for (unsigned char c : wire) {
        if (c >= 0x80) {
          finding(i, "the wire text is not ASCII", call);
          // One finding per call is enough, however many such bytes there are.
          break;
        }
      }
    } else if (*answers == 0) {
      // Silence is accepted only when a handler started and may still answer. Otherwise the call
      // was lost.
      if (!ran) finding(i, "no answer and no handler", call);
      pending.push_back({Describe(call), answers});
    }
    // Posted work runs between calls, as the event loop would.
    world.scheduler_.RunPending();
    // Jumps of up to 200 seconds let time-outs fire in the middle of a block, while other calls
    // are still waiting.
    if (rng.Chance(0.05)) world.scheduler_.Advance(std::chrono::milliseconds(rng.Below(200000)));
  }

  for (const std::string& name : world.ran_) ++out.ran[name];
  // Every asynchronous call ends once its time-outs have run out.
  world.scheduler_.Advance(std::chrono::hours(1));
  for (const Pending& p : pending) {
    // A second late answer is reported here as well as none at all.
    if (*p.answers != 1) {
      out.findings.push_back("seed " + std::to_string(seed) + " block " + std::to_string(block) + ": answered " +
                             std::to_string(*p.answers) + " times after an hour: " + p.call);
    }
  }
  // Nothing but the block's own folder in its parent.
  const std::set<std::string> beside = Listing(world.parent_);
  // The comparison is exact, so a command that removed the home folder would be noticed too.
  if (beside != std::set<std::string>{"home"}) {
    std::string names;
    for (const auto& n : beside) names += " " + Json(n).dump(-1, ' ', true, Json::error_handler_t::replace);
    out.findings.push_back("seed " + std::to_string(seed) + " block " + std::to_string(block) +
                           ": files beside the temporary folder:" + names);
  }
  return out;
}

TEST(FuzzBridgeTest, RandomCallsAreAnsweredOnceAndReachOnlyAllowedHandlers) {
  const Mode mode = ReadMode();
  std::cerr << "fuzz bridge: seed " << mode.seed
            << (mode.long_run ? " (long run, " + std::to_string(mode.budget.count()) + " s)" : " (short run)") << "\n";
  const fs::path cwd = fs::current_path();
  const std::set<std::string> cwd_before = Listing(cwd);
  const fs::path tmp = fs::temp_directory_path();
  // Two places are checked because the temporary folder need not be /tmp, and the nasty texts name
  // the file under /tmp.
  const auto escaped = [&] { return fs::exists(tmp / "zolvira-fuzz-escape") || fs::exists("/tmp/zolvira-fuzz-escape"); };
  // If the file was already there, nobody could tell who made it, so the check at the end is
  // skipped.
  const bool escape_before = escaped();

  std::vector<std::string> findings;
  std::set<std::string> distinct;
  std::map<std::string, int> ran;
  int calls = 0;
  int blocks = 0;
  const auto started = std::chrono::steady_clock::now();
  // The loop ends only through the breaks below: after one block in a replay, by the clock in a
  // long run, and after kShortBlocks otherwise.
  for (int block = mode.only_block.value_or(0);; ++block) {
    if (mode.only_block && block != *mode.only_block) break;
    if (!mode.only_block) {
      // The time is checked between blocks only, so a long run may overrun its budget by the block
      // in progress.
      if (mode.long_run && std::chrono::steady_clock::now() - started > mode.budget) break;
      if (!mode.long_run && block >= kShortBlocks) break;
    }
    // Every block is named in a long run, so that a crash can be replayed from its block.
    if (mode.long_run) std::cerr << "fuzz bridge: block " << block << ", " << calls << " calls so far\n";
    BlockOutcome outcome = RunBlock(mode.seed, block);
    calls += outcome.calls;
    ++blocks;
    for (const auto& [name, n] : outcome.ran) ran[name] += n;
    for (auto& f : outcome.findings) {
      // Told once per kind: the words before the first digit-bearing detail.
      const std::string key = f.substr(f.find(": ") + 2, 60);
      if (distinct.insert(key).second) findings.push_back(std::move(f));
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cerr << "fuzz bridge: " << blocks << " blocks, " << calls << " calls in " << seconds << " s, " << findings.size()
            << " distinct finding(s); replay a block with ZOLVIRA_FUZZ_SEED=" << mode.seed << " ZOLVIRA_FUZZ_BLOCK=<block>\n";
  std::string reached;
  for (const auto& [name, n] : ran) reached += " " + name + "=" + std::to_string(n);
  std::cerr << "fuzz bridge: handlers run:" << reached << "\n";
  for (const auto& f : findings) ADD_FAILURE() << f;
  // Without this, a run that made no calls would pass with no findings.
  EXPECT_GT(calls, 0);
  // A fuzzer whose calls never get through tests nothing but the refusals.
  const std::size_t commands = World().table_.Names().size();
  // One replayed block of 250 calls need not touch each command, so the coverage check applies to
  // full runs only.
  if (!mode.only_block) {
    // The names in ran come from wrapped table entries, so equal sizes mean that each command's
    // handler ran at least once.
    EXPECT_EQ(ran.size(), commands) << "handlers reached:" << reached;
  }
  // Other programs may write beside us; only names the calls could have made count.
  for (const std::string& name : Listing(cwd)) {
    // Names present before the run prove nothing, so they are passed over.
    if (cwd_before.count(name)) continue;
    const bool ours = std::find(NastyTexts().begin(), NastyTexts().end(), name) != NastyTexts().end() ||
                      name.ends_with(".json") || name.ends_with(".pdf") || name.ends_with(".csv") || name.ends_with(".xlsx");
    EXPECT_FALSE(ours) << "a command wrote " << name << " in the working folder";
  }
  if (!escape_before) {
    EXPECT_FALSE(escaped()) << "a command wrote outside its folder";
  }
}

// Found by this fuzzer: a declared argument of any type nested 100,000 levels deep (a text of
// 200 KB) used to overflow the stack while the arguments were decoded, ending the whole process.
// The agency's pages may send engine_progress, so the depth is bounded before parsing.
TEST(FuzzBridgeFindingTest, DeeplyNestedArgumentsAreRefusedWithoutCrashing) {
  Settings settings;
  // The calling page below is on the first of these hosts, so the caller is an allowed one and the
  // refusal has to come from the depth.
  settings.hosts = {"127.0.0.1:41001", "127.0.0.1:41002", "127.0.0.1:41003", "127.0.0.1:41004"};
  CommandTable table;
  RegisterCoreCommands(table);
  const Dispatcher dispatcher(table, settings);
  constexpr std::size_t kDepth = 100000;
  // The brackets are balanced and the text is valid JSON, so only its depth can be objected to.
  // They sit in a named argument beside a proper jobId.
  const std::string args = "{\"jobId\":1,\"step\":" + std::string(kDepth, '[') + std::string(kDepth, ']') + "}";
  int answers = 0;
  dispatcher.Dispatch(Caller{"portal", std::string("https://127.0.0.1:41001/territorio/Visure/home.do")}, "engine_progress",
                      args, [&](BridgeAnswer a) {
                        ++answers;
                        // The wording is checked so that a refusal for another reason, such as the
                        // caller or the command, does not pass.
                        EXPECT_NE(a.Wire().find("nested too deeply"), std::string::npos) << a.Wire();
                      });
  // There is no scheduler in this test, so the answer has to arrive before Dispatch returns.
  EXPECT_EQ(answers, 1);
}

}  // namespace
}  // namespace zolvira

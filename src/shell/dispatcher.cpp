/*
 * Takes a page's call through a fixed sequence: permission by window and origin, lookup in the
 * table, decoding of the arguments, then the handler, whose result becomes a BridgeAnswer that
 * Wire turns into JSON. Each step before the handler can end the call with a refusal text, so a
 * caller without permission does not learn whether a command exists. The content security policy
 * for the built-in pages is also put together here from the configured services. The dispatcher
 * holds the table by reference, so the table must outlive it.
 */
#include "shell/dispatcher.h"

#include "shell/url.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <set>

namespace zolvira {
namespace {

// Commands only the agency's pages send (the engine's reports and the sign-in's outcome).
const std::set<std::string>& PortalOnlyCommands() {
  static const std::set<std::string> kNames = {"engine_result", "engine_progress", "login_result"};
  return kNames;
}

// Names come from the page: quote them and keep them short so a refusal text stays a text.
std::string Quoted(const std::string& name) {
  constexpr std::size_t kLongest = 64;
  std::string shown = name.size() > kLongest ? name.substr(0, kLongest) + "…" : name;
  // Dumping as a JSON string adds the quotes and escapes control characters. The cut above counts
  // bytes and may split a multi-byte character; the replace handler then writes a replacement
  // character where the default would throw.
  return Json(shown).dump(-1, ' ', false, Json::error_handler_t::replace);
}

const char* TypeWords(ArgType type) {
  switch (type) {
    case ArgType::kText: return "text";
    case ArgType::kBool: return "a boolean";
    case ArgType::kUInt: return "an unsigned integer";
    case ArgType::kBoolOrNull: return "a boolean or null";
    case ArgType::kAny: return "any JSON value";
    case ArgType::kList: return "a list";
    case ArgType::kError: return "an error record with text code and message";
  }
  return "?";
}

bool HasType(const Json& value, ArgType type) {
  switch (type) {
    case ArgType::kText: return value.is_string();
    case ArgType::kBool: return value.is_boolean();
    case ArgType::kUInt:
      // The second test admits a signed value that is not negative. A number written as 5.0 is
      // parsed as floating point and refused, and so is 18446744073709551616, which no longer fits
      // 64 bits.
      return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
    case ArgType::kBoolOrNull: return value.is_boolean() || value.is_null();
    case ArgType::kAny: return true;
    case ArgType::kList: return value.is_array();
    case ArgType::kError: {
      if (!value.is_object()) return false;
      auto code = value.find("code");
      auto message = value.find("message");
      return code != value.end() && code->is_string() && message != value.end() && message->is_string();
    }
  }
  return false;
}

// Checks every declared argument and keeps only those: a handler never sees an undeclared key.
// Deeper than any record the pages send; past it a value would be copied and destroyed by
// recursion deep enough to overflow the stack, so such arguments are refused unparsed.
constexpr int kMaxArgsDepth = 128;

// Scans the raw text once, counting brackets outside strings, and leaves syntax errors to the
// parser. With a limit of 128, 128 nested opening brackets pass and the 129th returns true.
bool NestsDeeperThan(const std::string& text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Skips the escaped character, so an escaped quote does not end the string and brackets
      // after it are still taken as text.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

// The alternative held tells the outcome: a Json is the decoded arguments, a std::string is the
// refusal text.
std::variant<Json, std::string> DecodeArgs(const Command& command, const std::string& args_json) {
  const std::string name = Quoted(command.name);
  if (NestsDeeperThan(args_json, kMaxArgsDepth)) return "the arguments of " + name + " are nested too deeply";
  // Parsing runs with exceptions off, so bad text gives a discarded value that is tested next.
  // Empty text and a JSON null both count as an object without arguments.
  Json given = args_json.empty() ? Json::object() : Json::parse(args_json, nullptr, false);
  if (given.is_discarded()) return "the arguments of " + name + " are not valid JSON";
  if (given.is_null()) given = Json::object();
  if (!given.is_object()) return "the arguments of " + name + " must be an object";

  Json decoded = Json::object();
  for (const ArgSpec& spec : command.args) {
    auto it = given.find(spec.key);
    const bool absent = it == given.end();
    const bool null_allowed = spec.type == ArgType::kBoolOrNull || spec.type == ArgType::kAny;
    // A null counts as absent unless the type itself accepts null. For a required text argument, a
    // missing key gives "missing argument" and a null gives "must be text"; for an optional one
    // both are skipped, and OptText later returns nullopt.
    if (absent || (it->is_null() && !null_allowed)) {
      if (spec.required && absent) return "missing argument " + Quoted(spec.key) + " of " + name;
      if (spec.required) return "argument " + Quoted(spec.key) + " of " + name + " must be " + TypeWords(spec.type);
      continue;
    }
    if (!HasType(*it, spec.type)) {
      return "argument " + Quoted(spec.key) + " of " + name + " must be " + TypeWords(spec.type);
    }
    // HasType may have let a signed number through; storing it as unsigned gives handlers one
    // representation.
    if (spec.type == ArgType::kUInt) {
      decoded[spec.key] = it->get<std::uint64_t>();
    } else {
      decoded[spec.key] = *it;
    }
  }
  return decoded;
}

BridgeAnswer FromResult(Result<Json> result) {
  if (result.ok()) return BridgeAnswer::Value(std::move(result).value());
  return BridgeAnswer::Failure(result.error());
}

}  // namespace

std::string BridgeAnswer::Wire() const {
  OrderedJson out = OrderedJson::object();
  if (IsValue()) {
    out["ok"] = true;
    out["value"] = value();
  } else if (IsFailure()) {
    out["ok"] = false;
    out["error"] = ToJson(error());
  } else {
    out["ok"] = false;
    out["refusal"] = refusal();
  }
  // ASCII-only output: the text is also embedded in scripts, where U+2028 and friends are risky.
  return out.dump(-1, ' ', true, OrderedJson::error_handler_t::replace);
}

std::string MainContentSecurityPolicy(const Settings& settings) {
  std::string connect = "'self' " + std::string(kAssetsScheme) + ":";
  // Settings were checked when read; the origin alone is what the policy names.
  std::vector<std::string> origins;
  // The agency's WMS is asked only when there is no cadastral-map service.
  const std::string* wms = settings.map_service.empty() ? &settings.cadastre_wms.url : nullptr;
  // Several services on one origin add it only once, and an empty or unparsable address adds
  // nothing. The wms entry is a null pointer when a map service is set, hence the null test.
  for (const std::string* service : {&settings.geo_service, &settings.map_service, wms, &settings.street_style}) {
    if (!service || service->empty()) continue;

    auto url = ParseUrl(*service);
    if (!url || std::find(origins.begin(), origins.end(), url->Origin()) != origins.end()) continue;
    origins.push_back(url->Origin());
    connect += " " + url->Origin();
  }
  connect += " blob:";
  return "default-src 'self'; "
         "script-src 'self' 'wasm-unsafe-eval'; "
         "img-src 'self' data: blob:; "
         "style-src 'self' 'unsafe-inline'; "
         "worker-src 'self' blob:; "
         "connect-src " + connect + "; "
         "base-uri 'none'; "
         "form-action 'self'; "
         "object-src 'none'";
}

// The hosts are copied, so later changes to the settings do not alter the checks.
Permissions::Permissions(const Settings& settings) : hosts_(settings.hosts) {}

// Refuses by default: only the explicit nullopt returns allow a call, so an unknown window label,
// an unreadable address or an unlisted host ends in a refusal. The command need not exist; an
// unknown name from the main page passes here and is refused at the lookup.
std::optional<std::string> Permissions::Check(const Caller& caller, const std::string& command) const {
  const auto refused = [&] {
    return "command " + Quoted(command) + " is not allowed from this page of window " + Quoted(caller.window);
  };
  const auto url = caller.page_url ? ParseUrl(*caller.page_url) : std::nullopt;
  if (!url) return refused();

  if (caller.window == "main") {
    const bool assets = url->scheme == kAssetsScheme && url->authority == kAssetsHost;
    if (assets && !PortalOnlyCommands().count(command)) return std::nullopt;
    return refused();
  }
  if (caller.window == "portal" || caller.window == "public") {
    if (url->scheme != "https") return refused();
    // The whole authority must be equal, so a host that merely contains or ends with a configured
    // name does not match.
    const bool engine_host = url->authority == hosts_.telematic || url->authority == hosts_.sister;
    if (engine_host && (command == "engine_result" || command == "engine_progress")) return std::nullopt;
    // The public window may send the engine's reports but not login_result, even from the login
    // host.
    if (caller.window == "portal" && url->authority == hosts_.login && command == "login_result") {
      return std::nullopt;
    }
  }
  return refused();
}

Dispatcher::Dispatcher(const CommandTable& table, const Settings& settings)
    : table_(table), permissions_(settings) {}

void Dispatcher::Dispatch(const Caller& caller, const std::string& command, const std::string& args_json,
                          Answer answer) const {
  if (auto refusal = permissions_.Check(caller, command)) return answer(BridgeAnswer::Refusal(*refusal));

  const Command* found = table_.Find(command);
  if (!found) return answer(BridgeAnswer::Refusal("unknown command " + Quoted(command)));

  auto decoded = DecodeArgs(*found, args_json);
  if (auto* refusal = std::get_if<std::string>(&decoded)) return answer(BridgeAnswer::Refusal(*refusal));
  // This object lives only until Dispatch returns. An asynchronous handler must copy whatever its
  // later callbacks need.
  const Args args(std::move(std::get<Json>(decoded)));

  // A handler that throws is a fault in the shell; the page still gets an answer and the fault
  // is written where a developer sees it.
  const auto fault = [&](const char* what) {
    std::cerr << "zolvira: command " << command << " failed: " << what << "\n";
    return BridgeAnswer::Refusal("command " + Quoted(command) + " failed inside the shell");
  };

  if (const auto* sync = std::get_if<SyncHandler>(&found->handler)) {
    // BridgeAnswer has no default constructor, so this starting value stands in until the handler
    // returns or throws a std::exception.
    BridgeAnswer result = BridgeAnswer::Refusal("");
    try {
      result = FromResult((*sync)(args));
    } catch (const std::exception& e) {
      result = fault(e.what());
    }
    // Sent outside the try block, so an exception from answer itself is not taken for a handler
    // fault and answered a second time.
    return answer(std::move(result));
  }

  // Asynchronous: the reply may come later, from a continuation; it is passed on once only.
  auto answered = std::make_shared<bool>(false);
  // A handler may copy its Reply; the copies share this answer and the flag, so the once-only rule
  // holds across them. The flag is a plain bool, so replies must not run at the same time on
  // different threads.
  auto shared_answer = std::make_shared<Answer>(std::move(answer));
  Reply reply = [answered, shared_answer, name = command](Result<Json> result) {
    if (*answered) {
      std::cerr << "zolvira: command " << name << " answered twice; the second answer is dropped\n";
      return;
    }
    *answered = true;
    (*shared_answer)(FromResult(std::move(result)));
  };
  try {
    std::get<AsyncHandler>(found->handler)(args, reply);
  } catch (const std::exception& e) {
    // A handler that replied and then threw has already used up the one answer.
    if (!*answered) {
      *answered = true;
      (*shared_answer)(fault(e.what()));
    }
  }
}

}  // namespace zolvira

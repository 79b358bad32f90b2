// The command bridge's native half: who may call what, then which command, then its arguments,
// and only then the handler. Refusals are the bridge's own texts and never reach a handler.
#pragma once

#include "shell/app_error.h"
#include "shell/command_table.h"
#include "shell/settings.h"

#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace zolvira {

// The built-in assets are served from this scheme and host, so their pages have this origin.
inline constexpr char kAssetsScheme[] = "zolvira";
inline constexpr char kAssetsHost[] = "app";
inline constexpr char kMainPageUrl[] = "zolvira://app/index.html";

// The content security policy of every answer of the built-in assets: the pages may reach their
// own origin, the map services and blobs, and nothing else.
std::string MainContentSecurityPolicy(const Settings& settings);

// Who is calling, as the native side reads it: the window's label and the address its top frame
// shows now. Nothing here comes from the page.
struct Caller {
  std::string window;
  std::optional<std::string> page_url;
};

// What a page's call resolves to: a result, an AppError, or the bridge's refusal text.
class BridgeAnswer {
 public:
  static BridgeAnswer Value(Json value) { return BridgeAnswer(std::move(value)); }
  static BridgeAnswer Failure(AppError error) { return BridgeAnswer(std::move(error)); }
  static BridgeAnswer Refusal(std::string text) { return BridgeAnswer(Refused{std::move(text)}); }

  bool IsValue() const { return std::holds_alternative<Json>(state_); }
  bool IsFailure() const { return std::holds_alternative<AppError>(state_); }
  bool IsRefusal() const { return std::holds_alternative<Refused>(state_); }
  const Json& value() const { return std::get<Json>(state_); }
  const AppError& error() const { return std::get<AppError>(state_); }
  const std::string& refusal() const { return std::get<Refused>(state_).text; }

  // The JSON text the page's bridge reads: {"ok":true,"value":…}, {"ok":false,"error":{code,message}}
  // or {"ok":false,"refusal":"…"}.
  std::string Wire() const;

 private:
  struct Refused {
    std::string text;
  };
  explicit BridgeAnswer(std::variant<Json, AppError, Refused> state) : state_(std::move(state)) {}
  std::variant<Json, AppError, Refused> state_;
};

// The permission table: which window, on which origin, may call which command.
class Permissions {
 public:
  explicit Permissions(const Settings& settings);
  // nullopt when allowed; otherwise the refusal text.
  std::optional<std::string> Check(const Caller& caller, const std::string& command) const;

 private:
  AgencyHosts hosts_;
};

class Dispatcher {
 public:
  using Answer = std::function<void(BridgeAnswer)>;

  // The table is read at every call, so commands registered later (real handlers replacing
  // stubs) take effect at once.
  Dispatcher(const CommandTable& table, const Settings& settings);

  // `args_json` is the arguments object as JSON text; it is read only after the permission check
  // and the command lookup. `answer` is called exactly once, at once for refusals and synchronous
  // commands, when the work ends for asynchronous ones.
  void Dispatch(const Caller& caller, const std::string& command, const std::string& args_json,
                Answer answer) const;

 private:
  const CommandTable& table_;
  Permissions permissions_;
};

}  // namespace zolvira

// The declared table of commands: name, argument keys with their types, and the handler.
// The dispatcher checks permissions and decodes arguments before any handler runs.
#pragma once

#include "shell/app_error.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zolvira {

enum class ArgType {
  kText,      // JSON string
  kBool,      // JSON boolean
  kUInt,      // JSON unsigned integer (fits 64 bits)
  kBoolOrNull,
  kAny,       // any JSON value
  kList,      // JSON array
  kError,     // an object with string `code` and string `message`
};

struct ArgSpec {
  std::string key;
  ArgType type;
  bool required = true;  // optional arguments may be absent or null
};

// Arguments after the dispatcher decoded and checked them: typed getters never fail for
// declared keys of the declared type.
class Args {
 public:
  explicit Args(Json values) : values_(std::move(values)) {}

  const std::string& Text(const std::string& key) const { return values_.at(key).get_ref<const std::string&>(); }
  std::optional<std::string> OptText(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end() || it->is_null()) return std::nullopt;
    return it->get<std::string>();
  }
  bool Bool(const std::string& key) const { return values_.at(key).get<bool>(); }
  std::optional<bool> OptBool(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end() || it->is_null()) return std::nullopt;
    return it->get<bool>();
  }
  std::uint64_t UInt(const std::string& key) const { return values_.at(key).get<std::uint64_t>(); }
  // kAny, kList and optional values: null when absent.
  const Json& Value(const std::string& key) const {
    static const Json kNull;
    auto it = values_.find(key);
    return it == values_.end() ? kNull : *it;
  }
  std::optional<AppError> OptError(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end() || it->is_null()) return std::nullopt;
    return AppError{(*it)["code"].get<std::string>(), (*it)["message"].get<std::string>()};
  }
  const Json& All() const { return values_; }

 private:
  Json values_;
};

using Reply = std::function<void(Result<Json>)>;
using SyncHandler = std::function<Result<Json>(const Args&)>;
using AsyncHandler = std::function<void(const Args&, Reply)>;

struct Command {
  std::string name;
  std::vector<ArgSpec> args;
  std::variant<SyncHandler, AsyncHandler> handler;
};

class CommandTable {
 public:
  // A later registration of the same name replaces the earlier one (stubs give way to the real).
  void Add(Command command) { commands_[command.name] = std::move(command); }
  const Command* Find(const std::string& name) const {
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& [name, _] : commands_) out.push_back(name);
    return out;
  }

 private:
  std::map<std::string, Command> commands_;
};

}  // namespace zolvira

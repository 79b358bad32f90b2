// The error record every command fails with, and the small result type that carries it.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <variant>

namespace zolvira {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

struct AppError {
  std::string code;
  std::string message;

  bool operator==(const AppError&) const = default;
};

// Crosses the bridge as an object with exactly `code` then `message`.
inline OrderedJson ToJson(const AppError& error) {
  OrderedJson out = OrderedJson::object();
  out["code"] = error.code;
  out["message"] = error.message;
  return out;
}

inline AppError MakeError(std::string code, std::string message = {}) {
  return AppError{std::move(code), std::move(message)};
}

// Stands for "nothing" in a Result (answers JSON null on the bridge).
struct Unit {
  bool operator==(const Unit&) const = default;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}          // NOLINT: implicit by design
  Result(AppError error) : state_(std::move(error)) {}   // NOLINT: implicit by design

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  const T& value() const& { return std::get<T>(state_); }
  T& value() & { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  const AppError& error() const { return std::get<AppError>(state_); }

 private:
  std::variant<T, AppError> state_;
};

using Status = Result<Unit>;

inline Status Ok() { return Unit{}; }

}  // namespace zolvira

// One secret item of the system's keyring (service = the application id, account fixed).
#pragma once

#include "shell/app_error.h"

#include <functional>
#include <optional>
#include <string>

namespace zolvira {

class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // Blocking: used once at start, before the windows exist. Errors are VAULT.
  virtual Result<std::optional<std::string>> Load() = 0;
  // Asynchronous: the keyring may have to be unlocked. Errors are VAULT with the keyring's words.
  virtual void Save(const std::string& secret, std::function<void(Status)> done) = 0;
  // A missing item is no failure.
  virtual void Delete(std::function<void(Status)> done) = 0;
};

}  // namespace zolvira

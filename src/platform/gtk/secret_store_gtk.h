// The credentials' keyring item through libsecret (the Secret Service: gnome-keyring, KWallet…):
// one item of the default collection with service = the application id and account "fisconline".
#pragma once

#include "platform/secret_store.h"

#include <chrono>
#include <string>

namespace zolvira {

class SecretStoreGtk : public SecretStore {
 public:
  // `timeout` bounds every operation, so a keyring that shows an unlock prompt nobody answers
  // ends in VAULT instead of waiting for ever.
  explicit SecretStoreGtk(std::string app_id, std::chrono::milliseconds timeout = std::chrono::minutes(2));

  // Blocks (on a private main context, so no other event is dispatched meanwhile).
  Result<std::optional<std::string>> Load() override;
  // Answer on the calling thread's main context.
  void Save(const std::string& secret, std::function<void(Status)> done) override;
  void Delete(std::function<void(Status)> done) override;

 private:
  std::string app_id_;
  std::chrono::milliseconds timeout_;
};

}  // namespace zolvira

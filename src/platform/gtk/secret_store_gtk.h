// The credentials' keyring item through libsecret (the Secret Service: gnome-keyring, KWallet…):
// one item of the default collection with service = the application id and account "fisconline".
#pragma once

#include "platform/secret_store.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace zolvira {

class SecretStoreGtk : public SecretStore {
 public:
  // `timeout` bounds every operation, so a keyring that shows an unlock prompt nobody answers
  // ends in VAULT instead of waiting for ever.
  explicit SecretStoreGtk(std::string app_id, std::chrono::milliseconds timeout = std::chrono::minutes(2));

  using Loaded = Result<std::optional<std::string>>;

  // Starts reading the item without blocking, answered on the calling thread's main context: a
  // locked keyring's unlock prompt then leaves the windows drawing and answering. From now on
  // Load() gives what this read found, and nothing kept until it has answered.
  void LoadInBackground(std::function<void(const Loaded&)> done);

  // What LoadInBackground found, once started; without it, a blocking read (on a private main
  // context, so no other event is dispatched meanwhile).
  Loaded Load() override;
  // Answer on the calling thread's main context.
  void Save(const std::string& secret, std::function<void(Status)> done) override;
  void Delete(std::function<void(Status)> done) override;

 private:
  std::string app_id_;
  std::chrono::milliseconds timeout_;
  std::optional<Loaded> background_;
};

}  // namespace zolvira

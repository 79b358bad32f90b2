// The libsecret store against a real gnome-keyring (run under scripts/with-session.sh, whose
// keyring is throwaway and unlocked with the password below).
#define SECRET_API_SUBJECT_TO_CHANGE 1  // secret_service_encode_dbus_secret, to unlock without a prompt
#include "platform/gtk/secret_store_gtk.h"

#include <glib.h>
#include <libsecret/secret.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace zolvira {
namespace {

using namespace std::chrono_literals;

// The password scripts/with-session.sh gives its throwaway login keyring (read from its stdin,
// newline included).
constexpr const char* kKeyringPassword = "zolvira-test\n";

// Runs the default main context until `done` is set or 20 s pass.
template <class Flag>
bool RunUntil(const Flag& done) {
  // The monotonic clock counts microseconds and ignores changes to the wall time. Iterations don't
  // block, because a blocking one could sleep past this deadline when no event arrives.
  const gint64 end = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
  // Asks once more, so an answer that came in the last iteration before the deadline still counts.
  return done();
}

// Makes the callback-based Save synchronous by running the main context until the answer arrives.
// The optional tells "no answer yet" from "answered with a failure". Without an answer the code is
// "TEST", which no check for "VAULT" can mistake for the store's own error.
Status SaveNow(SecretStore& store, const std::string& secret) {
  std::optional<Status> out;
  store.Save(secret, [&](Status s) { out = std::move(s); });
  EXPECT_TRUE(RunUntil([&] { return out.has_value(); })) << "save never answered";
  return out.value_or(MakeError("TEST", "no answer"));
}

// Same waiting scheme as SaveNow.
Status DeleteNow(SecretStore& store) {
  std::optional<Status> out;
  store.Delete([&](Status s) { out = std::move(s); });
  EXPECT_TRUE(RunUntil([&] { return out.has_value(); })) << "delete never answered";
  return out.value_or(MakeError("TEST", "no answer"));
}

// Looks the item up by its bare attributes, as any other Secret Service client would.
std::optional<std::string> LookupByAttributes(const std::string& service, const std::string& account) {
  static const SecretSchema any = [] {
    SecretSchema s{};
    s.name = "org.example.Any";
    // Leaves the schema name out of the search, so an item stored under a different schema is
    // found by service and account alone.
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    // A null name ends the attribute list.
    s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  GError* error = nullptr;
  // A missing item gives null without an error. Both that and a real error end up as nullopt, so
  // callers can't tell them apart.
  gchar* found = secret_password_lookup_sync(&any, nullptr, &error, "service", service.c_str(), "account",
                                             account.c_str(), nullptr);
  if (error) g_error_free(error);
  if (!found) return std::nullopt;
  std::string out(found);
  // Clears the memory before freeing it, which is why the text is copied out first.
  secret_password_free(found);
  return out;
}

class SecretStoreGtkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name makes the id unique, so an item left by one test can't be seen by another.
    app_id_ = std::string("it.zolvira.Test.") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override {
    // A new store with the same id reaches the test's item even when an ASSERT ended the test
    // before its own delete.
    SecretStoreGtk store(app_id_, 10s);
    (void)DeleteNow(store);
  }
  std::string app_id_;
};

TEST_F(SecretStoreGtkTest, SavesLoadsAndForgetsOneItem) {
  SecretStoreGtk store(app_id_, 10s);
  // An absent item is a success holding no value; an error is kept for a keyring that can't be
  // read.
  auto nothing = store.Load();
  ASSERT_TRUE(nothing.ok()) << nothing.error().message;
  EXPECT_FALSE(nothing.value());

  // The escaped quote and the non-ASCII letter show that the text comes back byte for byte.
  const std::string secret = R"({"username":"RSSMRA80A01H501U","password":"pä\"ss","pin":"12","rejected":false})";
  const Status saved = SaveNow(store, secret);
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  auto loaded = store.Load();
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  EXPECT_EQ(loaded.value(), secret);

  const Status forgotten = DeleteNow(store);
  ASSERT_TRUE(forgotten.ok()) << forgotten.error().message;
  auto gone = store.Load();
  ASSERT_TRUE(gone.ok());
  EXPECT_FALSE(gone.value());
}

TEST_F(SecretStoreGtkTest, SavingAgainReplacesTheItem) {
  SecretStoreGtk store(app_id_, 10s);
  ASSERT_TRUE(SaveNow(store, "first").ok());
  ASSERT_TRUE(SaveNow(store, "second").ok());
  EXPECT_EQ(store.Load().value(), "second");
  ASSERT_TRUE(DeleteNow(store).ok());
  EXPECT_FALSE(store.Load().value());  // no older copy left behind
}

TEST_F(SecretStoreGtkTest, TheItemIsKeptUnderTheApplicationIdAndTheFisconlineAccount) {
  SecretStoreGtk store(app_id_, 10s);
  ASSERT_TRUE(SaveNow(store, "kept").ok());
  // Reads past the store, straight through libsecret, so the test pins the attributes themselves
  // and not just that Save and Load agree.
  EXPECT_EQ(LookupByAttributes(app_id_, "fisconline"), "kept");
  EXPECT_FALSE(LookupByAttributes(app_id_ + ".Other", "fisconline"));

  SecretStoreGtk other(app_id_ + ".Other", 10s);
  EXPECT_FALSE(other.Load().value());
}

TEST_F(SecretStoreGtkTest, ForgettingAMissingItemIsNoFailure) {
  SecretStoreGtk store(app_id_, 10s);
  const Status forgotten = DeleteNow(store);
  EXPECT_TRUE(forgotten.ok()) << forgotten.error().message;
}

// Locks the default collection, and unlocks it again through gnome-keyring's own prompt-less
// interface with the test keyring's password.
class LockedKeyring {
 public:
  // A constructor can't return a Status, so a failed step leaves locked_ false and its reason in
  // problem_. Tests must assert locked() before they rely on the lock.
  LockedKeyring() {
    GError* error = nullptr;
    service_ = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service_) {
      Fail(error);
      return;
    }
    collection_ = secret_collection_for_alias_sync(service_, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                                   nullptr, &error);
    // Null can also come without an error, when no collection has the default alias; Fail then
    // records "unknown".
    if (!collection_) {
      Fail(error);
      return;
    }
    // A one-element list on the stack, enough for a call that only reads it and with nothing to
    // free.
    GList objects{collection_, nullptr, nullptr};
    if (!secret_service_lock_sync(service_, &objects, nullptr, nullptr, &error)) {
      Fail(error);
      return;
    }
    // Asks the collection for its state instead of inferring it from the lock call having
    // succeeded.
    locked_ = secret_collection_get_locked(collection_);
  }
  ~LockedKeyring() {
    // Has to come before the unref, since Unlock reads the collection's object path. It also runs
    // if locking failed, so later tests don't inherit a locked keyring.
    if (collection_) Unlock();
    if (collection_) g_object_unref(collection_);
    if (service_) g_object_unref(service_);
  }
  bool locked() const { return locked_; }
  const std::string& problem() const { return problem_; }

 private:
  // Takes over the error and frees it, so callers must not touch it afterwards.
  void Fail(GError* error) {
    problem_ = error ? error->message : "unknown";
    if (error) g_error_free(error);
  }
  void Unlock() {
    // A service of its own: the sessions of the shared one may have been closed with the
    // prompts that the test left unanswered.
    GError* error = nullptr;
    SecretService* fresh =
        secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!fresh) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return;
    }
    // Length -1 means up to the terminating NUL, so the newline of the password is sent as well.
    SecretValue* value = secret_value_new(kKeyringPassword, -1, "text/plain");
    // The encoded secret belongs to the session of `fresh`, so the call below uses that same
    // connection and `fresh` is released only after it. The variant needs no unref: g_variant_new
    // takes over its floating reference.
    GVariant* secret = secret_service_encode_dbus_secret(fresh, value);
    secret_value_unref(value);
    GVariant* reply = g_dbus_connection_call_sync(
        g_dbus_proxy_get_connection(G_DBUS_PROXY(fresh)), "org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
        g_variant_new("(o@(oayays))", g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection_)), secret), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (reply) g_variant_unref(reply);
    // EXPECT and not ASSERT, so that the error and the service are still released after a failure.
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    if (error) g_error_free(error);
    g_object_unref(fresh);
  }

  SecretService* service_ = nullptr;
  SecretCollection* collection_ = nullptr;
  bool locked_ = false;
  std::string problem_;
};

TEST_F(SecretStoreGtkTest, ALockedKeyringGivesVaultWithinTheTimeoutAndNeverTheSecret) {
  // Nobody answers the unlock prompt, so the store's timeout decides how long each call lasts.
  // Three seconds stay well under the 20 of RunUntil, so the store's own error arrives before the
  // helper gives up.
  SecretStoreGtk store(app_id_, 3s);
  ASSERT_TRUE(SaveNow(store, "before").ok());
  {
    // The inner scope sets the order: its end unlocks the keyring before the loads that follow.
    LockedKeyring keyring;
    ASSERT_TRUE(keyring.locked()) << keyring.problem();

    auto loaded = store.Load();
    ASSERT_FALSE(loaded.ok()) << loaded.value().value_or("(nothing)");
    EXPECT_EQ(loaded.error().code, "VAULT");

    // The password is a marker that is easy to search for in the error message.
    const std::string secret = R"({"username":"u","password":"never-in-a-message","pin":"9"})";
    const Status saved = SaveNow(store, secret);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().code, "VAULT");
    EXPECT_FALSE(saved.error().message.empty());
    EXPECT_EQ(saved.error().message.find("never-in-a-message"), std::string::npos);

  }
  // Unlocked again: the item kept its old secret, and the store works as before.
  EXPECT_EQ(store.Load().value(), "before");
  // Shows that the timed-out calls left this same store object usable.
  const Status saved = SaveNow(store, "after");
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(store.Load().value(), "after");
}

TEST_F(SecretStoreGtkTest, SavingIntoALockedKeyringGivesVaultAndTheOldSecretStays) {
  SecretStoreGtk store(app_id_, 3s);
  ASSERT_TRUE(SaveNow(store, "before").ok());
  {
    LockedKeyring keyring;
    ASSERT_TRUE(keyring.locked()) << keyring.problem();
    // Here the save is the first call to meet the locked keyring, with no Load before it, so it
    // has to run into the lock by itself.
    const Status saved = SaveNow(store, R"({"password":"never-in-a-message"})");
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().code, "VAULT");
    EXPECT_EQ(saved.error().message.find("never-in-a-message"), std::string::npos);
  }
  // Read after the keyring is unlocked again: the failed save neither replaced nor removed the
  // item.
  EXPECT_EQ(store.Load().value(), "before");
}

}  // namespace
}  // namespace zolvira

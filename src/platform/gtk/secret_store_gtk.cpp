#include "platform/gtk/secret_store_gtk.h"

#include <glib.h>
#include <libsecret/secret.h>

#include <memory>
#include <utility>

namespace zolvira {
namespace {

constexpr const char* kAccount = "fisconline";

const SecretSchema* CredentialsSchema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "it.zolvira.FisconlineCredentials";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using CancellablePtr = std::unique_ptr<GCancellable, ObjectUnref>;

struct SourceDestroy {
  void operator()(GSource* source) const {
    g_source_destroy(source);
    g_source_unref(source);
  }
};
using SourcePtr = std::unique_ptr<GSource, SourceDestroy>;

struct ContextUnref {
  void operator()(GMainContext* context) const { g_main_context_unref(context); }
};

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// secret_password_free wipes the memory before freeing it.
struct PasswordFree {
  void operator()(gchar* password) const { secret_password_free(password); }
};
using PasswordPtr = std::unique_ptr<gchar, PasswordFree>;

// One keyring call: its cancellable, the timer that cancels it, and whom to answer.
struct Call {
  CancellablePtr cancellable{g_cancellable_new()};
  SourcePtr timer;
  bool timed_out = false;
  std::chrono::milliseconds timeout{};

  void Arm(GMainContext* context, std::chrono::milliseconds limit) {
    timeout = limit;
    timer.reset(g_timeout_source_new(static_cast<guint>(limit.count())));
    g_source_set_callback(
        timer.get(),
        [](gpointer data) -> gboolean {
          auto* call = static_cast<Call*>(data);
          call->timed_out = true;
          g_cancellable_cancel(call->cancellable.get());
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(timer.get(), context);
  }

  // VAULT with the keyring's words; a time-out has none, so it says what happened.
  AppError Failure(const GError* error) const {
    if (timed_out) {
      return MakeError("VAULT", "the keyring did not answer within " + std::to_string(timeout.count() / 1000) +
                                    " s (it may be locked)");
    }
    return MakeError("VAULT", error && error->message ? error->message : "the keyring refused");
  }
};

struct AsyncCall : Call {
  std::function<void(Status)> done;
};

GMainContext* CurrentContext() {
  GMainContext* context = g_main_context_get_thread_default();
  return context ? context : g_main_context_default();
}

}  // namespace

SecretStoreGtk::SecretStoreGtk(std::string app_id, std::chrono::milliseconds timeout)
    : app_id_(std::move(app_id)), timeout_(timeout) {}

Result<std::optional<std::string>> SecretStoreGtk::Load() {
  // The asynchronous lookup on a private context, iterated here: the same as the library's own
  // blocking call, but with a timer that can cancel it.
  std::unique_ptr<GMainContext, ContextUnref> context(g_main_context_new());
  g_main_context_push_thread_default(context.get());

  struct Lookup : Call {
    bool finished = false;
    PasswordPtr password;
    ErrorPtr error;
  } lookup;
  lookup.Arm(context.get(), timeout_);
  secret_password_lookup(
      CredentialsSchema(), lookup.cancellable.get(),
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* state = static_cast<Lookup*>(data);
        GError* error = nullptr;
        state->password.reset(secret_password_lookup_finish(result, &error));
        state->error.reset(error);
        state->finished = true;
      },
      &lookup, "service", app_id_.c_str(), "account", kAccount, nullptr);
  while (!lookup.finished) g_main_context_iteration(context.get(), TRUE);
  lookup.timer.reset();
  g_main_context_pop_thread_default(context.get());

  if (lookup.error) return lookup.Failure(lookup.error.get());
  if (!lookup.password) return std::optional<std::string>();
  return std::optional<std::string>(lookup.password.get());
}

void SecretStoreGtk::Save(const std::string& secret, std::function<void(Status)> done) {
  auto* call = new AsyncCall();
  call->done = std::move(done);
  call->Arm(CurrentContext(), timeout_);
  const std::string label = "Fisconline (" + app_id_ + ")";
  secret_password_store(
      CredentialsSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), call->cancellable.get(),
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<AsyncCall> call(static_cast<AsyncCall*>(data));
        call->timer.reset();
        GError* raw = nullptr;
        const gboolean stored = secret_password_store_finish(result, &raw);
        ErrorPtr error(raw);
        if (!stored || error) return call->done(call->Failure(error.get()));
        call->done(Ok());
      },
      call, "service", app_id_.c_str(), "account", kAccount, nullptr);
}

void SecretStoreGtk::Delete(std::function<void(Status)> done) {
  auto* call = new AsyncCall();
  call->done = std::move(done);
  call->Arm(CurrentContext(), timeout_);
  secret_password_clear(
      CredentialsSchema(), call->cancellable.get(),
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<AsyncCall> call(static_cast<AsyncCall*>(data));
        call->timer.reset();
        GError* raw = nullptr;
        // FALSE without an error: there was no item, which is no failure.
        secret_password_clear_finish(result, &raw);
        ErrorPtr error(raw);
        if (error) return call->done(call->Failure(error.get()));
        call->done(Ok());
      },
      call, "service", app_id_.c_str(), "account", kAccount, nullptr);
}

}  // namespace zolvira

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

// How long a cancelled call may take to answer before it is given up for good: libsecret does
// not always honour the cancellation while the keyring is waiting on its unlock prompt.
constexpr guint kGiveUpAfterCancelMs = 2000;

// One keyring call: its cancellable, the timer that cancels it, and whom to answer.
struct Call {
  CancellablePtr cancellable{g_cancellable_new()};
  SourcePtr timer;
  SourcePtr give_up_timer;
  bool timed_out = false;
  bool abandoned = false;
  std::chrono::milliseconds timeout{};
  GMainContext* context = nullptr;

  virtual ~Call() = default;
  // Called once when the call is given up without an answer.
  virtual void OnAbandoned() {}

  void Arm(GMainContext* on, std::chrono::milliseconds limit) {
    context = on;
    timeout = limit;
    timer.reset(g_timeout_source_new(static_cast<guint>(limit.count())));
    g_source_set_callback(
        timer.get(),
        [](gpointer data) -> gboolean {
          auto* call = static_cast<Call*>(data);
          call->timed_out = true;
          g_cancellable_cancel(call->cancellable.get());
          call->give_up_timer.reset(g_timeout_source_new(kGiveUpAfterCancelMs));
          g_source_set_callback(
              call->give_up_timer.get(),
              [](gpointer inner) -> gboolean {
                auto* late = static_cast<Call*>(inner);
                late->abandoned = true;
                late->OnAbandoned();
                return G_SOURCE_REMOVE;
              },
              call, nullptr);
          g_source_attach(call->give_up_timer.get(), call->context);
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(timer.get(), context);
  }

  void Disarm() {
    timer.reset();
    give_up_timer.reset();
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

// Owned by the library's callback; when the call is given up, the page is answered at once and
// the callback, should it still come, only frees the call.
struct AsyncCall : Call {
  std::function<void(Status)> done;
  bool answered = false;

  void Answer(Status status) {
    if (answered) return;
    answered = true;
    done(std::move(status));
  }
  void OnAbandoned() override { Answer(Failure(nullptr)); }
};

GMainContext* CurrentContext() {
  GMainContext* context = g_main_context_get_thread_default();
  return context ? context : g_main_context_default();
}

}  // namespace

SecretStoreGtk::SecretStoreGtk(std::string app_id, std::chrono::milliseconds timeout)
    : app_id_(std::move(app_id)), timeout_(timeout) {}

void SecretStoreGtk::LoadInBackground(std::function<void(const Loaded&)> done) {
  background_ = Loaded(std::optional<std::string>());
  struct BackgroundLookup : Call {
    SecretStoreGtk* store = nullptr;
    std::function<void(const Loaded&)> done;
    bool answered = false;

    void Answer(Loaded loaded) {
      if (answered) return;
      answered = true;
      store->background_ = std::move(loaded);
      done(*store->background_);
    }
    void OnAbandoned() override { Answer(Failure(nullptr)); }
  };
  auto* call = new BackgroundLookup();
  call->store = this;
  call->done = std::move(done);
  call->Arm(CurrentContext(), timeout_);
  secret_password_lookup(
      CredentialsSchema(), call->cancellable.get(),
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<BackgroundLookup> call(static_cast<BackgroundLookup*>(data));
        call->Disarm();
        GError* raw = nullptr;
        PasswordPtr password(secret_password_lookup_finish(result, &raw));
        ErrorPtr error(raw);
        if (error) return call->Answer(call->Failure(error.get()));
        call->Answer(password ? std::optional<std::string>(password.get()) : std::optional<std::string>());
      },
      call, "service", app_id_.c_str(), "account", kAccount, nullptr);
}

Result<std::optional<std::string>> SecretStoreGtk::Load() {
  if (background_) return *background_;
  // The asynchronous lookup on a private context, iterated here: the same as the library's own
  // blocking call, but with a timer that can cancel it.
  std::unique_ptr<GMainContext, ContextUnref> context(g_main_context_new());
  g_main_context_push_thread_default(context.get());

  struct Lookup : Call {
    bool finished = false;
    bool orphaned = false;  // given up by Load; the callback, if it ever comes, frees it
    PasswordPtr password;
    ErrorPtr error;
  };
  // On the heap: a lookup that is given up is left to a callback that may never come.
  auto* lookup = new Lookup();
  lookup->Arm(context.get(), timeout_);
  secret_password_lookup(
      CredentialsSchema(), lookup->cancellable.get(),
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* state = static_cast<Lookup*>(data);
        GError* error = nullptr;
        state->password.reset(secret_password_lookup_finish(result, &error));
        state->error.reset(error);
        state->finished = true;
        if (state->orphaned) delete state;
      },
      lookup, "service", app_id_.c_str(), "account", kAccount, nullptr);
  while (!lookup->finished && !lookup->abandoned) g_main_context_iteration(context.get(), TRUE);
  lookup->Disarm();
  g_main_context_pop_thread_default(context.get());

  if (!lookup->finished) {
    lookup->orphaned = true;
    return lookup->Failure(nullptr);
  }
  std::unique_ptr<Lookup> done(lookup);
  if (done->error) return done->Failure(done->error.get());
  if (!done->password) return std::optional<std::string>();
  return std::optional<std::string>(done->password.get());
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
        call->Disarm();
        GError* raw = nullptr;
        const gboolean stored = secret_password_store_finish(result, &raw);
        ErrorPtr error(raw);
        if (!stored || error) return call->Answer(call->Failure(error.get()));
        call->Answer(Ok());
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
        call->Disarm();
        GError* raw = nullptr;
        // FALSE without an error: there was no item, which is no failure.
        secret_password_clear_finish(result, &raw);
        ErrorPtr error(raw);
        if (error) return call->Answer(call->Failure(error.get()));
        call->Answer(Ok());
      },
      call, "service", app_id_.c_str(), "account", kAccount, nullptr);
}

}  // namespace zolvira

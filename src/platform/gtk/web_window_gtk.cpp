#include "platform/gtk/web_window_gtk.h"

#include "shell/dispatcher.h"
#include "shell/url.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string_view>
#include <utility>

namespace zolvira {
namespace {

constexpr char kChannel[] = "zolvira";

AppError WindowGone() { return MakeError("WINDOW", "the window is gone"); }

std::string AsciiJson(const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); }

// A page print fails after its command answered: the page hears it as the "print" event.
void TellPrintFailed(WebKitPrintOperation* operation, GError* error, gpointer world) {
  std::cerr << "zolvira: printing failed: " << (error ? error->message : "") << "\n";
  WebKitWebView* view = nullptr;
  g_object_get(operation, "web-view", &view, nullptr);
  if (!view) return;
  const Json payload = {{"code", "PRINT"}, {"message", error ? error->message : "print failed"}};
  const std::string script =
      "globalThis.__zolviraShellEvent && globalThis.__zolviraShellEvent(\"print\", " + AsciiJson(payload) + ");\nundefined";
  const auto* name = static_cast<const std::string*>(world);
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      name->empty() ? nullptr : name->c_str(), nullptr, nullptr, nullptr, nullptr);
  g_object_unref(view);
}

// Eight bytes at a time: a visura's Base64 text runs to megabytes.
bool IsAscii(std::string_view text) {
  std::uint64_t any = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    any |= word;
  }
  for (; i < text.size(); ++i) any |= static_cast<unsigned char>(text[i]);
  return (any & 0x8080808080808080ull) == 0;
}

// What the page's bridge receives for an answer. A result that is ASCII text goes as the object
// {ok: true, value} with the text made straight from its bytes: a visura's megabytes of Base64
// are then neither written into JSON, nor copied once more into the wire text, nor parsed in the
// page. Every other answer goes as the wire text (ASCII JSON), which the page parses.
JSCValue* ReplyValue(JSCContext* context, BridgeAnswer answer) {
  if (answer.IsValue() && answer.value().is_string() && !answer.value().get_ref<const std::string&>().empty() &&
      IsAscii(answer.value().get_ref<const std::string&>())) {
    auto* kept = new BridgeAnswer(std::move(answer));
    const std::string& text = kept->value().get_ref<const std::string&>();
    g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
        text.data(), text.size(), [](gpointer held) { delete static_cast<BridgeAnswer*>(held); }, kept);
    g_autoptr(JSCValue) ok = jsc_value_new_boolean(context, TRUE);
    g_autoptr(JSCValue) value = jsc_value_new_string_from_bytes(context, bytes);
    JSCValue* object = jsc_value_new_object(context, nullptr, nullptr);
    jsc_value_object_set_property(object, "ok", ok);
    jsc_value_object_set_property(object, "value", value);
    return object;
  }
  return jsc_value_new_string(context, answer.Wire().c_str());
}

// One pending reply to a bridge call. A call that is never answered still settles the page's
// promise when the last copy of its reply function goes.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  bool answered = false;

  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingReply() {
    if (!answered) webkit_script_message_reply_return_error_message(reply, "the shell dropped the call");
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  void Answer(BridgeAnswer answer) {
    if (answered) return;
    answered = true;
    g_autoptr(JSCValue) value = ReplyValue(context, std::move(answer));
    webkit_script_message_reply_return_value(reply, value);
  }
};

std::optional<std::string> StringProperty(JSCValue* object, const char* name) {
  g_autoptr(JSCValue) value = jsc_value_object_get_property(object, name);
  if (!value || !jsc_value_is_string(value)) return std::nullopt;
  g_autofree char* text = jsc_value_to_string(value);
  return std::string(text ? text : "");
}

// Switches a WebKit feature by its identifier; an identifier this WebKit does not have is told.
void SetFeature(WebKitSettings* settings, std::string_view identifier, bool enabled) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  bool found = false;
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (identifier != webkit_feature_get_identifier(feature)) continue;
    webkit_settings_set_feature_enabled(settings, feature, enabled);
    found = true;
  }
  webkit_feature_list_unref(features);
  if (!found) std::cerr << "zolvira: this WebKit has no feature " << identifier << "\n";
}

bool IsAttachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (!headers) return false;
  g_autofree char* disposition = nullptr;
  if (!soup_message_headers_get_content_disposition(headers, &disposition, nullptr)) return false;
  return disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
}

bool IsAssetsUrl(const char* uri) {
  if (!uri) return false;
  auto url = ParseUrl(uri);
  return url && url->scheme == kAssetsScheme && url->authority == kAssetsHost;
}

}  // namespace

GtkWebWindow::GtkWebWindow(WebKitWebContext* context, WebWindowOptions options, MessageHandler on_message)
    : options_(std::move(options)), on_message_(std::move(on_message)) {
  content_ = webkit_user_content_manager_new();
  for (const std::string& source : options_.scripts) {
    WebKitUserScript* script =
        options_.world.empty()
            ? webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
            : webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, options_.world.c_str(),
                                               nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
  }
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content_, kChannel, WorldOrNull())) {
    std::cerr << "zolvira: the bridge channel of window " << options_.label << " could not be registered\n";
  }
  g_signal_connect(content_, "script-message-with-reply-received::zolvira", G_CALLBACK(OnScriptMessage), this);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content_,
                                       "is-controlled-by-automation", options_.controlled_by_automation, nullptr));
  context_ = WEBKIT_WEB_CONTEXT(g_object_ref(context));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  if (Guarded()) {
    // A script of an agency page could register a worker that reads every request the engine and
    // the sign-in make, and it would stay in the website data across launches.
    SetFeature(settings, "ServiceWorkers", false);
    // A link with `download` then loads like any other, and what it answers is dropped below.
    SetFeature(settings, "DownloadAttribute", false);
  }
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  if (options_.console_to_stdout) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  if (!options_.accelerated) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  if (!options_.title.empty()) gtk_window_set_title(window_, options_.title.c_str());
  if (options_.width > 0 && options_.height > 0) gtk_window_set_default_size(window_, options_.width, options_.height);
  if (options_.min_width > 0 && options_.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = options_.min_width;
    geometry.min_height = options_.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (options_.header_bar) {
    GtkWidget* bar = gtk_header_bar_new();
    gtk_header_bar_set_title(GTK_HEADER_BAR(bar), options_.title.c_str());
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
    gtk_window_set_titlebar(window_, bar);
    gtk_widget_show(bar);
    header_bar_ = bar;
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDeleteEvent), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(OnDestroy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(view_, "close", G_CALLBACK(OnViewClose), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), this);
  g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);

  if (Guarded()) {
    g_signal_connect(context_, "download-started", G_CALLBACK(OnDownloadStarted), this);
    clearing_workers_ = true;
    std::weak_ptr<int> alive = alive_;
    ClearData(WEBKIT_WEBSITE_DATA_SERVICE_WORKER_REGISTRATIONS, "the service workers could not be removed",
              [this, alive](Status cleared) {
                if (alive.expired()) return;
                // With the feature off the pages cannot use a worker left behind: the load goes on.
                if (!cleared) std::cerr << "zolvira: window " << options_.label << ": " << cleared.error().message << "\n";
                clearing_workers_ = false;
                if (auto url = std::exchange(deferred_url_, std::nullopt)) (void)Navigate(*url);
              });
  }
}

GtkWebWindow::~GtkWebWindow() {
  g_signal_handlers_disconnect_by_data(content_, this);
  g_signal_handlers_disconnect_by_data(context_, this);
  if (window_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
  g_object_unref(content_);
  g_object_unref(context_);
}

gboolean GtkWebWindow::OnScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                       gpointer self) {
  auto* me = static_cast<GtkWebWindow*>(self);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  std::optional<std::string> command, args;
  if (jsc_value_is_object(value)) {
    command = StringProperty(value, "command");
    args = StringProperty(value, "args");
  }
  if (!command || !args) {
    pending->Answer(BridgeAnswer::Refusal("malformed call: the bridge sends a command and its arguments"));
    return TRUE;
  }
  if (!me->on_message_) {
    pending->Answer(BridgeAnswer::Refusal("this window takes no commands"));
    return TRUE;
  }
  me->on_message_(*me, *command, *args, [pending](BridgeAnswer answer) { pending->Answer(std::move(answer)); });
  return TRUE;
}

void GtkWebWindow::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* me = static_cast<GtkWebWindow*>(self);
  if (event == WEBKIT_LOAD_STARTED) me->load_failed_ = false;
  if (event == WEBKIT_LOAD_COMMITTED && me->Guarded()) me->NameHost(webkit_web_view_get_uri(view));
  if (event != WEBKIT_LOAD_FINISHED || me->load_failed_ || !me->on_load_) return;
  const char* uri = webkit_web_view_get_uri(view);
  auto handler = me->on_load_;  // the handler may replace itself
  handler(uri ? uri : "");
}

// A failed load is not a page: it is not told to the load handler, and WebKit's own error page
// (which would finish loading under the failed address) is not shown. The address is not logged:
// agency addresses can carry one-time tickets.
gboolean GtkWebWindow::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer self) {
  auto* me = static_cast<GtkWebWindow*>(self);
  me->load_failed_ = true;
  if (!g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    std::cerr << "zolvira: window " << me->options_.label << " could not load a page: "
              << (error ? error->message : "unknown error") << "\n";
  }
  return TRUE;
}

gboolean GtkWebWindow::OnDeleteEvent(GtkWidget* widget, GdkEvent*, gpointer self) {
  if (!static_cast<GtkWebWindow*>(self)->options_.hide_on_close) return FALSE;
  gtk_widget_hide(widget);
  return TRUE;
}

void GtkWebWindow::OnDestroy(GtkWidget*, gpointer self) {
  auto* me = static_cast<GtkWebWindow*>(self);
  me->window_ = nullptr;
  me->view_ = nullptr;
  if (auto handler = std::move(me->on_destroy_)) handler();
}

void GtkWebWindow::OnViewClose(WebKitWebView*, gpointer self) {
  auto* me = static_cast<GtkWebWindow*>(self);
  if (!me->window_) return;
  if (me->options_.hide_on_close) {
    gtk_widget_hide(GTK_WIDGET(me->window_));
  } else {
    gtk_widget_destroy(GTK_WIDGET(me->window_));
  }
}

bool GtkWebWindow::OnSites(const char* uri) const {
  if (!uri) return false;
  if (std::string_view(uri) == "about:blank") return true;
  auto url = ParseUrl(uri);
  if (!url || url->scheme != "https") return false;
  return std::find(options_.sites.begin(), options_.sites.end(), url->authority) != options_.sites.end();
}

// WebKit asks about a navigation without saying whether it is the top page's or a frame's; the
// answer of the top page's own load says so. A page elsewhere is refused before it is shown.
bool GtkWebWindow::DecideResponse(WebKitResponsePolicyDecision* decision) {
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  const char* uri = webkit_uri_response_get_uri(response);
  if (webkit_response_policy_decision_is_main_frame_main_resource(decision) && !OnSites(uri)) {
    // The address is not logged: it may carry what a hostile page wanted to send.
    std::cerr << "zolvira: window " << options_.label << " stays on the agency's sites; a page elsewhere refused\n";
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return true;
  }
  // Nothing is saved from these windows (the engine fetches what it keeps itself).
  if (!webkit_response_policy_decision_is_mime_type_supported(decision) || IsAttachment(response)) {
    std::cerr << "zolvira: window " << options_.label << " shows no download; an answer dropped\n";
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return true;
  }
  return false;
}

void GtkWebWindow::NameHost(const char* uri) {
  if (!window_) return;
  std::string title = options_.title;
  if (auto url = uri ? ParseUrl(uri) : std::nullopt) title += (title.empty() ? "" : " \xE2\x80\x94 ") + url->authority;
  gtk_window_set_title(window_, title.c_str());
  if (header_bar_) gtk_header_bar_set_title(GTK_HEADER_BAR(header_bar_), title.c_str());
}

// Any download of the agency's context is cancelled, the ones of a frame or of no view included.
void GtkWebWindow::OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  auto* me = static_cast<GtkWebWindow*>(self);
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (view && view != me->view_) return;  // the other window of the context answers for its own
  std::cerr << "zolvira: window " << me->options_.label << " downloads nothing; a download cancelled\n";
  webkit_download_cancel(download);
}

// The main window shows the built-in assets only; a link elsewhere goes nowhere.
gboolean GtkWebWindow::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer self) {
  auto* me = static_cast<GtkWebWindow*>(self);
  if (me->Guarded() && type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    return me->DecideResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision)) ? TRUE : FALSE;
  }
  if (!me->options_.assets_only || type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (IsAssetsUrl(uri)) return FALSE;
  std::cerr << "zolvira: the main window stays on its own pages; navigation refused\n";
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The interface pages draw their own menus; the toolkit's menu (reload, back…) appears only
// where text can be copied or edited.
gboolean GtkWebWindow::OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit,
                                     gpointer self) {
  if (!static_cast<GtkWebWindow*>(self)->options_.assets_only) return FALSE;
  const bool text = webkit_hit_test_result_context_is_editable(hit) || webkit_hit_test_result_context_is_selection(hit);
  return text ? FALSE : TRUE;
}

GtkWidget* GtkWebWindow::OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

Status GtkWebWindow::Navigate(const std::string& url) {
  if (!view_) return WindowGone();
  if (url.empty()) return MakeError("WINDOW", "empty address");
  if (clearing_workers_) {
    deferred_url_ = url;  // the latest wins, as a newer load would replace an older one
    return Ok();
  }
  webkit_web_view_load_uri(view_, url.c_str());
  return Ok();
}

std::optional<std::string> GtkWebWindow::CurrentUrl() const {
  if (!view_) return std::nullopt;
  const char* uri = webkit_web_view_get_uri(view_);
  if (!uri) return std::nullopt;
  return std::string(uri);
}

bool GtkWebWindow::Loading() const { return view_ && (deferred_url_ || webkit_web_view_is_loading(view_)); }

Status GtkWebWindow::Show() {
  if (!window_) return WindowGone();
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_present(window_);
  return Ok();
}

Status GtkWebWindow::Hide() {
  if (!window_) return WindowGone();
  gtk_widget_hide(GTK_WIDGET(window_));
  return Ok();
}

void GtkWebWindow::EvaluateScript(const std::string& script, Done done) {
  if (!view_) return done(WindowGone());
  // The value of the script is not wanted, and some values (promises, nodes) cannot be carried
  // back; ending on undefined keeps a successful script a success.
  const std::string source = script + "\n;undefined";
  auto* holder = new Done(std::move(done));
  webkit_web_view_evaluate_javascript(
      view_, source.c_str(), static_cast<gssize>(source.size()), WorldOrNull(), nullptr, nullptr,
      [](GObject* object, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> done(static_cast<Done*>(data));
        g_autoptr(GError) error = nullptr;
        g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, &error);
        if (!value) return (*done)(MakeError("WINDOW", error ? error->message : "the script failed"));
        (*done)(Ok());
      },
      holder);
}

void GtkWebWindow::ClearData(WebKitWebsiteDataTypes types, const char* what, Done done) {
  if (!view_) return done(WindowGone());
  WebKitWebsiteDataManager* manager = webkit_web_view_get_website_data_manager(view_);
  struct Holder {
    Done done;
    std::string what;
  };
  auto* holder = new Holder{std::move(done), what};
  webkit_website_data_manager_clear(
      manager, types, 0, nullptr,
      [](GObject* object, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Holder> holder(static_cast<Holder*>(data));
        g_autoptr(GError) error = nullptr;
        if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(object), result, &error)) {
          return holder->done(MakeError("WINDOW", error ? error->message : holder->what));
        }
        holder->done(Ok());
      },
      holder);
}

void GtkWebWindow::RemoveWebsiteData(Done done) {
  ClearData(WEBKIT_WEBSITE_DATA_ALL, "the website data could not be removed", std::move(done));
}

void GtkWebWindow::RemoveServiceWorkers(Done done) {
  ClearData(WEBKIT_WEBSITE_DATA_SERVICE_WORKER_REGISTRATIONS, "the service workers could not be removed",
            std::move(done));
}

Status GtkWebWindow::PrintPage() {
  if (!view_) return WindowGone();
  // The print dialog runs its own loop; it opens once the command has answered, so no command
  // is handled from inside another.
  struct Job {
    WebKitWebView* view;
    GtkWindow* parent;
    std::string world;
  };
  auto* job = new Job{WEBKIT_WEB_VIEW(g_object_ref(view_)), GTK_WINDOW(g_object_ref(window_)),
                      WorldOrNull() ? WorldOrNull() : ""};
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        g_autoptr(WebKitPrintOperation) operation = webkit_print_operation_new(job->view);
        g_signal_connect_data(operation, "failed", G_CALLBACK(TellPrintFailed), new std::string(job->world),
                              [](gpointer world, GClosure*) { delete static_cast<std::string*>(world); },
                              GConnectFlags{});
        webkit_print_operation_run_dialog(operation, job->parent);
        return G_SOURCE_REMOVE;
      },
      job,
      [](gpointer data) {
        auto* job = static_cast<Job*>(data);
        g_object_unref(job->view);
        g_object_unref(job->parent);
        delete job;
      });
  return Ok();
}

void GtkWebWindow::Emit(const std::string& event, const Json& payload) {
  if (!view_) return;
  const std::string script = "globalThis.__zolviraShellEvent && globalThis.__zolviraShellEvent(" + AsciiJson(event) +
                             ", " + AsciiJson(payload) + ");\nundefined";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), WorldOrNull(),
                                      nullptr, nullptr, nullptr, nullptr);
}

}  // namespace zolvira

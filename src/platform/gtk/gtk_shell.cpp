#include "platform/gtk/gtk_shell.h"

#include "platform/gtk/asset_scheme.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string_view>

namespace zolvira {
namespace {

// The engine and its bridge live in this world of the agency's pages, where the pages' own
// scripts cannot reach them.
constexpr char kEngineWorld[] = "zolvira-engine";

std::string AsciiJson(const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); }

WebKitWebContext* MakeContext(const std::filesystem::path& data, const std::filesystem::path& cache) {
  std::error_code ignored;  // WebKit makes the folders itself when these fail
  std::filesystem::create_directories(data, ignored);
  std::filesystem::create_directories(cache, ignored);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                               (data / "cookies.sqlite").c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  return context;
}

// Whether the machine has a GPU that WebKit can draw with: a DRM render node. Without one (a
// virtual display, a machine without graphics) WebKit's GPU painting runs on GL emulated by
// the CPU, and a frame of the main page takes hundreds of milliseconds.
bool HasRenderNode() {
  std::error_code error;
  std::filesystem::directory_iterator entry("/dev/dri", error), end;
  for (; !error && entry != end; entry.increment(error)) {
    if (entry->path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

// Runs `work` once, from the default main context when nothing more urgent is pending.
void RunWhenIdle(std::function<void()> work) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

std::string MainSettingsScript(const Settings& settings) {
  Json services = Json::object();
  services["mapService"] = settings.map_service;
  services["geoService"] = settings.geo_service;
  services["geoKey"] = settings.geo_key;
  services["cadastreWms"] = {{"url", settings.cadastre_wms.url},
                             {"layers", settings.cadastre_wms.layers},
                             {"queryLayers", settings.cadastre_wms.query_layers},
                             {"infoFormat", settings.cadastre_wms.info_format}};
  services["streetStyle"] = settings.street_style;

  return "globalThis.__zolviraSettings = Object.freeze(" + AsciiJson(services) + ");";
}

// Off unless asked for: the pages' messages can carry what the user looked up.
bool ConsoleWanted() {
  const char* wanted = g_getenv("ZOLVIRA_CONSOLE");
  return wanted && std::string_view(wanted) == "1";
}

Result<std::unique_ptr<GtkShell>> GtkShell::Create(const Settings& settings, const Dispatcher& dispatcher) {
  std::unique_ptr<GtkShell> shell(new GtkShell(settings, dispatcher));
  if (auto status = shell->Init(); !status.ok()) return status.error();
  return shell;
}

Status GtkShell::Init() {
  auto bridge = ReadAsset("scripts/bridge.js");
  if (!bridge) return MakeError("WINDOW", "the bridge script is missing from the build");
  Json bridge_config = {{"version", settings_.version}};
  bridge_script_ = "globalThis.__zolviraBridgeConfig = " + AsciiJson(bridge_config) + ";\n" + *bridge;
  if (auto engine = ReadAsset("engine/engine.js")) {
    Json engine_config = {{"domain", settings_.domain}};
    engine_script_ = "globalThis.__zolviraEngineConfig = " + AsciiJson(engine_config) + ";\n" + *engine;
  }

  // Without a GPU the pages are painted by WebKit on the CPU, several times faster than on
  // emulated GL; composited as before. Read by the web processes, so set before the first starts;
  // a value already in the environment is kept.
  if (!HasRenderNode()) g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  app_context_ = MakeContext(settings_.data_dir / "webkit" / "app", settings_.cache_dir / "webkit" / "app");
  // The agency's context is made with the hidden windows, after the main page has started.
  RegisterAssetScheme(app_context_, MainContentSecurityPolicy(settings_), settings_.data_dir);

  // The simulated agency (tests, demo) has its own certificate: accepted for its hosts only.
  if (settings_.trust_certificate) {
    g_autoptr(GError) error = nullptr;
    trust_certificate_ = g_tls_certificate_new_from_file(settings_.trust_certificate->c_str(), &error);
    if (!trust_certificate_) {
      return MakeError("FILE", "trust certificate " + settings_.trust_certificate->string() + ": " +
                                   (error ? error->message : "cannot be read"));
    }
    TrustOn(app_context_);
  }

  if (settings_.automation) {
    webkit_web_context_set_automation_allowed(app_context_, TRUE);
    g_signal_connect(app_context_, "automation-started", G_CALLBACK(OnAutomationStarted), this);
  }
  return Ok();
}

void GtkShell::TrustOn(WebKitWebContext* context) {
  if (!trust_certificate_) return;
  for (const std::string& host : settings_.trust_hosts) {
    webkit_web_context_allow_tls_certificate_for_host(context, trust_certificate_, host.c_str());
  }
}

GtkShell::~GtkShell() {
  public_.reset();
  portal_.reset();
  main_.reset();
  if (app_context_) {
    g_signal_handlers_disconnect_by_data(app_context_, this);
    g_object_unref(app_context_);
  }
  if (agency_context_) g_object_unref(agency_context_);
  if (trust_certificate_) g_object_unref(trust_certificate_);
}

std::unique_ptr<GtkWebWindow> GtkShell::MakeWindow(WebKitWebContext* context, WebWindowOptions options) {
  return std::make_unique<GtkWebWindow>(
      context, std::move(options),
      [this](GtkWebWindow& window, const std::string& command, const std::string& args,
             std::function<void(BridgeAnswer)> reply) { OnMessage(window, command, args, std::move(reply)); });
}

void GtkShell::OnMessage(GtkWebWindow& window, const std::string& command, const std::string& args_json,
                         std::function<void(BridgeAnswer)> reply) {
  // The origin is what the web view shows in its top frame, read here, never sent by the page.
  Caller caller{window.Label(), window.CurrentUrl()};
  if (!first_answer_marked_ && &window == main_.get()) {
    first_answer_marked_ = true;
    // ZOLVIRA_START_MARK names a file that gets the wall-clock time (ns since the epoch) of the
    // main page's first answer: the start-up benchmark's end mark. Nothing of the call is written.
    const char* mark = g_getenv("ZOLVIRA_START_MARK");
    std::string file = mark && *mark ? mark : "";
    reply = [reply = std::move(reply), then = std::move(on_first_call_), file = std::move(file)](BridgeAnswer answer) {
      reply(std::move(answer));
      if (!file.empty()) {
        if (FILE* out = std::fopen(file.c_str(), "w")) {
          std::fprintf(out, "%lld\n", static_cast<long long>(g_get_real_time()) * 1000LL);
          std::fclose(out);
        }
      }
      // What waits for the first answer (the hidden windows) runs once the loop is idle, so that
      // the page's next calls, already on their way, are answered first.
      if (then) RunWhenIdle(then);
    };
  }
  dispatcher_.Dispatch(caller, command, args_json, std::move(reply));
}

Status GtkShell::OpenMainWindow(std::function<void()> on_destroyed) {
  WebWindowOptions options;
  options.label = "main";
  options.title = settings_.product_name;
  options.width = 1280;
  options.height = 820;
  options.min_width = 900;
  options.min_height = 540;
  options.header_bar = true;
  options.assets_only = true;
  options.controlled_by_automation = settings_.automation;
  options.console_to_stdout = ConsoleWanted();
  options.scripts = {bridge_script_, MainSettingsScript(settings_)};
  main_ = MakeWindow(app_context_, std::move(options));
  main_->SetDestroyHandler(std::move(on_destroyed));
  if (auto status = main_->Navigate(kMainPageUrl); !status.ok()) return status;
  return main_->Show();
}

Status GtkShell::BuildHiddenWindows() {
  if (!agency_context_) {
    agency_context_ = MakeContext(settings_.data_dir / "webkit" / "agency", settings_.cache_dir / "webkit" / "agency");
    TrustOn(agency_context_);
  }
  std::vector<std::string> scripts = {bridge_script_};
  if (engine_script_) {
    scripts.push_back(*engine_script_);
  } else {
    std::cerr << "zolvira: this build has no portal engine; the agency's pages get only the bridge\n";
  }

  // The hidden windows stay on the agency's four hosts.
  const std::vector<std::string> sites = {settings_.hosts.telematic, settings_.hosts.sister, settings_.hosts.login,
                                          settings_.hosts.portal};
  WebWindowOptions portal;
  portal.label = "portal";
  portal.sites = sites;
  portal.title = "Agenzia delle Entrate";
  portal.width = 1040;
  portal.height = 820;
  portal.hide_on_close = true;
  portal.header_bar = true;
  // The agency's pages are plain forms, shown only for a sign-in by hand: no GPU needed.
  portal.accelerated = false;
  portal.world = kEngineWorld;
  portal.scripts = scripts;
  portal_ = MakeWindow(agency_context_, std::move(portal));

  WebWindowOptions public_options;
  public_options.label = "public";
  public_options.sites = sites;
  public_options.hide_on_close = true;
  public_options.accelerated = false;
  public_options.world = kEngineWorld;
  public_options.scripts = std::move(scripts);
  public_ = MakeWindow(agency_context_, std::move(public_options));

  if (auto status = portal_->Navigate(settings_.TelematicEntry()); !status.ok()) return status;
  return public_->Navigate("about:blank");
}

WebWindow* GtkShell::Find(const std::string& label) {
  GtkWebWindow* window = label == "main" ? main_.get()
                         : label == "portal" ? portal_.get()
                         : label == "public" ? public_.get()
                                             : nullptr;
  return window && !window->destroyed() ? window : nullptr;
}

void GtkShell::OnAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* me = static_cast<GtkShell*>(self);
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(me->settings_.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, me->settings_.product_name.c_str());
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(OnAutomationCreateWebView), self);
}

// The driver gets the main window: the only browsing context it may control.
WebKitWebView* GtkShell::OnAutomationCreateWebView(WebKitAutomationSession*, gpointer self) {
  auto* me = static_cast<GtkShell*>(self);
  return me->main_ && !me->main_->destroyed() ? me->main_->view() : nullptr;
}

}  // namespace zolvira

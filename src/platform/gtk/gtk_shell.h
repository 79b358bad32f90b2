// The three windows on WebKitGTK: the main window on the built-in assets, and the hidden portal
// and public windows on the agency's sites, each page's bridge wired to the dispatcher.
#pragma once

#include "platform/gtk/web_window_gtk.h"
#include "platform/web_window.h"
#include "shell/dispatcher.h"
#include "shell/settings.h"

#include <functional>
#include <memory>

namespace zolvira {

// The main window's first script: the map services' addresses and the geo key, as
// `globalThis.__zolviraSettings` (a frozen object), written as JSON.
std::string MainSettingsScript(const Settings& settings);

// ZOLVIRA_CONSOLE=1: the main window's console messages go to the standard output.
bool ConsoleWanted();

class GtkShell : public WindowDirectory {
 public:
  // Makes the application's web context (the zolvira:// scheme, automation when asked), with the
  // trusted certificate; the agency's (the portal session's cookies) is made by BuildHiddenWindows.
  // Errors: FILE for an unreadable certificate, WINDOW for a missing built-in script.
  static Result<std::unique_ptr<GtkShell>> Create(const Settings& settings, const Dispatcher& dispatcher);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  // Builds the main window on index.html and shows it; `on_destroyed` runs when it is gone.
  Status OpenMainWindow(std::function<void()> on_destroyed);
  // The setup step: the hidden "portal" window (loading the telematic entry at once) and the
  // hidden "public" window on about:blank, both carrying the engine.
  Status BuildHiddenWindows();

  // Runs once, after the main page's first call has been answered.
  void SetFirstCallHandler(std::function<void()> handler) { on_first_call_ = std::move(handler); }

  GtkWebWindow* MainWindow() const { return main_.get(); }
  GtkWebWindow* PortalWindow() const { return portal_.get(); }
  GtkWebWindow* PublicWindow() const { return public_.get(); }

  // A window that does not exist, or whose native window is gone, is nullptr.
  WebWindow* Find(const std::string& label) override;

 private:
  GtkShell(const Settings& settings, const Dispatcher& dispatcher) : settings_(settings), dispatcher_(dispatcher) {}
  Status Init();
  void OnMessage(GtkWebWindow& window, const std::string& command, const std::string& args_json,
                 std::function<void(BridgeAnswer)> reply);
  static void OnAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* OnAutomationCreateWebView(WebKitAutomationSession*, gpointer self);
  std::unique_ptr<GtkWebWindow> MakeWindow(WebKitWebContext* context, WebWindowOptions options);
  // Accepts the simulated agency's certificate for its hosts on `context`, when there is one.
  void TrustOn(WebKitWebContext* context);

  const Settings& settings_;
  const Dispatcher& dispatcher_;
  WebKitWebContext* app_context_ = nullptr;
  WebKitWebContext* agency_context_ = nullptr;  // made with the hidden windows
  GTlsCertificate* trust_certificate_ = nullptr;
  std::string bridge_script_;
  std::optional<std::string> engine_script_;
  std::unique_ptr<GtkWebWindow> main_, portal_, public_;
  bool first_answer_marked_ = false;
  std::function<void()> on_first_call_;
};

}  // namespace zolvira

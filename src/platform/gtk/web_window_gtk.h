// A GTK window holding one WebKit web view: the WebWindow the shell's logic drives.
#pragma once

#include "platform/web_window.h"
#include "shell/dispatcher.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zolvira {

struct WebWindowOptions {
  std::string label;
  std::string title;              // empty: no title
  int width = 0, height = 0;      // 0: the toolkit's default
  int min_width = 0, min_height = 0;
  bool hide_on_close = false;     // closing hides instead of destroying
  bool header_bar = false;        // a native header bar carrying the title and window buttons
  bool assets_only = false;       // navigation stays on the built-in assets
  bool controlled_by_automation = false;
  bool accelerated = true;        // false: drawn without the GPU (windows seldom or never shown)
  bool console_to_stdout = false; // the page's console messages on the standard output (debugging)
  // Not empty: a window on the agency's sites, these authorities ("host" or "host:port", https).
  // Its top-level pages stay on them, it downloads nothing (every download cancelled, answers
  // it cannot show or that come as attachments dropped), service workers are off and their
  // registrations are removed before its first load, and its title names the host it shows.
  std::vector<std::string> sites;
  // The script world of the bridge and the injected scripts; empty: the page's own world.
  std::string world;
  // Injected in order into every top-frame page at document start, in `world`.
  std::vector<std::string> scripts;
};

class GtkWebWindow : public WebWindow {
 public:
  // A call from the page's bridge: the command, its arguments as JSON text, and where its answer
  // goes (once; the window chooses how the answer travels to the page).
  using MessageHandler = std::function<void(GtkWebWindow& window, const std::string& command,
                                            const std::string& args_json, std::function<void(BridgeAnswer)> reply)>;
  using LoadHandler = std::function<void(const std::string& url)>;

  GtkWebWindow(WebKitWebContext* context, WebWindowOptions options, MessageHandler on_message);
  ~GtkWebWindow() override;
  GtkWebWindow(const GtkWebWindow&) = delete;
  GtkWebWindow& operator=(const GtkWebWindow&) = delete;

  // Called with the address of every page that finished loading (failed loads are not told).
  void SetLoadHandler(LoadHandler handler) { on_load_ = std::move(handler); }
  // Called once when the native window is gone.
  void SetDestroyHandler(std::function<void()> handler) { on_destroy_ = std::move(handler); }

  WebKitWebView* view() const { return view_; }
  GtkWindow* window() const { return window_; }
  bool destroyed() const { return window_ == nullptr; }

  const std::string& Label() const override { return options_.label; }
  Status Navigate(const std::string& url) override;
  std::optional<std::string> CurrentUrl() const override;
  bool Loading() const override;
  Status Show() override;
  Status Hide() override;
  void EvaluateScript(const std::string& script, Done done) override;
  void RemoveWebsiteData(Done done) override;
  void RemoveServiceWorkers(Done done) override;
  Status PrintPage() override;
  void Emit(const std::string& event, const Json& payload) override;

 private:
  static gboolean OnScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer self);
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  static gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
  static void OnDestroy(GtkWidget*, gpointer self);
  static void OnViewClose(WebKitWebView*, gpointer self);
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self);
  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit,
                                gpointer self);
  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer self);

  bool Guarded() const { return !options_.sites.empty(); }
  // An address a top-level page of a guarded window may have.
  bool OnSites(const char* uri) const;
  bool DecideResponse(WebKitResponsePolicyDecision* decision);
  void NameHost(const char* uri);
  // Removes website data of `types` from the view's context.
  void ClearData(WebKitWebsiteDataTypes types, const char* what, Done done);

  const char* WorldOrNull() const { return options_.world.empty() ? nullptr : options_.world.c_str(); }

  WebWindowOptions options_;
  MessageHandler on_message_;
  LoadHandler on_load_;
  std::function<void()> on_destroy_;
  GtkWindow* window_ = nullptr;   // owned by GTK; nullptr once destroyed
  WebKitWebView* view_ = nullptr; // owned by the window
  WebKitUserContentManager* content_ = nullptr;  // our reference
  WebKitWebContext* context_ = nullptr;          // our reference
  GtkWidget* header_bar_ = nullptr;              // owned by the window
  bool load_failed_ = false;
  // A guarded window's first loads wait until the old service workers are gone.
  bool clearing_workers_ = false;
  std::optional<std::string> deferred_url_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // callbacks hold it weakly
};

}  // namespace zolvira

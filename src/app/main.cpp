// Zolvira: reads the settings, wires the shell's logic to the GTK platform, runs the loop.
#include "platform/gtk/asset_scheme.h"
#include "platform/gtk/desktop_gtk.h"
#include "platform/gtk/glib_scheduler.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/secret_store_gtk.h"
#include "shell/command_table.h"
#include "shell/core_commands.h"
#include "shell/dispatcher.h"
#include "shell/file_commands.h"
#include "shell/portal.h"
#include "shell/portal_commands.h"
#include "shell/settings.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

namespace {

std::optional<std::string> Env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

zolvira::SettingsSources SourcesFromEnvironment() {
  zolvira::SettingsSources sources;
  sources.config_path = Env("ZOLVIRA_CONFIG");
  sources.xdg_data_home = Env("XDG_DATA_HOME");
  sources.xdg_cache_home = Env("XDG_CACHE_HOME");
  sources.home = Env("HOME");
  sources.downloads = zolvira::UserDownloadsFolder();
  return sources;
}

int Fail(const std::string& why) {
  std::cerr << "error while running the app: " << why << "\n";
  return EXIT_FAILURE;
}

zolvira::Result<zolvira::PortalScripts> LoadPortalScripts() {
  zolvira::PortalScripts scripts;
  const std::pair<const char*, std::string*> files[] = {{"shell-scripts/login.js", &scripts.login},
                                                        {"shell-scripts/run_job.js", &scripts.run_job},
                                                        {"shell-scripts/cancel_job.js", &scripts.cancel_job}};
  for (const auto& [name, text] : files) {
    auto found = zolvira::ReadAsset(name);
    if (!found) return zolvira::MakeError("WINDOW", std::string(name) + " is missing from the build");
    *text = std::move(*found);
  }
  return scripts;
}

struct Setup {
  zolvira::GtkShell* shell;
  zolvira::Portal* portal;
  GMainLoop* loop;
  int* status;
};

// The setup step, once the loop runs: the hidden windows, their page loads told to the portal.
gboolean RunSetup(gpointer data) {
  auto* setup = static_cast<Setup*>(data);
  if (auto built = setup->shell->BuildHiddenWindows(); !built.ok()) {
    *setup->status = Fail(built.error().message);
    g_main_loop_quit(setup->loop);
    return G_SOURCE_REMOVE;
  }
  zolvira::Portal* portal = setup->portal;
  setup->shell->PortalWindow()->SetLoadHandler([portal](const std::string& url) { portal->OnPortalLoad(url); });
  setup->shell->PublicWindow()->SetLoadHandler([portal](const std::string& url) { portal->OnPublicLoad(url); });
  portal->Start();
  return G_SOURCE_REMOVE;
}

// The setup step waits for two things: the keyring's answer and the main page's first call.
struct StartGate {
  Setup* setup;
  int waiting;
  bool page_called = false;
  bool ran = false;

  void Done() {
    if (--waiting == 0 && !ran) {
      ran = true;
      RunSetup(setup);
    }
  }
  void MainPageCalled() {
    if (page_called) return;
    page_called = true;
    Done();
  }
  static gboolean OnLatest(gpointer data) {
    static_cast<StartGate*>(data)->MainPageCalled();
    return G_SOURCE_REMOVE;
  }
};

constexpr guint kHiddenWindowsLatestMs = 3000;

}  // namespace

int main(int argc, char** argv) {
  bool automation = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) automation = true;
  }

  // The program's name is the desktop file's id, so the desktop matches the window to its
  // launcher and icon on X11 and Wayland alike.
  g_set_prgname("it.zolvira.Zolvira");
  if (!gtk_init_check(&argc, &argv)) return Fail("cannot open the display");
  gtk_window_set_default_icon_name("it.zolvira.Zolvira");

  auto loaded = zolvira::LoadSettings(SourcesFromEnvironment());
  if (!loaded.ok()) return Fail(loaded.error().message);
  zolvira::Settings settings = std::move(loaded).value();
  settings.automation = automation;

  auto portal_scripts = LoadPortalScripts();
  if (!portal_scripts.ok()) return Fail(portal_scripts.error().message);

  zolvira::GlibScheduler scheduler;
  // The dispatcher reads the table at every call, so it may exist before the commands do.
  zolvira::CommandTable commands;
  const zolvira::Dispatcher dispatcher(commands, settings);

  // The credentials are asked of the keyring first, without waiting for its answer: a locked
  // keyring shows its unlock prompt, and the window must go on drawing and answering meanwhile.
  // Until the answer the session stays "checking" and the hidden windows wait (below), so that no
  // automatic sign-in runs without the credentials kept.
  zolvira::SecretStoreGtk secret_store(settings.app_id);
  bool keyring_done = false;
  std::function<void()> keyring_answered;  // set below, once the portal exists
  secret_store.LoadInBackground([&keyring_done, &keyring_answered](const zolvira::SecretStoreGtk::Loaded&) {
    keyring_done = true;
    if (keyring_answered) keyring_answered();
  });

  // The shell's contexts, then at once the main window on index.html, so that its web process
  // starts while the rest is wired: no command is handled before the loop runs, so the commands
  // are all in place before the page can call one. The hidden windows would keep the process
  // alive: the main window's end is the application's end.
  auto created = zolvira::GtkShell::Create(settings, dispatcher);
  if (!created.ok()) return Fail(created.error().message);
  auto shell = std::move(created).value();
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  int status = EXIT_SUCCESS;
  if (auto opened = shell->OpenMainWindow([loop] { g_main_loop_quit(loop); }); !opened.ok()) {
    return Fail(opened.error().message);
  }

  // The desktop's facilities: opener, file manager, dialogs, printing.
  zolvira::GtkDesktop desktop(shell->MainWindow()->window());

  // The shared state; its credentials come when the keyring answers, before the hidden windows.
  zolvira::Portal portal(settings, *shell, scheduler, secret_store, std::move(portal_scripts).value());

  // The commands: the core's stand-ins first, replaced by the real ones registered after.
  zolvira::RegisterCoreCommands(commands);
  zolvira::RegisterFileCommands(commands, {settings, desktop, *shell, scheduler});
  zolvira::RegisterPortalCommands(commands, portal);

  // Setup once the keyring has answered (or been given up on), with the credentials kept unless
  // the person saved or forgot some meanwhile (theirs are newer); and once the main page has had
  // its first answer, so that the hidden windows' web processes do not start while the main page
  // is loading (or after kHiddenWindowsLatestMs, should the page never call).
  Setup setup{shell.get(), &portal, loop, &status};
  StartGate gate{&setup, 2};
  keyring_answered = [&gate, &portal] {
    if (portal.shared().credentials_version == 0) {
      if (const auto problem = portal.credentials().LoadAtStart()) {
        std::cerr << "zolvira: the kept credentials could not be read: " << problem->message << "\n";
      }
    }
    gate.Done();
  };
  if (keyring_done) keyring_answered();
  shell->SetFirstCallHandler([&gate] { gate.MainPageCalled(); });
  g_timeout_add(kHiddenWindowsLatestMs, StartGate::OnLatest, &gate);

  g_main_loop_run(loop);
  // SISTER admits one session per user: ours is closed so that the person's own browser is not
  // locked out, each page of the close bounded so that a portal that does not answer cannot
  // hold the quit.
  bool closed = false;
  portal.session().CloseAgencySessions(zolvira::SessionTracker::kQuitCloseStep, [&closed, loop] {
    closed = true;
    g_main_loop_quit(loop);
  });
  if (!closed) g_main_loop_run(loop);
  shell.reset();
  g_main_loop_unref(loop);
  return status;
}

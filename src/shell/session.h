// The access to the reserved area as the shell sees it from the pages the portal window loads.
#pragma once

#include "platform/scheduler.h"
#include "platform/web_window.h"
#include "shell/portal_url.h"
#include "shell/settings.h"
#include "shell/shared.h"

#include <functional>
#include <string>
#include <vector>

namespace zolvira {

// What the session tracking asks of the sign-in.
class SignInControl {
 public:
  virtual ~SignInControl() = default;
  // Runs the automatic sign-in for a login page just loaded; `started` tells whether an attempt
  // was handed to the page.
  virtual void StartAutomatic(std::function<void(bool started)> decided) = 0;
  // abandon_sign_in without the attempt check.
  virtual void AbandonAny() = 0;
};

class SessionTracker {
 public:
  static constexpr auto kCheckingWatch = std::chrono::seconds(45);
  static constexpr auto kHomeHop = std::chrono::milliseconds(2500);
  // How long each page of the close of the agency's sessions may take: at sign-out, and at quit,
  // where a portal that does not answer must not hold the application open.
  static constexpr auto kCloseStep = std::chrono::milliseconds(3000);
  static constexpr auto kQuitCloseStep = std::chrono::milliseconds(1500);

  // `sign_in` is used only once pages load, so it may be built after the tracker.
  SessionTracker(Shared& shared, const Settings& settings, WindowDirectory& windows, Scheduler& scheduler,
                 SignInControl& sign_in);
  SessionTracker(const SessionTracker&) = delete;
  SessionTracker& operator=(const SessionTracker&) = delete;

  const std::string& State() const { return shared_.session_state; }
  // Stores the state, tells the main window ("session", also when unchanged), runs the watch.
  void SetSession(const std::string& state);
  // Disarms older watches; while "checking", ends in "unreachable" unless something settles in 45 s.
  void RunCheckingWatch();
  // The portal window loads `url`; failures are ignored (the checking watch covers them).
  void NavigatePortal(const std::string& url);

  void OnPortalLoad(const std::string& url);
  void OnPublicLoad(const std::string& url);

  Status PortalShow();
  void PortalRecheck();
  void SignOut(std::function<void(Status)> done);
  // Ends the agency's sessions that the portal window may hold: SISTER's close of sessions, then
  // the sign-on's logout, one page after the other, each given `step` to load. Nothing is loaded
  // when no reserved-area page was reached since the last close. `done` runs once, always.
  void CloseAgencySessions(std::chrono::milliseconds step, std::function<void()> done);
  bool Closing() const { return closing_.active; }

  const AgencyPages& pages() const { return pages_; }

 private:
  Shared& shared_;
  const Settings& settings_;
  WindowDirectory& windows_;
  Scheduler& scheduler_;
  SignInControl& sign_in_;
  AgencyPages pages_;
  Scheduler::TimerId watch_timer_ = 0;
  Scheduler::TimerId hop_timer_ = 0;
  // Whether a reserved area was reached, so that there may be an agency session to close.
  bool opened_ = false;
  struct CloseRun {
    bool active = false;
    std::vector<std::string> pages;
    std::size_t next = 0;
    std::chrono::milliseconds step{0};
    Scheduler::TimerId timer = 0;
    std::function<void()> done;
  } closing_;
  void CloseNext();
  void RemoveDataAfterClose(std::function<void(Status)> done);
};

}  // namespace zolvira

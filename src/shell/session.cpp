#include "shell/session.h"

#include <memory>
#include <utility>

namespace zolvira {

SessionTracker::SessionTracker(Shared& shared, const Settings& settings, WindowDirectory& windows,
                               Scheduler& scheduler, SignInControl& sign_in)
    : shared_(shared),
      settings_(settings),
      windows_(windows),
      scheduler_(scheduler),
      sign_in_(sign_in),
      pages_(settings.hosts) {}

void SessionTracker::SetSession(const std::string& state) {
  shared_.session_state = state;
  if (WebWindow* main = windows_.Find("main")) main->Emit("session", Json(state));
  RunCheckingWatch();
}

void SessionTracker::RunCheckingWatch() {
  const std::uint64_t generation = ++shared_.checking_generation;
  // The generation alone disarms an older watch; cancelling it too keeps the timers few.
  scheduler_.Cancel(watch_timer_);
  watch_timer_ = 0;
  if (shared_.session_state != "checking") return;
  watch_timer_ = scheduler_.After(kCheckingWatch, [this, generation] {
    watch_timer_ = 0;
    if (shared_.checking_generation != generation || shared_.session_state != "checking") return;
    sign_in_.AbandonAny();
    SetSession("unreachable");
  });
}

void SessionTracker::NavigatePortal(const std::string& url) {
  WebWindow* portal = windows_.Find("portal");
  if (!portal) return;
  // Ignored on purpose: a load that never happens ends in "unreachable" through the watch.
  (void)portal->Navigate(url);
}

void SessionTracker::OnPortalLoad(const std::string& url) {
  if (closing_.active) {
    // The pages of the close are no session news: no sign-in on a login page, no hop from home.
    CloseNext();
    shared_.portal_loads.Send(url);
    return;
  }
  RunCheckingWatch();

  if (pages_.IsReservedArea(url)) {
    opened_ = true;
    shared_.sign_in_pause = false;
    // A page change ends the login script, so an attempt still in flight can only be stale; its
    // timer would otherwise turn this open session into "login".
    shared_.ForgetAttempt(scheduler_);
    const std::string previous = shared_.session_state;
    SetSession("ready");
    if (previous != "ready") {
      // Window failures have no caller to answer here; the session state already tells the page.
      if (WebWindow* portal = windows_.Find("portal")) (void)portal->Hide();
      if (WebWindow* main = windows_.Find("main")) (void)main->Show();
    }
  } else if (pages_.IsLoginHost(url)) {
    sign_in_.StartAutomatic([this](bool started) {
      if (!started) SetSession("login");
    });
  } else if (pages_.IsOtherLoginPage(url)) {
    NavigatePortal(settings_.LoginPage());
  } else if (pages_.IsPortalHost(url)) {
    // One hop at a time: a newer home page load restarts the wait.
    scheduler_.Cancel(hop_timer_);
    hop_timer_ = scheduler_.After(kHomeHop, [this] {
      hop_timer_ = 0;
      WebWindow* portal = windows_.Find("portal");
      if (!portal) return;
      const auto current = portal->CurrentUrl();
      if (current && pages_.IsPortalHost(*current)) NavigatePortal(settings_.TelematicEntry());
    });
  }

  shared_.portal_loads.Send(url);
}

void SessionTracker::OnPublicLoad(const std::string& url) { shared_.public_loads.Send(url); }

Status SessionTracker::PortalShow() {
  WebWindow* portal = windows_.Find("portal");
  if (!portal) return MakeError("PORTAL_MISSING");
  if (shared_.session_state == "login" && !shared_.attempt_in_flight) {
    const auto current = portal->CurrentUrl();
    if (!current || !pages_.IsLoginHost(*current)) NavigatePortal(settings_.LoginPage());
  }
  if (Status shown = portal->Show(); !shown) return MakeError("WINDOW", shown.error().message);
  return Ok();
}

void SessionTracker::PortalRecheck() {
  SetSession("checking");
  NavigatePortal(settings_.TelematicEntry());
}

void SessionTracker::CloseAgencySessions(std::chrono::milliseconds step, std::function<void()> done) {
  if (closing_.active) {
    // One close at a time: a second caller waits for the one under way.
    closing_.done = [first = std::move(closing_.done), second = std::move(done)] {
      first();
      second();
    };
    return;
  }
  if (!opened_ || !windows_.Find("portal")) return done();
  closing_ = CloseRun{true, {settings_.SisterCloseSessions(), settings_.SignOnLogout()}, 0, step, 0, std::move(done)};
  CloseNext();
}

void SessionTracker::CloseNext() {
  scheduler_.Cancel(closing_.timer);
  closing_.timer = 0;
  WebWindow* portal = windows_.Find("portal");
  if (!portal || closing_.next >= closing_.pages.size()) {
    opened_ = false;
    std::function<void()> done = std::move(closing_.done);
    closing_ = CloseRun{};
    if (done) done();
    return;
  }
  const std::string& page = closing_.pages[closing_.next++];
  // A page that cannot be loaded or does not load in time is passed over: the rest still runs.
  if (!portal->Navigate(page)) return CloseNext();
  closing_.timer = scheduler_.After(closing_.step, [this] {
    closing_.timer = 0;
    CloseNext();
  });
}

void SessionTracker::SignOut(std::function<void(Status)> done) {
  if (!windows_.Find("portal")) return done(MakeError("PORTAL_MISSING"));
  CloseAgencySessions(kCloseStep, [this, done = std::move(done)]() mutable { RemoveDataAfterClose(std::move(done)); });
}

void SessionTracker::RemoveDataAfterClose(std::function<void(Status)> done) {
  WebWindow* portal = windows_.Find("portal");
  if (!portal) return done(MakeError("PORTAL_MISSING"));
  portal->RemoveWebsiteData([this, done = std::move(done)](Status removed) {
    if (!removed) return done(MakeError("WINDOW", removed.error().message));
    shared_.ForgetAttempt(scheduler_);
    shared_.sign_in_pause = true;
    SetSession("checking");
    NavigatePortal(settings_.TelematicEntry());
    done(Ok());
  });
}

}  // namespace zolvira

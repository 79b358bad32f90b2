#include "shell/jobs.h"

#include <utility>

namespace zolvira {
namespace {

// A JSON text is a JavaScript literal; escaping everything beyond ASCII keeps line separators and
// the like from ending the literal in older engines, and bad UTF-8 is replaced, never thrown.
std::string Literal(const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); }

std::string Call(const std::string& function, const std::string& arguments) {
  return "void (\n" + function + "\n)(" + arguments + ");";
}

}  // namespace

std::optional<Service> FindService(const Settings& settings, const std::string& name) {
  const AgencyPages pages(settings.hosts);
  if (name == "risultanze") return Service{"portal", pages.telematic(), settings.TelematicEntry(), "/territorio"};
  if (name == "sister") {
    return Service{"portal", pages.sister(), "https://" + settings.hosts.sister + "/CitizenIspezioni/Vis/AccettaServizio.do",
                   "/CitizenIspezioni"};
  }
  if (name == "public") {
    return Service{"public", pages.sister(), "https://" + settings.hosts.sister + "/CitizenVisure/index.do",
                   "/CitizenVisure"};
  }
  return std::nullopt;
}

struct JobBridge::Job {
  std::string service_name;
  Service service;
  std::string kind;
  Json payload;
  Reply reply;
};

JobBridge::JobBridge(Shared& shared, const Settings& settings, WindowDirectory& windows, Scheduler& scheduler,
                     JobScripts scripts)
    : shared_(shared),
      settings_(settings),
      windows_(windows),
      scheduler_(scheduler),
      scripts_(std::move(scripts)),
      pages_(settings.hosts) {}

std::string JobBridge::RunScript(std::uint64_t job_id, const std::string& kind, const Json& payload) const {
  return Call(scripts_.run_job, Literal(job_id) + ", " + Literal(kind) + ", " + Literal(payload));
}

std::string JobBridge::CancelScript(std::uint64_t job_id) const { return Call(scripts_.cancel_job, Literal(job_id)); }

LoadListeners& JobBridge::LoadsOf(const Service& service) {
  return service.window == "public" ? shared_.public_loads : shared_.portal_loads;
}

void JobBridge::Run(const std::string& service, const std::string& kind, const Json& payload, Reply reply) {
  auto job = std::make_shared<Job>();
  job->service_name = service;
  job->kind = kind;
  job->payload = payload;
  job->reply = std::move(reply);
  // The job's limits start only when it holds the lock.
  shared_.jobs_lock.Acquire([this, job] { Start(job); });
}

void JobBridge::Start(const std::shared_ptr<Job>& job) {
  const auto finish = [this, job](Result<Json> answer) {
    // Answered before the next job gets the lock, so answers leave in the order of the jobs.
    Reply reply = std::move(job->reply);
    reply(std::move(answer));
    shared_.jobs_lock.Release();
  };
  auto service = FindService(settings_, job->service_name);
  if (!service) return finish(MakeError("UNKNOWN_SERVICE", job->service_name));
  job->service = std::move(*service);

  Try(job, false, [this, job, finish](Result<Json> first) {
    const bool retry = !first && first.error().code == "SESSION" && job->service_name != "public" &&
                       shared_.UsableCredentials() && !shared_.sign_in_pause;
    if (!retry) return finish(std::move(first));
    // Loading the starting page again lets the automatic sign-in open a new session on the way.
    Try(job, true, finish);
  });
}

void JobBridge::Try(const std::shared_ptr<Job>& job, bool forced, TryDone done) {
  WebWindow* window = windows_.Find(job->service.window);
  if (!window) return done(MakeError("PORTAL_MISSING"));
  const auto current = window->CurrentUrl();
  // A page of the service still loading is not there yet (its engine may be missing, or the page
  // before it still shown): the job loads the starting address and waits for it like any other.
  if (!forced && current && !window->Loading() && pages_.IsOn(*current, job->service.host, job->service.prefix)) {
    return RunInPage(job, *window, std::move(done));
  }
  WaitForPage(job, *window, std::move(done));
}

void JobBridge::WaitForPage(const std::shared_ptr<Job>& job, WebWindow& window, TryDone done) {
  struct Wait {
    bool over = false;
    LoadListeners::Subscription subscription = 0;
    Scheduler::TimerId timer = 0;
    TryDone done;
  };
  auto wait = std::make_shared<Wait>();
  wait->done = std::move(done);
  const std::string label = job->service.window;

  // Ends the wait once: no more addresses, no timer; gives back whom to answer.
  const auto stop = [this, wait, job]() -> TryDone {
    wait->over = true;
    LoadsOf(job->service).Unsubscribe(wait->subscription);
    scheduler_.Cancel(wait->timer);
    return std::move(wait->done);
  };
  const auto fail = [wait, stop](AppError error) {
    if (!wait->over) stop()(std::move(error));
  };

  wait->subscription = LoadsOf(job->service).Subscribe([this, job, wait, stop, fail, label](
                                                           const std::optional<std::string>& url) {
    if (wait->over) return;
    if (!url) return fail(MakeError("WINDOW"));
    const Service& service = job->service;
    if (pages_.IsOn(*url, service.host, service.prefix)) {
      TryDone done = stop();
      WebWindow* window = windows_.Find(label);
      if (!window) return done(MakeError("PORTAL_MISSING"));
      return RunInPage(job, *window, std::move(done));
    }
    if (label == "portal" && pages_.IsReservedArea(*url)) {
      // A sign-in lands on the telematic services; SISTER needs its own entry (and back).
      if (WebWindow* window = windows_.Find(label)) (void)window->Navigate(service.start);
      return;
    }
    // The load handler tries the automatic sign-in before it tells us of a login page, so only
    // an attempt already in flight is worth waiting for: usable credentials alone are not, since
    // the 30 s between two sign-ins may have kept it from starting.
    if (pages_.IsLoginHost(*url) && shared_.attempt_in_flight) return;
    if (pages_.IsLoginPage(*url)) return fail(MakeError("SESSION"));
  });
  if (wait->over) return;  // the loads had already ended
  wait->timer = scheduler_.After(kNavigation, [fail] { fail(MakeError("TIMEOUT", "navigation")); });

  // Failures of the loads that follow are not reported: the 40 s limit covers them.
  if (Status started = window.Navigate(job->service.start); !started) {
    fail(MakeError("WINDOW", started.error().message));
  }
}

void JobBridge::RunInPage(const std::shared_ptr<Job>& job, WebWindow& window, TryDone done) {
  struct Answer {
    bool over = false;
    Scheduler::TimerId timer = 0;
    TryDone done;
  };
  auto answer = std::make_shared<Answer>();
  answer->done = std::move(done);
  const std::uint64_t job_id = shared_.TakeId();
  const std::string label = job->service.window;

  shared_.pending_answers[job_id] = [this, answer](Result<Json> received) {
    if (answer->over) return;
    answer->over = true;
    scheduler_.Cancel(answer->timer);
    answer->done(std::move(received));
  };
  answer->timer = scheduler_.After(kAnswer, [this, answer, job_id, job, label] {
    if (answer->over) return;
    answer->over = true;
    shared_.pending_answers.erase(job_id);
    // The engine stops the job at its next request; nobody waits for the cancel to land.
    if (WebWindow* window = windows_.Find(label)) window->EvaluateScript(CancelScript(job_id), [](Status) {});
    answer->done(MakeError("TIMEOUT", job->kind));
  });

  window.EvaluateScript(RunScript(job_id, job->kind, job->payload), [this, answer, job_id](Status handed) {
    if (handed || answer->over) return;
    answer->over = true;
    shared_.pending_answers.erase(job_id);
    scheduler_.Cancel(answer->timer);
    answer->done(MakeError("WINDOW", handed.error().message));
  });
}

void JobBridge::OnResult(std::uint64_t job_id, bool ok, const Json& data, const std::optional<AppError>& error) {
  const auto it = shared_.pending_answers.find(job_id);
  if (it == shared_.pending_answers.end()) return;
  auto slot = std::move(it->second);
  shared_.pending_answers.erase(it);
  if (ok) return slot(data);
  slot(error ? *error : MakeError("ENGINE"));
}

void JobBridge::OnProgress(std::uint64_t job_id, const Json& step) {
  if (!shared_.pending_answers.contains(job_id)) return;
  if (WebWindow* main = windows_.Find("main")) main->Emit("progress", step);
}

}  // namespace zolvira

// Jobs for the portal engine: the right hidden window on a page of the service, the engine's run
// in that page, its answer through engine_result, one at a time.
#pragma once

#include "platform/scheduler.h"
#include "platform/web_window.h"
#include "shell/command_table.h"
#include "shell/portal_url.h"
#include "shell/settings.h"
#include "shell/shared.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zolvira {

struct Service {
  std::string window;  // "portal" or "public"
  std::string host;    // authority
  std::string start;   // the whole starting address
  std::string prefix;  // path prefix of its pages
};

// "risultanze", "sister", "public"; nothing for any other name.
std::optional<Service> FindService(const Settings& settings, const std::string& name);

// Texts of the built-in scripts evaluated in the page, each one function expression:
// run_job (jobId, kind, payload) and cancel_job (jobId).
struct JobScripts {
  std::string run_job;
  std::string cancel_job;
};

class JobBridge {
 public:
  static constexpr auto kNavigation = std::chrono::seconds(40);
  static constexpr auto kAnswer = std::chrono::seconds(180);

  JobBridge(Shared& shared, const Settings& settings, WindowDirectory& windows, Scheduler& scheduler,
            JobScripts scripts);

  // engine_run: `reply` gets the engine's answer or the job's error.
  void Run(const std::string& service, const std::string& kind, const Json& payload, Reply reply);
  // engine_result: ignored for ids that have no slot (timed out, unknown).
  void OnResult(std::uint64_t job_id, bool ok, const Json& data, const std::optional<AppError>& error);
  // engine_progress: "progress" to the main window, for jobs still waited for only.
  void OnProgress(std::uint64_t job_id, const Json& step);

  std::string RunScript(std::uint64_t job_id, const std::string& kind, const Json& payload) const;
  std::string CancelScript(std::uint64_t job_id) const;

 private:
  struct Job;
  using TryDone = std::function<void(Result<Json>)>;

  void Start(const std::shared_ptr<Job>& job);
  void Try(const std::shared_ptr<Job>& job, bool forced, TryDone done);
  void WaitForPage(const std::shared_ptr<Job>& job, WebWindow& window, TryDone done);
  void RunInPage(const std::shared_ptr<Job>& job, WebWindow& window, TryDone done);
  LoadListeners& LoadsOf(const Service& service);

  Shared& shared_;
  const Settings& settings_;
  WindowDirectory& windows_;
  Scheduler& scheduler_;
  JobScripts scripts_;
  AgencyPages pages_;
};

}  // namespace zolvira

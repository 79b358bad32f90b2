#include "shell/portal.h"

#include <utility>

namespace zolvira {

Portal::Portal(const Settings& settings, WindowDirectory& windows, Scheduler& scheduler, SecretStore& store,
               PortalScripts scripts)
    : session_(shared_, settings, windows, scheduler, sign_in_),
      sign_in_(shared_, settings, windows, scheduler, store, session_, std::move(scripts.login)),
      credentials_(shared_, settings, windows, scheduler, store, session_),
      jobs_(shared_, settings, windows, scheduler, JobScripts{std::move(scripts.run_job), std::move(scripts.cancel_job)}) {
  credentials_load_problem_ = credentials_.LoadAtStart();
}

}  // namespace zolvira

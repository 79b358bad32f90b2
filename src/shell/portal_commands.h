// The commands of the portal windows, the session, the jobs and the credentials.
#pragma once

#include "shell/command_table.h"
#include "shell/portal.h"

namespace zolvira {

// session_state, portal_show, portal_recheck, sign_out, engine_run, engine_result,
// engine_progress, credentials_status, credentials_save, credentials_forget,
// credentials_sign_in, login_result. Registered after the stubs, which they replace.
void RegisterPortalCommands(CommandTable& table, Portal& portal);

}  // namespace zolvira

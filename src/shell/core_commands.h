// The shell core's own command (dev_log) and stand-ins for the portal module's commands, so the
// whole table is declared from the start; the real registrations replace the stand-ins by name.
#pragma once

#include "shell/command_table.h"

namespace zolvira {

// Registers dev_log and the stand-ins. Call it before the other modules register theirs.
void RegisterCoreCommands(CommandTable& table);

}  // namespace zolvira

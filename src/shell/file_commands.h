// The commands of the data files, the visure archive, the exports and printing.
#pragma once

#include "platform/desktop.h"
#include "platform/scheduler.h"
#include "platform/web_window.h"
#include "shell/command_table.h"
#include "shell/settings.h"

namespace zolvira {

struct FileCommandDeps {
  const Settings& settings;
  Desktop& desktop;
  WindowDirectory& windows;
  Scheduler& scheduler;
};

// data_read, data_write, visura_store, visura_read, visura_remove, visure_export, visura_open,
// visura_save, visura_print, pdf_app_name, export_xlsx, export_save, print_page.
// The deps must outlive the table.
void RegisterFileCommands(CommandTable& table, FileCommandDeps deps);

}  // namespace zolvira

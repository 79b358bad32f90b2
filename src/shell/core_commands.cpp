/*
 * Fills the command table with one working command, dev_log, and placeholders that declare their
 * full argument lists but answer with a fixed WINDOW error. The dispatcher checks permissions and
 * arguments before it runs a handler, so a badly formed call to a placeholder is refused just like
 * one to a real command. CommandTable::Add replaces by name, so running this after the real
 * registrations would overwrite their handlers.
 */
#include "shell/core_commands.h"

namespace zolvira {
namespace {

Result<Json> NotAvailableYet(const Args&) { return MakeError("WINDOW", "not available yet"); }

void AddStub(CommandTable& table, std::string name, std::vector<ArgSpec> args) {
  table.Add(Command{std::move(name), std::move(args), SyncHandler(NotAvailableYet)});
}

// Gives the same error in asynchronous form, replying before the handler returns.
void AddAsyncStub(CommandTable& table, std::string name, std::vector<ArgSpec> args) {
  table.Add(Command{std::move(name), std::move(args),
                    AsyncHandler([](const Args& args, Reply reply) { reply(NotAvailableYet(args)); })});
}

}  // namespace

void RegisterCoreCommands(CommandTable& table) {
  // Accepted and dropped: the page may log freely without its words landing anywhere.
  table.Add(Command{"dev_log", {{"text", ArgType::kText}}, SyncHandler([](const Args&) -> Result<Json> {
                      return Json(nullptr);
                    })});

  AddStub(table, "session_state", {});
  AddStub(table, "portal_show", {});
  AddStub(table, "portal_recheck", {});
  AddStub(table, "sign_out", {});
  AddAsyncStub(table, "engine_run",
               {{"service", ArgType::kText}, {"kind", ArgType::kText}, {"payload", ArgType::kAny}});
  AddStub(table, "engine_result",
          {{"jobId", ArgType::kUInt},
           {"ok", ArgType::kBool},
           {"data", ArgType::kAny, false},
           {"error", ArgType::kError, false}});
  AddStub(table, "engine_progress", {{"jobId", ArgType::kUInt}, {"step", ArgType::kAny}});
  AddStub(table, "credentials_status", {});
  AddStub(table, "credentials_save",
          {{"username", ArgType::kText}, {"password", ArgType::kText}, {"pin", ArgType::kText}});
  AddStub(table, "credentials_forget", {});
  AddStub(table, "credentials_sign_in", {});
  // The key ok must be present but may be null: kBoolOrNull lets a null through, while a missing
  // key is refused.
  AddStub(table, "login_result", {{"attempt", ArgType::kUInt}, {"ok", ArgType::kBoolOrNull}});
}

}  // namespace zolvira

#include "shell/portal_commands.h"

#include <utility>

namespace zolvira {
namespace {

Result<Json> Answer(const Status& status) {
  if (!status) return status.error();
  return Json(nullptr);
}

std::function<void(Status)> Answering(Reply reply) {
  return [reply = std::move(reply)](Status status) { reply(Answer(status)); };
}

void AddSync(CommandTable& table, std::string name, std::vector<ArgSpec> args, SyncHandler handler) {
  table.Add(Command{std::move(name), std::move(args), std::move(handler)});
}

void AddAsync(CommandTable& table, std::string name, std::vector<ArgSpec> args, AsyncHandler handler) {
  table.Add(Command{std::move(name), std::move(args), std::move(handler)});
}

}  // namespace

void RegisterPortalCommands(CommandTable& table, Portal& portal) {
  AddSync(table, "session_state", {}, [&portal](const Args&) -> Result<Json> {
    return Json(portal.session().State());
  });
  AddSync(table, "portal_show", {}, [&portal](const Args&) { return Answer(portal.session().PortalShow()); });
  AddSync(table, "portal_recheck", {}, [&portal](const Args&) -> Result<Json> {
    portal.session().PortalRecheck();
    return Json(nullptr);
  });
  // Asynchronous because removing the website data reports back later.
  AddAsync(table, "sign_out", {}, [&portal](const Args&, Reply reply) {
    portal.session().SignOut(Answering(std::move(reply)));
  });

  AddAsync(table, "engine_run",
           {{"service", ArgType::kText}, {"kind", ArgType::kText}, {"payload", ArgType::kAny}},
           [&portal](const Args& args, Reply reply) {
             portal.jobs().Run(args.Text("service"), args.Text("kind"), args.Value("payload"), std::move(reply));
           });
  AddSync(table, "engine_result",
          {{"jobId", ArgType::kUInt},
           {"ok", ArgType::kBool},
           {"data", ArgType::kAny, false},
           {"error", ArgType::kError, false}},
          [&portal](const Args& args) -> Result<Json> {
            portal.jobs().OnResult(args.UInt("jobId"), args.Bool("ok"), args.Value("data"), args.OptError("error"));
            return Json(nullptr);
          });
  AddSync(table, "engine_progress", {{"jobId", ArgType::kUInt}, {"step", ArgType::kAny}},
          [&portal](const Args& args) -> Result<Json> {
            portal.jobs().OnProgress(args.UInt("jobId"), args.Value("step"));
            return Json(nullptr);
          });

  AddSync(table, "credentials_status", {}, [&portal](const Args&) -> Result<Json> {
    return portal.credentials().StatusJson();
  });
  AddAsync(table, "credentials_save",
           {{"username", ArgType::kText}, {"password", ArgType::kText}, {"pin", ArgType::kText}},
           [&portal](const Args& args, Reply reply) {
             portal.credentials().Save(args.Text("username"), args.Text("password"), args.Text("pin"),
                                       Answering(std::move(reply)));
           });
  // Asynchronous because the keyring deletes in the background.
  AddAsync(table, "credentials_forget", {}, [&portal](const Args&, Reply reply) {
    portal.credentials().Forget(Answering(std::move(reply)));
  });
  AddSync(table, "credentials_sign_in", {}, [&portal](const Args&) {
    return Answer(portal.sign_in().SignInOnRequest());
  });
  AddSync(table, "login_result", {{"attempt", ArgType::kUInt}, {"ok", ArgType::kBoolOrNull}},
          [&portal](const Args& args) -> Result<Json> {
            portal.sign_in().OnLoginResult(args.UInt("attempt"), args.OptBool("ok"));
            return Json(nullptr);
          });
}

}  // namespace zolvira

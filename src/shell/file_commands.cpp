/*
 * Registers the commands through which the page reads and writes archive data, exports to the
 * downloads folder, and opens, saves and prints documents. Handlers stop at the first failed step
 * and return its error; on success the page gets a value, a name, a path or null. Saving and
 * printing a document finish in callbacks, which share one OnceReply so that a callback that never
 * comes still produces an answer. Each handler keeps its own copy of the dependencies, but the
 * desktop is held by reference and must outlive the handlers and their pending callbacks.
 */
#include "shell/file_commands.h"

#include "shell/archive.h"
#include "shell/names.h"
#include "shell/xlsx_export.h"

#include <memory>
#include <utility>

namespace zolvira {
namespace {

Json TextOrNull(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// Changes ASCII letters only, whatever the locale, and leaves the other bytes of UTF-8 text alone;
// that is enough for comparing extensions.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string FileNameText(const std::filesystem::path& path) { return path.filename().string(); }

std::string TrimSpaces(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  // For " ab " first is 1 and the last kept position is 2, so 2 - 1 + 1 = 2 characters remain. The
  // return above covers blank text, which has no such positions.
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// Answers an asynchronous command exactly once. If every holder lets go without answering (a
// dialog or print that never called back), the page still hears: `lost` is answered instead.
class OnceReply {
 public:
  OnceReply(Reply reply, AppError lost) : reply_(std::move(reply)), lost_(std::move(lost)) {}
  // A copy would carry a second reply and could answer again when destroyed, so holders share one
  // object through a shared_ptr.
  OnceReply(const OnceReply&) = delete;
  OnceReply& operator=(const OnceReply&) = delete;
  ~OnceReply() {
    // After an answer reply_ is empty, so lost_ goes out only if nobody replied.
    if (reply_) reply_(lost_);
  }
  void operator()(Result<Json> result) {
    if (!reply_) return;
    Reply reply = std::move(reply_);
    // A moved-from std::function is in an unspecified state, so it is cleared explicitly. This
    // happens before the reply runs, so a nested call or a destruction during it finds nothing
    // left to answer.
    reply_ = nullptr;
    reply(std::move(result));
  }

 private:
  Reply reply_;
  AppError lost_;
};

Result<Json> ExportXlsx(const FileCommandDeps& deps, const Args& args) {
  const std::string& name = args.Text("name");
  // The comparison ignores case, so "Report.XLSX" is accepted.
  if (!Lower(name).ends_with(".xlsx")) return MakeError("FILE", "not an xlsx");
  // Parsed before a name is reserved, so malformed sheets leave no empty file in the downloads
  // folder.
  auto sheets = ParseSheets(args.Value("sheets"));
  if (!sheets) return sheets.error();
  auto path = FreshDownloadName(deps.settings.downloads_dir, name);
  if (!path) return path.error();
  if (auto written = WriteWorkbook(path.value(), sheets.value()); !written) {
    std::error_code ignored;  // the empty reservation goes with the failed write
    std::filesystem::remove(path.value(), ignored);
    return written.error();
  }
  deps.desktop.Reveal(path.value());
  // The name comes from the path actually written, not from the argument, and the folder is not
  // disclosed.
  return Json(FileNameText(path.value()));
}

Result<Json> ExportSave(const FileCommandDeps& deps, const Args& args) {
  const std::string& name = args.Text("name");
  if (!Lower(name).ends_with(".csv")) return MakeError("FILE", "not a csv");
  auto path = FreshDownloadName(deps.settings.downloads_dir, name);
  if (!path) return path.error();
  if (auto written = WriteWholeFile(path.value(), args.Text("content")); !written) {
    // The non-throwing overload keeps the write error as the answer even if the removal fails too.
    std::error_code ignored;
    std::filesystem::remove(path.value(), ignored);
    return written.error();
  }
  deps.desktop.Reveal(path.value());
  return Json(FileNameText(path.value()));
}

Result<Json> VisureExport(const FileCommandDeps& deps, const Args& args) {
  // Every item is checked for its shape before anything is made.
  std::vector<ExportedVisura> items;
  // The dispatcher guarantees an array here but does not look at its elements, so each one is
  // tested in this loop.
  for (const auto& item : args.Value("items")) {
    if (!item.is_object()) return MakeError("FILE", "bad export item");
    const auto id = item.find("id");
    const auto name = item.find("name");
    if (id == item.end() || !id->is_string() || name == item.end() || !name->is_string())
      return MakeError("FILE", "bad export item");
    items.push_back({id->get<std::string>(), name->get<std::string>()});
  }
  const Archive archive(deps.settings.data_dir);
  auto folder = archive.VisureExport(deps.settings.downloads_dir, args.Text("folder"), items);
  if (!folder) return folder.error();
  std::error_code error;
  // The absolute path is wanted only for the answer. If it cannot be worked out, the folder is
  // returned as it stands, since the export has already succeeded.
  const std::filesystem::path full = std::filesystem::absolute(folder.value(), error);
  deps.desktop.Reveal(folder.value());
  return Json((error ? folder.value() : full).string());
}

Result<Json> VisuraOpen(const FileCommandDeps& deps, const Args& args) {
  const Archive archive(deps.settings.data_dir);
  auto file = archive.VisuraFile(args.Text("id"));
  if (!file) return file.error();
  // Without a name argument the archive's own file is opened directly.
  std::filesystem::path target = file.value();
  if (const auto name = args.OptText("name")) {
    // A copy under its readable name, so the PDF application never shows the request number.
    if (deps.settings.cache_dir.empty()) return MakeError("FILE", "no cache folder");
    const auto copies = deps.settings.cache_dir / "visure";
    std::error_code error;
    // A folder that already exists leaves error clear, so repeated opens pass.
    std::filesystem::create_directories(copies, error);
    if (error) return FileError("create cache folder", error.value());
    target = copies / (ReadableFileName(*name) + ".pdf");
    // From the bytes read inside the archive, never through a link planted meanwhile.
    auto bytes = archive.VisuraBytes(args.Text("id"));
    if (!bytes) return bytes.error();
    if (auto copied = WriteWholeFile(target, bytes.value()); !copied) return copied.error();
  }
  if (auto opened = deps.desktop.Open(target); !opened) return MakeError("FILE", opened.error().message);
  return Json(nullptr);
}

// Confirms that the document can be found before showing a dialog, but reads its bytes only once a
// path has been chosen.
void VisuraSave(const FileCommandDeps& deps, const Args& args, Reply reply) {
  const Archive archive(deps.settings.data_dir);
  auto file = archive.VisuraFile(args.Text("id"));
  if (!file) return reply(file.error());

  SaveDialogRequest request;
  // A failure here is not fatal: the dialog simply gets no start folder from us.
  if (auto downloads = DownloadsFolder(deps.settings.downloads_dir)) request.start_folder = downloads.value();
  request.proposed_name = ReadableFileName(args.Text("name")) + ".pdf";
  request.filter_name = "PDF";
  request.filter_pattern = "*.pdf";

  // The early returns above use reply directly; from here on it has been moved away, and every
  // answer must go through once.
  auto once = std::make_shared<OnceReply>(std::move(reply), MakeError("FILE", "save dialog closed without answer"));
  // The callback may run after this handler has returned, so the archive and the id are captured
  // by value.
  deps.desktop.ChooseSavePath(
      request, [once, archive, id = args.Text("id")](Result<std::optional<std::filesystem::path>> chosen) {
        if (!chosen) return (*once)(MakeError("FILE", chosen.error().message));
        // A dialog that ends without a path is no failure: the page gets null and nothing is
        // written.
        if (!chosen.value()) return (*once)(Json(nullptr));
        const std::filesystem::path& path = *chosen.value();
        // A relative path would depend on the process's working directory, so it is refused before
        // anything is read or written.
        if (!path.is_absolute() || !IsPlainName(path.filename().string()))
          return (*once)(MakeError("FILE", "bad save path"));
        auto bytes = archive.VisuraBytes(id);
        if (!bytes) return (*once)(bytes.error());
        if (auto copied = WriteWholeFile(path, bytes.value()); !copied) return (*once)(copied.error());
        (*once)(Json(FileNameText(path)));
      });
}

void VisuraPrint(const FileCommandDeps& deps, const Args& args, Reply reply) {
  const Archive archive(deps.settings.data_dir);
  auto file = archive.VisuraFile(args.Text("id"));
  if (!file) return reply(file.error());
  // The window itself is not used; printing is merely refused when there is no main window.
  if (!deps.windows.Find("main")) return reply(MakeError("WINDOW"));

  auto once = std::make_shared<OnceReply>(std::move(reply), MakeError("WINDOW", "print not handed over"));
  // The native print runs only on the event loop's thread: handed over, answered by callback.
  Desktop& desktop = deps.desktop;
  // The path and title are copied into the task because args and deps are only borrowed. If the
  // scheduler drops the task without running it, the last OnceReply holder goes with it and "print
  // not handed over" is answered.
  deps.scheduler.Post([&desktop, once, path = file.value(), title = args.Text("name")] {
    desktop.PrintPdf(path, title, [once](Status printed) {
      if (!printed) return (*once)(printed.error());
      (*once)(Json(nullptr));
    });
  });
}

Result<Json> PdfAppName(const FileCommandDeps& deps, const Args& args) {
  const Archive archive(deps.settings.data_dir);
  auto file = archive.VisuraFile(args.Text("id"));
  if (!file) return Json(nullptr);  // never fails: the viewer falls back to generic words
  const auto app = deps.desktop.DefaultAppName(file.value());
  if (!app) return Json(nullptr);
  std::string name = TrimSpaces(*app);
  // " Viewer.app " is first trimmed to "Viewer.app", then loses four characters and becomes
  // "Viewer". A bare ".app" ends up empty and is answered as null.
  if (name.ends_with(".app")) name = TrimSpaces(std::string_view(name).substr(0, name.size() - 4));
  return name.empty() ? Json(nullptr) : Json(name);
}

Result<Json> PrintPage(const FileCommandDeps& deps) {
  WebWindow* main = deps.windows.Find("main");
  if (!main) return MakeError("WINDOW");
  // The window's message is kept, while its error code is replaced by WINDOW.
  if (auto printed = main->PrintPage(); !printed) return MakeError("WINDOW", printed.error().message);
  return Json(nullptr);
}

}  // namespace

void RegisterFileCommands(CommandTable& table, FileCommandDeps deps) {
  // Gives each handler its own copy of deps, because the parameter is gone once registration ends.
  // The run parameter is a plain function pointer, so the lambdas passed below must not capture
  // anything.
  const auto sync = [&table, deps](std::string name, std::vector<ArgSpec> specs,
                                   Result<Json> (*run)(const FileCommandDeps&, const Args&)) {
    table.Add(Command{std::move(name), std::move(specs),
                      SyncHandler([deps, run](const Args& args) { return run(deps, args); })});
  };
  const auto async = [&table, deps](std::string name, std::vector<ArgSpec> specs,
                                    void (*run)(const FileCommandDeps&, const Args&, Reply)) {
    table.Add(Command{std::move(name), std::move(specs),
                      AsyncHandler([deps, run](const Args& args, Reply reply) { run(deps, args, std::move(reply)); })});
  };
  const ArgSpec id{"id", ArgType::kText};
  const ArgSpec name{"name", ArgType::kText};

  sync("data_read", {name}, [](const FileCommandDeps& d, const Args& args) -> Result<Json> {
    auto text = Archive(d.settings.data_dir).DataRead(args.Text("name"));
    if (!text) return text.error();
    // An empty optional becomes null, which lets the page tell no text from an empty text.
    return TextOrNull(text.value());
  });
  sync("data_write", {name, {"content", ArgType::kText}}, [](const FileCommandDeps& d, const Args& args) -> Result<Json> {
    if (auto written = Archive(d.settings.data_dir).DataWrite(args.Text("name"), args.Text("content")); !written)
      return written.error();
    return Json(nullptr);
  });
  sync("visura_store", {id, {"base64", ArgType::kText}}, [](const FileCommandDeps& d, const Args& args) -> Result<Json> {
    if (auto stored = Archive(d.settings.data_dir).VisuraStore(args.Text("id"), args.Text("base64")); !stored)
      return stored.error();
    return Json(nullptr);
  });
  sync("visura_read", {id}, [](const FileCommandDeps& d, const Args& args) -> Result<Json> {
    auto base64 = Archive(d.settings.data_dir).VisuraRead(args.Text("id"));
    if (!base64) return base64.error();
    return Json(std::move(base64).value());
  });
  sync("visura_remove", {id}, [](const FileCommandDeps& d, const Args& args) -> Result<Json> {
    if (auto removed = Archive(d.settings.data_dir).VisuraRemove(args.Text("id")); !removed) return removed.error();
    return Json(nullptr);
  });
  sync("visure_export", {{"folder", ArgType::kText}, {"items", ArgType::kList}}, VisureExport);
  // Here name is declared anew as optional instead of using the shared required spec, because
  // VisuraOpen also works without it.
  sync("visura_open", {id, {"name", ArgType::kText, false}}, VisuraOpen);
  async("visura_save", {id, name}, VisuraSave);
  async("visura_print", {id, name}, VisuraPrint);
  sync("pdf_app_name", {id}, PdfAppName);
  sync("export_xlsx", {name, {"sheets", ArgType::kList}}, ExportXlsx);
  sync("export_save", {name, {"content", ArgType::kText}}, ExportSave);
  sync("print_page", {}, [](const FileCommandDeps& d, const Args&) { return PrintPage(d); });
}

}  // namespace zolvira

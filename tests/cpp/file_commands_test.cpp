/*
 * Runs the file commands from a real command table against a temporary folder, a fake desktop,
 * fake windows and a manual clock, and checks both the JSON answers and the files left on disk.
 * The fixture registers the commands once per test. Call looks a handler up by name, invokes it
 * directly and then drains the posted work, so asynchronous commands answer before it returns. Ok,
 * Fails and Store are built on Call. Tests steer a command by changing the fakes or settings after
 * registration, then read what the fakes recorded.
 */
#include "shell/file_commands.h"

#include "fakes.h"
#include "shell/base64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

namespace zolvira {
namespace {

namespace fs = std::filesystem;
using testing::FakeDesktop;
using testing::FakeWindows;
using testing::ManualScheduler;

// Owns its folder for the length of a scope. It must not be copied, since each copy would remove
// the same folder on destruction.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "zolvira-files-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place, which is why the pattern is a
    // mutable string.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Binary mode keeps \r\n as written, which the CSV test depends on. A file that cannot be opened
// reads as an empty string.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  // An absent folder lists as empty, so comparing with an empty set proves that no file is there,
  // not that the folder was never made.
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Tests append digits to this text to tell one stored visura from another by its bytes.
const std::string kPdf = "%PDF-1.7\nsample visura of a fictitious parcel\n%%EOF\n";

// A desktop whose print never calls back, as a print lost on its way would.
class SilentPrintDesktop : public FakeDesktop {
 public:
  // The callback is destroyed uncalled when the parameter goes out of scope, and that is the event
  // the lost-print test depends on.
  void PrintPdf(const fs::path&, const std::string&, std::function<void(Status)>) override { ++dropped; }
  int dropped = 0;
};

class FileCommandsTest : public ::testing::Test {
 protected:
  FileCommandsTest() {
    // None of these three folders is created here, so a command that writes has to make its own,
    // and a test can check that a refused one made nothing.
    settings_.data_dir = dir_.path() / "data";
    settings_.cache_dir = dir_.path() / "cache";
    settings_.downloads_dir = dir_.path() / "Downloads";
    // The print commands answer WINDOW when there is no main window, so the fixture supplies one
    // and the failure tests take it away.
    windows_.Add("main");
    RegisterFileCommands(table_, FileCommandDeps{settings_, desktop_, windows_, scheduler_});
  }

  Result<Json> Call(const std::string& name, Json args = Json::object()) {
    const Command* command = table_.Find(name);
    // The code TEST marks a failure of the harness, so it cannot be mistaken for the FILE or
    // WINDOW errors the tests expect.
    if (!command) return MakeError("TEST", "no command " + name);
    if (const auto* sync = std::get_if<SyncHandler>(&command->handler)) return (*sync)(Args(std::move(args)));
    std::optional<Result<Json>> answer;
    // The callback writes to a local variable, so a handler used through Call has to answer before
    // Call returns.
    std::get<AsyncHandler>(command->handler)(Args(std::move(args)), [&](Result<Json> r) { answer = std::move(r); });
    // This runs zero-delay work without moving the clock. A command waiting on a longer timer
    // would therefore end as "no answer".
    scheduler_.RunPending();
    if (!answer) return MakeError("TEST", "no answer");
    return *answer;
  }

  // The check is an EXPECT because a function that returns a value cannot use ASSERT. After a
  // failure the result is null, which may equal what the caller expects, but the test has already
  // been marked as failed.
  Json Ok(const std::string& name, Json args = Json::object()) {
    auto result = Call(name, std::move(args));
    EXPECT_TRUE(result) << name << ": " << (result ? "" : result.error().code + " " + result.error().message);
    return result ? result.value() : Json();
  }

  AppError Fails(const std::string& name, Json args = Json::object()) {
    auto result = Call(name, std::move(args));
    EXPECT_FALSE(result) << name << " answered " << (result ? result.value().dump() : "");
    // A command that wrongly succeeds yields an empty error, so the caller's own comparison fails
    // too.
    return result ? AppError{} : result.error();
  }

  void Store(const std::string& id, const std::string& bytes = kPdf) {
    Ok("visura_store", {{"id", id}, {"base64", Base64Encode(bytes)}});
  }

  fs::path Downloads() const { return settings_.downloads_dir; }

  // Declared first, so the folder exists before the other members and is removed after the table
  // and its handlers are gone.
  TempDir dir_;
  Settings settings_;
  FakeDesktop desktop_;
  FakeWindows windows_;
  ManualScheduler scheduler_;
  CommandTable table_;
};

TEST_F(FileCommandsTest, RegistersEveryFileCommandWithItsArguments) {
  const std::map<std::string, std::vector<std::string>> expected = {
      {"data_read", {"name"}},          {"data_write", {"name", "content"}},
      {"visura_store", {"id", "base64"}}, {"visura_read", {"id"}},
      {"visura_remove", {"id"}},        {"visure_export", {"folder", "items"}},
      {"visura_open", {"id", "name"}},  {"visura_save", {"id", "name"}},
      {"visura_print", {"id", "name"}}, {"pdf_app_name", {"id"}},
      {"export_xlsx", {"name", "sheets"}}, {"export_save", {"name", "content"}},
      {"print_page", {}}};
  // Equal counts together with a lookup of each expected name prove that the two sets match, so an
  // extra command fails here.
  EXPECT_EQ(table_.Names().size(), expected.size());
  for (const auto& [name, keys] : expected) {
    const Command* command = table_.Find(name);
    // The pointer is dereferenced just below, so a missing command has to end the test.
    ASSERT_NE(command, nullptr) << name;
    std::vector<std::string> got;
    for (const auto& spec : command->args) got.push_back(spec.key);
    EXPECT_EQ(got, keys) << name;
  }
  // The second argument is the name. Leaving it out makes visura_open show the stored file, while
  // a name makes it show a copy.
  EXPECT_FALSE(table_.Find("visura_open")->args[1].required);
  const bool async_save = std::holds_alternative<AsyncHandler>(table_.Find("visura_save")->handler);
  const bool async_print = std::holds_alternative<AsyncHandler>(table_.Find("visura_print")->handler);
  const bool sync_open = std::holds_alternative<SyncHandler>(table_.Find("visura_open")->handler);
  EXPECT_TRUE(async_save && async_print && sync_open);
}

TEST_F(FileCommandsTest, DataFilesReadNullFirstThenWhatWasWritten) {
  // A known file that was never written reads as null. The unknown names further down are errors
  // instead.
  EXPECT_EQ(Ok("data_read", {{"name", "lists.json"}}), Json(nullptr));
  EXPECT_EQ(Ok("data_write", {{"name", "lists.json"}, {"content", "{\"uffici\":[]}"}}), Json(nullptr));
  EXPECT_EQ(Ok("data_read", {{"name", "lists.json"}}), Json("{\"uffici\":[]}"));
  EXPECT_EQ(Slurp(settings_.data_dir / "archive" / "lists.json"), "{\"uffici\":[]}");
  EXPECT_EQ(Fails("data_read", {{"name", "notes.json"}}), MakeError("FILE", "unknown data file"));
  // A name with a path in it gets the same refusal as any unlisted name.
  EXPECT_EQ(Fails("data_write", {{"name", "../lists.json"}, {"content", "x"}}), MakeError("FILE", "unknown data file"));
}

TEST_F(FileCommandsTest, VisuraStoreReadRemove) {
  Store("2024000123");
  EXPECT_EQ(Ok("visura_read", {{"id", "2024000123"}}), Json(Base64Encode(kPdf)));
  EXPECT_EQ(Ok("visura_remove", {{"id", "2024000123"}}), Json(nullptr));
  EXPECT_EQ(Fails("visura_read", {{"id", "2024000123"}}), MakeError("FILE_MISSING"));
  // Removing an absent visura succeeds, so the command can be repeated, whereas reading one fails
  // with FILE_MISSING.
  EXPECT_EQ(Ok("visura_remove", {{"id", "2024000123"}}), Json(nullptr));
}

TEST_F(FileCommandsTest, NotAPdfWritesNothing) {
  // This text decodes properly but is not a PDF. The next call fails one step earlier, at the
  // decoding, and only its code is compared.
  EXPECT_EQ(Fails("visura_store", {{"id", "5"}, {"base64", Base64Encode("<html>sessione scaduta</html>")}}),
            MakeError("FILE", "not a pdf"));
  EXPECT_EQ(Fails("visura_store", {{"id", "5"}, {"base64", "not base64!"}}).code, "FILE");
  EXPECT_EQ(Listing(settings_.data_dir / "archive" / "visure"), std::set<std::string>{});
}

TEST_F(FileCommandsTest, BadIdsFailInEveryVisuraCommand) {
  Store("1");
  const AppError bad = MakeError("FILE", "bad visura id");
  // A letter, 21 digits, a path and an empty text each break the id rule in a different way.
  for (const char* id : {"12a", "123456789012345678901", "../1", ""}) {
    EXPECT_EQ(Fails("visura_store", {{"id", id}, {"base64", Base64Encode(kPdf)}}), bad) << id;
    EXPECT_EQ(Fails("visura_read", {{"id", id}}), bad) << id;
    EXPECT_EQ(Fails("visura_remove", {{"id", id}}), bad) << id;
    EXPECT_EQ(Fails("visura_open", {{"id", id}}), bad) << id;
    EXPECT_EQ(Fails("visura_save", {{"id", id}, {"name", "x"}}), bad) << id;
    EXPECT_EQ(Fails("visura_print", {{"id", id}, {"name", "x"}}), bad) << id;
    // One bad id fails the whole export, unlike a well-formed id with no file behind it, which is
    // skipped.
    EXPECT_EQ(Fails("visure_export", {{"folder", "f"}, {"items", {{{"id", id}, {"name", "x"}}}}}), bad) << id;
    EXPECT_EQ(Ok("pdf_app_name", {{"id", id}}), Json(nullptr)) << id;  // never fails
  }
  // The id is checked before the desktop is involved, so no viewer, dialog or print was asked for.
  EXPECT_TRUE(desktop_.opened.empty() && desktop_.save_requests.empty() && desktop_.printed.empty());
}

TEST_F(FileCommandsTest, VisureExportCopiesRevealsAndAnswersTheFolder) {
  Store("11", kPdf + "11");
  Store("22", kPdf + "22");
  // Two items share a name and id 99 was never stored. "Visura attuale.pdf" loses its extension,
  // turns the space into an underscore and gains the id, giving Visura_attuale_11.pdf and
  // Visura_attuale_22.pdf. The ids keep the files apart, and 99 is left out without an error.
  const Json items = Json::parse(R"([{"id": "11", "name": "Visura attuale.pdf"}, {"id": "99", "name": "Persa"},
                                     {"id": "22", "name": "Visura attuale.pdf"}])");
  const Json folder = Ok("visure_export", {{"folder", "Visure Roma"}, {"items", items}});
  EXPECT_EQ(folder, Json((Downloads() / "Visure_Roma").string()));
  EXPECT_EQ(Listing(Downloads() / "Visure_Roma"),
            (std::set<std::string>{"Visura_attuale_11.pdf", "Visura_attuale_22.pdf"}));
  // The folder is revealed once, not each file in it.
  EXPECT_EQ(desktop_.revealed, std::vector<fs::path>{Downloads() / "Visure_Roma"});

  // The first folder is left alone and the second export gets a name with (2). An empty list of
  // items still makes a folder.
  const Json again = Ok("visure_export", {{"folder", "Visure Roma"}, {"items", Json::array()}});
  EXPECT_EQ(again, Json((Downloads() / "Visure_Roma (2)").string()));
}

TEST_F(FileCommandsTest, VisureExportRefusesMalformedItemsBeforeMakingAnything) {
  // The cases are an item that is no object, an id that is a number, and an item without a name.
  for (const char* items : {R"([1])", R"([{"id": 11, "name": "a"}])", R"([{"id": "11"}])"}) {
    EXPECT_EQ(Fails("visure_export", {{"folder", "f"}, {"items", Json::parse(items)}}),
              MakeError("FILE", "bad export item"))
        << items;
  }
  // The fixture never makes Downloads, so its absence shows that the items were checked before the
  // folder was created.
  EXPECT_FALSE(fs::exists(Downloads()));
}

TEST_F(FileCommandsTest, VisuraOpenUsesAReadableCopyWhenNamed) {
  Store("42");
  EXPECT_EQ(Ok("visura_open", {{"id", "42"}}), Json(nullptr));
  // A null name counts as no name, so this opens the stored file too.
  EXPECT_EQ(Ok("visura_open", {{"id", "42"}, {"name", nullptr}}), Json(nullptr));
  EXPECT_EQ(Ok("visura_open", {{"id", "42"}, {"name", "Roma/Centro: F.1"}}), Json(nullptr));
  // The slash and the colon each become a dash, while spaces and dots stay. The exports differ
  // here, as they replace spaces.
  const fs::path copy = settings_.cache_dir / "visure" / "Roma-Centro- F.1.pdf";
  const fs::path original = settings_.data_dir / "archive" / "visure" / "42.pdf";
  EXPECT_EQ(desktop_.opened, (std::vector<fs::path>{original, original, copy}));
  EXPECT_EQ(Slurp(copy), kPdf);

  // A later copy of the same name replaces the earlier one.
  Store("43", kPdf + "43");
  Ok("visura_open", {{"id", "43"}, {"name", "Roma/Centro: F.1"}});
  EXPECT_EQ(Slurp(copy), kPdf + "43");
  // A single entry shows that neither a numbered second copy nor a temporary file was left in the
  // cache.
  EXPECT_EQ(Listing(copy.parent_path()), std::set<std::string>{copy.filename().string()});
}

TEST_F(FileCommandsTest, VisuraOpenFailures) {
  // The missing file is noticed before the desktop is asked to open anything.
  EXPECT_EQ(Fails("visura_open", {{"id", "42"}, {"name", "x"}}), MakeError("FILE_MISSING"));
  EXPECT_TRUE(desktop_.opened.empty());
  Store("42");
  desktop_.open_error = MakeError("FILE", "no application for application/pdf");
  EXPECT_EQ(Fails("visura_open", {{"id", "42"}}), MakeError("FILE", "no application for application/pdf"));
}

TEST_F(FileCommandsTest, VisuraSaveAsksWhereAndCopies) {
  Store("7");
  const fs::path chosen = dir_.path() / "elsewhere" / "mia visura.pdf";
  fs::create_directories(chosen.parent_path());
  // The unnamed stream closes at the end of this statement, so the older text is on disk before
  // the save replaces it.
  std::ofstream(chosen) << "older file, replaced";
  desktop_.save_choice = chosen;
  // The answer carries only the chosen file's name, not its path.
  EXPECT_EQ(Ok("visura_save", {{"id", "7"}, {"name", "Visura: Roma/Centro"}}), Json("mia visura.pdf"));
  EXPECT_EQ(Slurp(chosen), kPdf);
  // The indexing below needs an element, so this check has to stop the test.
  ASSERT_EQ(desktop_.save_requests.size(), 1u);
  const SaveDialogRequest& request = desktop_.save_requests[0];
  EXPECT_EQ(request.start_folder, Downloads());
  EXPECT_EQ(request.proposed_name, "Visura- Roma-Centro.pdf");
  EXPECT_EQ(request.filter_name, "PDF");
  EXPECT_EQ(request.filter_pattern, "*.pdf");
}

TEST_F(FileCommandsTest, VisuraSaveCancelledIsNullAndFailuresAreFile) {
  Store("7");
  // No choice stands for a cancelled dialog, which is answered with null and is not an error.
  desktop_.save_choice.reset();
  EXPECT_EQ(Ok("visura_save", {{"id", "7"}, {"name", "x"}}), Json(nullptr));
  desktop_.save_choice = fs::path("relative.pdf");
  EXPECT_EQ(Fails("visura_save", {{"id", "7"}, {"name", "x"}}), MakeError("FILE", "bad save path"));
  // The parent folder does not exist, and the save fails instead of creating it.
  desktop_.save_choice = dir_.path() / "no such folder" / "a.pdf";
  EXPECT_EQ(Fails("visura_save", {{"id", "7"}, {"name", "x"}}).code, "FILE");
  EXPECT_EQ(Fails("visura_save", {{"id", "8"}, {"name", "x"}}), MakeError("FILE_MISSING"));
  // The three requests are the cancelled one, the relative path and the absent folder. Id 8 failed
  // before a dialog.
  EXPECT_EQ(desktop_.save_requests.size(), 3u);  // no dialog for a missing visura
}

TEST_F(FileCommandsTest, VisuraPrintIsHandedToTheEventLoop) {
  Store("9");
  std::optional<Result<Json>> answer;
  // The handler is called directly because Call would drain the posted work at once and hide the
  // moment before printing.
  std::get<AsyncHandler>(table_.Find("visura_print")->handler)(Args({{"id", "9"}, {"name", "Visura Roma"}}),
                                                               [&](Result<Json> r) { answer = std::move(r); });
  EXPECT_FALSE(answer.has_value());
  EXPECT_TRUE(desktop_.printed.empty());
  scheduler_.RunPending();
  ASSERT_TRUE(answer.has_value() && answer->ok());
  EXPECT_EQ(answer->value(), Json(nullptr));
  ASSERT_EQ(desktop_.printed.size(), 1u);
  // The stored file itself is printed. The readable name travels beside it as the title, with no
  // copy made.
  EXPECT_EQ(desktop_.printed[0].first, settings_.data_dir / "archive" / "visure" / "9.pdf");
  EXPECT_EQ(desktop_.printed[0].second, "Visura Roma");
}

TEST_F(FileCommandsTest, VisuraPrintFailures) {
  EXPECT_EQ(Fails("visura_print", {{"id", "9"}, {"name", "x"}}), MakeError("FILE_MISSING"));
  Store("9");
  desktop_.print_error = MakeError("PRINT", "not a pdf");
  EXPECT_EQ(Fails("visura_print", {{"id", "9"}, {"name", "x"}}), MakeError("PRINT", "not a pdf"));
  windows_.Remove("main");
  EXPECT_EQ(Fails("visura_print", {{"id", "9"}, {"name", "x"}}), MakeError("WINDOW"));
  // Only the call that met print_error reached the desktop, since the fake records before it
  // fails. The missing file and the missing window were caught earlier.
  EXPECT_EQ(desktop_.printed.size(), 1u);
}

TEST(VisuraPrintLostTest, APrintThatNeverAnswersIsAWindowError) {
  TempDir dir;
  Settings settings;
  settings.data_dir = dir.path();
  // The fixture's desktop always calls back, so this test builds its own set of parts around the
  // silent one.
  SilentPrintDesktop desktop;
  FakeWindows windows;
  windows.Add("main");
  ManualScheduler scheduler;
  CommandTable table;
  RegisterFileCommands(table, FileCommandDeps{settings, desktop, windows, scheduler});
  auto store = std::get<SyncHandler>(table.Find("visura_store")->handler);
  ASSERT_TRUE(store(Args({{"id", "9"}, {"base64", Base64Encode(kPdf)}})));

  std::optional<Result<Json>> answer;
  std::get<AsyncHandler>(table.Find("visura_print")->handler)(Args({{"id", "9"}, {"name", "x"}}),
                                                              [&](Result<Json> r) { answer = std::move(r); });
  // The clock does not move here, so the WINDOW answer checked below cannot come from a time-out
  // that is still running. It has to follow from the dropped callback.
  scheduler.RunPending();
  EXPECT_EQ(desktop.dropped, 1);
  ASSERT_TRUE(answer.has_value());
  ASSERT_FALSE(answer->ok());
  EXPECT_EQ(answer->error().code, "WINDOW");
}

TEST_F(FileCommandsTest, PdfAppNameDropsTheAppSuffixAndNeverFails) {
  EXPECT_EQ(Ok("pdf_app_name", {{"id", "3"}}), Json(nullptr));  // missing file
  Store("3");
  // Spaces are trimmed as well as the suffix. " .app " is trimmed to ".app", loses the suffix and
  // leaves nothing, so it is answered with null like an empty or absent name.
  const std::pair<std::optional<std::string>, Json> cases[] = {
      {"Anteprima.app", "Anteprima"}, {"  Document Viewer  ", "Document Viewer"},
      {"Okular", "Okular"},           {" .app ", nullptr},
      {"", nullptr},                  {std::nullopt, nullptr}};
  for (const auto& [app, expected] : cases) {
    desktop_.app_name = app;
    EXPECT_EQ(Ok("pdf_app_name", {{"id", "3"}}), expected) << app.value_or("(none)");
  }
}

TEST_F(FileCommandsTest, ExportXlsxWritesFreshFilesInDownloads) {
  const Json sheets = Json::parse(R"([{"name": "Immobili", "rows": [["Comune", "Rendita"], ["Roma", 5906.3]]}])");
  // The extension is matched ignoring case and kept as typed. The second export puts its (2)
  // before the extension.
  EXPECT_EQ(Ok("export_xlsx", {{"name", "Immobili Roma.XLSX"}, {"sheets", sheets}}), Json("Immobili_Roma.XLSX"));
  EXPECT_EQ(Ok("export_xlsx", {{"name", "Immobili Roma.XLSX"}, {"sheets", sheets}}), Json("Immobili_Roma (2).XLSX"));
  EXPECT_EQ(Slurp(Downloads() / "Immobili_Roma.XLSX").substr(0, 2), "PK");  // a zip
  EXPECT_EQ(desktop_.revealed,
            (std::vector<fs::path>{Downloads() / "Immobili_Roma.XLSX", Downloads() / "Immobili_Roma (2).XLSX"}));
}

TEST_F(FileCommandsTest, ExportXlsxRefusalsLeaveNothingInDownloads) {
  const Json sheets = Json::parse(R"([{"name": "a", "rows": []}])");
  EXPECT_EQ(Fails("export_xlsx", {{"name", "Immobili.csv"}, {"sheets", sheets}}), MakeError("FILE", "not an xlsx"));
  EXPECT_EQ(Fails("export_xlsx", {{"name", "a.xlsx"}, {"sheets", Json::parse("[{}]")}}), MakeError("FILE", "bad sheet"));
  // An xlsx cell holds at most 32,767 characters, so 40,000 cannot be written.
  const Json too_long = Json::array({{{"name", "a"}, {"rows", {{std::string(40000, 'x')}}}}});
  EXPECT_EQ(Fails("export_xlsx", {{"name", "a.xlsx"}, {"sheets", too_long}}).code, "FILE");
  EXPECT_EQ(Listing(Downloads()), std::set<std::string>{});
  // A reveal belongs only to a finished export, so the refused ones record none.
  EXPECT_TRUE(desktop_.revealed.empty());
}

TEST_F(FileCommandsTest, ExportSaveWritesTheTextUnchanged) {
  // The literal is split after the byte order mark because the C of "Comune" is a hex digit and
  // would be read as part of the \xBF escape.
  const std::string csv = "\xEF\xBB\xBF" "Comune;Rendita\r\nRoma;\"5.906,30\"\r\n";
  // The accented letter is two bytes in UTF-8 but becomes a single underscore, so names are
  // cleaned by character and not by byte.
  EXPECT_EQ(Ok("export_save", {{"name", "Elenco città.CSV"}, {"content", csv}}), Json("Elenco_citt_.CSV"));
  EXPECT_EQ(Ok("export_save", {{"name", "Elenco città.CSV"}, {"content", csv}}), Json("Elenco_citt_ (2).CSV"));
  EXPECT_EQ(Slurp(Downloads() / "Elenco_citt_.CSV"), csv);
  EXPECT_EQ(Slurp(Downloads() / "Elenco_citt_ (2).CSV"), csv);
  EXPECT_EQ(desktop_.revealed.size(), 2u);
  // These have another extension, no dot before csv, and csv in the middle only.
  for (const char* bad : {"elenco.txt", "elencocsv", "elenco.csv.txt"})
    EXPECT_EQ(Fails("export_save", {{"name", bad}, {"content", "x"}}), MakeError("FILE", "not a csv")) << bad;
  EXPECT_EQ(Listing(Downloads()).size(), 2u);
}

TEST_F(FileCommandsTest, ExportsNeedADownloadsFolder) {
  // The commands are already registered at this point, so they have to read the settings when
  // called, not from a copy taken earlier.
  settings_.downloads_dir.clear();
  EXPECT_EQ(Fails("export_save", {{"name", "a.csv"}, {"content", "x"}}).code, "FILE");
  EXPECT_EQ(Fails("export_xlsx", {{"name", "a.xlsx"}, {"sheets", Json::array()}}).code, "FILE");
}

TEST_F(FileCommandsTest, PrintPageAsksTheMainWindow) {
  EXPECT_EQ(Ok("print_page"), Json(nullptr));
  EXPECT_EQ(windows_.Get("main")->prints, 1);
  windows_.Get("main")->print_error = MakeError("WINDOW", "print operation failed");
  EXPECT_EQ(Fails("print_page"), MakeError("WINDOW", "print operation failed"));
  // A missing window gives the bare WINDOW error, while a print that fails keeps the window's own
  // message.
  windows_.Remove("main");
  EXPECT_EQ(Fails("print_page"), MakeError("WINDOW"));
}

}  // namespace
}  // namespace zolvira

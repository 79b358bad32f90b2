// The real desktop inside a private session (scripts/with-session.sh): no file manager and no
// PDF application are installed there, so these check the fallbacks and drive the dialogs.
#include "platform/gtk/desktop_gtk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace zolvira {
namespace {

namespace fs = std::filesystem;

// Owns a fresh directory for one test and removes it with all its contents when destroyed.
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the XXXXXX in place, so it needs a writable buffer and not a literal.
    std::string pattern = (fs::temp_directory_path() / "zolvira-desktop-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A one-page landscape PDF with a correct cross-reference table.
std::string LandscapePdf() {
  // Position decides the object number: the first entry becomes object 1, the next 2. References
  // such as "2 0 R" rely on this order.
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 842 595] >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < std::size(objects); ++i) {
    // Taken before the object is appended, since the table needs the byte where it begins. The
    // header is 9 bytes long, so object 1 starts at 9; it takes 49 bytes, so object 2 starts at
    // 58.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // Four entries, 0 to 3: the free entry 0 that the format requires, then the three objects.
  pdf += "xref\n0 4\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    char line[32];
    // An entry must be exactly 20 bytes, line end included, which is why a space stands before the
    // newline. Offset 9 becomes "0000000009 00000 n ".
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// Runs the loop until `done` holds; the bound only keeps a broken run from hanging.
bool PumpUntil(const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    // Handles what is pending without blocking. A blocking call could sleep past both the
    // condition and the time limit when no event arrives.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
  return true;
}

// Finds a dialog by its type name, as the desktop hands out no pointer to it. Returns null while
// none is visible, also when GTK has not registered the type yet; with several matches the last in
// the list wins. The list is freed, but the windows in it are not owned here.
GtkWindow* VisibleToplevel(const char* type_name) {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = toplevels; item; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (gtk_widget_get_visible(GTK_WIDGET(window)) && g_type_is_a(G_OBJECT_TYPE(window), g_type_from_name(type_name)))
      found = window;
  }
  g_list_free(toplevels);
  return found;
}

// Gives each test a parent window, a desktop built on it and a valid PDF in a directory of its
// own.
class DesktopGtkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping leaves SetUp at once but TearDown still runs, which is why it tests window_ for
    // null.
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display: run under scripts/with-session.sh";
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    desktop_ = std::make_unique<GtkDesktop>(window_);
    pdf_ = dir_.path() / "visura.pdf";
    // The temporary stream closes at the end of the statement, so the PDF is fully on disk before
    // a test opens it.
    std::ofstream(pdf_, std::ios::binary) << LandscapePdf();
  }
  void TearDown() override {
    // The desktop was given the window, so it goes first.
    desktop_.reset();
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
  }

  TempDir dir_;
  fs::path pdf_;
  GtkWindow* window_ = nullptr;
  std::unique_ptr<GtkDesktop> desktop_;
};

// Which applications exist depends on the machine, so both no name and a name are accepted. Only
// an empty name is wrong, for a missing file too.
TEST_F(DesktopGtkTest, DefaultAppNameAnswersWithoutFailing) {
  const auto name = desktop_->DefaultAppName(pdf_);
  if (name) {
    EXPECT_FALSE(name->empty());
  }
  const auto missing = desktop_->DefaultAppName(dir_.path() / "missing.pdf");
  if (missing) {
    EXPECT_FALSE(missing->empty());
  }
}

// Tries a file, a directory and a path that does not exist. The callback must come in all three
// cases, with false because nothing could show the item.
TEST_F(DesktopGtkTest, RevealFallsBackAndNeverFails) {
  for (const fs::path& item : {pdf_, dir_.path(), dir_.path() / "gone.pdf"}) {
    std::optional<bool> shown;
    desktop_->RevealThen(item, [&](bool result) { shown = result; });
    ASSERT_TRUE(PumpUntil([&] { return shown.has_value(); })) << item;
    EXPECT_FALSE(*shown) << "no file manager runs in the test session";
  }
}

// Drives the real dialog: the call returns while it is still open, so the test runs the loop,
// finds the dialog and answers it as a user would.
TEST_F(DesktopGtkTest, SaveDialogProposesTheNameAndAnswersTheChoice) {
  std::optional<Result<std::optional<fs::path>>> answer;
  desktop_->ChooseSavePath({dir_.path(), "Visura Roma.pdf", "PDF", "*.pdf"},
                           [&](Result<std::optional<fs::path>> chosen) { answer = std::move(chosen); });
  GtkWindow* dialog = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (dialog = VisibleToplevel("GtkFileChooserDialog")) != nullptr; }));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // The returned string belongs to the caller and is freed on leaving the scope. The filter list
  // below is freed as a list only, since the filters stay the chooser's.
  g_autofree char* proposed = gtk_file_chooser_get_current_name(chooser);
  EXPECT_STREQ(proposed, "Visura Roma.pdf");
  EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(chooser));
  EXPECT_EQ(gtk_window_get_transient_for(dialog), window_);
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  ASSERT_EQ(g_slist_length(filters), 1u);
  EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->data)), "PDF");
  g_slist_free(filters);
  // The chooser switches folder while the loop runs. Accepting earlier could join the typed name
  // to another folder and break the path expected at the end.
  ASSERT_TRUE(PumpUntil([&] {
    g_autofree char* folder = gtk_file_chooser_get_current_folder(chooser);
    return folder && fs::path(folder) == dir_.path();
  }));

  gtk_file_chooser_set_current_name(chooser, "scelta.pdf");
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(PumpUntil([&] { return answer.has_value(); }));
  ASSERT_TRUE(answer->ok());
  ASSERT_TRUE(answer->value().has_value());
  EXPECT_EQ(*answer->value(), dir_.path() / "scelta.pdf");
}

// Cancelling is a success holding no path, which lets a caller tell it from an error.
TEST_F(DesktopGtkTest, ClosingTheSaveDialogIsNoChoice) {
  std::optional<Result<std::optional<fs::path>>> answer;
  desktop_->ChooseSavePath({dir_.path(), "a.pdf", "PDF", "*.pdf"},
                           [&](Result<std::optional<fs::path>> chosen) { answer = std::move(chosen); });
  GtkWindow* dialog = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (dialog = VisibleToplevel("GtkFileChooserDialog")) != nullptr; }));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(PumpUntil([&] { return answer.has_value(); }));
  ASSERT_TRUE(answer->ok());
  EXPECT_FALSE(answer->value().has_value());
}

TEST_F(DesktopGtkTest, PrintRefusesWhatIsNotAPdfAndOtherThreads) {
  // The name ends in .pdf but the content does not match, so the refusal must come from reading
  // the file.
  const fs::path text = dir_.path() / "nota.pdf";
  std::ofstream(text) << "not a pdf at all";
  std::optional<Status> refused;
  desktop_->PrintPdf(text, "Nota", [&](Status status) { refused = std::move(status); });
  // Checked without running the loop: a refusal is delivered before PrintPdf returns.
  ASSERT_TRUE(refused.has_value());
  ASSERT_FALSE(refused->ok());
  EXPECT_EQ(refused->error(), MakeError("PRINT", "not a pdf"));

  std::optional<Status> elsewhere;
  // Uses the valid PDF, so the thread is the one reason left to refuse. Joining before the checks
  // means the callback's write is finished when it is read here.
  std::thread([&] { desktop_->PrintPdf(pdf_, "Visura", [&](Status status) { elsewhere = std::move(status); }); }).join();
  ASSERT_TRUE(elsewhere.has_value());
  ASSERT_FALSE(elsewhere->ok());
  EXPECT_EQ(elsewhere->error(), MakeError("PRINT", "not on the main thread"));
}

// Success here means that the panel was handed over, not that anything was printed: the answer is
// already there before the panel is looked for, and the panel is then cancelled.
TEST_F(DesktopGtkTest, PrintShowsThePanelAndAnswersOnHandOver) {
  std::optional<Status> handed_over;
  desktop_->PrintPdf(pdf_, "Visura Roma", [&](Status status) { handed_over = std::move(status); });
  ASSERT_TRUE(handed_over.has_value()) << "the panel runs alongside the loop, not in a nested one";
  EXPECT_TRUE(handed_over->ok());
  GtkWindow* panel = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (panel = VisibleToplevel("GtkPrintUnixDialog")) != nullptr; }));
  EXPECT_EQ(gtk_window_get_transient_for(panel), window_);
  gtk_dialog_response(GTK_DIALOG(panel), GTK_RESPONSE_CANCEL);
  // Waits until the panel is gone, so that TearDown does not destroy its parent window while it is
  // still showing.
  ASSERT_TRUE(PumpUntil([&] { return VisibleToplevel("GtkPrintUnixDialog") == nullptr; }));
}

}  // namespace
}  // namespace zolvira

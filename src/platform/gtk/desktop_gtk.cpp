/*
 * Carries out desktop actions through GIO, D-Bus, GTK and poppler: showing a file in its folder,
 * opening it, asking where to save and printing a PDF. Revealing is a chain of asynchronous
 * callbacks that hand one heap request along, from the session bus to the file manager and, if
 * either fails, to opening the folder. A print's state hangs on the GTK operation itself, and its
 * handlers reach it from there, so a print can go on after the desktop object is gone. Running
 * prints share the last accepted settings through one slot.
 */
#include "platform/gtk/desktop_gtk.h"

#include <poppler.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace zolvira {

std::filesystem::path UserDownloadsFolder() {
  // GLib owns this string, so it is not freed here; the returned path holds a copy.
  const char* named = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (named && *named) return named;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

// Owns one reference to the settings, or null until a print has been accepted.
struct GtkDesktop::PrintSettingsSlot {
  GtkPrintSettings* settings = nullptr;
  ~PrintSettingsSlot() {
    if (settings) g_object_unref(settings);
  }
};

namespace {

// How long the file manager may take to answer before the folder is opened instead.
constexpr int kFileManagerTimeoutMs = 4000;

// A pointer held this way owns one reference, so a borrowed GObject must be given a reference of
// its own first.
struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

std::string FileUri(const std::filesystem::path& path) {
  g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
  g_autofree char* uri = g_file_get_uri(file);
  return uri ? uri : "";
}

// Null without a default display; the launch calls accept that and start the application without
// display details.
GObjectPtr<GAppLaunchContext> LaunchContext() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
  return GObjectPtr<GAppLaunchContext>(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
}

struct RevealRequest {
  std::string item_uri;    // what the file manager should show selected
  std::string folder_uri;  // what is opened when it cannot
  std::function<void(bool)> finished;
};

// The end of every reveal path: it takes the request back and frees it, so a chain must come here
// once and not touch the request afterwards. `finished` may be empty, as it is for Reveal.
void RevealFinished(RevealRequest* request, bool shown) {
  std::unique_ptr<RevealRequest> owned(request);
  if (owned->finished) owned->finished(shown);
}

void OnFolderLaunched(GObject*, GAsyncResult* result, gpointer data) {
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result, &error))
    // The words would name the folder, and folders are named after people: the code is enough.
    g_warning("reveal: cannot open the folder either (%s %d)", g_quark_to_string(error->domain), error->code);
  // False even when the folder did open, because the item itself was not shown.
  RevealFinished(static_cast<RevealRequest*>(data), false);
}

void OpenFolderInstead(RevealRequest* request) {
  auto context = LaunchContext();
  g_app_info_launch_default_for_uri_async(request->folder_uri.c_str(), context.get(), nullptr, OnFolderLaunched,
                                          request);
}

void OnItemsShown(GObject* source, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<RevealRequest*>(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // No reply means an error, a missing file manager or the timeout; all three fall back to the
  // folder.
  if (!reply) return OpenFolderInstead(request);
  RevealFinished(request, true);
}

void OnSessionBus(GObject*, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<RevealRequest*>(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) bus = g_bus_get_finish(result, &error);
  if (!bus) return OpenFolderInstead(request);
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", request->item_uri.c_str());
  // ShowItems takes a list of URIs and a startup id, here empty. The "as" part of the format
  // consumes the builder, and the call takes the floating tuple, so neither is released here.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs, nullptr, OnItemsShown, request);
}

}  // namespace

GtkDesktop::GtkDesktop(GtkWindow* parent)
    : main_thread_(std::this_thread::get_id()), print_settings_(std::make_shared<PrintSettingsSlot>()) {
  SetParent(parent);
}

// Unregisters the weak pointer; otherwise GObject would later write null into the freed desktop
// when the window goes.
GtkDesktop::~GtkDesktop() { SetParent(nullptr); }

void GtkDesktop::SetParent(GtkWindow* parent) {
  // The registration ties this window to the address of parent_, so it must be removed while
  // parent_ still names the old window. GObject sets parent_ to null when the window is destroyed.
  if (parent_) g_object_remove_weak_pointer(G_OBJECT(parent_), reinterpret_cast<gpointer*>(&parent_));
  parent_ = parent;
  if (parent_) g_object_add_weak_pointer(G_OBJECT(parent_), reinterpret_cast<gpointer*>(&parent_));
}

void GtkDesktop::Reveal(const std::filesystem::path& path) { RevealThen(path, nullptr); }

void GtkDesktop::RevealThen(const std::filesystem::path& path, std::function<void(bool)> finished) {
  // With an error code the check does not throw: a path that is missing or cannot be read counts
  // as a file, and its parent folder is used.
  std::error_code ignored;
  // A folder opened as itself shows what was put in it; a file's folder shows the file.
  const bool is_folder = std::filesystem::is_directory(path, ignored);
  // For /a/b.pdf the item is the file and the fallback is /a; for the folder /a both are /a. From
  // here the callbacks own the request.
  auto* request = new RevealRequest{FileUri(path), FileUri(is_folder ? path : path.parent_path()), std::move(finished)};
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, OnSessionBus, request);
}

Status GtkDesktop::Open(const std::filesystem::path& path) {
  auto context = LaunchContext();
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_default_for_uri(FileUri(path).c_str(), context.get(), &error))
    return MakeError("FILE", error->message);
  return Ok();
}

std::optional<std::string> GtkDesktop::DefaultAppName(const std::filesystem::path& path) {
  g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
  g_autoptr(GAppInfo) app = g_file_query_default_handler(file, nullptr, nullptr);
  // When the file's own handler cannot be found, for instance because the file does not exist yet,
  // the default PDF application is named.
  if (!app) app = g_app_info_get_default_for_type("application/pdf", FALSE);
  if (!app) return std::nullopt;
  // The name belongs to `app`, so it is copied before `app` is released on return.
  const char* name = g_app_info_get_display_name(app);
  if (!name || !*name) return std::nullopt;
  return std::string(name);
}

namespace {

struct SaveRequest {
  std::function<void(Result<std::optional<std::filesystem::path>>)> done;
};

void OnSaveResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<SaveRequest> request(static_cast<SaveRequest*>(data));
  // Starts as a success holding no path, which is what the caller gets when the dialog is
  // cancelled or closed. Accepting replaces it with a path or an error.
  Result<std::optional<std::filesystem::path>> answer = std::optional<std::filesystem::path>{};
  if (response == GTK_RESPONSE_ACCEPT) {
    g_autofree char* filename = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (filename) answer = std::optional<std::filesystem::path>(filename);
    else answer = MakeError("FILE", "the chosen place is not a local file");
  }
  // Once disconnected, no further response can reach the request, which is freed when this handler
  // returns.
  g_signal_handlers_disconnect_by_data(dialog, data);
  gtk_native_dialog_destroy(dialog);
  g_object_unref(dialog);  // the reference ChooseSavePath kept; the emission holds its own
  request->done(std::move(answer));
}

}  // namespace

void GtkDesktop::ChooseSavePath(const SaveDialogRequest& request,
                                std::function<void(Result<std::optional<std::filesystem::path>>)> done) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new("Salva la visura", parent_, GTK_FILE_CHOOSER_ACTION_SAVE, "_Salva", "_Annulla");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (!request.start_folder.empty()) gtk_file_chooser_set_current_folder(chooser, request.start_folder.c_str());
  gtk_file_chooser_set_current_name(chooser, request.proposed_name.c_str());
  if (!request.filter_pattern.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter_name.c_str());
    gtk_file_filter_add_pattern(filter, request.filter_pattern.c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // The request belongs to the handler from here on; OnSaveResponse frees it with the first
  // response.
  g_signal_connect(dialog, "response", G_CALLBACK(OnSaveResponse), new SaveRequest{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

namespace {

// What one print needs until its operation is finalized. Sharing the settings slot keeps it valid
// even if the GtkDesktop is destroyed first.
struct PrintRun {
  GObjectPtr<PopplerDocument> document;
  std::shared_ptr<GtkDesktop::PrintSettingsSlot> settings;
  bool done_seen = false;       // "done" was emitted
  bool owned_by_done = false;   // the run went on asynchronously: "done" lets go of the operation
};

constexpr char kRunKey[] = "zolvira-print-run";

PrintRun* RunOf(GtkPrintOperation* operation) {
  return static_cast<PrintRun*>(g_object_get_data(G_OBJECT(operation), kRunKey));
}

// Leaves both sizes at 0 when the page cannot be loaded, which the caller takes as "keep the
// default setup".
void GetPageSize(PrintRun* run, int page_number, double* width, double* height) {
  *width = *height = 0;
  GObjectPtr<PopplerPage> page(poppler_document_get_page(run->document.get(), page_number));
  if (page) poppler_page_get_size(page.get(), width, height);
}

// Each page is printed on paper turned its own way, so a landscape page is never squeezed.
void OnRequestPageSetup(GtkPrintOperation* operation, GtkPrintContext*, gint page_number, GtkPageSetup* setup,
                        gpointer) {
  double width, height;
  GetPageSize(RunOf(operation), page_number, &width, &height);
  if (width <= 0 || height <= 0) return;
  // An 842 x 595 page turns the paper to landscape; a square one stays portrait.
  gtk_page_setup_set_orientation(setup, width > height ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
}

void OnDrawPage(GtkPrintOperation* operation, GtkPrintContext* context, gint page_number, gpointer) {
  PrintRun* run = RunOf(operation);
  GObjectPtr<PopplerPage> page(poppler_document_get_page(run->document.get(), page_number));
  if (!page) return;
  double width, height;
  poppler_page_get_size(page.get(), &width, &height);
  if (width <= 0 || height <= 0) return;
  const double paper_width = gtk_print_context_get_width(context);
  const double paper_height = gtk_print_context_get_height(context);
  // Scaled down to fit, never up; centred on the printable area.
  const double scale = std::min({1.0, paper_width / width, paper_height / height});
  cairo_t* cairo = gtk_print_context_get_cairo_context(context);
  cairo_save(cairo);
  // The shift comes before the scaling, so it is measured in paper points. A 600 x 800 page on a
  // 540 x 760 area gets scale min(1, 0.9, 0.95) = 0.9, is drawn 540 x 720, and moves by 0 and 20.
  cairo_translate(cairo, (paper_width - width * scale) / 2, (paper_height - height * scale) / 2);
  cairo_scale(cairo, scale, scale);
  poppler_page_render_for_printing(page.get(), cairo);
  cairo_restore(cairo);
}

void OnPrintDone(GtkPrintOperation* operation, GtkPrintOperationResult result, gpointer) {
  PrintRun* run = RunOf(operation);
  if (result == GTK_PRINT_OPERATION_RESULT_APPLY) {
    // What the user chose in the panel is where the next print starts.
    if (GtkPrintSettings* chosen = gtk_print_operation_get_print_settings(operation)) {
      // The getter lends its reference. Taking our own before dropping the old one matters when
      // both are the same object.
      g_object_ref(chosen);
      if (run->settings->settings) g_object_unref(run->settings->settings);
      run->settings->settings = chosen;
    }
  } else if (result == GTK_PRINT_OPERATION_RESULT_ERROR) {
    g_autoptr(GError) error = nullptr;
    gtk_print_operation_get_error(operation, &error);
    // The page heard back when the print was handed over; what fails later can only be logged.
    g_warning("print: %s", error ? error->message : "failed");
  }
  run->done_seen = true;
  // This may drop the last reference and delete `run` with the operation, so nothing may use
  // either after it.
  if (run->owned_by_done) g_object_unref(operation);
}

}  // namespace

void GtkDesktop::PrintPdf(const std::filesystem::path& path, const std::string& title,
                          std::function<void(Status)> done) {
  // GTK calls belong on the thread that built this object; elsewhere `done` gets the error at
  // once, on the calling thread.
  if (std::this_thread::get_id() != main_thread_) return done(MakeError("PRINT", "not on the main thread"));

  g_autoptr(GError) error = nullptr;
  GObjectPtr<PopplerDocument> document(poppler_document_new_from_file(FileUri(path).c_str(), nullptr, &error));
  if (!document || poppler_document_get_n_pages(document.get()) <= 0) return done(MakeError("PRINT", "not a pdf"));

  GtkPrintOperation* operation = gtk_print_operation_new();
  if (!operation) return done(MakeError("PRINT", "no print operation"));
  // Counted before the move below empties `document`.
  const int pages = poppler_document_get_n_pages(document.get());
  auto* run = new PrintRun{std::move(document), print_settings_};
  // The operation now owns `run` and deletes it when finalized.
  g_object_set_data_full(G_OBJECT(operation), kRunKey, run, [](gpointer data) { delete static_cast<PrintRun*>(data); });

  if (print_settings_->settings) gtk_print_operation_set_print_settings(operation, print_settings_->settings);
  gtk_print_operation_set_n_pages(operation, pages);
  gtk_print_operation_set_job_name(operation, title.c_str());
  // Poppler gives page sizes in points too, so OnDrawPage can compare paper and page directly.
  gtk_print_operation_set_unit(operation, GTK_UNIT_POINTS);
  // Without the full page, the context's size and origin are those of the printable area, which
  // the centring relies on.
  gtk_print_operation_set_use_full_page(operation, FALSE);
  gtk_print_operation_set_embed_page_setup(operation, TRUE);
  gtk_print_operation_set_show_progress(operation, TRUE);
  // The panel runs alongside the event loop instead of in a nested one.
  gtk_print_operation_set_allow_async(operation, TRUE);
  g_signal_connect(operation, "request-page-setup", G_CALLBACK(OnRequestPageSetup), nullptr);
  g_signal_connect(operation, "draw-page", G_CALLBACK(OnDrawPage), nullptr);
  g_signal_connect(operation, "done", G_CALLBACK(OnPrintDone), nullptr);

  const GtkPrintOperationResult result =
      gtk_print_operation_run(operation, GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG, parent_, &error);
  Status handed_over = Ok();
  if (result == GTK_PRINT_OPERATION_RESULT_ERROR)
    handed_over = MakeError("PRINT", error ? error->message : "print failed");
  // One reference must be dropped exactly once. If the print is still going and "done" has not
  // come, OnPrintDone drops it; otherwise it is dropped here. `run` is still alive for this check
  // because that reference is held.
  if (result == GTK_PRINT_OPERATION_RESULT_IN_PROGRESS && !run->done_seen) run->owned_by_done = true;
  else g_object_unref(operation);
  // A cancelled panel is reported as Ok as well, since only the error result changes the status.
  done(std::move(handed_over));
}

}  // namespace zolvira

// The desktop on Linux: the file manager over D-Bus, GIO's default applications, GTK's save
// dialog and print operation, poppler for reading the PDF to print.
#pragma once

#include "platform/desktop.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <thread>

namespace zolvira {

// The user's Downloads folder: the one the desktop's user folders name, or $HOME/Downloads where
// they name none (no ~/.config/user-dirs.dirs on minimal installs and in containers). The folder
// is created when the first export is written.
std::filesystem::path UserDownloadsFolder();

class GtkDesktop : public Desktop {
 public:
  // Built on the main (GTK) thread; `parent` is the main window that dialogs attach to. It may be
  // null or set later; the desktop lets go of it when the window is destroyed.
  explicit GtkDesktop(GtkWindow* parent);
  ~GtkDesktop() override;
  GtkDesktop(const GtkDesktop&) = delete;
  GtkDesktop& operator=(const GtkDesktop&) = delete;

  void SetParent(GtkWindow* parent);

  void Reveal(const std::filesystem::path& path) override;
  Status Open(const std::filesystem::path& path) override;
  std::optional<std::string> DefaultAppName(const std::filesystem::path& path) override;
  void ChooseSavePath(const SaveDialogRequest& request,
                      std::function<void(Result<std::optional<std::filesystem::path>>)> done) override;
  void PrintPdf(const std::filesystem::path& path, const std::string& title,
                std::function<void(Status)> done) override;

  // Reveal, telling `finished` whether the file manager showed the item (false: the folder was
  // opened instead, or nothing could be). For tests and callers that care; Reveal ignores it.
  void RevealThen(const std::filesystem::path& path, std::function<void(bool shown)> finished);

  // The print settings every print starts from and updates, shared with running operations.
  struct PrintSettingsSlot;

 private:
  GtkWindow* parent_ = nullptr;
  std::thread::id main_thread_;
  std::shared_ptr<PrintSettingsSlot> print_settings_;
};

}  // namespace zolvira

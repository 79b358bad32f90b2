// What the shell asks of the desktop: the file manager, default applications, dialogs, printing.
#pragma once

#include "shell/app_error.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zolvira {

struct SaveDialogRequest {
  std::filesystem::path start_folder;  // empty: the dialog's own default
  std::string proposed_name;
  std::string filter_name;     // "PDF"
  std::string filter_pattern;  // "*.pdf"
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  // Shows the item in the file manager; falls back to opening its folder. Never fails the caller.
  virtual void Reveal(const std::filesystem::path& path) = 0;
  // Opens the file with its default application. Errors are FILE with the opener's words.
  virtual Status Open(const std::filesystem::path& path) = 0;
  // Display name of the application that opens this file, if any.
  virtual std::optional<std::string> DefaultAppName(const std::filesystem::path& path) = 0;
  // Modal save dialog on the main window: the chosen path, or nullopt when cancelled.
  virtual void ChooseSavePath(const SaveDialogRequest& request,
                              std::function<void(Result<std::optional<std::filesystem::path>>)> done) = 0;
  // Prints a PDF through the system's print panel on the main thread. Errors are PRINT.
  virtual void PrintPdf(const std::filesystem::path& path, const std::string& title,
                        std::function<void(Status)> done) = 0;
};

}  // namespace zolvira

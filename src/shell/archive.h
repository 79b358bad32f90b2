// The interface's data files and the visure archive under the application's data folder:
//   <data>/archive/{lists,searches,visure}.json and <data>/archive/visure/<id>.pdf
// plus the whole-file reading and writing they are built on.
#pragma once

#include "shell/app_error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolvira {

// FILE with the system's words for `error_number`, after the operation that met it. Paths stay
// out of the words: they carry request numbers and the names of people's visure.
AppError FileError(std::string_view operation, int error_number);

// The whole file as bytes; nullopt when it does not exist.
Result<std::optional<std::string>> ReadWholeFile(const std::filesystem::path& path);

// Writes `bytes` to `temp` (beside `target`, same file system), flushes it to disk and renames it
// over `target`, so a reader or a crash never sees half a file. On failure `target` is as it was
// and `temp` is removed.
Status WriteWholeFile(const std::filesystem::path& target, std::string_view bytes,
                      const std::filesystem::path& temp);
// The same through a fresh hidden temporary name beside `target`.
Status WriteWholeFile(const std::filesystem::path& target, std::string_view bytes);
// Copies whole, replacing `to`; a missing `from` is FILE_MISSING.
Status CopyWholeFile(const std::filesystem::path& from, const std::filesystem::path& to);

// "lists.json", "searches.json", "visure.json": the only names data_read/data_write accept.
bool IsDataFileName(std::string_view name);

struct ExportedVisura {
  std::string id;
  std::string name;  // the readable name the interface chose
};

class Fd;

class Archive {
 public:
  // `data_dir` is the application's data folder; the archive lives in its "archive" folder.
  explicit Archive(std::filesystem::path data_dir);

  std::filesystem::path Folder() const { return folder_; }
  std::filesystem::path VisureFolder() const { return folder_ / "visure"; }

  // The file's text, or nullopt before the first write.
  Result<std::optional<std::string>> DataRead(std::string_view name) const;
  Status DataWrite(std::string_view name, std::string_view content) const;

  Status VisuraStore(std::string_view id, std::string_view base64) const;
  Result<std::string> VisuraRead(std::string_view id) const;  // the PDF in Base64
  Status VisuraRemove(std::string_view id) const;             // a missing file is no error
  // The visura's file: FILE "bad visura id", or FILE_MISSING when it is not in the archive; FILE
  // when it, or a folder of the archive, is a link or not a regular file.
  Result<std::filesystem::path> VisuraFile(std::string_view id) const;
  // The visura's bytes, read as VisuraFile checks: what every copy of it starts from.
  Result<std::string> VisuraBytes(std::string_view id) const;

  // Copies the items into a fresh folder in `downloads` as <safe name>_<id>.pdf, skipping items
  // whose file is missing; answers the folder. A bad id or a failed copy ends the export, keeping
  // what was already copied.
  Result<std::filesystem::path> VisureExport(const std::filesystem::path& downloads, std::string_view folder,
                                             const std::vector<ExportedVisura>& items) const;

 private:
  Status EnsureFolders() const;
  Result<Fd> OpenArchive() const;
  Result<Fd> OpenVisure() const;
  std::filesystem::path VisuraPath(std::string_view id) const;

  std::filesystem::path folder_;
};

}  // namespace zolvira

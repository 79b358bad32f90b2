#include "shell/archive.h"

#include "shell/base64.h"
#include "shell/names.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace zolvira {

// An open file descriptor, closed when it goes.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closing reports a late write error (NFS, quota), so it is checked on the write path.
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

namespace {

int WriteAll(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return 0;
}

// Writes into an already created temp file and renames it over the target, both named relative
// to `folder` (AT_FDCWD: as given).
Status FinishWhole(Fd& fd, int folder, const char* temp, const char* target, std::string_view bytes) {
  int error = WriteAll(fd.get(), bytes);
  const char* step = "write";
  if (error == 0 && ::fsync(fd.get()) != 0) error = errno, step = "sync";
  if (const int closed = fd.Close(); error == 0 && closed != 0) error = closed, step = "close";
  if (error == 0 && ::renameat(folder, temp, folder, target) != 0) error = errno, step = "rename";
  if (error != 0) {
    ::unlinkat(folder, temp, 0);
    return FileError(step, error);
  }
  return Ok();
}

Status FinishWhole(Fd& fd, const std::filesystem::path& temp, const std::filesystem::path& target,
                   std::string_view bytes) {
  return FinishWhole(fd, AT_FDCWD, temp.c_str(), target.c_str(), bytes);
}

// The whole of an open file; FILE unless it is a regular file.
Result<std::string> ReadOpen(const Fd& fd) {
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return FileError("stat", errno);
  if (S_ISDIR(info.st_mode)) return FileError("read", EISDIR);
  if (!S_ISREG(info.st_mode)) return MakeError("FILE", "not a regular file: refused");

  // One allocation of the known size; a file that grows meanwhile is still read to its end, and
  // only then does the text move to a larger buffer.
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t filled = 0;
  for (;;) {
    char spill[4096];
    const bool full = filled == bytes.size();
    const ssize_t got = full ? ::read(fd.get(), spill, sizeof spill)
                             : ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return FileError("read", errno);
    }
    if (got == 0) break;
    if (full) bytes.append(spill, static_cast<std::size_t>(got));
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

// What is at `name` in `folder`, without following a link: a regular file, nothing, or a refusal.
Result<bool> RegularOrNothing(int folder, const char* name, std::string_view what) {
  struct stat info {};
  if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return false;
    return FileError("stat", errno);
  }
  if (S_ISLNK(info.st_mode)) return MakeError("FILE", std::string(what) + " is a link, not a file: refused");
  if (!S_ISREG(info.st_mode)) return MakeError("FILE", std::string(what) + " is not a regular file: refused");
  return true;
}

// A folder of the archive inside `parent`, made when missing, never reached through a link.
Result<Fd> OpenFolder(int parent, const char* name) {
  if (::mkdirat(parent, name, 0777) != 0 && errno != EEXIST) return FileError("create archive folder", errno);
  Fd fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ELOOP || errno == ENOTDIR) {
      return MakeError("FILE", std::string("the archive's folder \"") + name + "\" is a link or a file: refused");
    }
    return FileError("open archive folder", errno);
  }
  return fd;
}

// The file `name` of `folder` as bytes, never through a link; nullopt when it does not exist.
Result<std::optional<std::string>> ReadAt(int folder, const char* name, std::string_view what) {
  Fd fd(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::optional<std::string>{};
    if (errno == ELOOP) return MakeError("FILE", std::string(what) + " is a link, not a file: refused");
    return FileError("open", errno);
  }
  auto bytes = ReadOpen(fd);
  if (!bytes) {
    if (bytes.error().message == "not a regular file: refused") {
      return MakeError("FILE", std::string(what) + " is not a regular file: refused");
    }
    return bytes.error();
  }
  return std::optional<std::string>(std::move(bytes).value());
}

// Writes `bytes` whole as `name` in `folder` through `temp` beside it; what is at `name` must be
// a regular file or nothing, and a link at `temp` is refused.
Status WriteAt(int folder, const std::string& name, const std::string& temp, std::string_view bytes,
               std::string_view what) {
  auto present = RegularOrNothing(folder, name.c_str(), what);
  if (!present) return present.error();
  Fd fd(::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (fd.get() < 0) {
    if (errno == ELOOP) return MakeError("FILE", std::string(what) + ": a link at its temporary file: refused");
    return FileError("create", errno);
  }
  return FinishWhole(fd, folder, temp.c_str(), name.c_str(), bytes);
}

std::string RandomSuffix() {
  static std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(12, '0');
  std::uint64_t bits = generator();
  for (auto& c : out) c = kHex[bits & 15], bits >>= 4;
  return out;
}

}  // namespace

AppError FileError(std::string_view operation, int error_number) {
  return MakeError("FILE", std::string(operation) + ": " + std::strerror(error_number));
}

Result<std::optional<std::string>> ReadWholeFile(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::optional<std::string>{};
    return FileError("open", errno);
  }
  auto bytes = ReadOpen(fd);
  if (!bytes) return bytes.error();
  return std::optional<std::string>(std::move(bytes).value());
}

Status WriteWholeFile(const std::filesystem::path& target, std::string_view bytes,
                      const std::filesystem::path& temp) {
  // O_NOFOLLOW: a link planted at the temp name is refused rather than written through.
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (fd.get() < 0) return FileError("create", errno);
  return FinishWhole(fd, temp, target, bytes);
}

Status WriteWholeFile(const std::filesystem::path& target, std::string_view bytes) {
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  for (int attempt = 0; attempt < 16; ++attempt) {
    const auto temp = folder / ("." + target.filename().string() + "." + RandomSuffix() + ".tmp");
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
      if (errno == EEXIST) continue;
      return FileError("create", errno);
    }
    return FinishWhole(fd, temp, target, bytes);
  }
  return FileError("create", EEXIST);
}

Status CopyWholeFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto bytes = ReadWholeFile(from);
  if (!bytes) return bytes.error();
  if (!bytes.value()) return MakeError("FILE_MISSING");
  return WriteWholeFile(to, *bytes.value());
}

bool IsDataFileName(std::string_view name) {
  return name == "lists.json" || name == "searches.json" || name == "visure.json" || name == "codes.json";
}

Archive::Archive(std::filesystem::path data_dir) : folder_(std::move(data_dir) / "archive") {}

Status Archive::EnsureFolders() const {
  auto archive = OpenArchive();
  if (!archive) return archive.error();
  // Made when missing; whether it is a real folder is asked when a visura is read or written.
  if (::mkdirat(archive.value().get(), "visure", 0777) != 0 && errno != EEXIST) {
    return FileError("create archive folder", errno);
  }
  return Ok();
}

// Folder by folder from the data folder (the user's own, taken as it is): "archive" and "visure"
// are never reached through a link, so nothing read or written here is outside them.
Result<Fd> Archive::OpenArchive() const {
  if (folder_.parent_path().empty()) return MakeError("FILE", "no data folder");
  std::error_code error;
  std::filesystem::create_directories(folder_.parent_path(), error);
  if (error) return FileError("create data folder", error.value());
  Fd data(::open(folder_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (data.get() < 0) return FileError("open data folder", errno);
  return OpenFolder(data.get(), "archive");
}

Result<Fd> Archive::OpenVisure() const {
  auto archive = OpenArchive();
  if (!archive) return archive.error();
  return OpenFolder(archive.value().get(), "visure");
}

std::filesystem::path Archive::VisuraPath(std::string_view id) const {
  return VisureFolder() / (std::string(id) + ".pdf");
}

Result<std::optional<std::string>> Archive::DataRead(std::string_view name) const {
  if (!IsDataFileName(name)) return MakeError("FILE", "unknown data file");
  if (auto ready = EnsureFolders(); !ready) return ready.error();
  auto archive = OpenArchive();
  if (!archive) return archive.error();
  const std::string file(name);
  auto text = ReadAt(archive.value().get(), file.c_str(), file);
  if (!text) return text.error();
  // The bridge carries text; bytes that are not UTF-8 cannot cross it.
  if (text.value() && !IsValidUtf8(*text.value())) return MakeError("FILE", "stream did not contain valid UTF-8");
  return text;
}

Status Archive::DataWrite(std::string_view name, std::string_view content) const {
  if (!IsDataFileName(name)) return MakeError("FILE", "unknown data file");
  if (auto ready = EnsureFolders(); !ready) return ready;
  auto archive = OpenArchive();
  if (!archive) return archive.error();
  const std::string file(name);
  return WriteAt(archive.value().get(), file, std::filesystem::path(file).replace_extension("tmp").string(), content,
                 file);
}

Status Archive::VisuraStore(std::string_view id, std::string_view base64) const {
  auto bytes = Base64Decode(base64);
  if (!bytes) return bytes.error();
  if (bytes.value().size() < 4 || bytes.value().compare(0, 4, "%PDF") != 0) return MakeError("FILE", "not a pdf");
  if (!IsVisuraId(id)) return MakeError("FILE", "bad visura id");
  auto visure = OpenVisure();
  if (!visure) return visure.error();
  const std::string file = std::string(id) + ".pdf";
  return WriteAt(visure.value().get(), file, std::string(id) + ".tmp", bytes.value(), "the visura's file");
}

Result<std::filesystem::path> Archive::VisuraFile(std::string_view id) const {
  if (!IsVisuraId(id)) return MakeError("FILE", "bad visura id");
  auto visure = OpenVisure();
  if (!visure) return visure.error();
  const std::string file = std::string(id) + ".pdf";
  auto present = RegularOrNothing(visure.value().get(), file.c_str(), "the visura's file");
  if (!present) return present.error();
  if (!present.value()) return MakeError("FILE_MISSING");
  return VisuraPath(id);
}

Result<std::string> Archive::VisuraBytes(std::string_view id) const {
  if (!IsVisuraId(id)) return MakeError("FILE", "bad visura id");
  auto visure = OpenVisure();
  if (!visure) return visure.error();
  const std::string file = std::string(id) + ".pdf";
  auto bytes = ReadAt(visure.value().get(), file.c_str(), "the visura's file");
  if (!bytes) return bytes.error();
  if (!bytes.value()) return MakeError("FILE_MISSING");
  return std::move(*bytes.value());
}

Result<std::string> Archive::VisuraRead(std::string_view id) const {
  auto bytes = VisuraBytes(id);
  if (!bytes) return bytes.error();
  return Base64Encode(bytes.value());
}

Status Archive::VisuraRemove(std::string_view id) const {
  if (!IsVisuraId(id)) return MakeError("FILE", "bad visura id");
  auto visure = OpenVisure();
  if (!visure) return visure.error();
  const std::string file = std::string(id) + ".pdf";
  auto present = RegularOrNothing(visure.value().get(), file.c_str(), "the visura's file");
  if (!present) return present.error();
  if (!present.value()) return Ok();
  if (::unlinkat(visure.value().get(), file.c_str(), 0) != 0 && errno != ENOENT) return FileError("remove", errno);
  return Ok();
}

Result<std::filesystem::path> Archive::VisureExport(const std::filesystem::path& downloads, std::string_view folder,
                                                    const std::vector<ExportedVisura>& items) const {
  if (auto ready = EnsureFolders(); !ready) return ready.error();
  auto made = FreshDownloadFolder(downloads, folder);
  if (!made) return made.error();
  for (const auto& item : items) {
    auto bytes = VisuraBytes(item.id);
    if (!bytes) {
      if (bytes.error().code == "FILE_MISSING") continue;
      return bytes.error();
    }
    std::string stem = SafeFileName(item.name);
    if (stem.ends_with(".pdf")) stem.resize(stem.size() - 4);
    // The id keeps two visure of the same name apart.
    const auto target = made.value() / (stem + "_" + item.id + ".pdf");
    if (auto copied = WriteWholeFile(target, bytes.value()); !copied) return copied.error();
  }
  return made;
}

}  // namespace zolvira

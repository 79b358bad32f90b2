#include "shell/archive.h"

#include "shell/base64.h"
#include "shell/names.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace zolvira {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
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

// Writes into an already created temp file and renames it over the target.
Status FinishWhole(Fd& fd, const std::filesystem::path& temp, const std::filesystem::path& target,
                   std::string_view bytes) {
  int error = WriteAll(fd.get(), bytes);
  const char* step = "write";
  if (error == 0 && ::fsync(fd.get()) != 0) error = errno, step = "sync";
  if (const int closed = fd.Close(); error == 0 && closed != 0) error = closed, step = "close";
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno, step = "rename";
  if (error != 0) {
    ::unlink(temp.c_str());
    return FileError(step, error);
  }
  return Ok();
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
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return FileError("stat", errno);
  if (S_ISDIR(info.st_mode)) return FileError("read", EISDIR);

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
  return std::optional<std::string>(std::move(bytes));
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
  return name == "lists.json" || name == "searches.json" || name == "visure.json";
}

Archive::Archive(std::filesystem::path data_dir) : folder_(std::move(data_dir) / "archive") {}

Status Archive::EnsureFolders() const {
  if (folder_.parent_path().empty()) return MakeError("FILE", "no data folder");
  std::error_code error;
  std::filesystem::create_directories(VisureFolder(), error);
  if (error) return FileError("create archive folder", error.value());
  return Ok();
}

std::filesystem::path Archive::VisuraPath(std::string_view id) const {
  return VisureFolder() / (std::string(id) + ".pdf");
}

Result<std::optional<std::string>> Archive::DataRead(std::string_view name) const {
  if (!IsDataFileName(name)) return MakeError("FILE", "unknown data file");
  if (auto ready = EnsureFolders(); !ready) return ready.error();
  auto text = ReadWholeFile(folder_ / name);
  if (!text) return text.error();
  // The bridge carries text; bytes that are not UTF-8 cannot cross it.
  if (text.value() && !IsValidUtf8(*text.value())) return MakeError("FILE", "stream did not contain valid UTF-8");
  return text;
}

Status Archive::DataWrite(std::string_view name, std::string_view content) const {
  if (!IsDataFileName(name)) return MakeError("FILE", "unknown data file");
  if (auto ready = EnsureFolders(); !ready) return ready;
  const auto target = folder_ / name;
  return WriteWholeFile(target, content, std::filesystem::path(target).replace_extension("tmp"));
}

Status Archive::VisuraStore(std::string_view id, std::string_view base64) const {
  auto bytes = Base64Decode(base64);
  if (!bytes) return bytes.error();
  if (bytes.value().size() < 4 || bytes.value().compare(0, 4, "%PDF") != 0) return MakeError("FILE", "not a pdf");
  if (!IsVisuraId(id)) return MakeError("FILE", "bad visura id");
  if (auto ready = EnsureFolders(); !ready) return ready;
  const auto target = VisuraPath(id);
  return WriteWholeFile(target, bytes.value(), std::filesystem::path(target).replace_extension("tmp"));
}

Result<std::filesystem::path> Archive::VisuraFile(std::string_view id) const {
  if (!IsVisuraId(id)) return MakeError("FILE", "bad visura id");
  if (auto ready = EnsureFolders(); !ready) return ready.error();
  auto path = VisuraPath(id);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return MakeError("FILE_MISSING");
    return FileError("stat", errno);
  }
  return path;
}

Result<std::string> Archive::VisuraRead(std::string_view id) const {
  if (!IsVisuraId(id)) return MakeError("FILE", "bad visura id");
  if (auto ready = EnsureFolders(); !ready) return ready.error();
  auto bytes = ReadWholeFile(VisuraPath(id));
  if (!bytes) return bytes.error();
  if (!bytes.value()) return MakeError("FILE_MISSING");
  return Base64Encode(*bytes.value());
}

Status Archive::VisuraRemove(std::string_view id) const {
  if (!IsVisuraId(id)) return MakeError("FILE", "bad visura id");
  if (auto ready = EnsureFolders(); !ready) return ready;
  if (::unlink(VisuraPath(id).c_str()) != 0 && errno != ENOENT) return FileError("remove", errno);
  return Ok();
}

Result<std::filesystem::path> Archive::VisureExport(const std::filesystem::path& downloads, std::string_view folder,
                                                    const std::vector<ExportedVisura>& items) const {
  if (auto ready = EnsureFolders(); !ready) return ready.error();
  auto made = FreshDownloadFolder(downloads, folder);
  if (!made) return made.error();
  for (const auto& item : items) {
    auto source = VisuraFile(item.id);
    if (!source) {
      if (source.error().code == "FILE_MISSING") continue;
      return source.error();
    }
    std::string stem = SafeFileName(item.name);
    if (stem.ends_with(".pdf")) stem.resize(stem.size() - 4);
    // The id keeps two visure of the same name apart.
    const auto target = made.value() / (stem + "_" + item.id + ".pdf");
    auto copied = CopyWholeFile(source.value(), target);
    if (!copied) {
      if (copied.error().code == "FILE_MISSING") continue;  // removed meanwhile: as if missing
      return copied.error();
    }
  }
  return made;
}

}  // namespace zolvira

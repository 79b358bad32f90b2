#include "shell/names.h"

#include "shell/archive.h"

#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zolvira {
namespace {

struct Char {
  std::size_t size;  // bytes taken
  long code;         // -1 for a byte that starts no valid sequence
};

Char NextChar(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {1, lead};
  std::size_t size;
  long code, min;
  if ((lead & 0xE0) == 0xC0) size = 2, code = lead & 0x1F, min = 0x80;
  else if ((lead & 0xF0) == 0xE0) size = 3, code = lead & 0x0F, min = 0x800;
  else if ((lead & 0xF8) == 0xF0) size = 4, code = lead & 0x07, min = 0x10000;
  else return {1, -1};
  if (pos + size > text.size()) return {1, -1};
  for (std::size_t i = 1; i < size; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return {1, -1};
    code = (code << 6) | (next & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {1, -1};
  return {size, code};
}

bool IsControl(long code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

bool IsForbiddenInName(long code) {
  return code < 0x80 && std::string_view("/\\:*?<>|\"").find(static_cast<char>(code)) != std::string_view::npos;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::string_view TrimBoth(std::string_view text, std::string_view set) {
  const auto first = text.find_first_not_of(set);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(set);
  return text.substr(first, last - first + 1);
}

std::string_view TrimEnd(std::string_view text, std::string_view set) {
  const auto last = text.find_last_not_of(set);
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

// Reserves the counted names of `base` in turn with `create`, which answers 0, EEXIST or an error.
template <class Counted, class Create>
Result<std::filesystem::path> FirstFree(const std::filesystem::path& folder, const std::string& base,
                                        Counted counted, Create create, std::string_view operation) {
  if (!IsPlainName(base)) return MakeError("FILE", "bad file name");
  constexpr int kMaxTries = 100000;  // a bound, so a full folder cannot spin forever
  for (int n = 1; n <= kMaxTries; ++n) {
    const std::filesystem::path candidate = folder / (n == 1 ? base : counted(base, n));
    const int error = create(candidate);
    if (error == 0) return candidate;
    if (error != EEXIST) return FileError(operation, error);
  }
  return MakeError("FILE", "no free name");
}

// Cuts a name to kNameBytes on a character boundary, keeping a short extension whole.
std::string FitName(std::string name) {
  if (name.size() <= kNameBytes) return name;
  constexpr std::size_t kLongestExtension = 16;
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name.size() - dot > kLongestExtension) {
    return Utf8PrefixBytes(name, kNameBytes);
  }
  const std::string extension = name.substr(dot);
  return Utf8PrefixBytes(std::string_view(name).substr(0, dot), kNameBytes - extension.size()) + extension;
}

}  // namespace

std::string Utf8PrefixBytes(std::string_view text, std::size_t bytes) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t next = pos + NextChar(text, pos).size;
    if (next > bytes) break;
    pos = next;
  }
  return std::string(text.substr(0, pos));
}

std::size_t Utf8Length(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += NextChar(text, pos).size) ++count;
  return count;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Char c = NextChar(text, pos);
    if (c.code < 0) return false;
    pos += c.size;
  }
  return true;
}

std::string Utf8Prefix(std::string_view text, std::size_t chars) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < chars && pos < text.size(); ++n) pos += NextChar(text, pos).size;
  return std::string(text.substr(0, pos));
}

bool IsVisuraId(std::string_view id) {
  if (id.empty() || id.size() > 20) return false;
  for (const char c : id)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string ReadableFileName(std::string_view name) {
  std::string replaced;
  replaced.reserve(name.size());
  for (std::size_t pos = 0; pos < name.size();) {
    const Char c = NextChar(name, pos);
    if (c.code < 0) {
      replaced += kReplacement;
    } else if (IsControl(c.code) || IsForbiddenInName(c.code)) {
      replaced += '-';
    } else {
      replaced.append(name.substr(pos, c.size));
    }
    pos += c.size;
  }
  // 150 characters, and never more bytes than a file system takes in a name.
  const std::string cut = Utf8PrefixBytes(Utf8Prefix(TrimBoth(replaced, " -."), 150), kNameBytes);
  std::string out(TrimEnd(cut, " ."));
  return out.empty() ? "Visura" : out;
}

std::string SafeFileName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t pos = 0; pos < name.size();) {
    const Char c = NextChar(name, pos);
    const bool keep = c.code >= 0 && c.code < 0x80 &&
                      ((c.code >= 'a' && c.code <= 'z') || (c.code >= 'A' && c.code <= 'Z') ||
                       (c.code >= '0' && c.code <= '9') || c.code == '-' || c.code == '_' || c.code == '.');
    out += keep ? static_cast<char>(c.code) : '_';
    pos += c.size;
  }
  return FitName(std::move(out));
}

std::string CountedFileName(std::string_view name, int n) {
  const std::string counter = " (" + std::to_string(n) + ")";
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::string(name) + counter;
  return std::string(name.substr(0, dot)) + counter + std::string(name.substr(dot));
}

std::string CountedFolderName(std::string_view name, int n) {
  return std::string(name) + " (" + std::to_string(n) + ")";
}

bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

Result<std::filesystem::path> DownloadsFolder(const std::filesystem::path& downloads) {
  if (downloads.empty()) return MakeError("FILE", "no downloads folder");
  std::error_code error;
  std::filesystem::create_directories(downloads, error);
  if (error) return FileError("create downloads folder", error.value());
  return downloads;
}

Result<std::filesystem::path> FreshDownloadName(const std::filesystem::path& downloads, std::string_view wished) {
  auto folder = DownloadsFolder(downloads);
  if (!folder) return folder.error();
  return FirstFree(
      folder.value(), SafeFileName(wished), CountedFileName,
      [](const std::filesystem::path& path) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return errno;
        ::close(fd);
        return 0;
      },
      "create file");
}

Result<std::filesystem::path> FreshDownloadFolder(const std::filesystem::path& downloads, std::string_view wished) {
  auto folder = DownloadsFolder(downloads);
  if (!folder) return folder.error();
  return FirstFree(
      folder.value(), SafeFileName(wished), CountedFolderName,
      [](const std::filesystem::path& path) { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno; },
      "create folder");
}

}  // namespace zolvira

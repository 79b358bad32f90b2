// Turning names given by the interface into file names: visura ids, readable names for what a
// person reads, safe names for what the shell creates in Downloads, and fresh names there.
#pragma once

#include "shell/app_error.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace zolvira {

// Characters, not bytes: a byte that starts no valid UTF-8 sequence counts as one character.
std::size_t Utf8Length(std::string_view text);
bool IsValidUtf8(std::string_view text);
// The first `chars` characters of `text`, never cutting a sequence in two.
std::string Utf8Prefix(std::string_view text, std::size_t chars);
// The longest start of `text` of at most `bytes` bytes, never cutting a sequence in two.
std::string Utf8PrefixBytes(std::string_view text, std::size_t bytes);

// The most bytes a readable or safe name takes: file systems take 255, and a counter, an id or
// an extension may still be added.
inline constexpr std::size_t kNameBytes = 200;

// The portal's request number: 1 to 20 ASCII digits. Being digits only, it can never name a
// path outside the archive.
bool IsVisuraId(std::string_view id);

// For names a person reads (viewer copies, the save dialog): control characters and
// / \ : * ? < > | " become "-", spaces, "-" and "." are trimmed, the text is cut to 150
// characters (and kNameBytes) and trimmed of spaces and "." at its end again; empty becomes
// "Visura".
std::string ReadableFileName(std::string_view name);

// For files the shell creates: every character other than an ASCII letter, digit, "-", "_" or
// "." becomes one "_" (a multi-byte character gives one "_"); a name longer than kNameBytes is
// cut, keeping a short extension.
std::string SafeFileName(std::string_view name);

// "stem (n).ext" where the extension is the last "." and what follows; no "." puts it at the end.
std::string CountedFileName(std::string_view name, int n);
// "name (n)": a folder has no extension.
std::string CountedFolderName(std::string_view name, int n);

// A single path component that stays inside its folder: not empty, not "." or "..", no "/" or NUL.
bool IsPlainName(std::string_view name);

// The Downloads folder, created when missing; an empty path (the system has none) is FILE.
Result<std::filesystem::path> DownloadsFolder(const std::filesystem::path& downloads);

// Creates, empty and exclusively, the first free file in Downloads for the safe form of
// `wished`: "name.ext", then "name (2).ext", "name (3).ext", … The caller fills it; creating it
// at once means a file appearing meanwhile is never overwritten.
Result<std::filesystem::path> FreshDownloadName(const std::filesystem::path& downloads, std::string_view wished);
// The same for a folder: "name", then "name (2)", … created before it is answered.
Result<std::filesystem::path> FreshDownloadFolder(const std::filesystem::path& downloads, std::string_view wished);

}  // namespace zolvira

/*
 * Checks the functions that turn arbitrary text into file and folder names: cleaning and cutting
 * the text, validating it, and reserving an unused name on disk. The text tests run tables or
 * short lists of inputs through a loop that prints the failing input. The disk tests work inside a
 * TempDir of their own, so a name is taken only through what that same test has put there. A
 * result from the Fresh functions is tested for success or failure before its value or error is
 * read.
 */
#include "shell/names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zolvira {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "zolvira-names-XXXXXX").string();
    // mkdtemp writes the unique suffix over the six X's in place, so the pattern has to be a
    // mutable string and not a literal.
    path_ = ::mkdtemp(pattern.data());
  }
  // Runs also when an ASSERT leaves the test early, so the files and the Downloads folder made
  // below it go too.
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Counts units, not bytes: Repeat("à", 200) is 200 characters but 400 bytes, which is what sets
// the two length limits apart.
std::string Repeat(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

struct NameCase {
  // A std::string and not a char pointer, so that a case can hold a NUL byte by giving its length.
  std::string input;
  std::string expected;
};

// Trimming takes dots, spaces and the replacement dashes off both ends but leaves inner ones, as
// in "F.12 P.34". It also applies after the cut: 149 letters plus " bbb" are cut to 150 characters
// ending in a space, which then goes, leaving 149.
TEST(ReadableFileNameTest, ReplacesTrimsAndCuts) {
  const NameCase cases[] = {
      {"Visura attuale Roma F.12 P.34", "Visura attuale Roma F.12 P.34"},
      {"Roma/Milano", "Roma-Milano"},
      {"a\\b:c*d?e<f>g|h\"i", "a-b-c-d-e-f-g-h-i"},
      {" . - Catasto - . ", "Catasto"},
      {"Casa.", "Casa"},
      {"tab\there\nline", "tab-here-line"},
      {std::string("nul\0byte", 8), "nul-byte"},
      {"x\x7fy\xC2\x85z", "x-y-z"},          // DEL and a C1 control
      {"Proprietà città", "Proprietà città"},  // letters beyond ASCII stay
      {". . ..  .", "Visura"},                 // only dots and spaces
      {"", "Visura"},
      {"///", "Visura"},                       // replaced, then trimmed away
      {Repeat("a", 200), Repeat("a", 150)},    // cut at 150 characters
      {Repeat("à", 200), Repeat("à", 100)},    // and at 200 bytes, on a character boundary
      {Repeat("a", 149) + " bbb", Repeat("a", 149)},  // the cut leaves a space, trimmed again
      {Repeat("a", 148) + ".. c", Repeat("a", 148)},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadableFileName(c.input), c.expected) << c.input;
}

// Each character outside the portable set gives one "_", whatever its byte count, so "€ 5" becomes
// "__5". Dots are kept and slashes are not, which makes "../../etc/passwd" a single path
// component. Empty input stays empty here, with no "Visura" fallback.
TEST(SafeFileNameTest, KeepsOnlyPortableCharacters) {
  const NameCase cases[] = {
      {"Visure Rossi", "Visure_Rossi"},
      {"ok-_.AZaz09", "ok-_.AZaz09"},
      {"città.pdf", "citt_.pdf"},          // one "_" for a two-byte letter
      {"€ 5", "__5"},                      // three bytes, one character
      {"\xF0\x9F\x8F\xA0", "_"},           // four bytes, one character
      {std::string("a/b\0c", 5), "a_b_c"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeFileName(c.input), c.expected) << c.input;
}

TEST(NameBytesTest, LongNamesOfManyBytesAreCutOnACharacterBoundaryAndCanBeWritten) {
  // The leading "a" puts the 200-byte limit inside a character: 1 + 66 × 3 = 199 bytes fit, and
  // one more "€" would end at byte 202.
  for (const std::string& name : {Repeat("è", 150), Repeat("\xF0\x9F\x8F\xA0", 150), "a" + Repeat("€", 149),
                                  Repeat("x", 300), Repeat("è", 300) + ".pdf"}) {
    const std::string readable = ReadableFileName(name);
    EXPECT_LE(readable.size(), kNameBytes) << name;
    EXPECT_TRUE(IsValidUtf8(readable)) << name;
    EXPECT_EQ(name.compare(0, readable.size(), readable), 0) << name;  // a start of the name, whole characters
    TempDir dir;
    // The stream is a temporary, closed at the end of this statement. It doesn't throw when the
    // name is too long for the file system, so the exists check below is what notices.
    std::ofstream(dir.path() / (readable + ".pdf")) << "%PDF";
    EXPECT_TRUE(fs::exists(dir.path() / (readable + ".pdf"))) << name;

    // The safe form keeps its extension; a counter still fits after it.
    const auto fresh = FreshDownloadName(dir.path() / "Downloads", name + ".xlsx");
    ASSERT_TRUE(fresh) << fresh.error().message;
    EXPECT_TRUE(fresh.value().filename().string().ends_with(".xlsx"));
    EXPECT_LE(fresh.value().filename().string().size(), kNameBytes);
    // The first call left its file in place, so the same wish now needs the counter, still in
    // front of the extension.
    const auto again = FreshDownloadName(dir.path() / "Downloads", name + ".xlsx");
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_TRUE(again.value().filename().string().ends_with(" (2).xlsx"));
    ASSERT_TRUE(FreshDownloadFolder(dir.path() / "Downloads", name)) << name;
  }
  // The stem gives way and the extension stays: 196 + 4 = 200 characters.
  EXPECT_EQ(SafeFileName(Repeat("è", 300) + ".csv"), Repeat("_", 196) + ".csv");
  EXPECT_EQ(SafeFileName(Repeat("a", 300)), Repeat("a", 200));
  // The limit is in bytes: "citt" fills four and "à" is the fifth and sixth, so a limit of 5 still
  // gives four.
  EXPECT_EQ(Utf8PrefixBytes("città", 4), "citt");
  EXPECT_EQ(Utf8PrefixBytes("città", 5), "citt");  // "à" takes two bytes: not cut in two
  EXPECT_EQ(Utf8PrefixBytes("città", 6), "città");
}

TEST(VisuraIdTest, OneToTwentyAsciiDigits) {
  EXPECT_TRUE(IsVisuraId("1"));
  EXPECT_TRUE(IsVisuraId("00000000000000000000"));
  // The id is judged as text: leading zeros count as digits, and this value is already beyond a
  // signed 64-bit integer.
  EXPECT_TRUE(IsVisuraId("12345678901234567890"));
  for (const std::string& bad : std::initializer_list<std::string>{"", "123456789012345678901", "12a4", " 12", "12 ", "-1", "1.5", "../1",
                                "\xD9\xA1\xD9\xA2" /* Arabic-Indic digits */, std::string("1\0", 2)})
    EXPECT_FALSE(IsVisuraId(bad)) << bad;
}

TEST(CountedNameTest, CounterGoesBeforeTheLastExtension) {
  EXPECT_EQ(CountedFileName("Immobili.xlsx", 2), "Immobili (2).xlsx");
  EXPECT_EQ(CountedFileName("a.b.csv", 3), "a.b (3).csv");
  EXPECT_EQ(CountedFileName("noext", 2), "noext (2)");
  // The only dot is the first character, so the whole name counts as extension and the stem before
  // the counter is empty.
  EXPECT_EQ(CountedFileName(".hidden", 2), " (2).hidden");
  EXPECT_EQ(CountedFolderName("Visure_2024.01", 2), "Visure_2024.01 (2)");
}

TEST(Utf8Test, CountsAndCutsByCharacters) {
  EXPECT_EQ(Utf8Length("città"), 5u);
  EXPECT_EQ(Utf8Prefix("città", 4), "citt");
  EXPECT_EQ(Utf8Prefix("città", 5), "città");
  EXPECT_EQ(Utf8Prefix("città", 50), "città");
  // Bytes that form no valid sequence count as one character each.
  EXPECT_EQ(Utf8Length("\xff\xfe"), 2u);
  EXPECT_TRUE(IsValidUtf8("città €"));
  EXPECT_FALSE(IsValidUtf8("\xC3"));           // cut sequence
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));       // overlong "/"
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));   // surrogate
}

TEST(PlainNameTest, RefusesNamesThatLeaveTheFolder) {
  EXPECT_TRUE(IsPlainName("a.pdf"));
  // Only the exact names "." and ".." are special; leading dots alone do no harm.
  EXPECT_TRUE(IsPlainName("..a"));
  // The NUL case matters because system calls end a path there: "a\0b" would name the file "a".
  for (const std::string& bad : std::initializer_list<std::string>{"", ".", "..", "a/b", "/abs", std::string("a\0b", 3)})
    EXPECT_FALSE(IsPlainName(bad)) << bad;
}

TEST(FreshDownloadNameTest, CountsFromTwoWhileTheNameIsTaken) {
  TempDir dir;
  const fs::path downloads = dir.path() / "Downloads";  // created when missing
  // Nothing is written between the three calls, so the counters can only come from files that the
  // earlier calls created. The space of the wished name becomes "_" while the one before "(2)"
  // stays, as the counter is added after cleaning.
  const auto first = FreshDownloadName(downloads, "Immobili Roma.xlsx");
  const auto second = FreshDownloadName(downloads, "Immobili Roma.xlsx");
  const auto third = FreshDownloadName(downloads, "Immobili Roma.xlsx");
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first.value(), downloads / "Immobili_Roma.xlsx");
  EXPECT_EQ(second.value(), downloads / "Immobili_Roma (2).xlsx");
  EXPECT_EQ(third.value(), downloads / "Immobili_Roma (3).xlsx");
  EXPECT_TRUE(fs::is_regular_file(third.value()));  // reserved at once
}

TEST(FreshDownloadNameTest, ADanglingLinkCountsAsTaken) {
  TempDir dir;
  // A check that follows links would report this name as free, and creating the file through the
  // link would make "nowhere" instead.
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "a.csv");
  const auto fresh = FreshDownloadName(dir.path(), "a.csv");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh.value().filename(), "a (2).csv");
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
}

TEST(FreshDownloadNameTest, NamesNeverLeaveDownloads) {
  TempDir dir;
  const fs::path downloads = dir.path() / "Downloads";
  // Cleaning leaves these three unchanged, so they have to be refused outright instead of being
  // repaired.
  for (const std::string wished : {"..", ".", ""}) {
    const auto fresh = FreshDownloadName(downloads, wished);
    ASSERT_FALSE(fresh) << wished;
    EXPECT_EQ(fresh.error(), MakeError("FILE", "bad file name"));
    EXPECT_FALSE(FreshDownloadFolder(downloads, wished)) << wished;
  }
  const auto escaped = FreshDownloadName(downloads, "../../x.csv");
  ASSERT_TRUE(escaped);
  EXPECT_EQ(escaped.value(), downloads / ".._.._x.csv");
  // The one entry is Downloads itself, which shows that nothing was written beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
}

TEST(FreshDownloadNameTest, NoDownloadsFolderIsAFileError) {
  const auto fresh = FreshDownloadName("", "a.csv");
  ASSERT_FALSE(fresh);
  EXPECT_EQ(fresh.error().code, "FILE");
}

TEST(FreshDownloadFolderTest, SafeNameThenCounterAtTheEnd) {
  TempDir dir;
  const auto first = FreshDownloadFolder(dir.path(), "Visure Rossi 2024.01");
  const auto second = FreshDownloadFolder(dir.path(), "Visure Rossi 2024.01");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first.value(), dir.path() / "Visure_Rossi_2024.01");
  // The ".01" is no extension for a folder, so the counter follows the whole name.
  EXPECT_EQ(second.value(), dir.path() / "Visure_Rossi_2024.01 (2)");
  EXPECT_TRUE(fs::is_directory(second.value()));
  // A file of the wished name also takes the name.
  std::ofstream(dir.path() / "Visure") << "x";
  const auto third = FreshDownloadFolder(dir.path(), "Visure");
  ASSERT_TRUE(third);
  EXPECT_EQ(third.value().filename(), "Visure (2)");
}

}  // namespace
}  // namespace zolvira

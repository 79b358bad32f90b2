#include "shell/archive.h"
#include "shell/base64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace zolvira {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "zolvira-archive-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

const std::string kPdf = std::string("%PDF-1.4\n\0\xff\x80 binary body\n%%EOF\n", 32);

// --- Base64 ---

TEST(Base64Test, KnownVectorsBothWays) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xfb\xff\xbf", 3), "+/+/"}};
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(Base64Encode(bytes), text);
    const auto decoded = Base64Decode(text);
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ(decoded.value(), bytes);
  }
}

TEST(Base64Test, EveryByteValueAndLengthRoundTrips) {
  std::string bytes;
  for (int i = 0; i < 256 * 3 + 2; ++i) bytes += static_cast<char>(i * 7 % 256);
  for (std::size_t n = 0; n <= bytes.size(); n += 37) {
    const auto decoded = Base64Decode(Base64Encode(bytes.substr(0, n)));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.value(), bytes.substr(0, n));
  }
}

TEST(Base64Test, StrictDecodingNamesTheFault) {
  const std::pair<std::string, std::string> bad[] = {
      {"Zg=", "invalid base64 length 3"},
      {"Zm9v\n", "invalid base64 length 5"},
      {"Zm 9", "invalid base64 symbol at offset 2"},
      {"Zg==Zg==", "invalid base64 symbol at offset 2"},  // padding only at the very end
      {"-_8=", "invalid base64 symbol at offset 0"},      // the URL-safe alphabet is not standard
      {"Z===", "invalid base64 symbol at offset 1"},
      {"Zh==", "invalid base64 trailing bits at offset 1"},
      {"Zm9=", "invalid base64 trailing bits at offset 2"},
  };
  for (const auto& [text, words] : bad) {
    const auto decoded = Base64Decode(text);
    ASSERT_FALSE(decoded) << text;
    EXPECT_EQ(decoded.error(), MakeError("FILE", words)) << text;
  }
}

// --- Data files ---

TEST(DataFilesTest, ReadBeforeAnyWriteIsNothingAndMakesTheFolders) {
  TempDir dir;
  const Archive archive(dir.path());
  for (const char* name : {"lists.json", "searches.json", "visure.json", "codes.json"}) {
    const auto text = archive.DataRead(name);
    ASSERT_TRUE(text) << name;
    EXPECT_FALSE(text.value().has_value()) << name;
  }
  EXPECT_TRUE(fs::is_directory(dir.path() / "archive" / "visure"));
}

TEST(DataFilesTest, WriteThenReadGivesTheTextBackAndLeavesNoTemporary) {
  TempDir dir;
  const Archive archive(dir.path());
  ASSERT_TRUE(archive.DataWrite("searches.json", "[1]"));
  ASSERT_TRUE(archive.DataWrite("searches.json", "[{\"città\":\"Roma\"}]"));
  const auto text = archive.DataRead("searches.json");
  ASSERT_TRUE(text && text.value());
  EXPECT_EQ(*text.value(), "[{\"città\":\"Roma\"}]");
  EXPECT_EQ(Listing(dir.path() / "archive"), (std::set<std::string>{"searches.json", "visure"}));
}

TEST(DataFilesTest, OnlyTheThreeNamesAreAccepted) {
  TempDir dir;
  const Archive archive(dir.path());
  for (const std::string& name : std::initializer_list<std::string>{
           "other.json", "LISTS.JSON", "../lists.json", "archive/lists.json", "/etc/passwd", "",
           std::string("lists.json\0", 11), "lists.tmp"}) {
    const auto read = archive.DataRead(name);
    ASSERT_FALSE(read) << name;
    EXPECT_EQ(read.error(), MakeError("FILE", "unknown data file"));
    EXPECT_EQ(archive.DataWrite(name, "x").error(), MakeError("FILE", "unknown data file"));
  }
}

TEST(DataFilesTest, AFailedWriteLeavesThePreviousFileWhole) {
  TempDir dir;
  const Archive archive(dir.path());
  ASSERT_TRUE(archive.DataWrite("lists.json", "{\"old\":true}"));
  // A non-empty folder where the temporary file goes makes the write fail, even for root.
  fs::create_directories(dir.path() / "archive" / "lists.tmp" / "x");
  const auto written = archive.DataWrite("lists.json", "{\"new\":true}");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, "FILE");
  EXPECT_FALSE(written.error().message.empty());
  EXPECT_EQ(*archive.DataRead("lists.json").value(), "{\"old\":true}");
}

TEST(DataFilesTest, AFailedRenameLeavesNoTemporary) {
  TempDir dir;
  const Archive archive(dir.path());
  // The target itself a non-empty folder: the temporary is written, the rename refused.
  fs::create_directories(dir.path() / "archive" / "visure.json" / "x");
  const auto written = archive.DataWrite("visure.json", "[]");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, "FILE");
  EXPECT_FALSE(fs::exists(dir.path() / "archive" / "visure.tmp"));
  EXPECT_TRUE(fs::exists(dir.path() / "archive" / "visure.json" / "x"));
}

TEST(DataFilesTest, AnUnusableDataFolderIsAFileError) {
  TempDir dir;
  std::ofstream(dir.path() / "data") << "a file, not a folder";
  const Archive archive(dir.path() / "data");
  EXPECT_EQ(archive.DataRead("lists.json").error().code, "FILE");
  EXPECT_EQ(archive.DataWrite("lists.json", "x").error().code, "FILE");
  EXPECT_EQ(archive.VisuraRead("1").error().code, "FILE");
}

TEST(DataFilesTest, BytesThatAreNotUtf8AreRefused) {
  TempDir dir;
  const Archive archive(dir.path());
  ASSERT_TRUE(archive.DataRead("lists.json"));
  std::ofstream(dir.path() / "archive" / "lists.json") << "\xff\xfe";
  EXPECT_EQ(archive.DataRead("lists.json").error().code, "FILE");
}

// --- Visure ---

TEST(VisureTest, StoreReadRemove) {
  TempDir dir;
  const Archive archive(dir.path());
  ASSERT_TRUE(archive.VisuraStore("20240001", Base64Encode(kPdf)));
  const fs::path file = dir.path() / "archive" / "visure" / "20240001.pdf";
  EXPECT_EQ(Slurp(file), kPdf);
  EXPECT_EQ(archive.VisuraRead("20240001").value(), Base64Encode(kPdf));
  EXPECT_EQ(archive.VisuraFile("20240001").value(), file);

  // A newer file of the same id replaces the older one.
  ASSERT_TRUE(archive.VisuraStore("20240001", Base64Encode("%PDF-2")));
  EXPECT_EQ(Slurp(file), "%PDF-2");
  EXPECT_EQ(Listing(file.parent_path()), std::set<std::string>{"20240001.pdf"});

  ASSERT_TRUE(archive.VisuraRemove("20240001"));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(archive.VisuraRemove("20240001"));  // already missing: no error
  EXPECT_EQ(archive.VisuraRead("20240001").error(), MakeError("FILE_MISSING"));
  EXPECT_EQ(archive.VisuraFile("20240001").error(), MakeError("FILE_MISSING"));
}

TEST(VisureTest, WhatIsNotAPdfIsRefusedAndNothingWritten) {
  TempDir dir;
  const Archive archive(dir.path());
  for (const std::string& bytes : {std::string("hello, not a pdf"), std::string("%PD"), std::string()}) {
    EXPECT_EQ(archive.VisuraStore("7", Base64Encode(bytes)).error(), MakeError("FILE", "not a pdf")) << bytes;
  }
  EXPECT_EQ(archive.VisuraStore("7", "%PDF").error(), MakeError("FILE", "invalid base64 symbol at offset 0"));
  EXPECT_FALSE(fs::exists(dir.path() / "archive" / "visure" / "7.pdf"));
  EXPECT_FALSE(fs::exists(dir.path() / "archive" / "visure" / "7.tmp"));
}

TEST(VisureTest, BadIdsAreRefusedByEveryVisuraOperation) {
  TempDir dir;
  const Archive archive(dir.path());
  ASSERT_TRUE(archive.VisuraStore("1", Base64Encode(kPdf)));
  const AppError bad = MakeError("FILE", "bad visura id");
  for (const std::string& id : std::initializer_list<std::string>{
           "12a", "123456789012345678901", "", "../1", "/1", "1/../1", std::string("1\0", 2)}) {
    EXPECT_EQ(archive.VisuraStore(id, Base64Encode(kPdf)).error(), bad) << id;
    EXPECT_EQ(archive.VisuraRead(id).error(), bad) << id;
    EXPECT_EQ(archive.VisuraRemove(id).error(), bad) << id;
    EXPECT_EQ(archive.VisuraFile(id).error(), bad) << id;
  }
  EXPECT_TRUE(fs::exists(dir.path() / "archive" / "visure" / "1.pdf"));
  EXPECT_EQ(Listing(dir.path() / "archive" / "visure"), std::set<std::string>{"1.pdf"});
}

// --- Links planted in the archive ---

// A file and a folder outside the archive that a planted link points at; whatever is tried
// through the link, both stay as they were.
class PlantedLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(outside_);
    std::ofstream(outside_ / "secret.txt") << "outside";
    std::ofstream(outside_ / "5.pdf") << kPdf;
    ASSERT_TRUE(archive_.DataRead("lists.json"));  // the archive's folders exist
  }
  void ExpectOutsideUnchanged() {
    EXPECT_EQ(Listing(outside_), (std::set<std::string>{"5.pdf", "secret.txt"}));
    EXPECT_EQ(Slurp(outside_ / "secret.txt"), "outside");
    EXPECT_EQ(Slurp(outside_ / "5.pdf"), kPdf);
  }
  static void ExpectRefused(const AppError& error, const std::string& what) {
    EXPECT_EQ(error.code, "FILE") << what;
    EXPECT_NE(error.message.find("refused"), std::string::npos) << what << ": " << error.message;
  }

  TempDir dir_;
  const fs::path outside_ = dir_.path() / "outside";
  const fs::path data_ = dir_.path() / "data";
  const fs::path visure_ = data_ / "archive" / "visure";
  const Archive archive_{data_};
};

TEST_F(PlantedLinkTest, ALinkAtADataFileIsRefusedOnReadAndWrite) {
  fs::create_symlink(outside_ / "secret.txt", data_ / "archive" / "lists.json");
  ExpectRefused(archive_.DataRead("lists.json").error(), "read");
  ExpectRefused(archive_.DataWrite("lists.json", "[\"mine\"]").error(), "write");
  // A link at the temporary file beside another data file is not written through either.
  fs::create_symlink(outside_ / "secret.txt", data_ / "archive" / "searches.tmp");
  ExpectRefused(archive_.DataWrite("searches.json", "[]").error(), "write through the temporary");
  EXPECT_FALSE(fs::exists(data_ / "archive" / "searches.json"));
  EXPECT_TRUE(fs::is_symlink(data_ / "archive" / "lists.json"));
  ExpectOutsideUnchanged();
}

TEST_F(PlantedLinkTest, ALinkAtAVisuraIsRefusedByEveryReadWriteAndCopy) {
  fs::create_symlink(outside_ / "5.pdf", visure_ / "5.pdf");
  ExpectRefused(archive_.VisuraRead("5").error(), "read");
  ExpectRefused(archive_.VisuraBytes("5").error(), "bytes");
  ExpectRefused(archive_.VisuraFile("5").error(), "file");
  ExpectRefused(archive_.VisuraStore("5", Base64Encode("%PDF-mine")).error(), "store");
  ExpectRefused(archive_.VisuraRemove("5").error(), "remove");
  const auto exported = archive_.VisureExport(dir_.path() / "Downloads", "Lotto", {{"5", "a"}});
  ExpectRefused(exported.error(), "export");
  EXPECT_TRUE(fs::is_empty(dir_.path() / "Downloads" / "Lotto"));
  EXPECT_TRUE(fs::is_symlink(visure_ / "5.pdf"));
  ExpectOutsideUnchanged();
}

TEST_F(PlantedLinkTest, ALinkInPlaceOfTheVisureFolderIsRefusedByEveryOperation) {
  fs::remove(visure_);
  fs::create_symlink(outside_, visure_);
  ExpectRefused(archive_.VisuraRead("5").error(), "read");
  ExpectRefused(archive_.VisuraFile("5").error(), "file");
  ExpectRefused(archive_.VisuraStore("6", Base64Encode(kPdf)).error(), "store");
  ExpectRefused(archive_.VisuraRemove("5").error(), "remove");
  ExpectRefused(archive_.VisureExport(dir_.path() / "Downloads", "Lotto", {{"5", "a"}}).error(), "export");
  // The data files live beside that folder, not in it: they still work.
  EXPECT_TRUE(archive_.DataWrite("visure.json", "[]"));
  ExpectOutsideUnchanged();
}

TEST_F(PlantedLinkTest, WhatIsNoRegularFileIsRefused) {
  ASSERT_EQ(::mkfifo((visure_ / "7.pdf").c_str(), 0600), 0);
  const auto read = archive_.VisuraRead("7");  // a pipe would block a read that opened it blindly
  ASSERT_FALSE(read);
  ExpectRefused(read.error(), "a pipe");
  ExpectRefused(archive_.VisuraStore("7", Base64Encode(kPdf)).error(), "store over a pipe");
}

// --- Export ---

class VisureExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(archive_.VisuraStore("11", Base64Encode(kPdf + "11")));
    ASSERT_TRUE(archive_.VisuraStore("22", Base64Encode(kPdf + "22")));
  }
  TempDir dir_;
  const fs::path downloads_ = dir_.path() / "Downloads";
  const Archive archive_{dir_.path() / "data"};
};

TEST_F(VisureExportTest, SameNamesAreToldApartByIdAndMissingFilesSkipped) {
  const auto folder = archive_.VisureExport(
      downloads_, "Visure Rossi", {{"11", "Visura Roma"}, {"33", "Assente"}, {"22", "Visura Roma"}, {"22", "città.pdf"}});
  ASSERT_TRUE(folder) << folder.error().message;
  EXPECT_EQ(folder.value(), downloads_ / "Visure_Rossi");
  EXPECT_EQ(Listing(folder.value()),
            (std::set<std::string>{"Visura_Roma_11.pdf", "Visura_Roma_22.pdf", "citt__22.pdf"}));
  EXPECT_EQ(Slurp(folder.value() / "Visura_Roma_22.pdf"), kPdf + "22");

  // The same wished folder again: a fresh one with the counter at its end.
  const auto again = archive_.VisureExport(downloads_, "Visure Rossi", {});
  ASSERT_TRUE(again);
  EXPECT_EQ(again.value(), downloads_ / "Visure_Rossi (2)");
}

TEST_F(VisureExportTest, ABadIdEndsTheExportKeepingWhatWasCopied) {
  const auto folder = archive_.VisureExport(downloads_, "Lotto", {{"11", "a"}, {"1x", "b"}, {"22", "c"}});
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), MakeError("FILE", "bad visura id"));
  EXPECT_EQ(Listing(downloads_ / "Lotto"), std::set<std::string>{"a_11.pdf"});
}

TEST_F(VisureExportTest, NoDownloadsFolderFails) {
  const auto folder = archive_.VisureExport("", "Lotto", {{"11", "a"}});
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().code, "FILE");
}

}  // namespace
}  // namespace zolvira

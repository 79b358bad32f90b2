/*
 * Writes small workbooks with WriteWorkbook and reads them back from the zipped XML, so the tests
 * judge the file itself and not what the writer reports. The fixture puts the file in a temporary
 * directory; Workbook loads shared strings and styles once, then reopens the zip for each query,
 * so the directory must outlive its use. Reading needs the unzip command. Other tests call
 * CellText, FittedWidth, ParseSheets and DateOf directly.
 */
#include "shell/xlsx_export.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace zolvira {
namespace {

namespace fs = std::filesystem;

// Owns a fresh directory and deletes it with its contents on destruction, so paths taken from it
// are good only while the object lives.
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the XXXXXX in place, so the pattern has to be a writable string. The
    // pointer it returns points into that string, and path_ takes a copy before the string goes
    // away.
    std::string pattern = (fs::temp_directory_path() / "zolvira-xlsx-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// One member of the workbook's zip, as text.
std::string ZipMember(const fs::path& zip, const std::string& member) {
  // With -p, unzip sends only the member's bytes to stdout. A member that isn't there reads as
  // empty text, because the error output is discarded.
  const std::string command = "unzip -p '" + zip.string() + "' '" + member + "' 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// Collects one capture group from each match, in document order. Callers rely on that order, since
// shared strings, fonts and cell formats are referred to by position.
std::vector<std::string> AllMatches(const std::string& text, const std::string& pattern, int group = 1) {
  std::vector<std::string> out;
  // The regex iterator keeps a pointer to this object, so it must be a named local that outlives
  // the loop.
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[group].str());
  return out;
}

// An absent attribute and an empty one both give "". The \b stops a short name such as "s" from
// matching the tail of a longer one.
std::string Attribute(const std::string& element, const std::string& name) {
  std::smatch m;
  if (std::regex_search(element, m, std::regex("\\b" + name + "=\"([^\"]*)\""))) return m[1].str();
  return {};
}

struct Cell {
  std::string text;  // the shared string or the number as written
  bool is_string = false;
  bool bold = false;
  std::string number_format;  // "#,##0.00" when the cell carries it
};

// The cells of one worksheet of a workbook written by WriteWorkbook, read back from its XML.
class Workbook {
 public:
  explicit Workbook(const fs::path& path) : path_(path) {
    // Position in this list is the index that string cells store. Entities such as &amp; are not
    // decoded, so expected texts must avoid characters the XML has to escape.
    strings_ = AllMatches(ZipMember(path, "xl/sharedStrings.xml"), "<si><t[^>]*>([^<]*)</t></si>");
    const std::string styles = ZipMember(path, "xl/styles.xml");
    std::map<std::string, std::string> custom_formats;
    const std::regex num_fmt("<numFmt numFmtId=\"(\\d+)\" formatCode=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(styles.begin(), styles.end(), num_fmt); it != std::sregex_iterator(); ++it)
      custom_formats[(*it)[1]] = (*it)[2];
    // at(0) throws when the styles could not be read, which fails the test here instead of at a
    // later comparison.
    const std::string fonts = AllMatches(styles, "<fonts[^>]*>([\\s\\S]*?)</fonts>").at(0);
    fonts_bold_ = {};
    for (const auto& font : AllMatches(fonts, "<font>([\\s\\S]*?)</font>")) fonts_bold_.push_back(font.find("<b/>") != std::string::npos);
    // Only cellXfs counts: a cell's "s" attribute is an index into this list, not into
    // cellStyleXfs.
    const std::string xfs = AllMatches(styles, "<cellXfs[^>]*>([\\s\\S]*?)</cellXfs>").at(0);
    for (const auto& xf : AllMatches(xfs, "(<xf [^>]*>)")) {
      // xf_format_ and xf_bold_ grow together, so one index serves both. An id that is neither 4
      // nor listed in custom_formats, such as 0 for General, yields an empty format.
      const std::string id = Attribute(xf, "numFmtId");
      // 4 is Excel's built-in "#,##0.00"; others are spelled out in <numFmts>.
      xf_format_.push_back(id == "4" ? "#,##0.00" : custom_formats[id]);
      xf_bold_.push_back(fonts_bold_.at(std::stoul(Attribute(xf, "fontId"))));
    }
  }

  std::vector<std::string> SheetNames() const {
    return AllMatches(ZipMember(path_, "xl/workbook.xml"), "<sheet name=\"([^\"]*)\"");
  }
  // The index counts from 1, as the member names do: 1 reads sheet1.xml.
  std::string SheetXml(int index) const {
    return ZipMember(path_, "xl/worksheets/sheet" + std::to_string(index) + ".xml");
  }
  // Maps references such as "B3" to decoded cells. A cell element without a <v> makes at(0) throw,
  // so a null passes only if the writer leaves no element for it.
  std::map<std::string, Cell> Cells(int index) const {
    std::map<std::string, Cell> cells;
    const std::string xml = SheetXml(index);
    const std::regex cell("<c r=\"([A-Z]+\\d+)\"([^>]*?)(?:/>|>([\\s\\S]*?)</c>)");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), cell); it != std::sregex_iterator(); ++it) {
      Cell c;
      const std::string attributes = (*it)[2];
      const std::string value = AllMatches((*it)[3].str(), "<v>([^<]*)</v>").at(0);
      c.is_string = Attribute(attributes, "t") == "s";
      // For a string the value is an index: with t="s", <v>0</v> means strings_[0]. A number keeps
      // its written digits, so 1234.5 reads as "1234.5" whatever its display format.
      c.text = c.is_string ? strings_.at(std::stoul(value)) : value;
      const std::string style = Attribute(attributes, "s");
      // A cell without a style attribute uses format 0, the default.
      const std::size_t xf = style.empty() ? 0 : std::stoul(style);
      c.bold = xf_bold_.at(xf);
      c.number_format = xf_format_.at(xf);
      cells[(*it)[1]] = c;
    }
    return cells;
  }
  // Keyed by the 1-based first column of each <col>; a column without its own <col> has no entry.
  std::map<int, double> Widths(int index) const {
    std::map<int, double> widths;
    for (const auto& col : AllMatches(SheetXml(index), "(<col [^>]*/>)"))
      widths[std::stoi(Attribute(col, "min"))] = std::stod(Attribute(col, "width"));
    return widths;
  }

 private:
  fs::path path_;
  std::vector<std::string> strings_;
  std::vector<bool> fonts_bold_, xf_bold_;
  std::vector<std::string> xf_format_;
};

Json Rows(const char* json) { return Json::parse(json); }

class XlsxTest : public ::testing::Test {
 protected:
  // The check is non-fatal because ASSERT macros need a function returning void. The path comes
  // back even after a failed write.
  fs::path Write(const std::vector<Sheet>& sheets) {
    const fs::path path = dir_.path() / "export.xlsx";
    const auto written = WriteWorkbook(path, sheets);
    EXPECT_TRUE(written) << (written ? "" : written.error().message);
    return path;
  }
  TempDir dir_;
};

TEST_F(XlsxTest, HeaderBoldNumbersFormattedNullsKeepColumns) {
  const Workbook book(Write({{"Immobili", Rows(R"([["Comune", "Rendita", "Note", "Vani"],
                                                 ["Roma", null, "centro", 5.5],
                                                 ["Milano", 1234.5, "", 3]])")}}));
  const auto cells = book.Cells(1);
  EXPECT_EQ(cells.at("A1").text, "Comune");
  EXPECT_TRUE(cells.at("A1").bold && cells.at("D1").bold);
  EXPECT_EQ(cells.at("A2").text, "Roma");
  EXPECT_FALSE(cells.at("A2").bold);
  // The cells after the null must not shift left, so "centro" is still expected in C2.
  EXPECT_EQ(cells.count("B2"), 0u);  // the null stays an empty cell
  EXPECT_EQ(cells.at("C2").text, "centro");
  EXPECT_EQ(cells.at("D2").text, "5.5");
  EXPECT_FALSE(cells.at("D2").is_string);
  EXPECT_EQ(cells.at("D2").number_format, "#,##0.00");
  EXPECT_EQ(cells.at("B3").text, "1234.5");
  EXPECT_EQ(cells.at("B3").number_format, "#,##0.00");
  EXPECT_EQ(cells.at("D3").number_format, "#,##0.00");  // integers too
  EXPECT_TRUE(cells.at("A3").number_format.empty());

  const std::string xml = book.SheetXml(1);
  // One row is frozen and scrolling starts at A2, which keeps the header in view. The match is on
  // exact text, attribute order included.
  EXPECT_NE(xml.find("<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"),
            std::string::npos)
      << xml;
}

// Bold goes to first-row strings, not to the first row as such. The stored value stays 2023
// although the format displays it as 2,023.00.
TEST_F(XlsxTest, AHeaderRowOfNumbersIsNumbersNotBold) {
  const auto cells = Workbook(Write({{"Anni", Rows(R"([[2023, 2024.5], ["a", "b"]])")}})).Cells(1);
  for (const char* ref : {"A1", "B1"}) {
    EXPECT_FALSE(cells.at(ref).is_string) << ref;
    EXPECT_FALSE(cells.at(ref).bold) << ref;
    EXPECT_EQ(cells.at(ref).number_format, "#,##0.00") << ref;
  }
  EXPECT_EQ(cells.at("A1").text, "2023");
}

// Booleans, objects and arrays become string cells holding compact JSON, and like other strings
// they are bold only in the first row.
TEST_F(XlsxTest, OtherJsonIsWrittenAsItsTextUnderTheStringRule) {
  const auto cells = Workbook(Write({{"Altro", Rows(R"([[true, {"a":1}], [false, [1,"x"]]])")}})).Cells(1);
  EXPECT_EQ(cells.at("A1").text, "true");
  EXPECT_TRUE(cells.at("A1").bold && cells.at("A1").is_string);
  EXPECT_EQ(cells.at("B1").text, R"({"a":1})");
  EXPECT_EQ(cells.at("A2").text, "false");
  EXPECT_FALSE(cells.at("A2").bold);
  EXPECT_EQ(cells.at("B2").text, R"([1,"x"])");
  EXPECT_TRUE(cells.at("B2").number_format.empty());
}

// The limit is 31 characters, not bytes: "Proprietà " is 10 characters, leaving room for 21 of the
// 40 x's. Forbidden characters each become "-", as do the outer apostrophes. "IMMOBILI" clashes
// with "Immobili" because names are compared without case, and the empty name takes its position,
// 6.
TEST_F(XlsxTest, SheetNamesAreCutByCharactersAndMadeLegal) {
  const std::string long_name = "Proprietà " + std::string(40, 'x');  // "à" is two bytes
  const Workbook book(Write({{"Immobili", Rows("[]")},
                             {"Intestatari", Rows("[]")},
                             {long_name, Rows("[]")},
                             {"Roma/Milano [1]: *?\\", Rows("[]")},
                             {"IMMOBILI", Rows("[]")},
                             {"", Rows("[]")},
                             {"'citato'", Rows("[]")}}));
  const std::vector<std::string> expected = {
      "Immobili", "Intestatari", "Proprietà " + std::string(21, 'x'), "Roma-Milano -1-- ---",
      "IMMOBILI (2)", "Foglio6", "-citato-"};
  EXPECT_EQ(book.SheetNames(), expected);
}

TEST_F(XlsxTest, ColumnsAreFittedToTheirLongestText) {
  const auto widths = Workbook(Write({{"Immobili", Rows(R"([["N", "Indirizzo", null],
                                                         [1, "Via della Conciliazione 1, Roma", null],
                                                         [1234567.5, "Via Po", null]])")}}))
                          .Widths(1);
  ASSERT_EQ(widths.size(), 2u);  // the empty third column keeps the default
  // The width must fit the displayed "1,234,567.50", 12 characters, not the 9 of the stored
  // 1234567.5.
  EXPECT_GE(widths.at(1), FittedWidth(std::string("1,234,567.50").size(), false));
  EXPECT_GE(widths.at(2), FittedWidth(31, false));
  EXPECT_GT(widths.at(2), widths.at(1));
}

TEST(CellTextTest, NumbersReadAsTheirFormatShowsThem) {
  EXPECT_EQ(CellText(Json(1234.5)), "1,234.50");
  EXPECT_EQ(CellText(Json(-1234567.891)), "-1,234,567.89");
  EXPECT_EQ(CellText(Json(0)), "0.00");
  EXPECT_EQ(CellText(Json(999)), "999.00");
  EXPECT_EQ(CellText(Json(nullptr)), "");
  EXPECT_EQ(CellText(Json("città")), "città");
  EXPECT_EQ(CellText(Json::parse(R"([1,"a"])")), R"([1,"a"])");
  EXPECT_LT(FittedWidth(3, false), FittedWidth(30, false));
  EXPECT_LT(FittedWidth(30, false), FittedWidth(30, true));
  // Excel allows no column wider than 255, so the fit is capped there.
  EXPECT_LE(FittedWidth(100000, false), 255);
}

// The cases break one level each: the list, a sheet, its name, its missing rows, a row, and the
// type of rows. They all give the same error.
TEST(ParseSheetsTest, RefusesWhatIsNotAListOfSheets) {
  for (const char* bad : {R"({})", R"([1])", R"([{"name": 1, "rows": []}])", R"([{"name": "a"}])",
                          R"([{"name": "a", "rows": [1]}])", R"([{"name": "a", "rows": {}}])"}) {
    const auto sheets = ParseSheets(Json::parse(bad));
    ASSERT_FALSE(sheets) << bad;
    EXPECT_EQ(sheets.error(), MakeError("FILE", "bad sheet"));
  }
  const auto good = ParseSheets(Json::parse(R"([{"name": "a", "rows": [["x", 1, null]]}])"));
  ASSERT_TRUE(good);
  EXPECT_EQ(good.value().at(0).name, "a");
}

TEST(WriteWorkbookTest, TheWritersRefusalIsAFileErrorAndWritesNothing) {
  TempDir dir;
  const fs::path path = dir.path() / "big.xlsx";
  Json rows = Json::array({Json::array({std::string(40000, 'x')})});  // beyond a cell's 32767
  const auto written = WriteWorkbook(path, {{"a", rows}});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, "FILE");
  EXPECT_FALSE(written.error().message.empty());
  EXPECT_FALSE(fs::exists(path));

  // A missing parent directory is reported as an error, not created.
  const auto nowhere = WriteWorkbook(dir.path() / "missing" / "a.xlsx", {{"a", Rows("[[1]]")}});
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error().code, "FILE");
}

// Only an object whose single key is "date", holding an existing day as yyyy-mm-dd, becomes a
// date. A3 has 30 February, A4 the wrong order, A5 an extra key.
TEST_F(XlsxTest, ADateCellIsARealDateShownTheItalianWay) {
  const auto cells = Workbook(Write({{"Immobili", Rows(R"([["Visura"], [{"date": "2026-12-28"}],
                                                           [{"date": "2026-02-30"}], [{"date": "28/12/2026"}],
                                                           [{"date": "2026-12-28", "x": 1}]])")}}))
                         .Cells(1);
  EXPECT_FALSE(cells.at("A2").is_string);
  // 1 January 2026 is day 46023, and 28 December comes 361 days later: 46384.
  EXPECT_EQ(cells.at("A2").text, "46384");  // days since Excel's epoch
  EXPECT_EQ(cells.at("A2").number_format, "dd/mm/yyyy");
  // Anything else shaped like it stays its JSON text.
  for (const char* ref : {"A3", "A4", "A5"}) EXPECT_TRUE(cells.at(ref).is_string) << ref;
  EXPECT_EQ(CellText(Json::parse(R"({"date": "2026-12-28"})")), "28/12/2026");
  EXPECT_EQ(CellText(Json::parse(R"({"date": "2024-02-29"})")), "29/02/2024");
  EXPECT_FALSE(DateOf(Json::parse(R"({"date": "2025-02-29"})")));
}

}  // namespace
}  // namespace zolvira

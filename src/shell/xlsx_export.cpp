#include "shell/xlsx_export.h"

#include "shell/names.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace zolvira {
namespace {

constexpr std::size_t kSheetNameMax = 31;   // characters
constexpr double kMaxColumnWidth = 255;     // Excel's own limit
constexpr lxw_row_t kMaxRows = 1048576;
constexpr lxw_col_t kMaxColumns = 16384;

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string LegalSheetName(std::string_view wished) {
  std::string name = Utf8Prefix(wished, kSheetNameMax);
  for (auto& c : name)
    if (std::string_view("[]:*?/\\").find(c) != std::string_view::npos) c = '-';
  if (!name.empty() && name.front() == '\'') name.front() = '-';
  if (!name.empty() && name.back() == '\'') name.back() = '-';
  return name;
}

// Longest line, in characters.
std::size_t LongestLine(std::string_view text) {
  std::size_t longest = 0;
  std::size_t start = 0;
  for (;;) {
    const auto end = text.find('\n', start);
    longest = std::max(longest, Utf8Length(text.substr(start, end == std::string_view::npos ? end : end - start)));
    if (end == std::string_view::npos) return longest;
    start = end + 1;
  }
}

AppError WriterError(lxw_error error) { return MakeError("FILE", lxw_strerror(error)); }

// Frees the workbook without writing anything, unless it was closed.
struct WorkbookHandle {
  lxw_workbook* workbook;
  ~WorkbookHandle() {
    if (workbook) lxw_workbook_free(workbook);
  }
};

}  // namespace

Result<std::vector<Sheet>> ParseSheets(const Json& sheets) {
  if (!sheets.is_array()) return MakeError("FILE", "bad sheet");
  std::vector<Sheet> out;
  out.reserve(sheets.size());
  for (const auto& sheet : sheets) {
    if (!sheet.is_object()) return MakeError("FILE", "bad sheet");
    const auto name = sheet.find("name");
    const auto rows = sheet.find("rows");
    if (name == sheet.end() || !name->is_string() || rows == sheet.end() || !rows->is_array())
      return MakeError("FILE", "bad sheet");
    for (const auto& row : *rows)
      if (!row.is_array()) return MakeError("FILE", "bad sheet");
    out.push_back(Sheet{name->get<std::string>(), *rows});
  }
  return out;
}

std::vector<std::string> SheetNames(const std::vector<std::string>& wished) {
  std::vector<std::string> out;
  std::set<std::string> taken{"history"};
  for (std::size_t i = 0; i < wished.size(); ++i) {
    std::string name = LegalSheetName(wished[i]);
    if (name.empty()) name = "Foglio" + std::to_string(i + 1);
    for (int n = 2; taken.contains(AsciiLower(name)); ++n) {
      const std::string counter = " (" + std::to_string(n) + ")";
      // The stem gives way so the counter fits; an apostrophe must not end up at its end.
      std::string stem = Utf8Prefix(LegalSheetName(wished[i]), kSheetNameMax - counter.size());
      if (stem.empty()) stem = "Foglio" + std::to_string(i + 1);
      name = stem + counter;
    }
    taken.insert(AsciiLower(name));
    out.push_back(std::move(name));
  }
  return out;
}

std::optional<CellDate> DateOf(const Json& value) {
  if (!value.is_object() || value.size() != 1) return std::nullopt;
  const auto date = value.find("date");
  if (date == value.end() || !date->is_string()) return std::nullopt;
  const std::string& day = date->get_ref<const std::string&>();
  if (day.size() != 10 || day[4] != '-' || day[7] != '-') return std::nullopt;
  for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (day[i] < '0' || day[i] > '9') return std::nullopt;
  const CellDate out{std::stoi(day.substr(0, 4)), std::stoi(day.substr(5, 2)), std::stoi(day.substr(8, 2))};
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (out.year < 1900 || out.month < 1 || out.month > 12 || out.day < 1 || out.day > kDays[out.month - 1])
    return std::nullopt;
  const bool leap = (out.year % 4 == 0 && out.year % 100 != 0) || out.year % 400 == 0;
  if (out.month == 2 && out.day == 29 && !leap) return std::nullopt;
  return out;
}

std::string CellText(const Json& value) {
  if (value.is_null()) return {};
  if (const auto date = DateOf(value)) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", date->day, date->month, date->year);
    return text;
  }
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) {
    const double number = value.get<double>();
    char digits[400];
    std::snprintf(digits, sizeof digits, "%.2f", std::fabs(number));
    const std::string plain = digits;
    const std::size_t whole = plain.find('.');
    std::string grouped;
    for (std::size_t i = 0; i < whole; ++i) {
      if (i > 0 && (whole - i) % 3 == 0) grouped += ',';
      grouped += plain[i];
    }
    return (std::signbit(number) && number != 0 ? "-" : "") + grouped + plain.substr(whole);
  }
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

double FittedWidth(std::size_t characters, bool bold) {
  if (characters == 0) return LXW_DEF_COL_WIDTH;
  const double width = static_cast<double>(characters) * (bold ? 1.15 : 1.05) + 2;
  return std::min(std::max(width, static_cast<double>(LXW_DEF_COL_WIDTH)), kMaxColumnWidth);
}

Status WriteWorkbook(const std::filesystem::path& path, const std::vector<Sheet>& sheets) {
  WorkbookHandle handle{workbook_new(path.c_str())};
  if (!handle.workbook) return MakeError("FILE", "cannot create workbook");
  lxw_format* bold = workbook_add_format(handle.workbook);
  format_set_bold(bold);
  lxw_format* number = workbook_add_format(handle.workbook);
  format_set_num_format(number, "#,##0.00");
  lxw_format* day = workbook_add_format(handle.workbook);
  format_set_num_format(day, "dd/mm/yyyy");

  std::vector<std::string> wished;
  for (const auto& sheet : sheets) wished.push_back(sheet.name);
  const std::vector<std::string> names = SheetNames(wished);

  for (std::size_t s = 0; s < sheets.size(); ++s) {
    if (const lxw_error invalid = workbook_validate_sheet_name(handle.workbook, names[s].c_str()))
      return WriterError(invalid);
    lxw_worksheet* worksheet = workbook_add_worksheet(handle.workbook, names[s].c_str());
    if (!worksheet) return MakeError("FILE", "cannot add worksheet");

    const Json& rows = sheets[s].rows;
    if (rows.size() > kMaxRows) return WriterError(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
    std::vector<double> widths;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const Json& row = rows[r];
      if (row.size() > kMaxColumns) return WriterError(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
      if (row.size() > widths.size()) widths.resize(row.size(), 0);
      for (std::size_t c = 0; c < row.size(); ++c) {
        const Json& value = row[c];
        if (value.is_null()) continue;  // the cell stays empty; the next ones keep their columns
        const auto at_row = static_cast<lxw_row_t>(r);
        const auto at_col = static_cast<lxw_col_t>(c);
        const std::string text = CellText(value);
        const auto date = DateOf(value);
        const bool bold_text = r == 0 && !value.is_number() && !date;
        lxw_error written;
        if (date) {
          lxw_datetime when{date->year, date->month, date->day, 0, 0, 0};
          written = worksheet_write_datetime(worksheet, at_row, at_col, &when, day);
        } else if (value.is_number()) {
          written = worksheet_write_number(worksheet, at_row, at_col, value.get<double>(), number);
        } else {
          written = worksheet_write_string(worksheet, at_row, at_col, text.c_str(), bold_text ? bold : nullptr);
        }
        if (written != LXW_NO_ERROR) return WriterError(written);
        widths[c] = std::max(widths[c], FittedWidth(LongestLine(text), bold_text));
      }
    }
    worksheet_freeze_panes(worksheet, 1, 0);
    for (std::size_t c = 0; c < widths.size(); ++c) {
      if (widths[c] == 0) continue;
      const auto col = static_cast<lxw_col_t>(c);
      if (const lxw_error set = worksheet_set_column(worksheet, col, col, widths[c], nullptr)) return WriterError(set);
    }
  }

  lxw_workbook* workbook = handle.workbook;
  handle.workbook = nullptr;  // workbook_close frees it, whatever it answers
  if (const lxw_error closed = workbook_close(workbook)) return WriterError(closed);
  return Ok();
}

}  // namespace zolvira

// Writing the interface's tables as an XLSX workbook: bold header row, "#,##0.00" numbers,
// the first row frozen, columns fitted to their text.
#pragma once

#include "shell/app_error.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zolvira {

struct Sheet {
  std::string name;
  Json rows;  // a list of rows, each a list of JSON values; row 0 is the header
};

// The `sheets` argument of export_xlsx: a list of {name: text, rows: [[…], …]}; else FILE "bad sheet".
Result<std::vector<Sheet>> ParseSheets(const Json& sheets);

// Names Excel accepts, in order: the first 31 characters; [ ] : * ? / \ and an apostrophe at
// either end become "-"; an empty name becomes "Foglio<n>"; a name already taken (ignoring ASCII
// case, "History" being Excel's own) gets " (2)", " (3)", … within the 31 characters.
std::vector<std::string> SheetNames(const std::vector<std::string>& wished);

// A date cell of the interface's tables: {"date": "YYYY-MM-DD"} naming a day of the calendar;
// written as a real date shown "dd/mm/yyyy".
struct CellDate {
  int year, month, day;
};
std::optional<CellDate> DateOf(const Json& value);

// The text a cell shows, whose length fits its column: numbers as "#,##0.00" shows them, dates as
// "dd/mm/yyyy", strings as they are, null as nothing, anything else as its JSON text.
std::string CellText(const Json& value);
// Column width in Excel's character units for the longest line of text in a column.
double FittedWidth(std::size_t characters, bool bold);

// Writes the workbook at `path` (replacing it). Errors are FILE with the writer's words; on
// failure nothing is written by the writer.
Status WriteWorkbook(const std::filesystem::path& path, const std::vector<Sheet>& sheets);

}  // namespace zolvira

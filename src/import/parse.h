// Row parsing: every data row (the rows below the header) of a sheet becomes
// a record, its fields taken from the columns of the header map by the cell
// text rule. Rows stream through a sink, so a sheet of any size needs flat
// memory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/result.h"
#include "import/head_map.h"
#include "store/records.h"
#include "xlsx/workbook.h"

namespace import {

// Receives each record; it may take the record's content (swap or move),
// as every field is written anew for the next row.
template <class T>
using Sink = std::function<base::Status(T&)>;

// Row notes kept for the answer; the ones past them are only counted.
constexpr size_t kMaxRowNotes = 20;

// What one pass over a sheet saw.
struct ParseCount {
  int64_t storedRows = 0;        // rows the sheet stores, header row and rows above it included
  int64_t headRows = 0;          // of them the header row and the rows stored above it
  int64_t records = 0;           // records handed to the sink
  int64_t skipped = 0;           // rows below the header with content but no name
  bool leaderColumn = false;     // inspectors: the sheet has a 组长 column
  int64_t leaderUnreadable = 0;  // inspectors: 组长 cells that are neither yes nor no
  bool riskColumn = false;       // merchants: the sheet has a 风险 column
  int64_t riskUnreadable = 0;    // merchants: 风险 cells that name no class (imported as 未分类)
  int64_t numberAsFloat = 0;     // codes stored as a number in exponent form: digits past 15 are lost
  // "第7行：…" for the rows skipped or read in part, in row order, at most
  // kMaxRowNotes; `moreNotes` counts the others.
  std::vector<std::string> notes;
  int64_t moreNotes = 0;
};

enum class LeaderMark { kYes, kNo, kUnreadable };

// The label of a register's code column, as the import's notes name it.
template <class T>
constexpr const char* CodeLabel() {
  return std::is_same_v<T, store::Inspector> ? "执法证编号" : "统一社会信用代码";
}

// A code cell that a spreadsheet program stored as a number in exponent form
// ("9.13201000002235E+017"): what was typed as an 18-digit code kept only 15
// significant digits, and the rest cannot be read back.
bool IsCodeStoredAsFloat(std::string_view text);

// A 组长 cell: 是/√/Y/1/true or 否/×/N/0/false, letters in any case, spaces
// (also full-width ones) around it ignored; an empty cell is no.
LeaderMark ReadLeaderMark(std::string_view text);

// A 风险 cell: A/B/C/D (either case), 低风险/一般风险/较高风险/高风险 or
// 甲/乙/丙/丁 give the class "A".."D"; an empty cell or 未分类 gives "" (no
// class). Spaces around the text are ignored. nullopt for anything else.
std::optional<std::string> ReadRiskClass(std::string_view text);

// Hands every inspector row below `head` with a non-empty name to `sink`, in
// row order, its IsLeader read from the 组长 column when the sheet has one
// (else false); ReadMerchantRows hands every merchant row (empty names
// included; they are counted as skipped all the same). Blank rows are passed
// over. A sheet without a header yields nothing. Error when the sheet cannot
// be read or the sink fails (parsing stops at that row). Neither logs: the
// caller writes the two count lines (LogParsed*) in its own order.
base::Result<ParseCount> ReadInspectorRows(const xlsx::Worksheet& sheet, const SheetHead& head,
                                           const Sink<store::Inspector>& sink);
base::Result<ParseCount> ReadMerchantRows(const xlsx::Worksheet& sheet, const SheetHead& head,
                                          const Sink<store::Merchant>& sink);
// "准备解析…" and "成功解析…" for a finished pass.
void LogParsedInspectors(const ParseCount& n);
void LogParsedMerchants(const ParseCount& n);

}  // namespace import

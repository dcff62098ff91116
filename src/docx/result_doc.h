// The result document of a draw: a .docx listing the groups line by line and
// ending with three signature lines, written into the directory "doc".
// Safe to call from several request threads at once.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "docx/document.h"
#include "base/datetime.h"
#include "store/history.h"
#include "store/records.h"

namespace docx {

inline constexpr const char* kDocDir = "doc";

// "2019年03月28日15时07分53秒.docx" from the local wall-clock parts of `genTime`.
std::string GenDocName(const base::DateTime& genTime);

// The proof line under the signatures of a draw that has a proof record:
// the draw's time, the first 16 hex digits of the record's hash and how to
// re-check it.
std::string ProofLine(const store::DrawRecord& his);

// One line of the 回避记录: group, role, who, why, the replacement and when.
std::string RecusalLine(const store::Recusal& r);

// The document of `his` written at `t`: the draw's DrawTime on its time
// line and a line with the time of each of its `recusals`, the groups in list
// order (those whose leader has ID 0 left out), the 回避记录 when there were
// recusals and, when it has a ProofHash, the proof line after the signatures.
Document BuildAssignDoc(const store::DrawRecord& his, const base::DateTime& t,
                        const std::vector<store::Recusal>& recusals = {});

// Saves `doc` in `dir` (which ends in a separator) as `name`, or, when a file
// of that name exists, as "<stem>-2.docx", "<stem>-3.docx", ...; each name is
// claimed by an exclusive create, so concurrent writers never share one.
// Returns the name used; on failure the error, and no file is left behind.
base::Result<std::string> SaveUnderFreeName(const Document& doc, const std::string& dir,
                                            const std::string& name);

// Writes the result document of `his` (and its `recusals`) for the current
// time into "doc" (or "./" when "doc" cannot be made). Sets DocPath, and
// DocName to the name the file was written under; when writing fails DocName
// is empty.
// REQUIRES: his.Groups filled (a missing list counts as no groups).
base::Status GenAssignDoc(store::DrawRecord& his, const std::vector<store::Recusal>& recusals = {});

}  // namespace docx

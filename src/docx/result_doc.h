// The result document of a draw: a .docx listing the groups line by line and
// ending with three signature lines, written into the directory "doc".
// Safe to call from several request threads at once.
#pragma once

#include <string>

#include "base/result.h"
#include "docx/document.h"
#include "store/datetime.h"
#include "store/records.h"

namespace docx {

inline constexpr const char* kDocDir = "doc";

// "2019年03月28日15时07分53秒.docx" from the local wall-clock parts of `genTime`.
std::string GenDocName(const store::DateTime& genTime);

// The proof line under the signatures of a draw that has a proof record:
// the draw's time, the first 16 hex digits of the record's hash and how to
// re-check it.
std::string ProofLine(const store::InspactHis& his);

// The document of `his` (groups in list order, those whose leader has ID 0
// left out), with `t` on its time line and, when it has a ProofHash, the
// proof line after the signatures.
Document BuildAssginDoc(const store::InspactHis& his, const store::DateTime& t);

// Saves `doc` in `dir` (which ends in a separator) as `name`, or, when a file
// of that name exists, as "<stem>-2.docx", "<stem>-3.docx", ...; each name is
// claimed by an exclusive create, so concurrent writers never share one.
// Returns the name used; on failure the error, and no file is left behind.
base::Result<std::string> SaveUnderFreeName(const Document& doc, const std::string& dir,
                                            const std::string& name);

// Writes the result document of `his` for the current time into "doc" (or
// "./" when "doc" cannot be made). Sets DocPath, and DocName to the name the
// file was written under; when writing fails DocName is empty.
// REQUIRES: his.Groups filled (a missing list counts as no groups).
base::Status GenAssginDoc(store::InspactHis& his);

}  // namespace docx

// The identity of a register's record: what makes two rows the same entity
// or the same person whatever a workbook spells. An entity is its 统一社会信用代码
// (the record's Number), an inspector their 执法证编号; without a number (or
// with one that holds no digit), the name (and, for an inspector, the unit). Compared by base::IdentityKey.
// Stored in the column ident beside each row, which the import matches on and
// the draw's rules count by. Pure; safe from any thread.
#pragma once

#include <cstddef>
#include <string>

#include "store/records.h"

namespace store {

std::string IdentOf(const Merchant& m);
std::string IdentOf(const Inspector& p);

// The most characters a register's text may hold (its columns are declared
// varchar(255)): a 企业名称 of 300 million characters made a page of the
// register 315 MB.
inline constexpr size_t kMaxFieldChars = 255;
// The label of the record's first text longer than kMaxFieldChars ("企业名称");
// empty when none is.
std::string OverlongField(const Merchant& m);
std::string OverlongField(const Inspector& p);

// The record's texts in their stored form (base::StoredText).
void NormalizeTexts(Merchant& m);
void NormalizeTexts(Inspector& p);

}  // namespace store

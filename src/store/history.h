// The history of draws: a paged list (newest first), one draw loaded with its
// groups and the register records they drew, and a draw's document.
// Each call opens its own handle; all three only read the store.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/pager.h"
#include "base/result.h"
#include "store/page.h"
#include "store/records.h"

namespace store {

inline constexpr const char* kInvalidId = "无效的ID";

// One recusal of a draw as its proof record tells it, with the two members'
// names and numbers from the registers (as they were, deleted or not).
struct Recusal {
  base::DateTime Time;
  int64_t Group = 0;  // the group's number, from 1
  std::string Kind;   // "leader", "inspector" or "merchant"
  std::string Reason;
  uint64_t MemberID = 0;
  std::string MemberName, MemberNumber;
  uint64_t ReplacementID = 0;
  std::string ReplacementName, ReplacementNumber;
};

// The rules and the scope a draw was made with, as its proof record tells
// them (`known` false for a draw made before proofs were kept).
struct DrawTerms {
  bool known = false;
  bool validity = false;                              // inspectors whose certificate had ended left out
  int64_t restDays = 0;                               // entities drawn within so many days left out; 0: off
  int64_t yearLimit = 0;                              // entities drawn so often this year left out; 0: off
  std::vector<std::string> areas, depts, categories;  // empty: not limited
  bool byRatio = false;                               // drawn by ratio per credit-risk class
  struct Class {
    std::string cls;    // "A".."D", "" for 未分类
    std::string ratio;  // percent as text ("3", "2.5")
    int64_t pool = 0, draw = 0;
  };
  std::vector<Class> classes;  // by ratio: every class in order
};

// A draw as the history tells it: the record with its groups, and what its
// proof records add to it.
struct LoadedDraw {
  DrawRecord his;
  std::vector<Recusal> recusals;  // oldest first
  DrawTerms terms;
};

// One page of the live draws, newest DrawTime first, without their groups
// but with ProofHash and ProofSeq as LoadHis gives them, and the paging block (Total, the page size used, the
// page: 1 when below 1). The store's error when it cannot be read.
base::Result<Page<DrawRecord>> GetHis(const base::Pager& pager);

// The live draw `id` with its live groups in the order they were formed. Each
// group lists its leader, inspectors and entities as drawn: a member deleted
// from its register since, or replaced by an import, is still there with its
// DeletedAt set (only the registers' own reads skip such rows). A group's
// DrawRecord stays empty.
// ProofHash is the hash of the draw's newest proof record (after a recusal,
// the recusal's), empty for a draw made before proofs were kept.
// Error kInvalidId of kind kNotFound when there is no such draw; the store's
// error otherwise.
base::Result<DrawRecord> LoadHis(uint64_t id);
// LoadHis with the draw's recusals and its rules and scope.
base::Result<LoadedDraw> LoadDraw(uint64_t id);

// The file of the live draw `id`'s document: "doc/<DocName>" in the working
// directory, whatever DocPath says. Error of kind kNotFound when there is no
// such draw or it has no document, kInvalidInput when its DocName is no plain
// ".docx" name (base::IsDocName: a row can come from a restored package); the
// store's error otherwise. Whether the file exists is not looked at.
base::Result<std::string> DocumentPath(uint64_t id);

}  // namespace store

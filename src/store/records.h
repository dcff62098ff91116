// The six record types of the system. Every record begins with the base fields
// of Model; a record whose ID is 0 stands for one that was not found.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/datetime.h"

namespace store {

struct Model {
  uint64_t ID = 0;
  base::DateTime CreatedAt;
  base::DateTime UpdatedAt;
  std::optional<base::DateTime> DeletedAt;  // absent while the record is live
};

// One named draw setting. Table configs.
struct Config : Model {
  std::string Name;
  std::string Caption;
  std::string Value;
  std::string ValType;
};

// A login account. Table users. Never sent to the front-end.
struct User : Model {
  std::string Name;
  std::string NickName;
  std::string Pwd;  // MD5 digest, 32 lowercase hex digits
};

// A law-enforcement inspector. Table inspactors.
struct Inspector : Model {
  std::string Seq;
  std::string Number;
  std::string Dept;
  std::string Name;
  std::string Gender;
  std::string StaffType;
  std::string Rank;
  std::string Phone;
  std::string Category;
  std::string Category1;
  std::string EnforcementType;
  std::string Validity;
  bool IsLeader = false;
  int64_t AssignCount = 0;
  bool Paused = false;  // 暂停抽取: left out of draws while set

  // One line: Name padded to 12 - bytes/3, Phone to 15, Number to 22, then "\n".
  std::string ToString() const;
};

// A market entity. Table merchants.
struct Merchant : Model {
  std::string Seq;
  std::string Area;
  std::string Number;
  std::string Name;
  std::string LegalPerson;
  std::string Address;
  std::string Phone;
  std::string RiskClass;  // 信用风险等级: "A" (low risk) .. "D" (high risk), empty: 未分类
  int64_t AssignCount = 0;

  // One line: "%-19s    %s    %s   %s    %s" of Number, Name, LegalPerson, Phone, Address.
  std::string ToString() const;
};

struct DrawGroup;

// One draw. Table inspact_his.
struct DrawRecord : Model {
  base::DateTime DrawTime;
  std::string DocName;
  std::string DocPath;
  int64_t Status = 0;
  std::optional<std::vector<DrawGroup>> Groups;  // not stored; null until filled
  std::string ProofHash;  // not stored here: the hash of the draw's proof record, when known
  int64_t ProofSeq = 0;   // ... and that record's sequence number (0: none)
  int64_t GroupCount = 0;
  int64_t InspectorsPerGroup = 0;
  int64_t GpMerchantCount = 0;
};

// One group of a draw. Table inspact_groups; members in the join tables
// Group_Inspactor and Group_Merchant.
struct DrawGroup : Model {
  DrawRecord His;  // JSON member "InspactHis"; a zero record unless set by the draw
  uint64_t HisID = 0;
  Inspector Leader;
  uint64_t LeaderID = 0;
  std::optional<std::vector<Inspector>> Inspectors;
  std::optional<std::vector<Merchant>> Merchants;
};

}  // namespace store

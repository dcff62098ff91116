// Field descriptors of the record types: for every stored field its member
// name, JSON member name, column and declared type. The generic data layer
// (repo.h) and the JSON forms (record_json.h) are built on these tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "store/records.h"

namespace store {

// One alternative per C++ type a record can store. A field of another type needs its alternative
// here and a branch in IsZeroField, whose last branch compares with 0 and so suits only the
// integers.
template <class R>
using MemberPtr = std::variant<std::string R::*, bool R::*, int64_t R::*, uint64_t R::*, base::DateTime R::*,
                               std::optional<base::DateTime> R::*>;

// Filled by position in braces, so the order of these members must match every push_back below.
// The texts are pointers that are not owned; the tables here give them string literals, which live
// as long as the program.
template <class R>
struct Field {
  // Can differ from the C++ member: Inspector::Category is "Catagory" here.
  const char* name;     // field name, also the JSON member name
  const char* json;     // JSON member name (differs only for Config)
  // FilterCond hands it to Contains, which puts it between double quotes as it stands, so it must
  // be a plain identifier without quotes.
  const char* column;   // column in the table
  const char* sqlType;  // declared type
  MemberPtr<R> member;
};

// Declared without a body, so using a record type that has no specialisation fails to compile.
template <class R>
struct Table;  // specialised per record type: kName and Fields()

// The base fields, first in every table.
template <class R>
void AddBaseFields(std::vector<Field<R>>& f) {
  // &Model::ID points into the base class; the cast makes it a pointer to a member of R, the form
  // MemberPtr<R> holds, so R must derive from Model. "integer primary key" makes id the table's
  // rowid, and "autoincrement" keeps SQLite from giving a deleted row's id to a new one.
  f.push_back(
      {"ID", "ID", "id", "integer primary key autoincrement", static_cast<uint64_t R::*>(&Model::ID)});
  f.push_back({"CreatedAt", "CreatedAt", "created_at", "datetime",
               static_cast<base::DateTime R::*>(&Model::CreatedAt)});
  f.push_back({"UpdatedAt", "UpdatedAt", "updated_at", "datetime",
               static_cast<base::DateTime R::*>(&Model::UpdatedAt)});
  // An absent value means a live row. IsZeroField tests only its presence, so a DeletedAt holding
  // a zero date-time still counts as set.
  f.push_back({"DeletedAt", "DeletedAt", "deleted_at", "datetime",
               static_cast<std::optional<base::DateTime> R::*>(&Model::DeletedAt)});
}

// A text field: its member, then its JSON member and column as they stand on
// the wire and on disk (written out, so that renaming a member changes neither).
#define LOTVANE_TEXT(R, F, json, col) \
  { json, json, col, "varchar(255)", &R::F }

// The JSON names start in lower case while the field names do not. LOTVANE_TEXT uses one string
// for both, so these entries are written out.
template <>
struct Table<Config> {
  static constexpr const char* kName = "configs";
  static const std::vector<Field<Config>>& Fields() {
    // The lambda runs once, on the first call, and C++ guards that initialisation against
    // concurrent callers. The vector is const from then on, so the returned reference and pointers
    // to its elements stay valid until the program ends.
    static const std::vector<Field<Config>> f = [] {
      std::vector<Field<Config>> v;
      AddBaseFields(v);
      v.push_back({"Name", "name", "name", "varchar(255)", &Config::Name});
      v.push_back({"Caption", "caption", "caption", "varchar(255)", &Config::Caption});
      v.push_back({"Value", "value", "value", "varchar(255)", &Config::Value});
      v.push_back({"ValType", "valType", "val_type", "varchar(255)", &Config::ValType});
      return v;
    }();
    return f;
  }
};

template <>
struct Table<User> {
  static constexpr const char* kName = "users";
  static const std::vector<Field<User>>& Fields() {
    static const std::vector<Field<User>> f = [] {
      std::vector<Field<User>> v;
      AddBaseFields(v);
      v.push_back(LOTVANE_TEXT(User, Name, "Name", "name"));
      v.push_back(LOTVANE_TEXT(User, NickName, "NickName", "nick_name"));
      v.push_back(LOTVANE_TEXT(User, Pwd, "Pwd", "pwd"));
      return v;
    }();
    return f;
  }
};

template <>
struct Table<Inspector> {
  static constexpr const char* kName = "inspactors";
  static const std::vector<Field<Inspector>>& Fields() {
    static const std::vector<Field<Inspector>> f = [] {
      std::vector<Field<Inspector>> v;
      AddBaseFields(v);
      v.push_back(LOTVANE_TEXT(Inspector, Seq, "Seq", "seq"));
      v.push_back(LOTVANE_TEXT(Inspector, Number, "Number", "number"));
      v.push_back(LOTVANE_TEXT(Inspector, Dept, "Dept", "dept"));
      v.push_back(LOTVANE_TEXT(Inspector, Name, "Name", "name"));
      v.push_back(LOTVANE_TEXT(Inspector, Gender, "Gender", "gender"));
      v.push_back(LOTVANE_TEXT(Inspector, StaffType, "StaffType", "staff_type"));
      v.push_back(LOTVANE_TEXT(Inspector, Rank, "Rank", "rank"));
      v.push_back(LOTVANE_TEXT(Inspector, Phone, "Phone", "phone"));
      // The spelling is that of the column and the JSON member. Correcting it here would name a
      // column that existing files lack and change the wire form; only the C++ member is free to
      // be renamed.
      v.push_back(LOTVANE_TEXT(Inspector, Category, "Catagory", "catagory"));
      v.push_back(LOTVANE_TEXT(Inspector, Category1, "Catagory1", "catagory1"));
      v.push_back(LOTVANE_TEXT(Inspector, EnforcementType, "EnforcementType", "enforcement_type"));
      v.push_back(LOTVANE_TEXT(Inspector, Validity, "Validity", "validity"));
      // In an example given to FilterCond, true adds is_leader = true, while false is the zero
      // value and adds nothing. Such an example can therefore ask for leaders, but not for those
      // who are not.
      v.push_back({"IsLeader", "IsLeader", "is_leader", "bool", &Inspector::IsLeader});
      v.push_back({"AssignCount", "AssignCount", "assign_count", "integer", &Inspector::AssignCount});
      v.push_back({"Paused", "Paused", "paused", "bool", &Inspector::Paused});
      return v;
    }();
    return f;
  }
};

template <>
struct Table<Merchant> {
  static constexpr const char* kName = "merchants";
  static const std::vector<Field<Merchant>>& Fields() {
    static const std::vector<Field<Merchant>> f = [] {
      std::vector<Field<Merchant>> v;
      AddBaseFields(v);
      v.push_back(LOTVANE_TEXT(Merchant, Seq, "Seq", "seq"));
      v.push_back(LOTVANE_TEXT(Merchant, Area, "Area", "area"));
      v.push_back(LOTVANE_TEXT(Merchant, Number, "Number", "number"));
      v.push_back(LOTVANE_TEXT(Merchant, Name, "Name", "name"));
      v.push_back(LOTVANE_TEXT(Merchant, LegalPerson, "LegalPerson", "legal_person"));
      v.push_back(LOTVANE_TEXT(Merchant, Address, "Address", "address"));
      v.push_back(LOTVANE_TEXT(Merchant, Phone, "Phone", "phone"));
      // MerchantCond empties this field before FilterCond walks the table, so it never becomes a
      // part match there.
      v.push_back(LOTVANE_TEXT(Merchant, RiskClass, "RiskClass", "risk_class"));
      v.push_back({"AssignCount", "AssignCount", "assign_count", "integer", &Merchant::AssignCount});
      return v;
    }();
    return f;
  }
};

// Groups is not stored; it sits between Status and GroupCount in the JSON form.
template <>
struct Table<DrawRecord> {
  static constexpr const char* kName = "inspact_his";
  static const std::vector<Field<DrawRecord>>& Fields() {
    static const std::vector<Field<DrawRecord>> f = [] {
      std::vector<Field<DrawRecord>> v;
      AddBaseFields(v);
      // The member is DrawTime, but the column and JSON names keep the older form, as
      // InspectorsPerGroup does below.
      v.push_back({"InspactTime", "InspactTime", "inspact_time", "datetime", &DrawRecord::DrawTime});
      v.push_back(LOTVANE_TEXT(DrawRecord, DocName, "DocName", "doc_name"));
      v.push_back(LOTVANE_TEXT(DrawRecord, DocPath, "DocPath", "doc_path"));
      v.push_back({"Status", "Status", "status", "integer", &DrawRecord::Status});
      v.push_back({"GroupCount", "GroupCount", "group_count", "integer", &DrawRecord::GroupCount});
      v.push_back({"GpInspactorCount", "GpInspactorCount", "gp_inspactor_count", "integer",
                   &DrawRecord::InspectorsPerGroup});
      v.push_back({"GpMerchantCount", "GpMerchantCount", "gp_merchant_count", "integer",
                   &DrawRecord::GpMerchantCount});
      return v;
    }();
    return f;
  }
};

template <>
struct Table<DrawGroup> {
  static constexpr const char* kName = "inspact_groups";
  static const std::vector<Field<DrawGroup>>& Fields() {
    static const std::vector<Field<DrawGroup>> f = [] {
      std::vector<Field<DrawGroup>> v;
      AddBaseFields(v);
      v.push_back({"HisID", "HisID", "his_id", "integer", &DrawGroup::HisID});
      v.push_back({"LeaderID", "LeaderID", "leader_id", "integer", &DrawGroup::LeaderID});
      return v;
    }();
    return f;
  }
};

#undef LOTVANE_TEXT

// True when the field of `r` holds its zero value (empty text, false, 0, zero
// date-time, absent DeletedAt).
template <class R>
bool IsZeroField(const R& r, const Field<R>& f) {
  // The lambda is instantiated for every alternative of MemberPtr, and "if constexpr" drops the
  // branches that would not compile for a type. FilterCond skips the fields found zero here, so a
  // zero in an example means "any value", not "equal to zero".
  return std::visit(
      [&](auto m) -> bool {
        using T = std::decay_t<decltype(r.*m)>;
        // decltype(r.*m) is a const reference; decay_t strips both so that the comparisons with
        // the plain types can match.
        if constexpr (std::is_same_v<T, std::string>)
          return (r.*m).empty();
        else if constexpr (std::is_same_v<T, bool>)
          return !(r.*m);
        else if constexpr (std::is_same_v<T, base::DateTime>)
          return (r.*m).IsZero();
        else if constexpr (std::is_same_v<T, std::optional<base::DateTime>>)
          return !(r.*m).has_value();
        else
          return (r.*m) == 0;
      },
      f.member);
}

}  // namespace store

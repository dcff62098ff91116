/*
 * Derives the identity text of a register record, finds its first overlong text and brings its
 * texts into stored form. Each job has an overload for entities and one for inspectors; the first
 * two share a helper, while normalizing walks a list of field pointers. Normalizing comes before
 * taking the identity where a record is prepared for import, so that the identity rests on the
 * texts as stored.
 */
#include "store/identity.h"

#include <initializer_list>
#include <utility>

#include "base/identity_text.h"
#include "base/strings.h"

namespace store {
namespace {

// "C:" and the number's key, or "N:" and the name's (with the unit's). A
// number without a digit is what a clerk writes for none ("无", "/", "-"):
// it would make every such row one record.
std::string Ident(const std::string& number, const std::string& name, const std::string* unit) {
  std::string key = base::IdentityKey(number);
  // The digit is looked for in the key, not in the number as typed. The prefixes "C:" and "N:"
  // keep a number's key from ever equalling a name's.
  if (key.find_first_of("0123456789") != std::string::npos) return "C:" + key;
  key = "N:" + base::IdentityKey(name);
  if (unit != nullptr) key += "|" + base::IdentityKey(*unit);
  return key;
}

}  // namespace

// Without a usable number, entities whose names give the same key share one identity.
std::string IdentOf(const Merchant& m) { return Ident(m.Number, m.Name, nullptr); }
// The unit counts only when the number is unusable; two inspectors of one name in different units
// then stay apart.
std::string IdentOf(const Inspector& p) { return Ident(p.Number, p.Name, &p.Dept); }

namespace {

template <class R>
std::string FirstOverlong(const R& r,
                          std::initializer_list<std::pair<std::string R::*, const char*>> fields) {
  // The order of the list decides which label is returned when several texts are too long.
  for (const auto& [member, label] : fields) {
    // The byte count is a cheap first test, as a UTF-8 text never has more characters than bytes.
    // A text of 100 Chinese characters, 300 bytes, fails it but passes the character count;
    // exactly 255 characters are still allowed.
    if ((r.*member).size() > kMaxFieldChars && base::CodePoints(r.*member) > kMaxFieldChars) return label;
  }
  return {};
}

}  // namespace

std::string OverlongField(const Merchant& m) {
  return FirstOverlong<Merchant>(m, {{&Merchant::Seq, "序号"},
                                     {&Merchant::Area, "所属地区"},
                                     {&Merchant::Number, "统一社会信用代码"},
                                     {&Merchant::Name, "企业名称"},
                                     {&Merchant::LegalPerson, "法定代表人"},
                                     {&Merchant::Address, "地址"},
                                     {&Merchant::Phone, "联系电话"},
                                     {&Merchant::RiskClass, "信用风险等级"}});
}

std::string OverlongField(const Inspector& p) {
  return FirstOverlong<Inspector>(p, {{&Inspector::Seq, "序号"},
                                      {&Inspector::Number, "执法证件编号"},
                                      {&Inspector::Dept, "单位名称"},
                                      {&Inspector::Name, "姓名"},
                                      {&Inspector::Gender, "性别"},
                                      {&Inspector::StaffType, "编制性质"},
                                      {&Inspector::Rank, "职务"},
                                      {&Inspector::Phone, "单位电话"},
                                      {&Inspector::Category, "执法类别"},
                                      {&Inspector::Category1, "执法类别1"},
                                      {&Inspector::EnforcementType, "执法类型"},
                                      {&Inspector::Validity, "有效期"}});
}

void NormalizeTexts(Merchant& m) {
  for (std::string* s :
       {&m.Seq, &m.Area, &m.Number, &m.Name, &m.LegalPerson, &m.Address, &m.Phone, &m.RiskClass}) {
    // Works through the pointer, so the record itself is changed.
    base::NormalizeStored(*s);
  }
}

// Covers Number, Name and Dept, the three texts an inspector's identity is built from.
void NormalizeTexts(Inspector& p) {
  for (std::string* s : {&p.Seq, &p.Number, &p.Dept, &p.Name, &p.Gender, &p.StaffType, &p.Rank, &p.Phone,
                         &p.Category, &p.Category1, &p.EnforcementType, &p.Validity}) {
    base::NormalizeStored(*s);
  }
}

}  // namespace store

#include "store/identity.h"

#include "base/identity_text.h"

namespace store {
namespace {

// "C:" and the number's key, or "N:" and the name's (with the unit's). A
// number without a digit is what a clerk writes for none ("无", "/", "-"):
// it would make every such row one record.
std::string Ident(const std::string& number, const std::string& name, const std::string* unit) {
  std::string key = base::IdentityKey(number);
  if (key.find_first_of("0123456789") != std::string::npos) return "C:" + key;
  key = "N:" + base::IdentityKey(name);
  if (unit != nullptr) key += "|" + base::IdentityKey(*unit);
  return key;
}

}  // namespace

std::string IdentOf(const Merchant& m) { return Ident(m.Number, m.Name, nullptr); }
std::string IdentOf(const Inspector& p) { return Ident(p.Number, p.Name, &p.Dept); }

void NormalizeTexts(Merchant& m) {
  for (std::string* s :
       {&m.Seq, &m.Area, &m.Number, &m.Name, &m.LegalPerson, &m.Address, &m.Phone, &m.RiskClass}) {
    base::NormalizeStored(*s);
  }
}

void NormalizeTexts(Inspector& p) {
  for (std::string* s : {&p.Seq, &p.Number, &p.Dept, &p.Name, &p.Gender, &p.StaffType, &p.Rank, &p.Phone,
                         &p.Category, &p.Category1, &p.EnforcementType, &p.Validity}) {
    base::NormalizeStored(*s);
  }
}

}  // namespace store

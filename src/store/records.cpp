#include "store/records.h"

#include "base/strings.h"

namespace store {

std::string Inspector::ToString() const {
  // The name field is 12 - bytes/3 wide, so that n Chinese characters (two
  // columns each) fill 12 columns; a negative width pads to its magnitude.
  const int64_t w = 12 - static_cast<int64_t>(Name.size()) / 3;
  std::string line = base::PadRight(Name, w < 0 ? -w : w);
  line += base::PadRight(Phone, 15);
  line += base::PadRight(Number, 22);
  line += '\n';
  return line;
}

std::string Merchant::ToString() const {
  return base::PadRight(Number, 19) + "    " + Name + "    " + LegalPerson + "   " + Phone + "    " + Address;
}

}  // namespace store

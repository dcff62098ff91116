// libFuzzer target: the paging block reader and the paging rule.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/pager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  base::Pager p;
  (void)base::ParsePager(std::string_view(reinterpret_cast<const char*>(data), size), &p);
  if (p.EffectivePageSize() < 1 || p.EffectivePage() < 1 || p.Offset() < 0) std::abort();
  return 0;
}

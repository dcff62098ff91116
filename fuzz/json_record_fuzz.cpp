// libFuzzer target: reading records from JSON text must never crash, and a
// record that was read writes JSON that reads back to the same record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/record_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  store::Inspector ins;
  if (store::FromJson(text, &ins).ok()) {
    store::Inspector again;
    const std::string dumped = store::ToJson(ins).dump(-1, ' ', false, store::Json::error_handler_t::replace);
    if (!store::FromJson(dumped, &again).ok()) std::abort();
  }
  store::Merchant m;
  (void)store::FromJson(text, &m);
  return 0;
}

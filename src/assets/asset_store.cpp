#include "assets/asset_store.h"

namespace assets {

base::Result<std::string> Asset(std::string_view name) {
  return base::Err("Asset " + std::string(name) + " not found");
}

std::string MediaType(std::string_view name) { return std::string(); }

}  // namespace assets

#include "store/schema.h"

namespace store {

base::Status PrepareDatabase() { return base::Status::Ok(); }

}  // namespace store

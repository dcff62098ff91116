// One page of records and the paging block that describes it: what a list
// of a register or of the history answers.
#pragma once

#include <vector>

#include "base/pager.h"

namespace store {

template <class R>
struct Page {
  std::vector<R> Rows;
  base::Pager Pager;  // Total: all matches; PageSize and CurrentPage as used
};

}  // namespace store

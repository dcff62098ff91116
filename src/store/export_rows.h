// Reading for the exports: every live row of a register meeting the list's
// filter, streamed one record at a time from one state of the file, and the
// draws of a span of days. Each call opens its own handle; safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "store/inspectors.h"
#include "store/records.h"

namespace store {

// Called with every record in turn; an error stops the reading and is returned.
template <class R>
using RowSink = std::function<base::Status(const R&)>;

// Every live inspector meeting the filter of "/allInspector" (leaders
// included), in ascending ID order. Only the stored text fields and IsLeader
// are filled. The store's error, or the first error of `sink`.
base::Status EachInspector(const InspectorFilter& filter, const RowSink<Inspector>& sink,
                           TextMatch match = TextMatch::kWhole);

// Every live entity matching `example` on its non-zero fields (the filter of
// "/allMc"), in ascending ID order; text fields only.
base::Status EachMerchant(const Merchant& example, const RowSink<Merchant>& sink,
                          TextMatch match = TextMatch::kWhole);

// Identities of the live draws whose DrawTime falls on a local day from
// `fromDay` to `toDay` (both "yyyy-MM-dd", both included), oldest first.
// REQUIRES: both texts have that form (compared as text).
base::Result<std::vector<uint64_t>> HisIdsBetween(const std::string& fromDay, const std::string& toDay);

}  // namespace store

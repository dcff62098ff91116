// A layer over SQLite's default file system layer that gathers writes. SQLite
// writes a page at a time, and a rollback journal entry as three writes; a
// bulk change writes tens of thousands of them. Writes to a database file or
// its rollback journal that continue the previous one are kept in memory and
// written as one, before anything that could see them: a read of those
// bytes, a sync, a size query, a truncation, an unlock, a file control or
// closing. Other writes first write out what is kept. So the order of writes
// and syncs is SQLite's own, and a crash can leave only what it could leave
// without the layer: writes not yet synced are never relied on.
// Each open file keeps its own buffer; a file is used by one handle at a time.
// Speed machinery: it buys fewer write calls for a bulk change (an import's
// merge); the figures are in bench/README.md (Import).
#pragma once

namespace store {

// Registers the layer under the name "gather" as the default, over the
// default that SQLite had. REQUIRES: SQLite's process-wide settings are done.
// False when there is no default to wrap.
bool RegisterWriteGather();

}  // namespace store

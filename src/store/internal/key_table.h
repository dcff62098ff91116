// The ids of a register's live rows by the hash of their key (name and
// number), for the merge of an import: one flat array, no node per entry.
// Speed machinery: it buys the memory and the time of a node-based map over a
// million keys; the figures are in bench/README.md (Import). Private to
// src/store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace store {

// Ids of live rows by the hash of their key, in one flat array: open
// addressing with linear probing, deletion by shifting back (no tombstones).
// Slots with id 0 are free; SQLite never hands out row id 0 here.
class KeyTable {
 public:
  struct Slot {
    uint64_t hash = 0;
    int64_t id = 0;
  };
  size_t size() const { return size_; }
  size_t capacity() const { return slots_.size(); }
  Slot& at(size_t i) { return slots_[i]; }
  // First slot of the probe run of `hash`; follow with Next() while !Free().
  size_t Home(uint64_t hash) const { return static_cast<size_t>(hash) & mask_; }
  size_t Next(size_t i) const { return (i + 1) & mask_; }
  bool Free(size_t i) const { return slots_.empty() || slots_[i].id == 0; }

  // Room for `n` entries and a thousand more without growing.
  void Reserve(size_t n) {
    size_t want = 1024;
    while (want < 2 * (n + 1024)) want *= 2;
    if (want > slots_.size()) Rehash(want);
  }

  void Insert(uint64_t hash, int64_t id) {
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    size_t i = Home(hash);
    while (slots_[i].id != 0) i = Next(i);
    slots_[i] = Slot{hash, id};
    ++size_;
  }

  // Removes the entry (hash, id); false when there is none.
  bool Erase(uint64_t hash, int64_t id) {
    for (size_t i = Home(hash); !Free(i); i = Next(i)) {
      if (slots_[i].hash == hash && slots_[i].id == id) {
        EraseAt(i);
        return true;
      }
    }
    return false;
  }

  // Frees slot i; entries further along its run move back, so slot i must be
  // looked at again.
  void EraseAt(size_t i) {
    size_t hole = i;
    for (size_t j = Next(i); slots_[j].id != 0; j = Next(j)) {
      const size_t home = Home(slots_[j].hash);
      // The entry at j stays when its home lies cyclically in (hole, j].
      const bool stays = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
      if (!stays) {
        slots_[hole] = slots_[j];
        hole = j;
      }
    }
    slots_[hole] = Slot{};
    --size_;
  }

 private:
  void Grow() { Rehash(slots_.empty() ? 1024 : slots_.size() * 2); }

  // REQUIRES: slots (a power of two) > 2 * size()
  void Rehash(size_t slots) {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(slots, Slot{});
    mask_ = slots_.size() - 1;
    size_ = 0;
    for (const Slot& s : old) {
      if (s.id != 0) Insert(s.hash, s.id);
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t size_ = 0;
};

}  // namespace store

// Runs a producer of records on a thread of its own while the calling thread
// consumes them, in order, through a short queue of batches: reading a sheet
// and storing its rows then take one core each, and memory stays flat.
// Speed machinery: it buys an import in about the time of the slower of the
// two; the figures are in bench/README.md (Import).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <future>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/result.h"

namespace import {

template <class T, class R>
class Pipe {
 public:
  // Hands one record over; false when the consumer has given up (stop then).
  // The record is taken by swapping: the caller's object is left holding an
  // earlier record, whose buffers it may reuse.
  using Put = std::function<bool(T&&)>;
  using Produce = std::function<base::Result<R>(const Put&)>;
  // Receives each record; it may take the record's content (swap or move).
  using Consume = std::function<base::Status(T&)>;

  static constexpr size_t kBatch = 256;  // records per batch
  static constexpr size_t kDepth = 4;    // batches in flight

  // Runs `produce` on a new thread and, here, first `start` (which then
  // overlaps with the start of the production), then `consume` on every
  // record put, in order. When `start` or `consume` fails, the producer is
  // told to stop and that failure is returned; otherwise the producer's own
  // result. What the producer throws is thrown here, after the producer's
  // thread has ended; what this thread throws stops and joins the producer
  // before it leaves.
  static base::Result<R> Run(const Produce& produce, const Consume& consume,
                             const std::function<base::Status()>& start = nullptr) {
    Pipe p;
    std::packaged_task<base::Result<R>()> task([&] {
      CloseOnExit close{p};  // also when `produce` throws
      return produce([&](T&& rec) { return p.Push(std::move(rec)); });
    });
    std::future<base::Result<R>> produced = task.get_future();
    Worker worker{p, std::thread(std::move(task))};
    base::Status consumed = start ? start() : base::Status::Ok();
    std::vector<T> batch;
    while (consumed.ok() && p.Take(batch)) {
      for (T& rec : batch) {
        consumed = consume(rec);
        if (!consumed.ok()) break;
      }
      p.Recycle(std::move(batch));
    }
    if (!consumed.ok()) p.Cancel();
    worker.Join();
    if (!consumed.ok()) return consumed.failure();
    return produced.get();
  }

 private:
  struct CloseOnExit {
    Pipe& p;
    ~CloseOnExit() { p.Close(); }
  };
  // The producer's thread: told to stop and joined however Run is left.
  struct Worker {
    Pipe& p;
    std::thread thread;
    void Join() {
      if (thread.joinable()) thread.join();
    }
    ~Worker() {
      if (!thread.joinable()) return;
      p.Cancel();
      thread.join();
    }
  };

  // Producer side: adds `rec` to the open batch, sending it when full.
  bool Push(T&& rec) {
    if (fill_ == open_.size()) open_.emplace_back();
    std::swap(open_[fill_++], rec);  // no copy; buffers go round between the threads
    return fill_ < kBatch || Send();
  }

  bool Send() {
    std::unique_lock<std::mutex> lock(mu_);
    room_.wait(lock, [&] { return full_.size() < kDepth || cancelled_; });
    if (cancelled_) return false;
    open_.resize(fill_);
    full_.push_back(std::move(open_));
    fill_ = 0;
    if (!spare_.empty()) {
      open_ = std::move(spare_.back());
      spare_.pop_back();
    } else {
      open_.clear();
    }
    ready_.notify_one();
    return true;
  }

  void Close() {
    if (fill_ > 0) Send();
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
    ready_.notify_one();
  }

  // Consumer side: the next batch; false once the producer has closed and
  // every batch is taken.
  bool Take(std::vector<T>& batch) {
    std::unique_lock<std::mutex> lock(mu_);
    ready_.wait(lock, [&] { return !full_.empty() || closed_; });
    if (full_.empty()) return false;
    batch = std::move(full_.front());
    full_.pop_front();
    room_.notify_one();
    return true;
  }

  void Recycle(std::vector<T> batch) {
    std::lock_guard<std::mutex> lock(mu_);
    spare_.push_back(std::move(batch));
  }

  void Cancel() {
    std::lock_guard<std::mutex> lock(mu_);
    cancelled_ = true;
    room_.notify_one();
  }

  // Producer only.
  std::vector<T> open_;
  size_t fill_ = 0;
  // Shared, under mu_.
  std::mutex mu_;
  std::condition_variable ready_, room_;
  std::deque<std::vector<T>> full_;
  std::vector<std::vector<T>> spare_;
  bool closed_ = false;
  bool cancelled_ = false;
};

}  // namespace import

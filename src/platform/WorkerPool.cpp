/*
 * Runs batches of indexed tasks on a fixed set of threads together with the calling thread. A
 * caller publishes a batch in a free slot, takes indexes from it just as the pool's threads do,
 * then waits until the done count reaches the task count and frees the slot. The mutex guards the
 * slots' plain fields, while indexes are handed out and finished tasks counted through atomics. A
 * tag per batch stops a thread with an outdated view of a reused slot from taking work there.
 */
#include "platform/WorkerPool.h"

#include <sched.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace {

// The low half of m_nNext is the next index and the high half the batch's tag, so a count has to
// fit in 32 bits.
constexpr std::uint64_t kIndexMask = 0xFFFFFFFFull;
constexpr int kWatchSpins = 2000;

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

unsigned UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Counts the processors this process may run on: 2 when it is pinned to 2 of 16.
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

CWorkerPool::CWorkerPool(unsigned threads) {
  try {
    // Number 0 is the calling thread, so 4 threads means starting 1, 2 and 3.
    for (unsigned t = 1; t < threads; ++t) m_threads.emplace_back([this, t] { Serve(t); });
  } catch (const std::system_error&) {
    // No more threads to be had: the ones started and the caller's do the work.
  }
}

CWorkerPool::~CWorkerPool() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set under the mutex, or a thread between testing its condition and sleeping would miss the
    // wake-up.
    m_bStop.store(true);
  }
  m_wake.notify_all();
  for (std::thread& thread : m_threads) thread.join();
}

CWorkerPool::CBatch* CWorkerPool::Publish(std::size_t count, const Task& task, std::uint32_t& tag) {
  CBatch* batch = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (CBatch& candidate : m_batches) {
      if (!candidate.m_bBusy) {
        batch = &candidate;
        break;
      }
    }
    if (!batch) return nullptr;
    // Tags are never 0, which no batch handed out holds.
    tag = ++m_nTags;
    if (tag == 0) tag = ++m_nTags;
    batch->m_bBusy = true;
    // Only the address is kept: the task has to outlive the batch, which Await ensures.
    batch->m_pTask = &task;
    batch->m_nCount = count;
    batch->m_nTag = tag;
    batch->m_failure = nullptr;
    batch->m_nDone.store(0);
    batch->m_nNext.store(std::uint64_t{tag} << 32);
    m_nPublished.fetch_add(1, std::memory_order_release);
  }
  m_wake.notify_all();
  return batch;
}

void CWorkerPool::Await(CBatch& batch, std::size_t count) {
  std::exception_ptr failure;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [&] { return batch.m_nDone.load() == count; });
    failure = std::exchange(batch.m_failure, nullptr);
    batch.m_pTask = nullptr;
    batch.m_bBusy = false;
  }
  if (failure) std::rethrow_exception(failure);
}

void CWorkerPool::Run(std::size_t count, const Task& task) {
  std::uint32_t tag = 0;
  CBatch* batch = m_threads.empty() || count < 2 ? nullptr : Publish(count, task, tag);
  // Alone: no thread to help, one task, or every batch taken (batches within batches).
  if (!batch) {
    for (std::size_t i = 0; i < count; ++i) task(i, 0);
    return;
  }
  Work(*batch, tag, task, count, 0);
  Await(*batch, count);
}

void CWorkerPool::RunBeside(const std::function<void()>& side, const std::function<void()>& main) {
  const Task task = [&side](std::size_t, unsigned) { side(); };
  std::uint32_t tag = 0;
  CBatch* batch = m_threads.empty() ? nullptr : Publish(1, task, tag);
  if (!batch) {
    main();
    side();
    return;
  }
  // An exception from `main` is held until `side` is over, because a pool thread may still be
  // using `task` on this stack. It wins over one from `side`.
  std::exception_ptr failure;
  try {
    main();
  } catch (...) {
    failure = std::current_exception();
  }
  // Taken by no thread of the pool: run here now.
  Work(*batch, tag, task, 1, 0);
  try {
    Await(*batch, 1);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

// Tag and index are tested and advanced as one value. With count 3, an index of 2 is handed out
// and leaves 3, which ends the batch.
bool CWorkerPool::Take(CBatch& batch, std::uint32_t tag, std::size_t count, std::size_t& index) {
  std::uint64_t next = batch.m_nNext.load();
  for (;;) {
    if ((next >> 32) != tag || (next & kIndexMask) >= count) return false;
    if (batch.m_nNext.compare_exchange_weak(next, next + 1)) {
      index = static_cast<std::size_t>(next & kIndexMask);
      return true;
    }
  }
}

void CWorkerPool::Finish(CBatch& batch, std::size_t count, std::size_t tasks) {
  // After this addition the slot may already be reused, so `count` comes from the caller and the
  // batch is not touched again.
  if (batch.m_nDone.fetch_add(tasks) + tasks == count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_done.notify_all();
  }
}

void CWorkerPool::Fail(CBatch& batch, std::uint32_t tag, std::size_t count) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!batch.m_failure) batch.m_failure = std::current_exception();
  }
  // The batch is over for every thread; the tasks taken before this point (the failed one among
  // them) count themselves, the first failure counts those nobody took.
  const std::uint64_t next = batch.m_nNext.exchange(std::uint64_t{tag} << 32 | count);
  const std::size_t taken = std::min<std::size_t>(count, next & kIndexMask);
  Finish(batch, count, count - taken + 1);
}

void CWorkerPool::Work(CBatch& batch, std::uint32_t tag, const Task& task, std::size_t count,
                       unsigned worker) {
  std::size_t index = 0;
  while (Take(batch, tag, count, index)) {
    try {
      task(index, worker);
    } catch (...) {
      Fail(batch, tag, count);
      return;
    }
    Finish(batch, count, 1);
  }
}

void CWorkerPool::Serve(unsigned worker) {
  // Copied under the mutex, since a slot's fields may be rewritten for another batch once it is
  // released.
  struct CSeen {
    CBatch* m_pBatch;
    std::uint32_t m_nTag;
    const Task* m_pTask;
    std::size_t m_nCount;
  };
  std::uint32_t published = 0;
  for (;;) {
    for (int spin = 0; spin < kWatchSpins && m_nPublished.load(std::memory_order_acquire) == published &&
                       !m_bStop.load(std::memory_order_relaxed);
         ++spin)
      Pause();
    CSeen seen[kBatches];
    unsigned batches = 0;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait(lock, [&] { return m_bStop.load() || m_nPublished.load() != published; });
      if (m_bStop.load()) return;
      // Read under the same lock as the slots, so a batch published later changes the counter and
      // causes another round.
      published = m_nPublished.load();
      for (CBatch& batch : m_batches) {
        if (batch.m_bBusy) seen[batches++] = CSeen{&batch, batch.m_nTag, batch.m_pTask, batch.m_nCount};
      }
    }
    // A batch that is over by now hands out nothing, so a task is only called while it lives.
    for (unsigned i = 0; i < batches; ++i)
      Work(*seen[i].m_pBatch, seen[i].m_nTag, *seen[i].m_pTask, seen[i].m_nCount, worker);
  }
}

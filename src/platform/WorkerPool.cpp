/*
 * Runs batches of indexed tasks on a fixed set of threads plus the calling one. Run publishes a
 * batch under m_mutex and wakes the others; then it and each woken thread draw indexes through
 * Take and report them through Finish until m_nDone reaches the count. The batch number travels in
 * the upper half of m_nNext, so a thread that arrives late draws nothing from a batch other than
 * the one it saw. There is one set of batch members, so calls of Run must not overlap.
 */
#include "platform/WorkerPool.h"

#include <sched.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace {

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
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  // hardware_concurrency may return 0 when the number is unknown, hence the floor of 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

CWorkerPool::CWorkerPool(unsigned threads) {
  try {
    // Numbering starts at 1 because worker 0 is the thread calling Run: 4 starts three threads, 0
    // or 1 starts none.
    for (unsigned t = 1; t < threads; ++t) m_threads.emplace_back([this, t] { Serve(t); });
  } catch (const std::system_error&) {
    // No more threads to be had: the ones started and the caller's do the work.
  }
}

CWorkerPool::~CWorkerPool() {
  {
    // The flag is set under the lock so that a thread between testing its wait condition and
    // falling asleep cannot miss the notification.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop.store(true);
  }
  m_wake.notify_all();
  for (std::thread& thread : m_threads) thread.join();
}

void CWorkerPool::Run(std::size_t count, const Task& task) {
  if (m_threads.empty() || count < 2) {
    for (std::size_t i = 0; i < count; ++i) task(i, 0);
    return;
  }
  std::uint32_t batch;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    batch = m_nBatch + 1;
    m_pTask = &task;
    m_nCount = count;
    m_failure = nullptr;
    m_nDone.store(0);
    // Storing this opens the batch to Take, so m_nDone must be zero before it. Batch 3 starts as
    // 0x300000000.
    m_nNext.store(std::uint64_t{batch} << 32);
    m_nBatch = batch;
    m_nPublished.store(batch, std::memory_order_release);
  }
  m_wake.notify_all();
  Work(batch, task, count, 0);
  std::exception_ptr failure;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [&] { return m_nDone.load() == count; });
    failure = std::exchange(m_failure, nullptr);
  }
  if (failure) std::rethrow_exception(failure);
}

bool CWorkerPool::Take(std::uint32_t batch, std::size_t count, std::size_t& index) {
  std::uint64_t next = m_nNext.load();
  for (;;) {
    if ((next >> 32) != batch || (next & kIndexMask) >= count) return false;
    // A compare-exchange, not a plain increment, keeps the index from passing the count or moving
    // another batch on. On failure `next` is reloaded and both tests run again.
    if (m_nNext.compare_exchange_weak(next, next + 1)) {
      index = static_cast<std::size_t>(next & kIndexMask);
      return true;
    }
  }
}

void CWorkerPool::Finish(std::size_t count, std::size_t tasks) {
  if (m_nDone.fetch_add(tasks) + tasks == count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_done.notify_all();
  }
}

void CWorkerPool::Fail(std::uint32_t batch, std::size_t count) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_failure) m_failure = std::current_exception();
  }
  // The batch is over for every thread; the tasks taken before this point (the failed one among
  // them) count themselves, the first failure counts those nobody took.
  const std::uint64_t next = m_nNext.exchange(std::uint64_t{batch} << 32 | count);
  // With count 10 and index 4 next, tasks 0 to 3 were taken, so 7 are counted here: six untaken
  // and the failed one. A second failure finds the index at 10 and counts only itself.
  const std::size_t taken = std::min<std::size_t>(count, next & kIndexMask);
  Finish(count, count - taken + 1);
}

void CWorkerPool::Work(std::uint32_t batch, const Task& task, std::size_t count, unsigned worker) {
  std::size_t index;
  while (Take(batch, count, index)) {
    try {
      task(index, worker);
    } catch (...) {
      Fail(batch, count);
      return;
    }
    Finish(count, 1);
  }
}

void CWorkerPool::Serve(unsigned worker) {
  std::uint32_t seen = 0;
  for (;;) {
    for (int spin = 0; spin < kWatchSpins && m_nPublished.load(std::memory_order_acquire) == seen &&
                       !m_bStop.load(std::memory_order_relaxed);
         ++spin)
      Pause();
    const Task* task;
    std::size_t count;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait(lock, [&] { return m_bStop.load() || m_nBatch != seen; });
      if (m_bStop.load()) return;
      // Taken together with the task and count under one lock, so the three belong to the same
      // batch; a thread that slept through several goes straight to the newest.
      seen = m_nBatch;
      task = m_pTask;
      count = m_nCount;
    }
    // A batch that is over by now hands out nothing, so `task` is only called while it lives.
    Work(seen, *task, count, worker);
  }
}

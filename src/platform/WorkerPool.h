#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The processors this process may run on (its affinity, which a user may narrow with taskset),
// at least 1: more threads than that only wait for one another.
unsigned UsableProcessors();

// A few threads that run one batch of tasks after another; the caller's thread takes part, and
// Run returns when every task of the batch is done. Threads that cannot be started are done
// without: the batch then runs on fewer threads, with the same result.
//
// A task that throws, on any thread, ends its batch: the tasks other threads have taken are
// waited for (they work on the caller's data), those nobody took are not run, and Run throws
// the first exception on the caller's thread. No thread is left running a task of a batch that
// is over, and the pool stays usable.
//
// A batch may be one of a few short ones in a row (an index build), so a thread that has finished
// one watches for the next for a moment before it sleeps, and a batch waits only for the tasks it
// hands out, never for a thread that woke too late to take one.
class CWorkerPool {
public:
  // The task of a batch: `index` runs from 0 to the batch's count, once each; `worker` is the
  // number of the thread running it, below Threads(), 0 being the caller's.
  using Task = std::function<void(std::size_t index, unsigned worker)>;

  // `threads` in all, the caller's included.
  explicit CWorkerPool(unsigned threads);
  ~CWorkerPool();
  CWorkerPool(const CWorkerPool&) = delete;
  CWorkerPool& operator=(const CWorkerPool&) = delete;

  // The threads a batch runs on, the caller's included.
  unsigned Threads() const { return static_cast<unsigned>(m_threads.size()) + 1; }

  // Runs task(0, worker) ... task(count - 1, worker), each once, spread over the threads.
  void Run(std::size_t count, const Task& task);

private:
  // Hands out the next task of `batch`; false when that batch has none left.
  bool Take(std::uint32_t batch, std::size_t count, std::size_t& index);
  // Counts `tasks` more tasks of the batch as done.
  void Finish(std::size_t count, std::size_t tasks);
  // Ends the batch after the task that threw: that one and those nobody took are over.
  void Fail(std::uint32_t batch, std::size_t count);
  void Work(std::uint32_t batch, const Task& task, std::size_t count, unsigned worker);
  void Serve(unsigned worker);

  std::vector<std::thread> m_threads;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_done;
  const Task* m_pTask = nullptr;               // guarded by m_mutex
  std::size_t m_nCount = 0;                    // guarded by m_mutex
  std::uint32_t m_nBatch = 0;                  // guarded by m_mutex
  std::exception_ptr m_failure;                // guarded by m_mutex: the batch's first exception
  std::atomic<std::uint32_t> m_nPublished{0};  // m_nBatch, for watching threads
  std::atomic<std::uint64_t> m_nNext{0};       // batch << 32 | next task
  std::atomic<std::size_t> m_nDone{0};         // tasks of the batch done
  std::atomic<bool> m_bStop{false};
};

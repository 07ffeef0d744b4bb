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

// A few threads that run batches of tasks; the caller's thread takes part in its own batch, and
// Run returns when every task of it is done. One pool serves the whole program: several threads
// may run batches at once (a search's index build beside its playlists' reading), each batch
// helped by whichever threads of the pool are free. Threads that cannot be started are done
// without: a batch then runs on fewer threads, with the same result.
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
  // number of the thread running it, below Threads(), 0 being the batch's caller's: within one
  // batch no two threads share a number, so a task may use state of its worker's own.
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

  // Runs `side` on a thread of the pool while the calling thread runs `main`, and returns when
  // both are done (`side` runs on the calling thread after `main` when no thread of the pool
  // took it). Either may run batches of its own meanwhile. The first exception of the two is
  // thrown, once both are over.
  void RunBeside(const std::function<void()>& side, const std::function<void()>& main);

private:
  // A batch being run; a few may run at once.
  struct CBatch {
    bool m_bBusy = false;                   // guarded by m_mutex: a Run holds it
    const Task* m_pTask = nullptr;          // guarded by m_mutex
    std::size_t m_nCount = 0;               // guarded by m_mutex
    std::uint32_t m_nTag = 0;               // guarded by m_mutex: tells this batch from the slot's others
    std::exception_ptr m_failure;           // guarded by m_mutex: the batch's first exception
    std::atomic<std::uint64_t> m_nNext{0};  // tag << 32 | next task
    std::atomic<std::size_t> m_nDone{0};    // tasks done
  };
  static constexpr unsigned kBatches = 4;

  // Takes a free batch for `count` tasks of `task` and hands it to the threads; null when every
  // batch is taken (the caller then runs the tasks alone).
  CBatch* Publish(std::size_t count, const Task& task, std::uint32_t& tag);
  // Waits for every task of `batch` to be done, frees it, and throws its failure if any.
  void Await(CBatch& batch, std::size_t count);
  // Hands out the next task of the batch `tag`; false when it has none left.
  static bool Take(CBatch& batch, std::uint32_t tag, std::size_t count, std::size_t& index);
  // Counts `tasks` more tasks of the batch as done.
  void Finish(CBatch& batch, std::size_t count, std::size_t tasks);
  // Ends the batch after the task that threw: that one and those nobody took are over.
  void Fail(CBatch& batch, std::uint32_t tag, std::size_t count);
  void Work(CBatch& batch, std::uint32_t tag, const Task& task, std::size_t count, unsigned worker);
  void Serve(unsigned worker);

  std::vector<std::thread> m_threads;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_done;
  CBatch m_batches[kBatches];
  std::uint32_t m_nTags = 0;                   // guarded by m_mutex
  std::atomic<std::uint32_t> m_nPublished{0};  // batches handed out so far, for watching threads
  std::atomic<bool> m_bStop{false};
};

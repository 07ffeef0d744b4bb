#include "platform/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

TEST(WorkerPool, RunsEveryTaskOnceAndTheCallerTakesPart) {
  for (unsigned threads : {1u, 4u}) {
    CWorkerPool pool(threads);
    ASSERT_GE(pool.Threads(), 1u);
    for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{1000}}) {
      std::vector<std::atomic<int>> runs(count);
      std::atomic<bool> workerNumbersFit{true}, callerIsZero{true};
      const std::thread::id caller = std::this_thread::get_id();
      pool.Run(count, [&](std::size_t index, unsigned worker) {
        runs[index].fetch_add(1);
        if (worker >= pool.Threads()) workerNumbersFit = false;
        if ((worker == 0) != (std::this_thread::get_id() == caller)) callerIsZero = false;
      });
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << i << " of " << count;
      EXPECT_TRUE(workerNumbersFit);
      EXPECT_TRUE(callerIsZero);
    }
  }
}

// A task that throws, on the caller's thread or another, ends the batch: Run rethrows it once the
// tasks in flight are done, runs no task afterwards, and the pool works on and ends cleanly (a
// thread left joinable would end the whole program).
TEST(WorkerPool, AThrowingTaskEndsTheBatchWithNoThreadLeftRunning) {
  for (const bool onCaller : {true, false}) {
    SCOPED_TRACE(onCaller ? "the caller's share throws" : "another thread's share throws");
    auto pool = std::make_unique<CWorkerPool>(4);
    if (!onCaller && pool->Threads() < 2) GTEST_SKIP() << "no thread could be started";
    std::atomic<int> running{0}, started{0};
    std::atomic<bool> thrown{false};
    auto task = [&](std::size_t, unsigned worker) {
      running.fetch_add(1);
      started.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      // Another thread's share: the caller waits for it, so that the other threads take tasks.
      if (!onCaller && worker == 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!thrown.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      }
      const bool mine = onCaller ? worker == 0 : worker != 0;
      if (mine && !thrown.exchange(true)) {
        running.fetch_sub(1);
        throw std::runtime_error("no memory");
      }
      running.fetch_sub(1);
    };
    bool caught = false;
    try {
      pool->Run(5000, task);
    } catch (const std::runtime_error& e) {
      caught = std::string(e.what()) == "no memory";
    }
    EXPECT_TRUE(caught);
    EXPECT_EQ(running.load(), 0);
    const int after = started.load();
    EXPECT_LT(after, 5000);  // the tasks nobody had taken were not run
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(started.load(), after);

    std::atomic<int> next{0};
    pool->Run(100, [&](std::size_t, unsigned) { next.fetch_add(1); });
    EXPECT_EQ(next.load(), 100);
    pool.reset();
  }
}

// Batches run at once from several threads (one of them a task of another batch) each run every
// task of theirs once, helped by the pool's free threads; within a batch no two threads share a
// worker number. RunBeside runs its side task elsewhere while its main one runs, each of them
// running batches of its own.
TEST(WorkerPool, BatchesOfSeveralThreadsAtOnceEachRunWhole) {
  CWorkerPool pool(4);
  const auto batch = [&pool](std::size_t count) {
    std::vector<std::atomic<int>> runs(count);
    std::vector<std::atomic<int>> busy(pool.Threads());
    std::atomic<bool> shared{false};
    pool.Run(count, [&](std::size_t index, unsigned worker) {
      if (busy[worker].fetch_add(1) != 0) shared = true;
      runs[index].fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(index % 7));
      busy[worker].fetch_sub(1);
    });
    bool once = true;
    for (auto& run : runs) once = once && run.load() == 1;
    return once && !shared.load();
  };
  for (int round = 0; round < 20; ++round) {
    std::atomic<bool> sideWhole{false}, nestedWhole{true};
    bool mainWhole = false;
    pool.RunBeside(
        [&] {
          sideWhole = batch(500);
          // A batch of a task of another.
          pool.Run(8, [&](std::size_t, unsigned) { nestedWhole = batch(50) && nestedWhole; });
        },
        [&] { mainWhole = batch(700); });
    std::vector<std::thread> others;
    std::atomic<int> whole{0};
    for (int t = 0; t < 3; ++t) others.emplace_back([&] { whole += batch(300) ? 1 : 0; });
    for (std::thread& other : others) other.join();
    EXPECT_TRUE(sideWhole.load());
    EXPECT_TRUE(mainWhole);
    EXPECT_TRUE(nestedWhole.load());
    EXPECT_EQ(whole.load(), 3);
  }
  // An exception of either side of RunBeside comes out once both are over.
  std::atomic<bool> sideDone{false};
  EXPECT_THROW(pool.RunBeside(
                   [&] {
                     std::this_thread::sleep_for(std::chrono::milliseconds(5));
                     sideDone = true;
                   },
                   [] { throw std::runtime_error("main"); }),
               std::runtime_error);
  EXPECT_TRUE(sideDone.load());
  EXPECT_THROW(pool.RunBeside([] { throw std::runtime_error("side"); }, [] {}), std::runtime_error);
}

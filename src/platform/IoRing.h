#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// A kernel submission ring (io_uring): many opens, reads and closes handed to the kernel with one
// system call, and their results collected together. A search opens, reads twice and closes each
// of thousands of files; on most machines entering the kernel costs more than the small reads
// themselves, and the ring enters it once for a whole batch, on the calling thread.
//
// Where the kernel has no ring, refuses one (a sandbox), or lacks an operation used here, Create
// gives null and the caller does each call itself. Not for more than one thread at a time.
class CIoRing {
public:
  // A ring that holds up to `entries` operations at once (rounded up to a power of two by the
  // kernel), or null.
  static std::unique_ptr<CIoRing> Create(unsigned entries);
  ~CIoRing();
  CIoRing(const CIoRing&) = delete;
  CIoRing& operator=(const CIoRing&) = delete;

  // Room for this many more operations before Run (none once a batch was refused).
  std::size_t Room() const;

  // Queue an operation; false (nothing queued) when the ring is full. `tag` comes back with the
  // result. `path` and `buffer` must stay valid until Run returns.
  bool QueueOpen(const char* path, int flags, std::uint64_t tag);
  bool QueueRead(int fd, void* buffer, std::uint32_t count, std::uint64_t offset, std::uint64_t tag);
  bool QueueClose(int fd, std::uint64_t tag);

  // Hands every queued operation to the kernel and waits until each is done, calling
  // `done(tag, result)` for each (result as the system call would return it, or -errno). False
  // when the kernel refused the batch: `done` then gives -ECANCELED for each operation that never
  // ran, and the ring takes nothing more. An operation the kernel took but whose result could not
  // be collected after that gets no call; its buffer must outlive the ring.
  bool Run(const std::function<void(std::uint64_t tag, int result)>& done);

private:
  CIoRing() = default;
  void* NextEntry();
  void Reap(const std::function<void(std::uint64_t, int)>& done, std::size_t& reaped);

  int m_fd = -1;
  void* m_pSqRing = nullptr;
  std::size_t m_nSqRingSize = 0;
  void* m_pCqRing = nullptr;  // m_pSqRing when the kernel maps both rings at once
  std::size_t m_nCqRingSize = 0;
  void* m_pEntries = nullptr;
  std::size_t m_nEntriesSize = 0;
  unsigned* m_pSqHead = nullptr;
  unsigned* m_pSqTail = nullptr;
  unsigned m_nSqMask = 0;
  unsigned m_nSqEntries = 0;
  unsigned* m_pSqArray = nullptr;
  unsigned* m_pCqHead = nullptr;
  unsigned* m_pCqTail = nullptr;
  unsigned m_nCqMask = 0;
  void* m_pCqes = nullptr;
  unsigned m_nQueued = 0;  // entries filled in after the tail the kernel knows
  bool m_bBroken = false;  // a batch was refused: entries it left would run with the next
};

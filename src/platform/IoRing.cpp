/*
 * Runs batches of file operations through io_uring by raw system calls, with the rings mapped into
 * this process. Create maps the submission ring, the completion ring and the entries; the Queue
 * methods fill entries through NextEntry without telling the kernel. Run then publishes the new
 * tail, enters the kernel until the batch is done and lets Reap hand out the results. A Run that
 * succeeds leaves nothing in flight, so the next batch starts on an empty ring; one that is
 * refused sets m_bBroken, after which nothing can be queued.
 */
#include "platform/IoRing.h"

#include <fcntl.h>
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

int Setup(unsigned entries, io_uring_params& params) {
  return static_cast<int>(::syscall(__NR_io_uring_setup, entries, &params));
}

// Returns how many entries the kernel took, which may be fewer than `submit`, or -1 with errno.
// With `wait` above 0 it also blocks for that many completions.
int Enter(int fd, unsigned submit, unsigned wait) {
  return static_cast<int>(
      ::syscall(__NR_io_uring_enter, fd, submit, wait, wait ? IORING_ENTER_GETEVENTS : 0u, nullptr, 0));
}

// Whether the kernel knows every operation used here (it may be older than they are).
bool SupportsOperations(int fd) {
  constexpr unsigned kOps = 256;
  // The probe structure ends in an array of unstated length, so room for its entries is added by
  // hand. The vector zeroes the buffer, which the kernel demands of a probe.
  std::vector<unsigned char> buffer(sizeof(io_uring_probe) + kOps * sizeof(io_uring_probe_op));
  auto* probe = reinterpret_cast<io_uring_probe*>(buffer.data());
  if (::syscall(__NR_io_uring_register, fd, IORING_REGISTER_PROBE, probe, kOps) < 0) return false;
  for (unsigned op : {unsigned{IORING_OP_OPENAT}, unsigned{IORING_OP_READ}, unsigned{IORING_OP_CLOSE}}) {
    // last_op is checked first, because the kernel describes no operation beyond it.
    if (op > probe->last_op || !(probe->ops[op].flags & IO_URING_OP_SUPPORTED)) return false;
  }
  return true;
}

// The kernel gives its offsets in bytes, hence the step through char* before the cast to the
// wanted type.
template <typename T>
T* At(void* base, std::uint32_t offset) {
  return reinterpret_cast<T*>(static_cast<char*>(base) + offset);
}

}  // namespace

std::unique_ptr<CIoRing> CIoRing::Create(unsigned entries) {
  io_uring_params params{};
  const int fd = Setup(entries, params);
  if (fd < 0) return nullptr;
  std::unique_ptr<CIoRing> ring(new CIoRing);
  // Each resource is stored in the ring as soon as it is had, so every early return below lets the
  // destructor release just what exists.
  ring->m_fd = fd;
  if (!SupportsOperations(fd)) return nullptr;

  // Each ring ends in its array, so the array's offset plus its length is the size to map. The
  // counts come from params, where the kernel wrote the rounded ones: 6 entries asked for become
  // 8.
  const std::size_t sqSize = params.sq_off.array + params.sq_entries * sizeof(unsigned);
  const std::size_t cqSize = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
  const bool single = params.features & IORING_FEAT_SINGLE_MMAP;
  // With a single mapping both rings share it, so it must reach to the end of the longer one.
  ring->m_nSqRingSize = single ? std::max(sqSize, cqSize) : sqSize;
  void* sq = ::mmap(nullptr, ring->m_nSqRingSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd,
                    IORING_OFF_SQ_RING);
  if (sq == MAP_FAILED) return nullptr;
  ring->m_pSqRing = sq;
  void* cq = sq;
  if (!single) {
    ring->m_nCqRingSize = cqSize;
    cq = ::mmap(nullptr, cqSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, IORING_OFF_CQ_RING);
    if (cq == MAP_FAILED) return nullptr;
  }
  ring->m_pCqRing = cq;
  ring->m_nEntriesSize = params.sq_entries * sizeof(io_uring_sqe);
  void* sqes = ::mmap(nullptr, ring->m_nEntriesSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd,
                      IORING_OFF_SQES);
  if (sqes == MAP_FAILED) return nullptr;
  ring->m_pEntries = sqes;

  // The kernel moves the submission head and the completion tail; this side moves the submission
  // tail and the completion head. The masks do not change, so they are copied once.
  ring->m_pSqHead = At<unsigned>(sq, params.sq_off.head);
  ring->m_pSqTail = At<unsigned>(sq, params.sq_off.tail);
  ring->m_nSqMask = *At<unsigned>(sq, params.sq_off.ring_mask);
  ring->m_nSqEntries = params.sq_entries;
  ring->m_pSqArray = At<unsigned>(sq, params.sq_off.array);
  ring->m_pCqHead = At<unsigned>(cq, params.cq_off.head);
  ring->m_pCqTail = At<unsigned>(cq, params.cq_off.tail);
  ring->m_nCqMask = *At<unsigned>(cq, params.cq_off.ring_mask);
  ring->m_pCqes = At<io_uring_cqe>(cq, params.cq_off.cqes);
  // Completions are collected before more is queued, so the completion ring (twice the size)
  // never fills up.
  if (params.cq_entries < params.sq_entries) return nullptr;
  return ring;
}

CIoRing::~CIoRing() {
  if (m_pEntries) ::munmap(m_pEntries, m_nEntriesSize);
  // With a single mapping both pointers are equal, and it must be unmapped just once.
  if (m_pCqRing && m_pCqRing != m_pSqRing) ::munmap(m_pCqRing, m_nCqRingSize);
  if (m_pSqRing) ::munmap(m_pSqRing, m_nSqRingSize);
  if (m_fd >= 0) ::close(m_fd);
}

std::size_t CIoRing::Room() const {
  return m_bBroken ? 0 : m_nSqEntries - m_nQueued;
}

void* CIoRing::NextEntry() {
  if (m_bBroken || m_nQueued >= m_nSqEntries) return nullptr;
  // Only this thread moves the tail; the kernel reads it.
  const unsigned index = (*m_pSqTail + m_nQueued) & m_nSqMask;
  // The index array maps ring positions to entries; here each position names the entry of the same
  // number. Positions wrap by the mask: with 8 entries, a tail at 6 and 3 queued, 9 & 7 gives 1.
  m_pSqArray[index] = index;
  ++m_nQueued;
  auto* entry = static_cast<io_uring_sqe*>(m_pEntries) + index;
  // Entries are reused from batch to batch, so fields the next operation does not set would keep
  // old values.
  std::memset(entry, 0, sizeof *entry);
  return entry;
}

bool CIoRing::QueueOpen(const char* path, int flags, std::uint64_t tag) {
  auto* entry = static_cast<io_uring_sqe*>(NextEntry());
  if (!entry) return false;
  entry->opcode = IORING_OP_OPENAT;
  // A relative path is resolved against the current directory, as with open.
  entry->fd = AT_FDCWD;
  entry->addr = reinterpret_cast<std::uintptr_t>(path);
  entry->open_flags = static_cast<std::uint32_t>(flags);
  entry->user_data = tag;
  return true;
}

bool CIoRing::QueueRead(int fd, void* buffer, std::uint32_t count, std::uint64_t offset, std::uint64_t tag) {
  auto* entry = static_cast<io_uring_sqe*>(NextEntry());
  if (!entry) return false;
  entry->opcode = IORING_OP_READ;
  entry->fd = fd;
  entry->addr = reinterpret_cast<std::uintptr_t>(buffer);
  entry->len = count;
  entry->off = offset;
  entry->user_data = tag;
  return true;
}

// The descriptor is closed during Run. Operations of one batch are not linked and may run in any
// order, so a close must not share a batch with a read of the same descriptor.
bool CIoRing::QueueClose(int fd, std::uint64_t tag) {
  auto* entry = static_cast<io_uring_sqe*>(NextEntry());
  if (!entry) return false;
  entry->opcode = IORING_OP_CLOSE;
  entry->fd = fd;
  entry->user_data = tag;
  return true;
}

void CIoRing::Reap(const std::function<void(std::uint64_t, int)>& done, std::size_t& reaped) {
  unsigned head = *m_pCqHead;
  // Acquire pairs with the kernel's release of the tail, so the results up to it are fully written
  // when read.
  const unsigned tail = __atomic_load_n(m_pCqTail, __ATOMIC_ACQUIRE);
  const auto* cqes = static_cast<const io_uring_cqe*>(m_pCqes);
  for (; head != tail; ++head) {
    const io_uring_cqe& cqe = cqes[head & m_nCqMask];
    ++reaped;
    done(cqe.user_data, cqe.res);
  }
  // Published after the loop: from here on the kernel may overwrite these slots.
  __atomic_store_n(m_pCqHead, head, __ATOMIC_RELEASE);
}

bool CIoRing::Run(const std::function<void(std::uint64_t tag, int result)>& done) {
  if (m_nQueued == 0) return !m_bBroken;
  const unsigned tail = *m_pSqTail + m_nQueued;
  // Release makes the filled entries visible to the kernel no later than the tail that covers
  // them.
  __atomic_store_n(m_pSqTail, tail, __ATOMIC_RELEASE);
  const std::size_t total = m_nQueued;
  m_nQueued = 0;
  std::size_t reaped = 0;
  // What the kernel took is read from its own head: a call cut short by a signal may still have
  // taken some.
  auto unsubmitted = [&] { return tail - __atomic_load_n(m_pSqHead, __ATOMIC_ACQUIRE); };
  // What the kernel took but has not been collected: of 10 queued, with 4 not taken and 2 reaped,
  // 4 are pending.
  auto pending = [&] { return total - unsubmitted() - reaped; };
  auto collect = [&] {
    std::size_t before = reaped;
    Reap(done, reaped);
    return reaped > before;
  };
  while (unsubmitted() > 0 || pending() > 0) {
    // The kernel waits for a completion only once it took everything asked, so asking for one
    // never waits on nothing.
    if (Enter(m_fd, unsubmitted(), 1) >= 0 || errno == EINTR) {
      collect();
      continue;
    }
    // The kernel is short of resources for now. Trying again makes sense if results were collected
    // or operations are still running, as both free some; otherwise nothing would change and the
    // batch counts as refused.
    if ((errno == EAGAIN || errno == EBUSY) && (collect() || pending() > 0)) continue;
    // Refused: what the kernel took still completes, and is collected so that no descriptor it
    // opened is lost; the rest never runs.
    m_bBroken = true;
    const unsigned first = __atomic_load_n(m_pSqHead, __ATOMIC_ACQUIRE);
    const auto* entries = static_cast<const io_uring_sqe*>(m_pEntries);
    for (unsigned at = first; at != tail; ++at)
      done(entries[m_pSqArray[at & m_nSqMask]].user_data, -ECANCELED);
    while (pending() > 0) {
      // Submits nothing and just waits, so the refused entries stay untaken.
      if (Enter(m_fd, 0, 1) < 0 && errno != EINTR) break;
      collect();
    }
    return false;
  }
  return true;
}

/*
 * Matches typed filter words against the records' texts and hands the result to a callback,
 * normally on one thread of its own. Callers leave new texts or a single request under m_mutex and
 * raise m_nLatest, which makes older work stop or go undelivered. Step takes new texts before a
 * request, so a match runs on the newest texts folded. The texts in use, the pointer index and the
 * last match are touched only by whoever runs Step, hence without the lock.
 */
#include "catalogue/CatalogueFilter.h"

#include <algorithm>
#include <system_error>

CCatalogueFilter::CCatalogueFilter(std::function<void(CResult)> deliver) : m_deliver(std::move(deliver)) {
  try {
    m_thread = std::thread(&CCatalogueFilter::Serve, this);
  } catch (const std::system_error&) {
    // No thread to be had: each request is then done at once, inside Request.
  }
}

CCatalogueFilter::~CCatalogueFilter() {
  {
    std::lock_guard lock(m_mutex);
    m_bStop = true;
    ++m_nLatest;
  }
  m_wake.notify_all();
  // A callback already running is waited for here, so whatever it uses must outlive this object.
  if (m_thread.joinable()) m_thread.join();
}

void CCatalogueFilter::SetRecords(const std::vector<CAudioFile*>& records) {
  CRecordTexts texts = CRecordTexts::Read(records);
  {
    std::lock_guard lock(m_mutex);
    m_newTexts = std::move(texts);
    // The dropped request gets no result: its scope may name records of the old list, so the
    // caller must ask again.
    m_waiting.reset();
    ++m_nLatest;
  }
  m_wake.notify_all();
}

std::uint64_t CCatalogueFilter::Request(const std::string& typed,
                                        std::optional<std::vector<CAudioFile*>> scope) {
  std::unique_lock lock(m_mutex);
  const std::uint64_t number = ++m_nLatest;
  // Replaces a request not yet begun: if 5 waits when 6 arrives, only 6 is run.
  m_waiting = CRequest{number, FilterWords(typed), std::move(scope)};
  if (m_thread.joinable()) {
    lock.unlock();
    m_wake.notify_all();
    return number;
  }
  // Without a thread, pending texts are folded first, then the request is matched; the callback
  // runs before the number is returned.
  while (Step(lock)) {
  }
  return number;
}

void CCatalogueFilter::Cancel() {
  std::lock_guard lock(m_mutex);
  ++m_nLatest;
  m_waiting.reset();
}

void CCatalogueFilter::WaitUntilIdle() {
  std::unique_lock lock(m_mutex);
  m_idle.wait(lock, [this] { return !m_bBusy && !m_waiting && !m_newTexts; });
}

bool CCatalogueFilter::Superseded(std::uint64_t number) const {
  std::lock_guard lock(m_mutex);
  return m_bStop || m_newTexts.has_value() || number != m_nLatest;
}

void CCatalogueFilter::Serve() {
  std::unique_lock lock(m_mutex);
  while (true) {
    m_wake.wait(lock, [this] { return m_bStop || m_newTexts || m_waiting; });
    if (m_bStop) break;
    Step(lock);
  }
}

bool CCatalogueFilter::Step(std::unique_lock<std::mutex>& lock) {
  if (!m_newTexts && !m_waiting) return false;
  m_bBusy = true;
  if (m_newTexts) {
    CRecordTexts texts = std::move(*m_newTexts);
    m_newTexts.reset();
    lock.unlock();
    // Newer records make this fold useless: it stops, and they are taken next.
    const bool folded = texts.Fold([this] {
      std::lock_guard guard(m_mutex);
      return m_bStop || m_newTexts.has_value();
    });
    lock.lock();
    if (folded) {
      m_texts = std::move(texts);
      // Both hold places in the replaced texts, which would now point at other records.
      m_placeOf.clear();
      m_last.reset();
    }
  } else {
    CRequest request = std::move(*m_waiting);
    m_waiting.reset();
    lock.unlock();
    std::optional<std::vector<std::uint32_t>> places = Run(request);
    CResult result;
    if (places) {
      result.m_nRequest = request.m_nNumber;
      result.m_records.reserve(places->size());
      for (std::uint32_t place : *places) result.m_records.push_back(m_texts.Record(place));
      // Kept even if the result is then not delivered: the match is complete and can still narrow
      // the next one.
      m_last = CLastMatch{std::move(request.m_words), std::move(request.m_scope), std::move(*places)};
    }
    lock.lock();
    if (places && result.m_nRequest == m_nLatest && !m_newTexts) {
      // Unlocked so that the callback may call Cancel; m_bBusy stays set, so WaitUntilIdle called
      // from it would never return.
      lock.unlock();
      m_deliver(std::move(result));
      lock.lock();
    }
  }
  m_bBusy = false;
  m_idle.notify_all();
  return true;
}

// Keeps the order of the scope and skips records not in the texts. The index, sorted by address
// for binary search, is built on first use after a fold.
std::vector<std::uint32_t> CCatalogueFilter::PlacesOf(const std::vector<CAudioFile*>& scope) {
  if (m_placeOf.empty()) {
    m_placeOf.reserve(m_texts.size());
    for (std::size_t place = 0; place < m_texts.size(); ++place)
      m_placeOf.emplace_back(m_texts.Record(place), static_cast<std::uint32_t>(place));
    std::sort(m_placeOf.begin(), m_placeOf.end());
  }
  std::vector<std::uint32_t> places;
  places.reserve(scope.size());
  for (const CAudioFile* record : scope) {
    const auto at = std::lower_bound(m_placeOf.begin(), m_placeOf.end(), record,
                                     [](const auto& entry, const CAudioFile* r) { return entry.first < r; });
    if (at != m_placeOf.end() && at->first == record) places.push_back(at->second);
  }
  return places;
}

std::optional<std::vector<std::uint32_t>> CCatalogueFilter::Run(const CRequest& request) {
  if (!m_texts.IsFolded()) return std::vector<std::uint32_t>();
  const std::vector<std::uint32_t>* candidates = nullptr;
  std::vector<std::uint32_t> scopePlaces;
  // With 40 places left from the last match, only those 40 are tested again, not the whole
  // catalogue.
  if (m_last && m_last->m_scope == request.m_scope && FilterNarrows(m_last->m_words, request.m_words)) {
    candidates = &m_last->m_places;
  } else if (request.m_scope) {
    scopePlaces = PlacesOf(*request.m_scope);
    candidates = &scopePlaces;
  }
  const std::uint64_t number = request.m_nNumber;
  return m_texts.Match(request.m_words, candidates, [this, number] { return Superseded(number); });
}

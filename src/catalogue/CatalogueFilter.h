#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/RecordFilter.h"

class CAudioFile;

// Filters a catalogue as the user types, on a thread of its own, so that the window never waits
// for it: each request supersedes the ones before, and a superseded filter stops where it
// stands. A request whose words narrow those of the last one done over the same scope ("ab",
// then "abc" or "ab c") looks only at that one's matches.
class CCatalogueFilter {
public:
  struct CResult {
    std::uint64_t m_nRequest = 0;        // the number Request gave
    std::vector<CAudioFile*> m_records;  // the matches, in the scope's order
  };
  // `deliver` gets, on the filter's thread, the result of each request that was still the latest
  // when it was done. A request superseded during the delivery may still be delivered: the
  // caller keeps the result of its latest request only.
  explicit CCatalogueFilter(std::function<void(CResult)> deliver);
  // Stops the filter and waits for its thread: nothing is delivered once it returns.
  ~CCatalogueFilter();
  CCatalogueFilter(const CCatalogueFilter&) = delete;
  CCatalogueFilter& operator=(const CCatalogueFilter&) = delete;

  // The records to filter from now on. Their texts are read here, on the thread that owns them;
  // afterwards the filter never touches a record (the pointers are only handed back). Waiting
  // requests are dropped.
  void SetRecords(const std::vector<CAudioFile*>& records);
  // Asks for the records holding every word of `typed` (FilterWords; none: every record) among
  // `scope`, in its order, or among every record, in order, without a scope. A record of the
  // scope that was not given to SetRecords is left out. Returns the request's number, greater
  // than any before.
  std::uint64_t Request(const std::string& typed,
                        std::optional<std::vector<CAudioFile*>> scope = std::nullopt);
  // Drops the running and the waiting request.
  void Cancel();
  // Waits until no request runs or waits (tests and benchmarks).
  void WaitUntilIdle();

private:
  struct CRequest {
    std::uint64_t m_nNumber = 0;
    std::vector<std::string> m_words;
    std::optional<std::vector<CAudioFile*>> m_scope;
  };
  // What the last request done found, for a narrower one after it.
  struct CLastMatch {
    std::vector<std::string> m_words;
    std::optional<std::vector<CAudioFile*>> m_scope;
    std::vector<std::uint32_t> m_places;
  };

  // The thread: Step whenever something waits, until the filter stops.
  void Serve();
  // Does what waits (new texts first, then the request) and returns true, or returns false when
  // nothing waits. Called with `lock` held on m_mutex, it returns with it held.
  bool Step(std::unique_lock<std::mutex>& lock);
  // The places of `scope`'s records among the texts, in its order.
  std::vector<std::uint32_t> PlacesOf(const std::vector<CAudioFile*>& scope);
  std::optional<std::vector<std::uint32_t>> Run(const CRequest& request);
  bool Superseded(std::uint64_t number) const;

  std::function<void(CResult)> m_deliver;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  // Guarded by m_mutex.
  std::optional<CRecordTexts> m_newTexts;  // given by SetRecords, not yet taken by the thread
  std::optional<CRequest> m_waiting;
  std::uint64_t m_nLatest = 0;  // the number of the latest request, or of the cancellation after it
  bool m_bBusy = false;
  bool m_bStop = false;
  // The thread's own.
  CRecordTexts m_texts;
  std::vector<std::pair<const CAudioFile*, std::uint32_t>> m_placeOf;  // sorted by record, made when needed
  std::optional<CLastMatch> m_last;
  std::thread m_thread;
};

/*
 * Tests a filter that finds records by typed words and hands each result to a callback on a thread
 * of its own. The callback passes results to CDeliveries, where one mutex guards what both threads
 * touch, and the test thread reads them back after WaitUntilIdle or WaitFor. Each test declares
 * its CDeliveries before the filter, so that it is destroyed after the filter. Holding a delivery
 * fixes the timing that the second test needs, without sleeping.
 */
#include "catalogue/CatalogueFilter.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/AudioOptions.h"
#include "support/RecordStrings.h"
#include "support/Records.h"

namespace {

// What the filter delivered, from its thread. After Hold, the next delivery holds the filter's
// thread until Release, so that the requests made meanwhile wait behind it.
class CDeliveries {
public:
  // Sets the flag and no more, so it has to come before the request whose delivery is to be held.
  void Hold() {
    std::lock_guard lock(m_mutex);
    m_bHold = true;
  }

  void Deliver(CCatalogueFilter::CResult result) {
    std::unique_lock lock(m_mutex);
    // Stored and announced before the wait below, so that WaitFor sees a result whose delivery is
    // still held.
    m_results.push_back(std::move(result));
    m_changed.notify_all();
    // The wait gives up the mutex, without which Release could not clear the flag. With no hold
    // set it returns at once.
    m_changed.wait(lock, [this] { return !m_bHold; });
  }
  void WaitFor(std::size_t count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this, count] { return m_results.size() >= count; });
  }
  void Release() {
    std::lock_guard lock(m_mutex);
    m_bHold = false;
    m_changed.notify_all();
  }
  std::vector<CCatalogueFilter::CResult> Results() {
    std::lock_guard lock(m_mutex);
    return m_results;
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_bHold = false;
  std::vector<CCatalogueFilter::CResult> m_results;
};

class CatalogueFilterTest : public ::testing::Test {
protected:
  CAudioFile* Add(const std::string& title, const std::string& artist) {
    auto record = test_support::RecordAt(m_options, "/music", title + ".mp3");
    record->m_strTitle = title;
    record->m_strArtist = artist;
    m_owned.push_back(std::move(record));
    return m_owned.back().get();
  }

  CStringTable m_strings = test_support::RecordStrings();
  CAudioOptions m_options{m_strings};
  std::vector<std::unique_ptr<CAudioFile>> m_owned;
};

TEST_F(CatalogueFilterTest, FindsWithinTheScopeInItsOrder) {
  // Two literals, because the d is a hexadecimal digit and would join the escape before it. The
  // name starts with an accented capital, which a plain "edith" has to match.
  CAudioFile* rose = Add("La vie en rose",
                         "\xC3\x89"
                         "dith Piaf");
  CAudioFile* hymne = Add("Hymne a l'amour", "Edith Piaf");
  CAudioFile* brel = Add("Ne me quitte pas", "Jacques Brel");
  CAudioFile* outside = Add("Padam padam", "Edith Piaf");  // never given to SetRecords
  CDeliveries deliveries;
  CCatalogueFilter filter([&deliveries](CCatalogueFilter::CResult r) { deliveries.Deliver(std::move(r)); });
  filter.SetRecords({rose, hymne, brel});

  const struct {
    const char* typed;
    std::optional<std::vector<CAudioFile*>> scope;
    std::vector<CAudioFile*> found;
  } cases[] = {
      {"edith", std::nullopt, {rose, hymne}},
      {"edith piaf", std::nullopt, {rose, hymne}},  // narrower: among the matches before
      {"edith piaf rose", std::nullopt, {rose}},
      {"e", std::nullopt, {rose, hymne, brel}},  // wider again: every record looked at
      {"edith", std::vector<CAudioFile*>{outside, hymne, brel, rose}, {hymne, rose}},
      {"edith p", std::vector<CAudioFile*>{hymne, brel}, {hymne}},  // another scope, narrower words
      {"", std::vector<CAudioFile*>{brel, rose}, {brel, rose}},
      {"zz", std::nullopt, {}},
  };
  std::size_t delivered = 0;
  // The cases share one filter and depend on their order, since several narrow or widen the
  // request before them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::uint64_t number = filter.Request(c.typed, c.scope);
    filter.WaitUntilIdle();
    const std::vector<CCatalogueFilter::CResult> results = deliveries.Results();
    // One result per request, also when the text is empty or nothing is found.
    ASSERT_EQ(results.size(), delivered + 1);
    EXPECT_EQ(results.back().m_nRequest, number);
    EXPECT_EQ(results.back().m_records, c.found);
    delivered = results.size();
  }

  // New records: what was found among the old ones is not narrowed further.
  filter.Request("edith", std::nullopt);
  // Neither old match for "edith" is in the new list, so narrowing those would miss `outside`. The
  // first request may or may not be delivered before the next replaces it, hence the check of the
  // last result alone.
  filter.SetRecords({brel, outside});
  filter.Request("edith piaf", std::nullopt);
  filter.WaitUntilIdle();
  EXPECT_EQ(deliveries.Results().back().m_records, std::vector<CAudioFile*>{outside});
}

// Requests made while one is being delivered replace each other: only the latest is done, and
// none once cancelled.
TEST_F(CatalogueFilterTest, OnlyTheLatestWaitingRequestIsDone) {
  CAudioFile* rose = Add("La vie en rose", "Edith Piaf");
  CAudioFile* brel = Add("Ne me quitte pas", "Jacques Brel");
  CDeliveries deliveries;
  CCatalogueFilter filter([&deliveries](CCatalogueFilter::CResult r) { deliveries.Deliver(std::move(r)); });
  filter.SetRecords({rose, brel});

  deliveries.Hold();
  const std::uint64_t first = filter.Request("e");
  // Without this wait "ed" could replace "e" before the filter took it up, and `first` would have
  // no result.
  deliveries.WaitFor(1);
  filter.Request("ed");
  filter.Request("edi");
  const std::uint64_t latest = filter.Request("brel");
  deliveries.Release();
  filter.WaitUntilIdle();
  std::vector<CCatalogueFilter::CResult> results = deliveries.Results();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].m_nRequest, first);
  EXPECT_EQ(results[1].m_nRequest, latest);
  EXPECT_EQ(results[1].m_records, std::vector<CAudioFile*>{brel});

  deliveries.Hold();
  filter.Request("e");
  // The count runs from the start of the test: two results from above and the one now held.
  deliveries.WaitFor(3);
  filter.Request("rose");
  filter.Cancel();
  deliveries.Release();
  filter.WaitUntilIdle();
  EXPECT_EQ(deliveries.Results().size(), 3u);
}

}  // namespace

#pragma once

#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "catalogue/DocumentObserver.h"
#include "catalogue/MelodromeDoc.h"
#include "settings/Reporter.h"

class CMainFrame;

// What crosses between the document's search, on a thread of its own, and the window: the thread
// itself, the search's progress and the questions it asks. Each is made on the UI thread.

// Runs the document's searches (or its checks of the disk) on a thread of its own; the end of each
// (its hint 2, the caches' writes) comes back on the UI thread through its event loop.
class CSearchThread final : public ISearchRunner {
public:
  CSearchThread() = default;
  ~CSearchThread() override;
  CSearchThread(const CSearchThread&) = delete;
  CSearchThread& operator=(const CSearchThread&) = delete;

  void Start(std::function<void()> search, std::function<void()> done) override;
  void Abandon() override;
  void Post(std::function<void()> call) override;

private:
  QObject m_context;  // on the UI thread: the queued end of a search goes through it
  std::thread m_thread;
  std::uint64_t m_nSearch = 0;  // the search whose end is awaited; another's is forgotten
};

// Hands the search's progress to the frame on the UI thread, as queued calls: the search thread
// never touches a widget. Progress that arrives once the search is over is dropped.
class CSearchProgressRelay final : public ISearchObserver {
public:
  CSearchProgressRelay(const CMelodromeDoc& document, CMainFrame& frame);
  void OnSearchProgress(const CSearchProgress& progress) override;

private:
  const CMelodromeDoc& m_document;
  QPointer<CMainFrame> m_frame;
  QObject m_context;
};

// The reporter of the core for a program whose search runs apart: a message or question from
// the search thread is shown on the UI thread, the search waiting for the answer, as it waited
// when it ran on the UI thread.
class CUiThreadReporter final : public IReporter {
public:
  explicit CUiThreadReporter(IReporter& shown) : m_shown(shown) {}
  void ShowMessage(const std::string& text, Icon icon) override;
  bool AskYesNo(const std::string& text) override;
  bool AskYesNoDefaultNo(const std::string& text) override;
  // Lets a search thread that waits for an answer go on without one (the program is ending):
  // what it asked is then not shown, and questions are answered No.
  void Abandon();

private:
  // Runs `ask` on the UI thread and waits for it; false when it was not run.
  bool OnUiThread(const std::function<void()>& ask);

  IReporter& m_shown;
  QObject m_context;
  std::mutex m_mutex;
  std::condition_variable m_answered;
  bool m_bAbandoned = false;
};

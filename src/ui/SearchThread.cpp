/*
 * Runs a search on a second thread and carries what it reports back to the UI thread as queued
 * calls on QObject contexts that live there. The runner numbers its searches, so an end that
 * arrives after Abandon or a newer Start is recognised and dropped. Progress is posted and
 * forgotten, while a question blocks the search until the UI thread has dealt with it. Because
 * CSearchThread::Abandon joins, a search blocked on a question needs CUiThreadReporter::Abandon
 * called first, or the join would not return.
 */
#include "ui/SearchThread.h"

#include <QThread>

#include <memory>
#include <utility>

#include "ui/frame/MainFrame.h"

namespace {

bool OnThreadOf(const QObject& object) {
  return QThread::currentThread() == object.thread();
}

}  // namespace

CSearchThread::~CSearchThread() {
  Abandon();
}

void CSearchThread::Start(std::function<void()> search, std::function<void()> done) {
  // The thread of the last search has posted its end and is over, or about to be.
  if (m_thread.joinable()) m_thread.join();
  // The lambda keeps its own copy of the number. m_nSearch itself needs no lock as long as Start
  // and Abandon are called on the UI thread, where the queued end reads it.
  const std::uint64_t id = ++m_nSearch;
  m_thread = std::thread([this, id, search = std::move(search), done = std::move(done)]() mutable {
    search();
    QMetaObject::invokeMethod(
        &m_context,
        [this, id, done = std::move(done)]() mutable {
          if (id != m_nSearch) return;  // abandoned meanwhile
          if (m_thread.joinable()) m_thread.join();
          done();
        },
        Qt::QueuedConnection);
  });
}

void CSearchThread::Abandon() {
  ++m_nSearch;
  if (m_thread.joinable()) m_thread.join();
}

void CSearchThread::Post(std::function<void()> call) {
  // Dropped with the context when this runner is gone.
  QMetaObject::invokeMethod(&m_context, std::move(call), Qt::QueuedConnection);
}

CSearchProgressRelay::CSearchProgressRelay(const CMelodromeDoc& document, CMainFrame& frame)
    : m_document(document), m_frame(&frame) {}

void CSearchProgressRelay::OnSearchProgress(const CSearchProgress& progress) {
  if (OnThreadOf(m_context)) {
    if (m_frame) m_frame->OnSearchProgress(progress);
    return;
  }
  QMetaObject::invokeMethod(
      &m_context,
      [this, progress] {
        if (m_frame && m_document.IsSearching()) m_frame->OnSearchProgress(progress);
      },
      Qt::QueuedConnection);
}

void CUiThreadReporter::ShowMessage(const std::string& text, Icon icon) {
  OnUiThread([&] { m_shown.ShowMessage(text, icon); });
}

bool CUiThreadReporter::AskYesNo(const std::string& text) {
  bool yes = false;
  OnUiThread([&] { yes = m_shown.AskYesNo(text); });
  return yes;
}

bool CUiThreadReporter::AskYesNoDefaultNo(const std::string& text) {
  bool yes = false;
  OnUiThread([&] { yes = m_shown.AskYesNoDefaultNo(text); });
  return yes;
}

void CUiThreadReporter::Abandon() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bAbandoned = true;
  m_answered.notify_all();
}

bool CUiThreadReporter::OnUiThread(const std::function<void()>& ask) {
  if (OnThreadOf(m_context)) {
    ask();
    return true;
  }
  // `ask` refers to the waiting thread's stack: it runs only while that thread still waits, and
  // the thread leaves only once it ran or will never run.
  struct CCall {
    bool m_bStarted = false;
    bool m_bDone = false;
  };
  auto call = std::make_shared<CCall>();
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_bAbandoned) return false;
  QMetaObject::invokeMethod(
      &m_context,
      [this, call, &ask] {
        {
          std::lock_guard<std::mutex> guard(m_mutex);
          if (m_bAbandoned) return;
          call->m_bStarted = true;
        }
        // Runs without the mutex: a message box has an event loop of its own, and an Abandon
        // called from it must be able to lock.
        ask();
        std::lock_guard<std::mutex> guard(m_mutex);
        call->m_bDone = true;
        m_answered.notify_all();
      },
      Qt::QueuedConnection);
  // Once `ask` has started, abandoning no longer ends the wait, since `ask` still uses this
  // thread's stack.
  m_answered.wait(lock, [&] { return call->m_bDone || (m_bAbandoned && !call->m_bStarted); });
  return call->m_bDone;
}

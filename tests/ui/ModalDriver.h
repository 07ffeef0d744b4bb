#pragma once

// Answering the modal windows that a real input event opens: the test says beforehand what to do
// with the next one, and that runs from the window's own event loop once it is on screen.

#include <QtTest>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace modal_test {

// Whether the answer ran: a test checks it after the input that should have opened the window.
struct CModalAnswer {
  bool ran = false;
};

// Runs `act` once on the next shown modal window of class T (looked for every 10 ms for up to
// ten seconds, so that a window that never comes cannot take the answer meant for a later one).
template <class T>
std::shared_ptr<CModalAnswer> WhenModal(std::function<void(T&)> act) {
  auto answer = std::make_shared<CModalAnswer>();
  auto* poll = new QTimer(qApp);  // the application takes one that never ran
  auto deadline = std::make_shared<QDeadlineTimer>(10000);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, answer, deadline, act] {
    auto* window = dynamic_cast<T*>(QApplication::activeModalWidget());
    if (window == nullptr || !window->isVisible()) {
      if (deadline->hasExpired()) {
        poll->stop();
        poll->deleteLater();
      }
      return;
    }
    poll->stop();
    poll->deleteLater();
    answer->ran = true;
    QPointer<QWidget> shown = window;
    act(*window);
    // An answer cut short by a failed check leaves its window open: it closes as cancelled, so
    // that the test fails instead of waiting for ever.
    if (auto* dialog = qobject_cast<QDialog*>(shown.data()); dialog != nullptr && dialog->isVisible())
      dialog->reject();
  });
  poll->start(10);
  return answer;
}

}  // namespace modal_test

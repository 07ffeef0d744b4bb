#pragma once

// Answering the modal windows that a real input event opens: the test says beforehand what to do
// with the next one, and that runs from the window's own event loop once it is on screen.

#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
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

// Delivers every call and event already posted, and those they post in turn: after an input whose
// effect is queued (the frame hides itself in a queued call once minimized), what did not happen by
// then will not happen. The way to check that something did not happen, where a wait would only guess.
inline void SettlePostedEvents() {
  for (int round = 0; round < 8; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// Answers a shown file dialog as a user does: clicks into its file-name box, types `path` over what
// is there and clicks the dialog's accept button. Setting the name through the dialog races its own
// focus handling: once the box has the focus, Qt leaves it as it is on selectFile(), and accept()
// then takes the empty name. Typing only once the focus is there, and clicking rather than pressing
// Enter (which the name completer's popup may take, depending on when the folder's model arrives),
// leaves nothing to timing. False, with a warning, when the dialog does not get that far.
inline bool EnterInFileDialog(QFileDialog& dialog, const QString& path) {
  auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  if (name == nullptr || buttons == nullptr) {
    qWarning("not the widget file dialog: no file-name box or no buttons");
    return false;
  }
  if (!QTest::qWaitForWindowActive(&dialog)) {
    qWarning("the file dialog never became the active window");
    return false;
  }
  QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
  if (!QTest::qWaitFor([name] { return name->hasFocus(); })) {
    qWarning("the file-name box never took the focus");
    return false;
  }
  QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(name, path);
  if (name->text() != path) {
    qWarning("the file-name box holds \"%s\", not the typed \"%s\"", qPrintable(name->text()),
             qPrintable(path));
    return false;
  }
  QPushButton* accept = buttons->button(
      dialog.acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save : QDialogButtonBox::Open);
  if (accept == nullptr || !QTest::qWaitFor([accept] { return accept->isEnabled(); })) {
    qWarning("the file dialog's accept button is missing or stays disabled");
    return false;
  }
  QTest::mouseClick(accept, Qt::LeftButton, {}, accept->rect().center());
  return true;
}

// Chooses the dialog's file type `index` with the keys of its type box, as a user does.
inline bool ChooseFileType(QFileDialog& dialog, int index) {
  auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  if (types == nullptr || index < 0 || index >= types->count()) {
    qWarning("the file dialog has no file type %d", index);
    return false;
  }
  QTest::keyClick(types, Qt::Key_Home);
  for (int step = 0; step < index; ++step) QTest::keyClick(types, Qt::Key_Down);
  return dialog.selectedNameFilter() == types->itemText(index);
}

}  // namespace modal_test

#include "ui/frame/FilterBox.h"

#include <QKeyEvent>

namespace {

// Room for a few words beside the address box, which takes the rest of the band.
constexpr int kPreferredWidth = 220;
constexpr int kMinimumWidth = 120;
// A filter is a few words, not a text.
constexpr int kMaxChars = 200;

}  // namespace

CFilterBox::CFilterBox(QWidget* parent) : QLineEdit(parent) {
  setObjectName(QStringLiteral("filterBox"));
  setClearButtonEnabled(true);
  setMaxLength(kMaxChars);
  setMinimumWidth(kMinimumWidth);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize CFilterBox::sizeHint() const {
  return QSize(kPreferredWidth, QLineEdit::sizeHint().height());
}

void CFilterBox::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    switch (event->key()) {
      case Qt::Key_Escape:
        clear();
        Q_EMIT LeaveRequested();
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Down:
        Q_EMIT RowsRequested();
        return;
      default:
        break;
    }
  }
  QLineEdit::keyPressEvent(event);
}

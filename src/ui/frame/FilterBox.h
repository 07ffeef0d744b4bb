#pragma once

#include <QLineEdit>

// The filter box of the address band: what is typed filters the main file list as it is typed.
// Escape empties it, and Escape, Enter and the Down key hand the keyboard back to the list.
class CFilterBox final : public QLineEdit {
  Q_OBJECT
public:
  explicit CFilterBox(QWidget* parent = nullptr);
  QSize sizeHint() const override;

Q_SIGNALS:
  // The user is done with the box (the frame puts the focus into the main file list).
  void LeaveRequested();

protected:
  void keyPressEvent(QKeyEvent* event) override;
};

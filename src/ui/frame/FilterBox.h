#pragma once

#include <QLineEdit>

// The filter box of the address band: what is typed filters the main file list as it is typed.
// Escape empties it and hands the keyboard back to the list; Enter and the Down key go to the list's
// rows, keeping the words.
class CFilterBox final : public QLineEdit {
  Q_OBJECT
public:
  explicit CFilterBox(QWidget* parent = nullptr);
  QSize sizeHint() const override;

Q_SIGNALS:
  // The user is done with the box (the frame puts the focus into the main file list).
  void LeaveRequested();
  // The user goes on to the rows found (the frame puts the focus on the list's rows).
  void RowsRequested();

protected:
  void keyPressEvent(QKeyEvent* event) override;
};

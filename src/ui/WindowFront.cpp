/*
 * Makes a window visible before raising and activating it.
 */
#include "ui/WindowFront.h"

#include <QWidget>

void BringToFront(QWidget& window) {
  // show() alone would leave a minimized window minimized.
  if (window.isMinimized()) {
    window.showNormal();
  } else {
    window.show();
  }
  window.raise();
  window.activateWindow();
}

#pragma once

class QWidget;

// Shows `window`, restored when it is minimized, and brings it to the front with the focus.
void BringToFront(QWidget& window);

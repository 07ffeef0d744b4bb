#pragma once

#include <QFrame>

#include "ui/frame/Pane.h"

// Fills a slot of the splitter until its pane is set; it takes the focus so the pane cycle
// (F6, Tab) passes through every slot.
class CEmptyPane final : public QFrame, public CPane {
  Q_OBJECT
public:
  explicit CEmptyPane(QWidget* parent = nullptr) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
  }
  QWidget* PaneWidget() override { return this; }
};

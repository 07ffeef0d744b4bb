#pragma once

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QWidget>

// A text that ends in "…" where its label is too narrow for it, rather than being cut.
class CElidedLabel final : public QLabel {
  Q_OBJECT
public:
  explicit CElidedLabel(QWidget* parent = nullptr) : QLabel(parent) {}
  void SetFullText(const QString& text) {
    m_strFull = text;
    ShowFitting();
  }
  const QString& FullText() const { return m_strFull; }

protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    ShowFitting();
  }

private:
  void ShowFitting() {
    const QString shown = fontMetrics().elidedText(m_strFull, Qt::ElideRight, contentsRect().width());
    if (shown != text()) setText(shown);
  }
  QString m_strFull;
};

// One pane of the status line: an optional 16-pixel icon and a text, with a fixed width unless
// it stretches.
class CStatusPane final : public QWidget {
  Q_OBJECT
public:
  explicit CStatusPane(int width, QWidget* parent = nullptr) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(3);
    m_pIcon = new QLabel(this);
    m_pIcon->setFixedSize(16, 16);
    m_pIcon->hide();
    m_pText = new CElidedLabel(this);
    m_pText->setTextFormat(Qt::PlainText);
    m_pText->setMinimumWidth(0);
    m_pText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_pIcon);
    layout->addWidget(m_pText, 1);
    SetWidth(width);
  }
  // A width of 0 lets the pane stretch. A pane of a fixed width keeps it while the line has room
  // and gives way down to 16 pixels in a narrow window, so that the panes never draw over each
  // other.
  void SetWidth(int width) {
    m_nWidth = width;
    setMinimumWidth(16);
    setMaximumWidth(width > 0 ? width : QWIDGETSIZE_MAX);
    setSizePolicy(width > 0 ? QSizePolicy::Preferred : QSizePolicy::Expanding, QSizePolicy::Preferred);
    updateGeometry();
  }
  QSize sizeHint() const override {
    const QSize hint = QWidget::sizeHint();
    return m_nWidth > 0 ? QSize(m_nWidth, hint.height()) : hint;
  }
  QSize minimumSizeHint() const override { return QSize(16, QWidget::minimumSizeHint().height()); }
  // The text, and the same as the pane's tool tip: a narrow pane shows its beginning and "…".
  void SetText(const QString& text) {
    m_pText->SetFullText(text);
    setToolTip(text);
  }
  QString Text() const { return m_pText->FullText(); }
  // What the pane shows of its text.
  QString ShownText() const { return m_pText->text(); }
  void SetIcon(const QIcon& icon) {
    if (icon.isNull()) {
      m_pIcon->clear();
      m_pIcon->hide();
    } else {
      m_pIcon->setPixmap(icon.pixmap(16, 16));
      m_pIcon->show();
    }
  }
  bool HasIcon() const { return m_pIcon->isVisible() || !m_pIcon->pixmap().isNull(); }

private:
  QLabel* m_pIcon;
  CElidedLabel* m_pText;
  int m_nWidth = 0;
};

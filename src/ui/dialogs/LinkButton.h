#pragma once

#include <QAbstractButton>
#include <QColor>

// The about box's link: the address drawn underlined in the link colour, centred at the top of
// the button; a click (or Space while it has the focus) emits clicked().
class CLinkButton final : public QAbstractButton {
  Q_OBJECT
public:
  CLinkButton(const QString& address, QColor colour, QWidget* parent = nullptr);

  QColor Colour() const { return m_colour; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QFont LinkFont() const;

  QColor m_colour;
};

#pragma once

#include <QBasicTimer>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

// The borderless window that covers the first search: bitmap 187 with string 187 and the
// start-up address. At most one exists, owned by its owner window (Qt's parent, though it is a
// window of its own); it deletes itself when it goes.
class CSplashWindow final : public QWidget {
  Q_OBJECT
public:
  // Whether a splash may be shown at all (off with "Embedding" or "Automation").
  static void EnableSplash(bool enable);
  static bool IsSplashEnabled();
  // Shows the splash centred on the screen, unless splashes are off, one exists already, or
  // `owner` or `bitmap` is null. `text` is drawn at x = the bitmap's height, y = half its height minus 5.
  static void ShowSplash(QWidget* owner, const QPixmap& bitmap, const QString& text);
  // The splash shown now, or nullptr.
  static CSplashWindow* Current();
  // Closes the splash (if any) and repaints `owner` at once.
  static void HideSplash(QWidget* owner = nullptr);

  // While held (the first search, which the design runs before the message loop), a timer tick
  // waits; releasing lets a tick that came meanwhile remove the splash at once.
  static void HoldSplash(bool hold);

  // The status text drawn on the bitmap.
  QString Text() const { return m_text; }

  // Milliseconds before the first timer tick removes the splash.
  static constexpr int kPeriodMs = 750;

protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  CSplashWindow(QWidget* owner, const QPixmap& bitmap, const QString& text);
  ~CSplashWindow() override;

  QPixmap m_bitmap;
  QString m_text;
  QPointer<QWidget> m_owner;
  QBasicTimer m_timer;
  bool m_bHeld = false;
  bool m_bTickWaiting = false;
};

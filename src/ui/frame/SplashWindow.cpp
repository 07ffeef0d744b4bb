#include "ui/frame/SplashWindow.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

namespace {
bool g_bSplashEnabled = true;  // set once from the command line
// The one splash there can be. Its owner (Qt's parent) holds it; this only watches it.
QPointer<CSplashWindow> g_pSplash;
}  // namespace

void CSplashWindow::EnableSplash(bool enable) {
  g_bSplashEnabled = enable;
}
bool CSplashWindow::IsSplashEnabled() {
  return g_bSplashEnabled;
}
CSplashWindow* CSplashWindow::Current() {
  return g_pSplash.data();
}

void CSplashWindow::ShowSplash(QWidget* owner, const QPixmap& bitmap, const QString& text) {
  if (!g_bSplashEnabled || g_pSplash != nullptr || bitmap.isNull() || owner == nullptr) return;
  g_pSplash = new CSplashWindow(owner, bitmap, text);
  g_pSplash->show();
  g_pSplash->repaint();
}

void CSplashWindow::HideSplash(QWidget* owner) {
  if (g_pSplash != nullptr) {
    QWidget* repaint = owner != nullptr ? owner : g_pSplash->m_owner.data();
    delete g_pSplash.data();  // which clears g_pSplash
    if (repaint != nullptr && repaint->isVisible()) repaint->repaint();
  }
}

CSplashWindow::CSplashWindow(QWidget* owner, const QPixmap& bitmap, const QString& text)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_bitmap(bitmap),
      m_text(text),
      m_owner(owner) {
  setAttribute(Qt::WA_NoSystemBackground);
  setCursor(Qt::ArrowCursor);
  setFixedSize(m_bitmap.deviceIndependentSize().toSize());
  // The owner is not visible yet, so the splash is centred on the screen.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }
  m_timer.start(kPeriodMs, this);
  // The first key or mouse press anywhere in the program removes the splash and goes no further.
  qApp->installEventFilter(this);
}

CSplashWindow::~CSplashWindow() {
  qApp->removeEventFilter(this);
}

void CSplashWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, m_bitmap);
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  painter.setFont(font);
  painter.setPen(palette().color(QPalette::WindowText));
  const int h = static_cast<int>(m_bitmap.deviceIndependentSize().height());
  const QRect box(h, h / 2 - 5, width() - h, h - (h / 2 - 5));
  painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_text);
}

void CSplashWindow::HoldSplash(bool hold) {
  if (g_pSplash == nullptr) return;
  g_pSplash->m_bHeld = hold;
  if (!hold && g_pSplash->m_bTickWaiting)
    QMetaObject::invokeMethod(
        qApp, [] { HideSplash(); }, Qt::QueuedConnection);
}

void CSplashWindow::timerEvent(QTimerEvent* event) {
  if (event->timerId() != m_timer.timerId()) return;
  m_timer.stop();
  if (m_bHeld) {
    m_bTickWaiting = true;
  } else {
    HideSplash();
  }
}

bool CSplashWindow::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      if (event->type() != QEvent::KeyPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!(mouse->button() & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton))) return false;
      }
      // The splash goes later in this event's dispatch; the press itself stops here.
      QMetaObject::invokeMethod(
          qApp, [] { HideSplash(); }, Qt::QueuedConnection);
      removeEventFilter(this);
      qApp->removeEventFilter(this);
      return true;
    }
    default:
      return false;
  }
}

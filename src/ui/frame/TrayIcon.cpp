/*
 * Wraps one system tray icon, created only when a tray is available and at least one picture was
 * given; the other methods test that pointer first, so an inactive object is harmless to call.
 */
#include "ui/frame/TrayIcon.h"

#include <QSystemTrayIcon>

CTrayIcon::CTrayIcon(QList<QIcon> icons, const QString& tip, std::function<void()> onLeftPress,
                     QObject* parent)
    : QObject(parent), m_icons(std::move(icons)), m_strTip(tip.left(kMaxTip)) {
  if (!QSystemTrayIcon::isSystemTrayAvailable() || m_icons.isEmpty()) return;
  m_icon = std::make_unique<QSystemTrayIcon>(m_icons.first());
  m_icon->setToolTip(m_strTip);
  connect(m_icon.get(), &QSystemTrayIcon::activated, this,
          [onLeftPress = std::move(onLeftPress)](QSystemTrayIcon::ActivationReason reason) {
            // Double clicks, middle clicks and context requests arrive with other reasons and fall
            // through here.
            if (reason == QSystemTrayIcon::Trigger && onLeftPress) onLeftPress();
          });
  m_icon->show();
}

CTrayIcon::~CTrayIcon() {
  if (m_icon) m_icon->hide();
}

QRect CTrayIcon::Geometry() const {
  return m_icon ? m_icon->geometry() : QRect();
}

void CTrayIcon::SetContextMenu(QMenu* menu) {
  if (m_icon) m_icon->setContextMenu(menu);
}

void CTrayIcon::SetIcon(int index) {
  if (m_icon && index >= 0 && index < m_icons.size()) m_icon->setIcon(m_icons[index]);
}

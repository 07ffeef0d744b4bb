#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

// The program's icon in the notification area. Where the desktop has no notification area the
// object stays inactive and every operation does nothing.
class CTrayIcon final : public QObject {
  Q_OBJECT
public:
  // `onLeftPress` runs for a left-button press on the icon; other mouse events are ignored.
  CTrayIcon(QList<QIcon> icons, const QString& tip, std::function<void()> onLeftPress,
            QObject* parent = nullptr);
  ~CTrayIcon() override;

  bool IsActive() const { return m_icon != nullptr; }
  // Shows icon `index` of the array given at construction.
  void SetIcon(int index);
  // Where the icon is on the screen; invalid when inactive.
  QRect Geometry() const;
  // The menu of a right click on the icon (not owned; it must outlive the icon).
  void SetContextMenu(QMenu* menu);
  QString Tip() const { return m_strTip; }

  // The tip is cut to 63 characters, as the notification area allows.
  static constexpr int kMaxTip = 63;

private:
  QList<QIcon> m_icons;
  QString m_strTip;
  std::unique_ptr<QSystemTrayIcon> m_icon;
};

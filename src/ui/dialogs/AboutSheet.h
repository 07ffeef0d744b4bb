#pragma once

#include <QDialog>
#include <QUrl>

#include <functional>
#include <string>

class CCreditsScroller;
class CLinkButton;
class CStringTable;
class IResourceModule;
class QPushButton;
class QTabWidget;
struct CAppSettings;

// CAboutSheet: the about box, two pages and OK alone. The product page shows the logo (bitmap
// 169), the product and version and a link to the product address, which opens with the
// desktop's default handler; the credits page scrolls the program's credits.
class CAboutSheet final : public QDialog {
  Q_OBJECT
public:
  // Opens an address; false when nothing could open it.
  using LinkOpener = std::function<bool(const QUrl& address)>;

  // `address` is the product address (ProductAddress); empty: the link is not shown.
  CAboutSheet(const IResourceModule& resources, const CStringTable& strings, const CAppSettings& settings,
              const std::string& address, QWidget* parent = nullptr);

  // What a click on the link runs instead of the desktop's handler.
  void SetLinkOpener(LinkOpener opener) { m_opener = std::move(opener); }

  QTabWidget* Pages() const { return m_pPages; }
  // The link button, or null when there is no address.
  CLinkButton* Link() const { return m_pLink; }
  CCreditsScroller* Scroller() const { return m_pScroller; }
  QPushButton* OkButton() const { return m_pOk; }

  static constexpr int kCaptionString = 148;  // "About ..."
  static constexpr int kProductPage = 149;
  static constexpr int kCreditsPage = 150;

private:
  QWidget* CreateProductPage(const IResourceModule& resources, const CAppSettings& settings,
                             const std::string& address);
  void OpenLink();

  LinkOpener m_opener;
  QUrl m_address;
  QTabWidget* m_pPages = nullptr;
  CLinkButton* m_pLink = nullptr;
  CCreditsScroller* m_pScroller = nullptr;
  QPushButton* m_pOk = nullptr;
};

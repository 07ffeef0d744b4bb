#include <QtTest>

#include <QApplication>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <thread>

#include "resources/Credits.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"
#include "ui/ResourcePictures.h"
#include "ui/dialogs/AboutSheet.h"
#include "ui/dialogs/CreditsScroller.h"
#include "ui/dialogs/LinkButton.h"
#include "ui/frame/MainFrame.h"

namespace {

// What the about box showed and did while it was open.
struct CShownSheet {
  bool shown = false;
  QString caption;
  QStringList pages;
  int buttons = 0;
  bool okOnly = false;
  QString link;  // the link button's text; empty when it was not there
  QColor linkColour;
  QList<QUrl> opened;
  bool scrolling = false;
};

// Looks at the about box once it is the modal window, clicks its link and its credits tab, waits
// for the credits to move, then closes it with OK.
void AnswerAboutSheet(CShownSheet& shown) {
  QTimer::singleShot(0, [&shown] {
    auto* sheet = qobject_cast<CAboutSheet*>(QApplication::activeModalWidget());
    if (sheet == nullptr) {
      AnswerAboutSheet(shown);
      return;
    }
    shown.shown = true;
    shown.caption = sheet->windowTitle();
    for (int i = 0; i < sheet->Pages()->count(); ++i) shown.pages << sheet->Pages()->tabText(i);
    const QList<QPushButton*> buttons = sheet->findChildren<QPushButton*>();
    shown.buttons = static_cast<int>(buttons.size());
    shown.okOnly = buttons.size() == 1 && buttons.front() == sheet->OkButton();
    sheet->SetLinkOpener([&shown](const QUrl& url) {
      shown.opened << url;
      return true;
    });
    if (CLinkButton* link = sheet->Link(); link != nullptr && link->isVisible()) {
      shown.link = link->text();
      shown.linkColour = link->Colour();
      QTest::mouseClick(link, Qt::LeftButton);
    }
    QTabBar* tabs = sheet->Pages()->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    CCreditsScroller* scroller = sheet->Scroller();
    shown.scrolling = QTest::qWaitFor(
        [scroller] { return scroller->IsScrolling() && scroller->TopOffset() < scroller->height(); });
    QTest::mouseClick(sheet->OkButton(), Qt::LeftButton);
  });
}

// Sends `count` ticks of the scroller's own timer, each followed by a paint when `paint`.
void Tick(CCreditsScroller& scroller, int count, bool paint) {
  for (int i = 0; i < count; ++i) {
    QTimerEvent tick(scroller.TimerId());
    QApplication::sendEvent(&scroller, &tick);
    if (paint) scroller.repaint();
  }
}

// The program's credits in `language`, shown at their own size, once they scroll.
std::unique_ptr<CCreditsScroller> ShownScroller(Language language) {
  auto scroller = std::make_unique<CCreditsScroller>(ProgramCredits(), BuiltInStringTable(language),
                                                     QColor(0x89, 0x73, 0xD9));
  scroller->resize(scroller->sizeHint());
  scroller->show();
  if (!QTest::qWaitForWindowExposed(scroller.get()) ||
      !QTest::qWaitFor([&scroller] { return scroller->IsScrolling(); }))
    return nullptr;
  return scroller;
}

// Makes every paint of the widget it watches last `m_nMs`, and counts them.
class CSlowPaint final : public QObject {
public:
  explicit CSlowPaint(int ms) : m_nMs(ms) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++m_nPaints;
      std::this_thread::sleep_for(std::chrono::milliseconds(m_nMs));
    }
    return false;
  }
  int m_nMs;
  int m_nPaints = 0;
};

}  // namespace

class AboutSheetTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void openedFromTheQuestionMarkMenu_data();
  void openedFromTheQuestionMarkMenu();
  void creditsRiseOnePixelATickAndStartAgain();
  void aSlowPaintNeverLetsTicksPileUp();
};

// The "?" menu's About item, from the keyboard: caption 148, the two pages, OK alone; the link
// opens the product address ("WebSite", else the guide installed with the program) and is left
// out where there is none.
void AboutSheetTest::openedFromTheQuestionMarkMenu_data() {
  QTest::addColumn<QString>("webSite");
  QTest::addColumn<QString>("installedPage");  // made in the installation folder
  QTest::addColumn<QString>("address");        // "@" stands for the installation folder
  QTest::newRow("the web site") << "https://example.org/melodrome"
                                << "readme.htm"
                                << "https://example.org/melodrome";
  QTest::newRow("the installed guide") << ""
                                       << "readme.htm"
                                       << "file://@/readme.htm";
  QTest::newRow("the other language's guide") << ""
                                              << "Lisezmoi.htm"
                                              << "file://@/Lisezmoi.htm";
  QTest::newRow("nothing to open") << ""
                                   << ""
                                   << "";
}

void AboutSheetTest::openedFromTheQuestionMarkMenu() {
  QFETCH(QString, webSite);
  QFETCH(QString, installedPage);
  QFETCH(QString, address);
  QTemporaryDir install;
  if (!installedPage.isEmpty()) {
    QFile page(install.filePath(installedPage));
    QVERIFY(page.open(QIODevice::WriteOnly));
  }
  address.replace('@', install.path());

  CBuiltInResourceModule resources(Language::French);
  const CStringTable strings = LoadStringTable(resources, Language::French);
  CAppSettings settings;
  settings.FilePath = std::string(1, '/');
  settings.InstallPath = install.path().toStdString();
  settings.WebSite = webSite.toStdString();
  settings.LinkColor = CRgbColor{0x12, 0x34, 0x56};
  CMemorySettingsStore store;
  CMainFrame frame(CFrameContext{&resources, &strings, &settings, &store});
  frame.show();
  QVERIFY(QTest::qWaitForWindowActive(&frame));

  QTest::keyClick(&frame, Qt::Key_Question, Qt::AltModifier);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  QVERIFY(menu != nullptr);
  QCOMPARE(menu->actions().front()->text(), QString("&A propos de [ m e l o d r o m e ] ..."));
  CShownSheet shown;
  AnswerAboutSheet(shown);
  QTest::keyClick(menu, Qt::Key_A);
  QTRY_VERIFY(shown.shown);
  QCOMPARE(shown.caption, QString("A propos de ..."));
  QCOMPARE(shown.pages, QStringList({"[ m e l o d r o m e ]", "Credits"}));
  QVERIFY(shown.okOnly);
  QCOMPARE(shown.link, address);
  QVERIFY(shown.scrolling);
  if (address.isEmpty()) {
    QVERIFY(shown.opened.isEmpty());
  } else {
    QCOMPARE(shown.linkColour, QColor(0x12, 0x34, 0x56));
    QCOMPARE(shown.opened, QList<QUrl>({QUrl(address)}));
  }
  QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// From below the bottom edge, one pixel a tick; ticks that find the last paint still to come
// move nothing; once the last line has gone over the top the credits start from the bottom again.
void AboutSheetTest::creditsRiseOnePixelATickAndStartAgain() {
  const std::unique_ptr<CCreditsScroller> shown = ShownScroller(Language::English);
  QVERIFY(shown != nullptr);
  CCreditsScroller& scroller = *shown;
  const int height = scroller.height();
  QCOMPARE(scroller.TopOffset(), height);
  QVERIFY(scroller.DrawnTexts().isEmpty());  // everything still below the edge

  Tick(scroller, 40, true);
  QCOMPARE(scroller.TopOffset(), height - 40);
  // Only the lines well inside the window are drawn: the first one now.
  QCOMPARE(scroller.DrawnTexts(), QStringList({"[ m e l o d r o m e ]"}));
  Tick(scroller, 5, false);
  QCOMPARE(scroller.TopOffset(), height - 41);
  scroller.repaint();

  // Resizing is not followed: the window's first size stays the credits' size.
  scroller.resize(scroller.width(), height + 100);
  const int last = scroller.TotalLines() * scroller.LineHeight();
  int ticks = 0;
  for (int before = scroller.TopOffset(); ticks < 10000; before = scroller.TopOffset()) {
    Tick(scroller, 1, true);
    ++ticks;
    if (scroller.TopOffset() > before) break;
  }
  QCOMPARE(ticks, height - 41 + last + 1);
  QCOMPARE(scroller.TopOffset(), height);  // the paint that saw it gone started again
  Tick(scroller, 1, true);
  QCOMPARE(scroller.TopOffset(), height - 1);
}

// With paints that take longer than a tick, the credits move one pixel per paint at most.
void AboutSheetTest::aSlowPaintNeverLetsTicksPileUp() {
  const std::unique_ptr<CCreditsScroller> shown = ShownScroller(Language::French);
  QVERIFY(shown != nullptr);
  CCreditsScroller& scroller = *shown;
  const int start = scroller.TopOffset();
  CSlowPaint slow(3 * CCreditsScroller::kTickMs);
  scroller.installEventFilter(&slow);
  QTRY_VERIFY_WITH_TIMEOUT(slow.m_nPaints >= 6, 20000);
  scroller.removeEventFilter(&slow);
  const int moved = start - scroller.TopOffset();
  QVERIFY2(moved >= 1, qPrintable(QString::number(moved)));
  QVERIFY2(moved <= slow.m_nPaints,
           qPrintable(QString("%1 pixels, %2 paints").arg(moved).arg(slow.m_nPaints)));
  QVERIFY(moved < 20);
}

QTEST_MAIN(AboutSheetTest)
#include "AboutSheet_test.moc"

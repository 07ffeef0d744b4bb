// The dialogs from the keyboard, as a person uses them: the keys typed right after the command
// that opened a dialog, and Alt with a letter to reach a field.
#include <QtTest>

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

#include "audio/AudioFile.h"
#include "ui/ModalDriver.h"
#include "ui/ProgramFixture.h"
#include "ui/dialogs/Mp3PropertySheet.h"
#include "ui/dialogs/OptionPage4.h"
#include "ui/dialogs/OptionSheet.h"
#include "ui/dialogs/RenameDialog.h"
#include "ui/panes/FileListModel.h"

using modal_test::WhenModal;
using program_test::CProgramFixture;

namespace {

enum class Dialog { Properties, Rename, OptionsAdvanced };

// The language of the program started while it lives, from LANG as a user's session gives it.
struct CLanguageScope {
  explicit CLanguageScope(const QByteArray& lang) : m_saved(qgetenv("LANG")) { qputenv("LANG", lang); }
  ~CLanguageScope() { qputenv("LANG", m_saved); }
  CLanguageScope(const CLanguageScope&) = delete;
  CLanguageScope& operator=(const CLanguageScope&) = delete;
  QByteArray m_saved;
};

// The control of `dialog` that `id` names.
QWidget* Control(QDialog& dialog, Dialog kind, int id) {
  switch (kind) {
    case Dialog::Properties: {
      auto& sheet = static_cast<CMp3PropertySheet&>(dialog);
      if (id == IDC_PROP_GENRE) return sheet.Page().GenreList();
      return sheet.Page().Edit(id);
    }
    case Dialog::Rename: {
      auto& rename = static_cast<CRenameDialog&>(dialog);
      if (id == IDC_RENAME_FREE) return rename.FreeNameButton();
      if (id == IDC_RENAME_FORMAT) return rename.FormatButton();
      return rename.NameEdit();
    }
    case Dialog::OptionsAdvanced:
      return static_cast<COptionSheet&>(dialog).PageOf<COptionPage4>()->Edit(id);
  }
  return nullptr;
}

}  // namespace

class KeyboardTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void propertiesSheetTakesWhatIsTypedAtOnce_data();
  void propertiesSheetTakesWhatIsTypedAtOnce();
  void altWithALetterReachesItsField_data();
  void altWithALetterReachesItsField();
};

void KeyboardTest::propertiesSheetTakesWhatIsTypedAtOnce_data() {
  QTest::addColumn<QString>("node");
  QTest::addColumn<QList<int>>("rows");
  QTest::addColumn<QString>("typed");
  QTest::newRow("one file: the title is replaced") << "Debussy" << QList<int>{0} << "Reverie";
  QTest::newRow("several files: every title is set") << "Debussy" << QList<int>{0, 1} << "Arabesque";
}

// Ctrl+Enter on the selection, then the new title typed and Enter, without touching the mouse:
// the keys reach the title, and Enter confirms.
void KeyboardTest::propertiesSheetTakesWhatIsTypedAtOnce() {
  QFETCH(QString, node);
  QFETCH(QList<int>, rows);
  QFETCH(QString, typed);
  CProgramFixture f;
  QVERIFY(f.Start());
  f.ClickNode(f.Node(node));
  for (int i = 0; i < rows.size(); ++i) f.ClickRow(rows[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier);
  QString focusedWhenShown;
  const auto sheet = WhenModal<CMp3PropertySheet>([&](CMp3PropertySheet& shown) {
    QTRY_VERIFY(QApplication::activeWindow() == &shown);
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus != nullptr);
    focusedWhenShown = focus->metaObject()->className();
    QTest::keyClicks(focus, typed);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  QTest::keyClick(f.List()->CurrentView(), Qt::Key_Return, Qt::ControlModifier);
  QVERIFY(sheet->ran);
  QCOMPARE(focusedWhenShown, QString("QLineEdit"));
  QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
  for (int row : rows) QCOMPARE(QString::fromStdString(f.List()->Model()->Record(row)->m_strTitle), typed);
}

void KeyboardTest::altWithALetterReachesItsField_data() {
  QTest::addColumn<QByteArray>("lang");
  QTest::addColumn<Dialog>("dialog");
  QTest::addColumn<QList<int>>("keys");  // each with Alt, in order
  QTest::addColumn<int>("control");      // where the focus is after the last
  const QByteArray english = "C.UTF-8";
  const QByteArray french = "fr_FR.UTF-8";
  QTest::newRow("properties, Artist")
      << english << Dialog::Properties << QList<int>{Qt::Key_R} << int(IDC_PROP_ARTIST);
  QTest::newRow("properties, Genre") << english << Dialog::Properties << QList<int>{Qt::Key_G}
                                     << int(IDC_PROP_GENRE);
  QTest::newRow("propriétés, Année") << french << Dialog::Properties << QList<int>{Qt::Key_N}
                                     << int(IDC_PROP_DATE);
  QTest::newRow("rename, Predefined format")
      << english << Dialog::Rename << QList<int>{Qt::Key_P} << int(IDC_RENAME_FORMAT);
  // The free name's button gives the focus on to the name.
  QTest::newRow("renommer, Format prédéfini then Nom libre")
      << french << Dialog::Rename << QList<int>{Qt::Key_P, Qt::Key_L} << int(IDC_RENAME_NAME);
  QTest::newRow("options, Maximum") << english << Dialog::OptionsAdvanced << QList<int>{Qt::Key_M}
                                    << int(IDC_ADVANCED_MAX_ROW);
  QTest::newRow("options, Bitrate moyen")
      << french << Dialog::OptionsAdvanced << QList<int>{Qt::Key_B} << int(IDC_ADVANCED_VBR);
}

// Alt with a label's underlined letter puts the focus in its field (a button's letter presses
// it), in both languages.
void KeyboardTest::altWithALetterReachesItsField() {
  QFETCH(QByteArray, lang);
  QFETCH(Dialog, dialog);
  QFETCH(QList<int>, keys);
  QFETCH(int, control);
  const CLanguageScope language(lang);
  CProgramFixture f("FormatCount=1\n[Format1]\nName=By title\nField1=3\nConvertCase=4\n");
  QVERIFY(f.Start());
  f.ClickNode(f.Node("Debussy"));
  f.ClickRow(0);
  QWidget* reached = nullptr;
  QWidget* expected = nullptr;
  const auto act = [&](QDialog& shown) {
    QTRY_VERIFY(QApplication::activeWindow() == &shown);
    if (dialog == Dialog::OptionsAdvanced) {
      // The page of the advanced options, by a click on its tab.
      auto& sheet = static_cast<COptionSheet&>(shown);
      QTabBar* tabs = sheet.Tabs()->tabBar();
      QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(3).center());
      QTRY_COMPARE(sheet.Tabs()->currentIndex(), 3);
    }
    expected = Control(shown, dialog, control);
    QVERIFY(expected != nullptr);
    for (int i = 0; i < keys.size(); ++i) {
      if (i == keys.size() - 1) QVERIFY(QApplication::focusWidget() != expected);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key(keys[i]), Qt::AltModifier);
      // A button's letter presses it as a click does, the button shown down for a moment.
      if (const auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget()))
        QTRY_VERIFY(!button->isDown());
    }
    reached = QApplication::focusWidget();
    if (auto* radio = qobject_cast<QRadioButton*>(expected)) QVERIFY(radio->isChecked());
  };
  std::shared_ptr<modal_test::CModalAnswer> answer;
  switch (dialog) {
    case Dialog::Properties:
      answer = WhenModal<CMp3PropertySheet>(act);
      QTest::keyClick(f.List()->CurrentView(), Qt::Key_Return, Qt::ControlModifier);
      break;
    case Dialog::Rename:
      answer = WhenModal<CRenameDialog>(act);
      QTest::keyClick(f.List()->CurrentView(), Qt::Key_R, Qt::ControlModifier);
      break;
    case Dialog::OptionsAdvanced:
      // From the menu bar, as a user opens it: the menu of the options, then "Options...".
      answer = WhenModal<COptionSheet>(act);
      QTest::keyClick(f.frame->menuBar(), lang.startsWith("fr") ? Qt::Key_P : Qt::Key_O, Qt::AltModifier);
      QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr);
      QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_O);
      break;
  }
  QVERIFY(answer->ran);
  QVERIFY(expected != nullptr);
  QCOMPARE(reached, expected);
}

QTEST_MAIN(KeyboardTest)
#include "Keyboard_test.moc"

// The options sheet driven through its widgets: tabs clicked, boxes ticked, text typed, OK and
// Cancel pressed. The tables run on a sheet of their own; the round trip goes through the
// program, from its menu to the settings file and the panes.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

#include <fstream>

#include "platform/Profile.h"
#include "resources/ResourceModule.h"
#include "support/BundleBuilder.h"
#include "support/RecordingReporter.h"
#include "ui/FrameDocumentStub.h"
#include "ui/ModalDriver.h"
#include "ui/ProgramFixture.h"
#include "ui/ResourcePictures.h"
#include "ui/dialogs/MarkedListBox.h"
#include "ui/dialogs/OptionPage1.h"
#include "ui/dialogs/OptionPage2.h"
#include "ui/dialogs/OptionPage3.h"
#include "ui/dialogs/OptionPage4.h"
#include "ui/dialogs/OptionPage5.h"
#include "ui/dialogs/OptionPage6.h"
#include "ui/dialogs/OptionPage7.h"
#include "ui/dialogs/OptionPage8.h"
#include "ui/dialogs/OptionSheet.h"
#include "ui/dialogs/RenameFormatDialog.h"
#include "ui/panes/FileListModel.h"

using modal_test::EnterInFileDialog;
using modal_test::WhenModal;
using program_test::CProgramFixture;

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file, so a caller that
// relies on the contents checks for emptiness itself. Binary mode keeps line ends as they are,
// which the byte comparisons of settings files need.
std::string ReadBytes(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary that closes at the end of the statement, so the file is complete on
// disk before the caller's next line. An existing file is overwritten.
void WriteBytes(const QString& path, const std::string& bytes) {
  std::ofstream(path.toStdString(), std::ios::binary) << bytes;
}

// The English bundle is looked up in the Plugins folder beside the program under test, so the
// program must have been built with its plug-ins for the tests that copy it.
QString EnglishBundlePath() {
  return QFileInfo(QStringLiteral(MELODROME_PROGRAM)).absolutePath() + QStringLiteral("/Plugins/English.rcc");
}

// A click where a user aims: on a check box or radio button that is its mark at the left (a
// box may span a whole row, and only its mark and text take a click), elsewhere the middle.
void Click(QWidget* widget) {
  // QVERIFY returns from this helper alone: a null or disabled widget is recorded as a failure, no
  // click is sent, and the calling test goes on with its next line.
  QVERIFY(widget != nullptr && widget->isEnabled());
  if (qobject_cast<QCheckBox*>(widget) != nullptr || qobject_cast<QRadioButton*>(widget) != nullptr) {
    // The mark is hit 8 pixels from the left edge, or at the middle of a widget narrower than 16:
    // a row 300 wide is clicked at x = 8, a box 10 wide at x = 5.
    QTest::mouseClick(widget, Qt::LeftButton, {},
                      QPoint(std::min(8, widget->width() / 2), widget->height() / 2));
    return;
  }
  QTest::mouseClick(widget, Qt::LeftButton);
}

// A click in `edit`, everything selected, then `text` typed over it.
void TypeInto(QLineEdit* edit, const QString& text) {
  // Real mouse and key events are sent instead of setText, so the field takes the focus and reacts
  // as it does to a user. The window has to be active for that.
  QTest::mouseClick(edit, Qt::LeftButton);
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  // Deleting first matters when `text` is empty: no key is typed then, and the field must still
  // end up blank, as the row "Maximum empty" expects.
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

// The page changes through a click on its tab, so the page being left can refuse. Callers that
// type bad numbers rely on this and check the current index afterwards.
void ShowPage(COptionSheet& sheet, int index) {
  QTabBar* tabs = sheet.Tabs()->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
}

// The dialog must own a button box. For a button the box does not hold the result is null, which
// Click reports as a failure.
QPushButton* SheetButton(const QDialog& dialog, QDialogButtonBox::StandardButton which) {
  return dialog.findChild<QDialogButtonBox*>()->button(which);
}

// A click on an entry, or a double click: a press and release, then the second press.
void ClickEntry(QListWidget* list, int row, bool twice = false) {
  // visualItemRect answers in viewport coordinates, so the events go to the viewport and not to
  // the list itself. The row must exist, as the item is not checked.
  const QPoint at = list->visualItemRect(list->item(row)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  if (twice) QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// The texts come in displayed order, so entry n here belongs to the same row as entry n of Marks.
QStringList Entries(const QListWidget* list) {
  QStringList texts;
  for (int row = 0; row < list->count(); ++row) texts << list->item(row)->text();
  return texts;
}

// Reads the mark from the item, not from the screen. How it is painted is checked separately in
// markedListsDrawTheMarkAndTheHighlight.
QList<bool> Marks(const QListWidget* list) {
  QList<bool> marks;
  for (int row = 0; row < list->count(); ++row) marks << CMarkedListBox::IsMarked(list->item(row));
  return marks;
}

// Sets the name and the first field; the other members keep what CRenameFormat gives them. The
// caller owns the result, ready to be moved into COptionValues::formats.
std::unique_ptr<CRenameFormat> Format(const std::string& name, int field1) {
  auto format = std::make_unique<CRenameFormat>();
  format->Name = name;
  format->Field1 = field1;
  return format;
}

// A sheet of its own on the program's English texts, shown (not modal: the test presses its
// buttons), with what it would show for a settings file of defaults and `formats`.
struct CSheetFixture {
  explicit CSheetFixture(std::vector<std::string> formatNames = {}, int defaultFormat = 0,
                         const std::string& pluginFolder = {}, const std::string& plugin = "< NONE >") {
    // The table is filled before the sheet is made and before LoadColumns takes the headings from
    // it. The context then holds addresses of this fixture's own members, so a fixture must stay
    // where it was built.
    strings = BuiltInStringTable(Language::English);
    context.resources = &resources;
    context.strings = &strings;
    context.reporter = &reporter;
    // A colour set by the test and not taken from the desktop's palette, so the drawing test can
    // look for exactly this value in the grabbed picture.
    context.highlight = QColor(0x5A, 0x00, 0xC8);
    context.pluginFolder = pluginFolder;
    context.language = Language::English;
    sheet = std::make_unique<COptionSheet>(context);
    COptionValues values;
    // An empty profile yields the default columns, the same table the round trip later uses as its
    // starting point for the expected file.
    values.columns = LoadColumns(CProfile(), false, strings);
    for (const std::string& name : formatNames) values.formats.push_back(Format(name, 3));
    // Passed on as it is, even outside the list: with three formats, 5 and -1 are both used as
    // starting values by the table of defaultFormatPosition.
    values.defaultFormat = defaultFormat;
    values.settings.Plugin = plugin;
    sheet->SetValues(std::move(values));
    sheet->show();
    sheet->activateWindow();
    // Typed keys and the focus check depend on an active window, so the constructor waits for it.
    // A failure here ends the constructor, not the test that builds the fixture.
    QVERIFY(QTest::qWaitForWindowActive(sheet.get()));
  }

  CStringTable strings;
  CBuiltInResourceModule resources{Language::English};
  test_support::CRecordingReporter reporter;
  COptionSheetContext context;
  // Declared last and so destroyed first, while the strings, resources and reporter it was given
  // by address still exist.
  std::unique_ptr<COptionSheet> sheet;
};

// Opens the options sheet from the menu bar as a user does (Alt+O, then O); `act` runs on it.
void OpenOptions(CProgramFixture& f, std::function<void(COptionSheet&)> act) {
  // The answer is set up before the keys are pressed, because the sheet is modal: `act` runs
  // during the last key press, and `ran` is checked directly after it.
  const auto answer = WhenModal<COptionSheet>(std::move(act));
  QVERIFY(QTest::qWaitForWindowActive(f.frame));
  QTest::keyClick(f.frame->menuBar(), Qt::Key_O, Qt::AltModifier);
  // The menu may open a moment after Alt+O. The second key goes to the popup itself, so sending it
  // too early would find no window to take it.
  QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr);
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_O);
  QVERIFY(answer->ran);
}

}  // namespace

class OptionSheetTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void pagesInOrderWithoutApply();
  // Qt Test calls the function with the _data suffix first, then runs the test of the same name
  // once for each row it added. The two names must stay matched.
  void numbersOutOfRangeAreRefused_data();
  void numbersOutOfRangeAreRefused();
  void defaultFormatPosition_data();
  void defaultFormatPosition();
  void formatDialogPreview();
  void columnOrderAndMarks();
  void markedListsDrawTheMarkAndTheHighlight();
  void exportDefinitionIsBrowsed();
  void pluginPageListsSoundBundles();
  void roundTripThroughTheSettingsFile();
  void cancelWritesNothing();
  void searchAgainOnlyForWhatIsRead_data();
  void searchAgainOnlyForWhatIsRead();
  void pluginChangeRestartsAfterTheExitSettings_data();
  void pluginChangeRestartsAfterTheExitSettings();
};

void OptionSheetTest::pagesInOrderWithoutApply() {
  CSheetFixture f;
  QCOMPARE(f.sheet->windowTitle(), QString("Options"));
  // This order is what the page numbers in the other tests mean: ShowPage(3) is Advanced, 4
  // Renaming, 5 Export, 6 Files and 7 Plugins. Moving a tab means changing those numbers as well.
  QStringList tabs;
  for (int i = 0; i < f.sheet->Tabs()->count(); ++i) tabs << f.sheet->Tabs()->tabText(i);
  QCOMPARE(tabs, (QStringList{"Rows", "Columns", "Favourite addresses", "Advanced", "Renaming", "Export",
                              "Files", "Plugins"}));
  QDialogButtonBox* buttons = f.sheet->findChild<QDialogButtonBox*>();
  // The set is compared as a whole, so an added Apply button fails here just as a lost Cancel
  // does.
  QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  // The WMA box shows the setting and cannot change it.
  QVERIFY(!f.sheet->PageOf<COptionPage7>()->Box(IDC_FILES_WMA)->isEnabled());
}

void OptionSheetTest::numbersOutOfRangeAreRefused_data() {
  // The control also selects the range and the message: 1 to 5000 for the maximum, 1 to 500 for
  // the bit rate. The rows sit on the borders, one step outside them and on text that is no
  // number.
  QTest::addColumn<int>("control");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<bool>("leaveByTab");  // else OK
  // Zero can stand for "refused" because it lies outside both ranges and so can never be a value
  // taken.
  QTest::addColumn<int>("accepted");     // the value taken, 0 when refused
  QTest::newRow("Maximum 0") << int(IDC_ADVANCED_MAX_ROW) << "0" << false << 0;
  QTest::newRow("Maximum 5001") << int(IDC_ADVANCED_MAX_ROW) << "5001" << false << 0;
  QTest::newRow("Maximum not a number") << int(IDC_ADVANCED_MAX_ROW) << "12x" << false << 0;
  QTest::newRow("Maximum empty") << int(IDC_ADVANCED_MAX_ROW) << "" << false << 0;
  // The number is above 2147483647, so it does not fit a 32-bit int. It must be refused like any
  // other value out of range and not wrap round to one that fits.
  QTest::newRow("Maximum far beyond an int") << int(IDC_ADVANCED_MAX_ROW) << "99999999999" << false << 0;
  QTest::newRow("Maximum 0, leaving the page") << int(IDC_ADVANCED_MAX_ROW) << "0" << true << 0;
  QTest::newRow("Maximum 1") << int(IDC_ADVANCED_MAX_ROW) << "1" << false << 1;
  // Blanks around the digits are dropped before the check, so " 5000 " is taken as 5000, the upper
  // border. In contrast "12x" is refused as a whole and not read as 12.
  QTest::newRow("Maximum 5000, blanks around") << int(IDC_ADVANCED_MAX_ROW) << " 5000 " << false << 5000;
  QTest::newRow("bit rate 0") << int(IDC_ADVANCED_VBR) << "0" << false << 0;
  QTest::newRow("bit rate 501, leaving the page") << int(IDC_ADVANCED_VBR) << "501" << true << 0;
  QTest::newRow("bit rate negative") << int(IDC_ADVANCED_VBR) << "-3" << false << 0;
  QTest::newRow("bit rate 500") << int(IDC_ADVANCED_VBR) << "500" << false << 500;
}

// A refused value keeps the sheet open on its page with the field selected, and says the range.
void OptionSheetTest::numbersOutOfRangeAreRefused() {
  QFETCH(int, control);
  QFETCH(QString, typed);
  QFETCH(bool, leaveByTab);
  QFETCH(int, accepted);
  CSheetFixture f;
  COptionPage4* page = f.sheet->PageOf<COptionPage4>();
  ShowPage(*f.sheet, 3);
  QLineEdit* edit = page->Edit(control);
  TypeInto(edit, typed);
  // The two ways out of the page lead to the same check. Going to tab 6 must be undone or
  // prevented, since the current tab is expected to be 3 afterwards.
  if (leaveByTab) {
    ShowPage(*f.sheet, 6);
  } else {
    Click(SheetButton(*f.sheet, QDialogButtonBox::Ok));
  }
  if (accepted != 0) {
    if (leaveByTab) Click(SheetButton(*f.sheet, QDialogButtonBox::Ok));
    QVERIFY(!f.sheet->isVisible());
    QCOMPARE(f.sheet->result(), int(QDialog::Accepted));
    const CAppSettings& taken = f.sheet->Values().settings;
    // Both controls feed different members of the settings, so the one under test is picked by its
    // id. For " 5000 " MaxRow must be the number 5000.
    QCOMPARE(control == IDC_ADVANCED_MAX_ROW ? taken.MaxRow : taken.DefaultVbrBitrate, accepted);
    QVERIFY(f.reporter.m_messages.empty());
    return;
  }
  QVERIFY(f.sheet->isVisible());
  QCOMPARE(f.sheet->Tabs()->currentIndex(), 3);
  // The focus must be back in the field, although the click on OK or on the tab took place
  // elsewhere.
  QCOMPARE(QApplication::focusWidget(), edit);
  // The whole text is selected, so typing replaces it. In the row with an empty field both sides
  // are empty, and the focus check above carries the weight.
  QCOMPARE(edit->selectedText(), edit->text());
  // The complete list of messages is compared, so a refusal that reports twice, for example once
  // from the page and once from the sheet, fails too.
  QCOMPARE(f.reporter.m_messages,
           std::vector<std::string>{control == IDC_ADVANCED_MAX_ROW
                                        ? "Please enter a whole number from 1 to 5000"
                                        : "Please enter a whole number from 1 to 500"});
  QCOMPARE(f.reporter.m_icons.back(), IReporter::Icon::Warning);
}

void OptionSheetTest::defaultFormatPosition_data() {
  // The position is a plain index that deletions leave alone. With A, B, C and position 1,
  // deleting A leaves B, C and still position 1, which is now C. Deleting C as well leaves B at
  // index 0, so position 1 points at nothing and no mark shows.
  QTest::addColumn<int>("start");          // the default position of the formats A, B, C
  QTest::addColumn<QStringList>("steps");  // "click N", "twice N" (double click), "delete", "mark"
  QTest::addColumn<QStringList>("names");
  QTest::addColumn<QList<bool>>("marks");
  // Kept apart from the marks, because several positions look alike: -1 after clearing a mark, 1
  // with a single format left and 5 with three formats all show an unmarked list, but each is
  // written as it stands.
  QTest::addColumn<int>("position");  // written as "DefaultFormat"
  QTest::newRow("deleting A with B the default makes C the default")
      << 1 << QStringList{"click 0", "delete"} << QStringList{"B", "C"} << QList<bool>{false, true} << 1;
  QTest::newRow("then deleting C leaves no format marked")
      << 1 << QStringList{"click 0", "delete", "click 1", "delete"} << QStringList{"B"} << QList<bool>{false}
      << 1;
  QTest::newRow("deleting the default makes the next one the default")
      << 1 << QStringList{"click 1", "delete"} << QStringList{"A", "C"} << QList<bool>{false, true} << 1;
  QTest::newRow("marking the second") << 0 << QStringList{"click 1", "mark"} << QStringList{"A", "B", "C"}
                                      << QList<bool>{false, true, false} << 1;
  QTest::newRow("clearing the default's mark")
      << 1 << QStringList{"click 1", "mark"} << QStringList{"A", "B", "C"} << QList<bool>{false, false, false}
      << -1;
  // Starts without a default, so the mark on C can come from the double click alone.
  QTest::newRow("a double click makes the default")
      << -1 << QStringList{"twice 2"} << QStringList{"A", "B", "C"} << QList<bool>{false, false, true} << 2;
  QTest::newRow("a position past the end marks none")
      << 5 << QStringList{} << QStringList{"A", "B", "C"} << QList<bool>{false, false, false} << 5;
}

void OptionSheetTest::defaultFormatPosition() {
  QFETCH(int, start);
  QFETCH(QStringList, steps);
  QFETCH(QStringList, names);
  QFETCH(QList<bool>, marks);
  QFETCH(int, position);
  CSheetFixture f({"A", "B", "C"}, start);
  ShowPage(*f.sheet, 4);
  COptionPage5* page = f.sheet->PageOf<COptionPage5>();
  // The list starts with the last entry selected.
  QCOMPARE(page->List()->currentRow(), 2);
  // The steps are played in order on the same page. "delete" and "mark" have no number and act on
  // the row last clicked, so words[1] is read for the two click steps alone.
  for (const QString& step : steps) {
    const QStringList words = step.split(' ');
    if (words[0] == "click") ClickEntry(page->List(), words[1].toInt());
    if (words[0] == "twice") ClickEntry(page->List(), words[1].toInt(), true);
    if (words[0] == "delete") Click(page->Button(IDC_FORMATS_DELETE));
    if (words[0] == "mark") Click(page->DefaultBox());
  }
  QCOMPARE(Entries(page->List()), names);
  QCOMPARE(Marks(page->List()), marks);
  // The box shows the selected entry's mark.
  QCOMPARE(page->DefaultBox()->isChecked(), marks.value(page->List()->currentRow()));
  // The sheet's values are read after OK, when the pages have handed over what they hold.
  Click(SheetButton(*f.sheet, QDialogButtonBox::Ok));
  QCOMPARE(f.sheet->Values().defaultFormat, position);
  QCOMPARE(f.sheet->Values().formats.size(), std::size_t(names.size()));
}

// The format dialog starts with an empty preview, shows the sample's name after every change but
// one of the name, and writes each change into the format: OK keeps it, Cancel drops it.
void OptionSheetTest::formatDialogPreview() {
  CSheetFixture f;
  ShowPage(*f.sheet, 4);
  COptionPage5* page = f.sheet->PageOf<COptionPage5>();
  // One text is noted at the opening and one after each change, and all seven are compared once
  // the dialog has closed. The second must still be empty, because a new name alone does not
  // refresh the preview.
  QStringList previews;
  // Set up before the click on the add button, since that click does not return until the dialog
  // it opens has been closed.
  const auto added = WhenModal<CRenameFormatDialog>([&](CRenameFormatDialog& dialog) {
    previews << dialog.Preview()->text();
    TypeInto(dialog.NameEdit(), "Mine");
    previews << dialog.Preview()->text();
    // One Down moves the list from its first entry to the second, and the preview becomes "daziz
    // vazaz.mp3".
    QTest::keyClick(dialog.FieldList(0), Qt::Key_Down);  // Artist
    previews << dialog.Preview()->text();
    TypeInto(dialog.SeparatorEdit(0), "-");
    previews << dialog.Preview()->text();
    // Two presses go past Artist to Title, the entry at index 2, which the dialog must show again
    // when it is opened for a change. The preview in between is not noted.
    QTest::keyClick(dialog.FieldList(1), Qt::Key_Down);
    QTest::keyClick(dialog.FieldList(1), Qt::Key_Down);  // Title
    previews << dialog.Preview()->text();
    Click(dialog.CaseButton(CRenameFormat::kInitialCapitals));
    previews << dialog.Preview()->text();
    // Clicked after the capitals, so both settings apply together: "Daziz Vazaz-Rapp Payback"
    // becomes "Daziz_Vazaz-Rapp_Payback", with the blanks replaced and the separator "-" kept.
    Click(dialog.UnderscoresBox());
    previews << dialog.Preview()->text();
    QTest::keyClick(dialog.NameEdit(), Qt::Key_Return);
  });
  Click(page->Button(IDC_FORMATS_ADD));
  QVERIFY(added->ran);
  QCOMPARE(previews,
           (QStringList{"", "", "daziz vazaz.mp3", "daziz vazaz-.mp3", "daziz vazaz-rapp payback.mp3",
                        "Daziz Vazaz-Rapp Payback.mp3", "Daziz_Vazaz-Rapp_Payback.mp3"}));
  QCOMPARE(Entries(page->List()), QStringList{"Mine"});
  // The page shows the new format's sample without a click on the entry, and the click on the
  // modify button further down relies on that entry being the one in use.
  QCOMPARE(page->Preview()->text(), QString("Daziz_Vazaz-Rapp_Payback.mp3"));

  // "Modify" opens on a copy: what Cancel leaves is the format as it was.
  bool filled = false;
  const auto modified = WhenModal<CRenameFormatDialog>([&](CRenameFormatDialog& dialog) {
    // The opening state is gathered in one flag and checked after the dialog closes. The preview
    // must be empty although all fields are filled, since it waits for the first change.
    filled = dialog.NameEdit()->text() == "Mine" && dialog.FieldList(1)->currentIndex() == 2 &&
             dialog.CaseButton(CRenameFormat::kInitialCapitals)->isChecked() &&
             dialog.UnderscoresBox()->isChecked() && dialog.SeparatorEdit(0)->text() == "-" &&
             dialog.Preview()->text().isEmpty();
    // Name and case are both changed before Escape, so a page that shares its format with the
    // dialog is caught twice: by the entry "Other" and by a preview in capitals.
    TypeInto(dialog.NameEdit(), "Other");
    Click(dialog.CaseButton(CRenameFormat::kUpperCase));
    QTest::keyClick(dialog.NameEdit(), Qt::Key_Escape);
  });
  Click(page->Button(IDC_FORMATS_MODIFY));
  QVERIFY(modified->ran);
  QVERIFY(filled);
  QCOMPARE(Entries(page->List()), QStringList{"Mine"});
  QCOMPARE(page->Preview()->text(), QString("Daziz_Vazaz-Rapp_Payback.mp3"));

  // A cancelled "Ajouter" adds nothing.
  const auto cancelled = WhenModal<CRenameFormatDialog>([](CRenameFormatDialog& dialog) {
    TypeInto(dialog.NameEdit(), "Dropped");
    QTest::keyClick(dialog.NameEdit(), Qt::Key_Escape);
  });
  Click(page->Button(IDC_FORMATS_ADD));
  QVERIFY(cancelled->ran);
  QCOMPARE(Entries(page->List()), QStringList{"Mine"});
}

// "Monter" and "Descendre" swap order values with the neighbour (nothing at the ends), "Afficher"
// and a double click move the mark, the alignment buttons change the column at once.
void OptionSheetTest::columnOrderAndMarks() {
  CSheetFixture f;
  ShowPage(*f.sheet, 1);
  COptionPage2* page = f.sheet->PageOf<COptionPage2>();
  QListWidget* list = page->List();
  // The default order of all fifteen columns. The row numbers clicked below refer to it until
  // entries move.
  QCOMPARE(Entries(list),
           (QStringList{"File", "Title", "Album", "Artist", "Location", "Size", "Date", "Genre", "Comment",
                        "Time", "MPEG/Layer", "Bitrate", "Frequency", "Mode", "Track"}));
  QCOMPARE(list->currentRow(), 0);
  QVERIFY(page->AlignButton(0)->isChecked() && page->ShowBox()->isChecked());
  Click(page->UpButton());  // the first entry: nothing
  QCOMPARE(list->item(0)->text(), QString("File"));
  // The click loads the page's controls from the entry: the show box goes off and alignment button
  // 1 on, whereas File had them the other way round.
  ClickEntry(list, 5);  // Size: hidden, right-aligned
  QVERIFY(!page->ShowBox()->isChecked() && page->AlignButton(1)->isChecked());
  // Two steps take Size from row 5 to row 3, past Location and then Artist. Its order value goes
  // 6, 5, 4, while Location goes from 5 to 6 and Artist from 4 to 5.
  Click(page->UpButton());
  Click(page->UpButton());
  QCOMPARE(Entries(list).mid(2, 4), (QStringList{"Album", "Size", "Artist", "Location"}));
  // The selection travels with the moved entry. Without that the second step up would move
  // Location back, and the show box below would act on another column.
  QCOMPARE(list->currentItem()->text(), QString("Size"));
  Click(page->ShowBox());
  QVERIFY(CMarkedListBox::IsMarked(list->item(3)));
  Click(page->AlignButton(2));
  ClickEntry(list, 14);  // Track, the last one: hidden, right-aligned
  QVERIFY(!page->ShowBox()->isChecked() && page->AlignButton(1)->isChecked());
  // The last entry has no neighbour below, so nothing moves and its order must still be 15 at the
  // end.
  Click(page->DownButton());
  QCOMPARE(list->item(14)->text(), QString("Track"));
  Click(page->ShowBox());
  QVERIFY(CMarkedListBox::IsMarked(list->item(14)));
  ClickEntry(list, 0, true);  // a double click hides File
  QVERIFY(!CMarkedListBox::IsMarked(list->item(0)) && !page->ShowBox()->isChecked());

  Click(SheetButton(*f.sheet, QDialogButtonBox::Ok));
  // The array keeps its own sequence and records moves in m_nOrder alone: Size stays at index 5
  // though it is now fourth in the list. Orders count from 1.
  const ColumnArray& columns = f.sheet->Values().columns;
  QCOMPARE(columns[5].m_strHeading, std::string("Size"));
  QVERIFY(columns[5].m_bShown);
  QCOMPARE(columns[5].m_nOrder, 4);
  QCOMPARE(columns[5].m_nAlign, int(ColumnAlign::Centred));
  QCOMPARE(columns[3].m_nOrder, 5);  // Artist, and Location, moved down one each
  QCOMPARE(columns[4].m_nOrder, 6);
  QVERIFY(!columns[0].m_bShown);
  QCOMPARE(columns[0].m_nWidth, 150);  // what the page does not edit stays
  // The field number is not simply the index: Track has field 15 at index 14. Code that looks up a
  // column by field must compare m_nField.
  QCOMPARE(columns[14].m_nField, 15);
  QVERIFY(columns[14].m_bShown);
  QCOMPARE(columns[14].m_nOrder, 15);
}

// The list entries as the page draws them: the selected one on the highlight colour, the mark
// beside the shown columns only.
void OptionSheetTest::markedListsDrawTheMarkAndTheHighlight() {
  CSheetFixture f({"A", "B", "C"}, 0);
  // Page 1 is the columns, page 4 the formats. Both use the same kind of list, so the same pixels
  // are tested on each.
  for (int index : {1, 4}) {
    ShowPage(*f.sheet, index);
    QListWidget* list =
        index == 1 ? f.sheet->PageOf<COptionPage2>()->List() : f.sheet->PageOf<COptionPage5>()->List();
    // The list lays its items out in a timer of its own after the page shows.
    QTRY_VERIFY(list->count() > 0 && !list->visualItemRect(list->item(list->count() - 1)).isEmpty());
    const QImage image = list->viewport()->grab().toImage();
    // Takes one pixel at half the height of a row. The x values are 4 and 8 from the left, and 4
    // from the right edge, past the end of the short texts.
    const auto at = [&](int row, int x) {
      const QRect rect = list->visualItemRect(list->item(row));
      return QColor(image.pixel(x, rect.center().y()));
    };
    // Row 0 is selected among the columns and row 2 among the formats. The rows chosen below avoid
    // these, so the highlight cannot cover the colours they test.
    const int selected = list->currentRow();
    const int unselectedMarked = index == 1 ? 1 : 0;  // Title; format A, the default
    const int unmarked = index == 1 ? 4 : 1;          // Location; format B
    QCOMPARE(at(selected, list->viewport()->width() - 4), QColor(0x5A, 0x00, 0xC8));
    QCOMPARE(at(unmarked, 8), QColor(Qt::white));
    const QColor mark = at(unselectedMarked, 8);
    // A margin is tested instead of an exact colour, as the disc is a picture with shades. White
    // has equal red and green and the highlight has no green, so neither can pass for the mark.
    QVERIFY2(mark.green() > mark.red() + 40, qPrintable(mark.name()));  // the green disc of bitmap 171
    // The text stands right of the mark's room.
    QCOMPARE(at(unmarked, 4), QColor(Qt::white));
  }
}

void OptionSheetTest::exportDefinitionIsBrowsed() {
  QTemporaryDir dir;
  const QString edf = dir.filePath("list.edf");
  // The Name line is what the page must show in its name box later, in place of the file's own
  // name, list.edf.
  WriteBytes(edf, "[Export parameter]\nName=My list\nRecord=@TITLE\n");
  CSheetFixture f;
  ShowPage(*f.sheet, 5);
  COptionPage6* page = f.sheet->PageOf<COptionPage6>();
  // The file box waits for "Utiliser le fichier", the name and "Parcourir" for a custom format.
  QVERIFY(!page->FileEdit()->isEnabled() && !page->NameEdit()->isEnabled() &&
          !page->BrowseButton()->isEnabled());
  Click(page->Radio(IDC_EXPORT_USE_FILE));
  QVERIFY(page->FileEdit()->isEnabled());
  // The output file is typed while its radio button is on. Switching to the custom format
  // afterwards must not lose it, as the check of Filename shows.
  TypeInto(page->FileEdit(), dir.filePath("out.txt"));
  Click(page->Radio(IDC_EXPORT_CUSTOM));
  QStringList filters;
  QString title;
  const auto chosen = WhenModal<QFileDialog>([&](QFileDialog& dialog) {
    // Title and filters are noted while the dialog is open, because it is gone by the time they
    // are compared.
    filters = dialog.nameFilters();
    title = dialog.windowTitle();
    QVERIFY(EnterInFileDialog(dialog, edf));
  });
  Click(page->BrowseButton());
  QVERIFY(chosen->ran);
  QCOMPARE(filters, QStringList{"Export Definition File (*.edf)"});
  QCOMPARE(title, QString("Choose export definition file"));
  QCOMPARE(page->NameEdit()->text(), QString("My list"));
  // The box is on by default, as the expected file of the round trip shows with ReinitFile=1, so
  // this one click turns it off.
  Click(page->ReinitBox());
  Click(SheetButton(*f.sheet, QDialogButtonBox::Ok));
  const CExportSettings& e = f.sheet->Values().settings.Export;
  QCOMPARE(e.DefinitionFile, edf.toStdString());
  QCOMPARE(e.DefinitionName, std::string("My list"));
  QCOMPARE(e.Filename, dir.filePath("out.txt").toStdString());
  QVERIFY(!e.ChooseFile && !e.ReinitFile);
  // A custom definition is stored as format 0. The round trip, which leaves the format alone,
  // expects 1.
  QCOMPARE(e.DefaultFormat, 0);
}

// Every sound bundle of the plug-in folder, by name beside the none entry; damaged, too old and
// foreign files are left out.
void OptionSheetTest::pluginPageListsSoundBundles() {
  QTemporaryDir dir;
  const std::string english = ReadBytes(EnglishBundlePath());
  QVERIFY(!english.empty());
  WriteBytes(dir.filePath("English.rcc"), english);
  // Half of a real bundle keeps a genuine start, so it can be turned down by its contents but not
  // by its name or its first bytes.
  WriteBytes(dir.filePath("Damaged.rcc"), english.substr(0, english.size() / 2));
  // In these bundles string 1000 is the name shown, 1001 the version and 1002 the credits. Version
  // 3.0.9 is too old, while 3.1.0 and 3.2 are listed.
  WriteBytes(dir.filePath("Old.rcc"),
             bundle_test::BuildBundle({{"strings/1033.txt", "1000\tOld\n1001\t3.0.9\n"}}));
  WriteBytes(
      dir.filePath("Zed.rcc"),
      bundle_test::BuildBundle({{"strings/1033.txt", "1000\tAardvark look\n1001\t3.2\n1002\tBy us\n"}}));
  WriteBytes(dir.filePath("notes.txt"), "1000\tNotes\n");
  // The folder is handed over with its closing slash. The plug-in is named in capitals although
  // the file is Zed.rcc, to test that the match ignores case.
  CSheetFixture f({}, 0, dir.path().toStdString() + "/", "ZED.RCC");
  ShowPage(*f.sheet, 7);
  COptionPage8* page = f.sheet->PageOf<COptionPage8>();
  QStringList names;
  for (int i = 0; i < page->List()->count(); ++i) names << page->List()->itemText(i);
  // The none entry leads and the rest follow by shown name, not by file name: Zed.rcc comes before
  // English.rcc because it calls itself "Aardvark look".
  QCOMPARE(names, (QStringList{"< None >", "Aardvark look", "English"}));
  // The page's value names Zed.rcc, whatever the case.
  QCOMPARE(page->List()->currentText(), QString("Aardvark look"));
  QCOMPARE(page->Info(IDC_PLUGINS_FILE)->text(), QString("Zed.rcc"));
  QCOMPARE(page->Info(IDC_PLUGINS_VERSION)->text(), QString("3.2"));
  QCOMPARE(page->Info(IDC_PLUGINS_CREDITS)->text(), QString("By us"));
  QTest::keyClick(page->List(), Qt::Key_Down);
  QCOMPARE(page->Info(IDC_PLUGINS_FILE)->text(), QString("English.rcc"));
  // This is the version inside the English bundle that was copied from the program's folder, so
  // the text has to change whenever that bundle's version does.
  QCOMPARE(page->Info(IDC_PLUGINS_VERSION)->text(), QString("3.1.0"));
  QTest::keyClick(page->List(), Qt::Key_Home);
  QCOMPARE(page->Info(IDC_PLUGINS_CREDITS)->text(), QString("< None >"));
  Click(SheetButton(*f.sheet, QDialogButtonBox::Ok));
  // For the none entry the shown text itself is stored, whereas a real plug-in is stored by its
  // file name.
  QCOMPARE(f.sheet->Values().settings.Plugin, std::string("< None >"));
}

// A change on every page, OK: the settings file holds exactly the keys of the options' save point
// with their values, in their order, and the panes follow at once.
void OptionSheetTest::roundTripThroughTheSettingsFile() {
  QTemporaryDir install;
  QDir(install.path()).mkpath("Plugins");
  WriteBytes(install.filePath("Plugins/English.rcc"), ReadBytes(EnglishBundlePath()));
  // The program's document, its rebuilds counted; made before the program, which it outlives.
  pane_test::CFrameDocumentStub counting;
  // No rename format yet: the one added is the first.
  CProgramFixture f("FormatCount=0\n[Setup]\nInstallPath=" + install.path().toStdString() + "\n");
  QVERIFY(f.Start());
  int rebuilds = 0;
  CMelodromeDoc* doc = f.app->Document();
  // The stub stands between the frame and its document. Its hook counts each rebuild and still
  // passes it on, because the checks on the rows need a real search.
  counting.m_pInner = f.frame->Document();
  counting.rebuild = [&rebuilds, doc] {
    ++rebuilds;
    doc->Rebuild();
  };
  f.frame->SetDocument(&counting);
  const QString ini = QString::fromStdString(f.ini);
  // Read after the start, so whatever the program writes while starting is already part of it and
  // the comparison covers just what the options sheet adds.
  const std::string before = ReadBytes(ini);
  QString restartQuestion;
  OpenOptions(f, [&](COptionSheet& sheet) {
    // The sheet opens on the first page, so no tab has to be clicked before these two.
    auto* rows = sheet.PageOf<COptionPage1>();
    Click(rows->ActionButton(1));
    Click(rows->FullRowBox());

    ShowPage(sheet, 1);
    auto* columns = sheet.PageOf<COptionPage2>();
    ClickEntry(columns->List(), 5);  // Size
    Click(columns->ShowBox());
    // A single step this time: Size goes from order 6 to 5 and Location from 5 to 6.
    Click(columns->UpButton());
    Click(columns->AlignButton(2));

    ShowPage(sheet, 2);
    TypeInto(sheet.PageOf<COptionPage3>()->Edit(), f.music + ";" + f.other);

    ShowPage(sheet, 3);
    auto* advanced = sheet.PageOf<COptionPage4>();
    TypeInto(advanced->Edit(IDC_ADVANCED_PLAY), "open");
    TypeInto(advanced->Edit(IDC_ADVANCED_ENQUEUE), "Queue");
    TypeInto(advanced->Edit(IDC_ADVANCED_MAX_ROW), "2");
    TypeInto(advanced->Edit(IDC_ADVANCED_VBR), "192");
    Click(advanced->CacheBox());

    ShowPage(sheet, 4);
    auto* renaming = sheet.PageOf<COptionPage5>();
    // Set up before the add button is clicked below, as that click opens the dialog and waits for
    // it.
    WhenModal<CRenameFormatDialog>([](CRenameFormatDialog& dialog) {
      TypeInto(dialog.NameEdit(), "Artist - Title");
      QTest::keyClick(dialog.FieldList(0), Qt::Key_Down);
      TypeInto(dialog.SeparatorEdit(0), " - ");
      QTest::keyClick(dialog.FieldList(1), Qt::Key_Down);
      QTest::keyClick(dialog.FieldList(1), Qt::Key_Down);
      Click(dialog.CaseButton(CRenameFormat::kUnchanged));
      QTest::keyClick(dialog.NameEdit(), Qt::Key_Return);
    });
    // The first format takes the default position, 0.
    Click(renaming->Button(IDC_FORMATS_ADD));

    ShowPage(sheet, 5);
    auto* exporting = sheet.PageOf<COptionPage6>();
    Click(exporting->Radio(IDC_EXPORT_USE_FILE));
    TypeInto(exporting->FileEdit(), "/tmp/out.htm");

    ShowPage(sheet, 6);
    Click(sheet.PageOf<COptionPage7>()->Box(IDC_FILES_PLS));

    ShowPage(sheet, 7);
    QTest::keyClick(sheet.PageOf<COptionPage8>()->List(), Qt::Key_Down);  // English

    // The restart question follows from pressing OK, so its answer must be waiting first. No keeps
    // the program running, which the checks on its panes depend on.
    WhenModal<QMessageBox>([&](QMessageBox& box) {
      restartQuestion = box.text();
      Click(box.button(QMessageBox::No));
    });
    Click(SheetButton(sheet, QDialogButtonBox::Ok));
  });
  QCOMPARE(restartQuestion,
           QString("You have to restart [ melodrome ] to make your changes effective. \nRestart Now ?"));

  // The expected file grows from the text read before. The calls below stand in the order in which
  // the program has to write, since the two texts are compared whole: one key too many, too few or
  // out of place fails.
  CProfile expected(before);
  const char* user = "User settings";
  expected.SetInt(user, "FullRowSelection", 1);
  expected.SetInt(user, "DoubleClickAction", 1);
  const ColumnArray table = LoadColumns(CProfile(), false, BuiltInStringTable(Language::English));
  // All columns are written, changed or not, each with three keys. Field 5 gets the new alignment,
  // visibility and order; field 4, the one it passed, gets a new order alone; the others repeat
  // their defaults.
  for (const CColumnInfo& column : table) {
    const std::string section = ColumnSection(column.m_nField);
    const bool size = column.m_nField == 5;
    const bool artist = column.m_nField == 4;  // Location, the entry above Size, went down one
    expected.SetInt(section, "Alignment", size ? 2 : column.m_nAlign);
    expected.SetInt(section, "Displayed", size ? 1 : column.m_bShown ? 1 : 0);
    expected.SetInt(section, "Order", size ? 5 : artist ? 6 : column.m_nOrder);
  }
  expected.SetInt(user, "ColumnsSettings", 1);
  const char* format = "Format1";
  expected.SetString(format, "Name", "Artist - Title");
  // The stored field is not the list's index: one Down gives 2 and two give 3, while a list left
  // on its first entry gives 0.
  expected.SetInt(format, "Field1", 2);
  expected.SetInt(format, "Field2", 3);
  expected.SetInt(format, "Field3", 0);
  // Separators are stored inside quotes, which keeps the blanks of " - " visible at both ends. An
  // empty separator is written as a bare pair of quotes.
  expected.SetString(format, "Separator1", "\" - \"");
  expected.SetString(format, "Separator2", "\"\"");
  expected.SetInt(format, "Underscores", 0);
  expected.SetInt(format, "ConvertCase", 4);
  expected.SetInt(user, "FormatCount", 1);
  expected.SetInt(user, "DefaultFormat", 0);
  expected.SetString(user, "FavoriteAddresses", (f.music + ";" + f.other).toStdString());
  const char* advanced = "AdvancedOptions";
  expected.SetString(advanced, "CommandPlay", "open");
  expected.SetString(advanced, "CommandEnqueue", "Queue");
  expected.SetInt(advanced, "MaxRow", 2);
  expected.SetInt(advanced, "UseCachedCatalog", 0);
  // Not touched in the sheet, yet expected in the file: these keys are written together, not one
  // by one as they change.
  expected.SetInt(advanced, "MinimizeToSystray", 1);
  expected.SetInt(advanced, "DefaultVbrBitrate", 192);
  const char* exporting = "Export";
  expected.SetString(exporting, "DefinitionName", "");
  expected.SetString(exporting, "DefinitionFile", "");
  expected.SetString(exporting, "Filename", "/tmp/out.htm");
  expected.SetInt(exporting, "ChooseFile", 0);
  expected.SetInt(exporting, "DefaultFormat", 1);
  expected.SetInt(exporting, "ReinitFile", 1);
  // Of the kinds of files just this one appears, because such a key is written when its box has
  // changed.
  expected.SetInt("Playlist", "ScanPLS", 0);
  expected.SetString("Setup", "Plugin", "English.rcc");
  QCOMPARE(QString::fromStdString(ReadBytes(ini)), QString::fromStdString(expected.Text()));

  // The panes follow without a restart: full rows, the columns, two rows at most; the kinds of
  // files read changed, so the address was searched again.
  CMelodromeView* list = f.List();
  QVERIFY(list->GetFullRowSelection());
  // The search runs on after the sheet has closed, so the count is waited for. Two is the maximum
  // typed on the Advanced page.
  QTRY_COMPARE(list->Model()->rowCount(), 2);
  // Size now has order 5, and the four columns before it are shown, so it is the fifth visible
  // column, at index 4.
  QCOMPARE(list->Model()->FieldOfColumn(4), 5);
  QCOMPARE(f.app->Settings().DoubleClickAction, 1);
  // Addresses, row limit, cache flag and file kinds all changed, and still the document is rebuilt
  // once and not once for each.
  QCOMPARE(rebuilds, 1);
  QVERIFY(f.frame->isVisible());
}

void OptionSheetTest::cancelWritesNothing() {
  CProgramFixture f("FormatCount=1\n[Format1]\nName=Kept\nField1=3\n");
  QVERIFY(f.Start());
  const QString ini = QString::fromStdString(f.ini);
  // Taken after the start for the same reason as in the round trip: what the start itself writes
  // must not count as a change.
  const std::string before = ReadBytes(ini);
  // A copy, not a reference, so it still holds the old values should the program's own settings be
  // altered.
  const CAppSettings settings = f.app->Settings();
  OpenOptions(f, [](COptionSheet& sheet) {
    Click(sheet.PageOf<COptionPage1>()->FullRowBox());
    ShowPage(sheet, 4);
    auto* renaming = sheet.PageOf<COptionPage5>();
    // Clears the mark and then deletes the format it belonged to, so Cancel has two changes to
    // drop on this page besides those on the others.
    Click(renaming->DefaultBox());
    Click(renaming->Button(IDC_FORMATS_DELETE));
    ShowPage(sheet, 6);
    Click(sheet.PageOf<COptionPage7>()->Box(IDC_FILES_MP3));
    Click(SheetButton(sheet, QDialogButtonBox::Cancel));
  });
  QCOMPARE(ReadBytes(ini), before);
  QCOMPARE(f.app->Settings().FullRowSelection, settings.FullRowSelection);
  QCOMPARE(f.app->Settings().ScanMP3, settings.ScanMP3);
  QCOMPARE(f.app->Settings().DefaultFormat, settings.DefaultFormat);
}

void OptionSheetTest::searchAgainOnlyForWhatIsRead_data() {
  QTest::addColumn<int>("page");
  QTest::addColumn<int>("control");
  // One search is due when the change affects what is read from the files, such as their kinds or
  // the ID3v2 texts. Writing tags, deleting, showing a column and the caches need none.
  QTest::addColumn<int>("rebuilds");
  // An empty text means that none of the keys checked below may appear in the file.
  QTest::addColumn<QString>("written");  // the only key written of those read only when changed
  QTest::newRow("PLS playlists") << 6 << int(IDC_FILES_PLS) << 1 << "ScanPLS";
  QTest::newRow("MP3 files") << 6 << int(IDC_FILES_MP3) << 1 << "ScanMP3";
  QTest::newRow("ID3v2 texts") << 3 << int(IDC_ADVANCED_READ_ID3V2) << 1 << "ReadID3v2";
  QTest::newRow("ID3v2 writes") << 3 << int(IDC_ADVANCED_WRITE_ID3V2) << 0 << "WriteID3v2";
  QTest::newRow("deletions for good") << 3 << int(IDC_ADVANCED_TRASH) << 0 << "DeleteToTrash";
  QTest::newRow("a column shown") << 1 << int(IDC_COLUMNS_SHOW) << 0 << "";
  QTest::newRow("the cache flag") << 3 << int(IDC_ADVANCED_CACHE) << 0 << "";
  QTest::newRow("the check of the caches") << 3 << int(IDC_ADVANCED_VERIFY_CACHE) << 0 << "VerifyCache";
}

void OptionSheetTest::searchAgainOnlyForWhatIsRead() {
  QFETCH(int, page);
  QFETCH(int, control);
  QFETCH(int, rebuilds);
  QFETCH(QString, written);
  pane_test::CFrameDocumentStub counting;  // outlives the program
  CProgramFixture f;
  QVERIFY(f.Start());
  int searched = 0;
  counting.m_pInner = f.frame->Document();
  // Unlike in the round trip the call is not passed on: counting is enough here, and no search has
  // to be waited for.
  counting.rebuild = [&searched] { ++searched; };
  f.frame->SetDocument(&counting);
  OpenOptions(f, [&](COptionSheet& sheet) {
    ShowPage(sheet, page);
    // The box is found from page and id together. On page 1 the id is not needed: the show box
    // acts on the entry selected at the start.
    QCheckBox* box =
        page == 6   ? sheet.PageOf<COptionPage7>()->Box(control)
        : page == 3 ? (control == IDC_ADVANCED_CACHE          ? sheet.PageOf<COptionPage4>()->CacheBox()
                       : control == IDC_ADVANCED_WRITE_ID3V2  ? sheet.PageOf<COptionPage4>()->WriteId3v2Box()
                       : control == IDC_ADVANCED_TRASH        ? sheet.PageOf<COptionPage4>()->TrashBox()
                       : control == IDC_ADVANCED_VERIFY_CACHE ? sheet.PageOf<COptionPage4>()->VerifyCacheBox()
                                                              : sheet.PageOf<COptionPage4>()->ReadId3v2Box())
                    : sheet.PageOf<COptionPage2>()->ShowBox();
    Click(box);
    Click(SheetButton(sheet, QDialogButtonBox::Ok));
  });
  QCOMPARE(searched, rebuilds);
  const CProfile file = CProfile::Load(f.ini);
  // Each key is tested both ways: present when it is the one expected, absent otherwise. For
  // "ScanPLS" the other three must not be there.
  for (const char* key : {"ScanMP3", "ScanWMA", "ScanM3U", "ScanPLS"})
    QCOMPARE(file.HasKey("Playlist", key), written == key);
  QCOMPARE(file.HasKey("AdvancedOptions", "ReadID3v2"), written == "ReadID3v2");
  QCOMPARE(file.HasKey("AdvancedOptions", "WriteID3v2"), written == "WriteID3v2");
  if (written == "WriteID3v2") QCOMPARE(f.app->Settings().WriteID3v2, false);
  QCOMPARE(file.HasKey("AdvancedOptions", "DeleteToTrash"), written == "DeleteToTrash");
  if (written == "DeleteToTrash") QCOMPARE(f.app->Settings().DeleteToTrash, false);
  QCOMPARE(file.HasKey("AdvancedOptions", "VerifyCache"), written == "VerifyCache");
  if (written == "VerifyCache") {
    QCOMPARE(f.app->Settings().VerifyCache, false);
    // The fallback is 1, so a key that is absent or cannot be read gives 1 and fails. Just a
    // stored 0 passes.
    QCOMPARE(file.GetInt("AdvancedOptions", "VerifyCache", 1), 0);
  }
  // No row touches the Plugins page, so leaving it alone must not write the plug-in's name either.
  QCOMPARE(file.HasKey("Setup", "Plugin"), false);
}

void OptionSheetTest::pluginChangeRestartsAfterTheExitSettings_data() {
  QTest::addColumn<bool>("yes");
  QTest::addColumn<bool>("searchAgain");  // a kind of file changed too
  QTest::newRow("Yes: the program starts again") << true << false;
  QTest::newRow("Yes, after the new search") << true << true;
  QTest::newRow("No: it goes on") << false << false;
}

// Choosing the none entry while a plug-in is set stores string 189 and asks for the restart; Yes
// ends the program, and the new one starts once the exit settings are in the file.
void OptionSheetTest::pluginChangeRestartsAfterTheExitSettings() {
  QFETCH(bool, yes);
  QFETCH(bool, searchAgain);
  QTemporaryDir install;
  QDir(install.path()).mkpath("Plugins");
  WriteBytes(install.filePath("Plugins/English.rcc"), ReadBytes(EnglishBundlePath()));
  CProgramFixture f("[Setup]\nInstallPath=" + install.path().toStdString() + "\nPlugin=English.rcc\n");
  QVERIFY(f.Start());
  std::string atRestart;
  int restarts = 0;
  bool searching = false;
  const QString ini = QString::fromStdString(f.ini);
  // The cache from the first search is deleted, so finding the file at the restart proves that the
  // new search ran to its end and wrote it.
  QFile::remove(f.music + "/mp3cache.tdx");
  // Takes the place of starting a new program. The file is copied at the moment of the call, so
  // settings written after it would be noticed as absent.
  f.frame->SetRestarter([&] {
    ++restarts;
    atRestart = ReadBytes(ini);
    searching = f.app->Document()->IsSearching() || !QFileInfo::exists(f.music + "/mp3cache.tdx");
    return true;
  });
  OpenOptions(f, [yes, searchAgain](COptionSheet& sheet) {
    if (searchAgain) {
      ShowPage(sheet, 6);
      Click(sheet.PageOf<COptionPage7>()->Box(IDC_FILES_PLS));
    }
    ShowPage(sheet, 7);
    auto* plugins = sheet.PageOf<COptionPage8>();
    // The sheet starts on the plug-in named in the settings, so going to the none entry with Home
    // is a real change and brings up the question.
    QCOMPARE(plugins->List()->currentText(), QString("English"));
    QTest::keyClick(plugins->List(), Qt::Key_Home);
    WhenModal<QMessageBox>(
        [yes](QMessageBox& box) { Click(box.button(yes ? QMessageBox::Yes : QMessageBox::No)); });
    Click(SheetButton(sheet, QDialogButtonBox::Ok));
  });
  // Holds for both answers: the choice is stored when OK is pressed, and the answer decides only
  // whether the program restarts now.
  QCOMPARE(CProfile::Load(f.ini).GetString("Setup", "Plugin", ""), std::string("< None >"));
  if (!yes) {
    // Lets events already posted run first, so a restart that was merely queued would be counted
    // before the check for none.
    modal_test::SettlePostedEvents();
    QCOMPARE(restarts, 0);
    QVERIFY(f.frame->isVisible());
    return;
  }
  // The restart comes later from the event loop, after the program has closed down, so it is
  // waited for.
  QTRY_COMPARE(restarts, 1);
  QVERIFY(!f.frame->isVisible());
  // The search the options started had ended, its cache written.
  QVERIFY(!searchAgain || !searching);
  const CProfile file(atRestart);
  // These two keys belong to the settings saved at exit. Finding them in the copy shows that the
  // save came before the restart, so the new program would read them.
  QVERIFY(file.HasKey("User settings", "ShowMiniMelodrome"));
  QVERIFY(file.HasKey("User settings", "Address0"));
  QCOMPARE(file.GetString("Setup", "Plugin", ""), std::string("< None >"));
}

// Makes a main function with the application object that widgets need. The test class is declared
// in this source file, so its moc output has to be included here, after the class.
QTEST_MAIN(OptionSheetTest)
#include "OptionSheet_test.moc"

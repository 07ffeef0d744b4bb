// Save As (playlist) and Export through the real save-file dialog, answered as a user answers
// it: the type picked in its type box, the name typed into its file-name box, a click on Save;
// then the question about replacing a file, answered with Enter (its default) or a click on Yes.
#include <QtTest>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <deque>
#include <fstream>
#include <functional>

#include "ui/ModalDriver.h"
#include "ui/ProgramFixture.h"
#include "ui/frame/CommandIds.h"

using program_test::CProgramFixture;

namespace {

// One step of the answers a user gives, in order: a dialog to fill in, or a question to answer.
struct CStep {
  enum Kind { Type, Accept, Cancel, No, Yes, Ok } kind = Type;
  QString text;    // Type: what is typed into the file-name box
  int filter = 0;  // Type: the type chosen (0 first)
};

CStep Typed(const QString& text, int filter = 0) {
  CStep step;
  step.text = text;
  step.filter = filter;
  return step;
}

CStep Do(CStep::Kind kind) {
  CStep step;
  step.kind = kind;
  return step;
}

}  // namespace

Q_DECLARE_METATYPE(CStep)

namespace {

// What the windows showed while the steps were answered.
struct CSeen {
  QStringList questions;  // each question's text, with "(No)" when No was its default
  QStringList messages;   // the texts of the other message boxes, answered with Enter
  QStringList dialogs;    // each dialog's folder, name box and chosen type as it opened
  int answered = 0;
};

QString ShownDialog(QFileDialog& dialog) {
  auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
  return dialog.directory().absolutePath() + " | " + (edit ? edit->text() : "?") + " | " +
         dialog.selectedNameFilter();
}

// Answers the dialog as a user does: picks the type with the keys of its type box, types the name
// into its file-name box and clicks Save; or, for Accept, clicks Save on the name it shows.
void AnswerDialog(QFileDialog& dialog, const CStep& step) {
  if (step.kind == CStep::Type) {
    if (step.filter > 0) QVERIFY(modal_test::ChooseFileType(dialog, step.filter));
    QVERIFY(modal_test::EnterInFileDialog(dialog, step.text));
    return;
  }
  auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  QVERIFY(buttons != nullptr);
  QPushButton* save = buttons->button(QDialogButtonBox::Save);
  QVERIFY(save != nullptr);
  QVERIFY(QTest::qWaitForWindowActive(&dialog));
  QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
}

// Closes `window` as cancelled when it is a dialog still open.
void CloseWhenOpen(QWidget* window) {
  if (auto* dialog = qobject_cast<QDialog*>(window); dialog != nullptr && dialog->isVisible())
    dialog->reject();
}

// Answers the modal windows of `steps` one after the other as each comes up (looked for every
// 10 ms), noting in `seen` what they showed. A window that is not the one awaited within ten
// seconds is closed as cancelled, and so is a dialog whose answer failed, so that the test fails
// rather than waits for ever.
void AnswerInTurn(std::shared_ptr<std::deque<CStep>> steps, CSeen& seen) {
  if (steps->empty()) return;
  auto* poll = new QTimer;
  auto deadline = std::make_shared<QDeadlineTimer>(10000);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, steps, deadline, &seen] {
    QWidget* modal = QApplication::activeModalWidget();
    const CStep step = steps->front();
    const bool question = step.kind == CStep::No || step.kind == CStep::Yes || step.kind == CStep::Ok;
    auto* box = qobject_cast<QMessageBox*>(modal);
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if ((question ? static_cast<QWidget*>(box) : dialog) == nullptr || !modal->isVisible()) {
      if (!deadline->hasExpired()) return;
      poll->stop();
      poll->deleteLater();
      CloseWhenOpen(modal);
      return;
    }
    poll->stop();
    poll->deleteLater();
    steps->pop_front();
    ++seen.answered;
    if (step.kind == CStep::Ok) {
      seen.messages << box->text();
      QTest::keyClick(box, Qt::Key_Return);
    } else if (question) {
      const bool defaultNo = box->defaultButton() == box->button(QMessageBox::No);
      seen.questions << box->text() + (defaultNo ? " (No)" : "");
      if (step.kind == CStep::No)
        QTest::keyClick(box, Qt::Key_Return);
      else
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    } else {
      seen.dialogs << ShownDialog(*dialog);
      if (step.kind == CStep::Cancel)
        QTest::keyClick(dialog, Qt::Key_Escape);
      else
        AnswerDialog(*dialog, step);
      if (QTest::currentTestFailed()) {
        CloseWhenOpen(dialog);
        return;
      }
    }
    AnswerInTurn(steps, seen);
  });
  poll->start(10);
}

void WriteText(const QString& path, const std::string& text) {
  std::ofstream(path.toStdString(), std::ios::binary) << text;
}

std::string ReadText(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

QStringList Files(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

using Steps = QList<CStep>;
// The types of the two dialogs, as their type boxes show them.
const QString kText = "Text file (*.txt)";
const QString kHtml = "HTML file (*.htm)";
const QString kM3u = "M3U playlist files (*.m3u)";
const QString kPls = "PLS playlist files (*.pls)";

}  // namespace

class SaveQuestionsTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void exportNamesTheTypedFileAndAsksAboutIt_data();
  void exportNamesTheTypedFileAndAsksAboutIt();
  void saveAsNamesTheTypedFileAndAsksAboutIt_data();
  void saveAsNamesTheTypedFileAndAsksAboutIt();
};

namespace {

// Each row: the file made first (holding "old") in the folder the names are typed in, the steps,
// then what must have come of them.
void AddRows(bool playlists) {
  QTest::addColumn<QString>("existing");
  QTest::addColumn<Steps>("steps");
  QTest::addColumn<QStringList>("questions");  // the files asked about, in order
  QTest::addColumn<QString>("written");        // the file holding the new content, or empty
  QTest::addColumn<QStringList>("reopened");   // name box and type of each dialog after the first
  if (!playlists) {
    QTest::newRow("keep: No brings the dialog back, Yes replaces keep.txt")
        << "keep.txt" << Steps{Typed("keep"), Do(CStep::No), Do(CStep::Accept), Do(CStep::Yes)}
        << QStringList{"keep.txt", "keep.txt"} << "keep.txt" << QStringList{"keep | " + kText};
    QTest::newRow("keep: No, then cancel, keeps keep.txt")
        << "keep.txt" << Steps{Typed("keep"), Do(CStep::No), Do(CStep::Cancel)} << QStringList{"keep.txt"}
        << "" << QStringList{"keep | " + kText};
    QTest::newRow("list.txt is not list.txt.txt") << "list.txt" << Steps{Typed("list.txt"), Do(CStep::Yes)}
                                                  << QStringList{"list.txt"} << "list.txt" << QStringList{};
    QTest::newRow("any case of the extension")
        << "" << Steps{Typed("Piaf10.TXT")} << QStringList{} << "Piaf10.TXT" << QStringList{};
    QTest::newRow("the file typed is not the one written")
        << "page" << Steps{Typed("page", 1)} << QStringList{} << "page.htm" << QStringList{};
    QTest::newRow("html: No comes back with the html type")
        << "page.htm" << Steps{Typed("page", 1), Do(CStep::No), Do(CStep::Cancel)} << QStringList{"page.htm"}
        << "" << QStringList{"page | " + kHtml};
    QTest::newRow("other extension: the name as typed")
        << "data.csv" << Steps{Typed("data.csv", 2), Do(CStep::Yes)} << QStringList{"data.csv"} << "data.csv"
        << QStringList{};
  } else {
    QTest::newRow("Piaf10.m3u: No brings the dialog back, Yes replaces it")
        << "Piaf10.m3u" << Steps{Typed("Piaf10.m3u"), Do(CStep::No), Do(CStep::Accept), Do(CStep::Yes)}
        << QStringList{"Piaf10.m3u", "Piaf10.m3u"} << "Piaf10.m3u" << QStringList{"Piaf10.m3u | " + kM3u};
    QTest::newRow("rock as PLS: No, then cancel, keeps rock.pls")
        << "rock.pls" << Steps{Typed("rock", 1), Do(CStep::No), Do(CStep::Cancel)} << QStringList{"rock.pls"}
        << "" << QStringList{"rock | " + kPls};
    QTest::newRow("any case of the extension")
        << "" << Steps{Typed("rock.M3U")} << QStringList{} << "rock.M3U" << QStringList{};
    QTest::newRow("the file typed is not the one written")
        << "mix" << Steps{Typed("mix")} << QStringList{} << "mix.m3u" << QStringList{};
    QTest::newRow("another type's extension stays in the name")
        << "" << Steps{Typed("mix.m3u", 1)} << QStringList{} << "mix.m3u.pls" << QStringList{};
  }
}

}  // namespace

void SaveQuestionsTest::exportNamesTheTypedFileAndAsksAboutIt_data() {
  AddRows(false);
}

void SaveQuestionsTest::saveAsNamesTheTypedFileAndAsksAboutIt_data() {
  AddRows(true);
}

namespace {

// The steps' names made absolute in `folder`, as a user types a full path.
std::shared_ptr<std::deque<CStep>> InFolder(const Steps& steps, const QString& folder) {
  auto list = std::make_shared<std::deque<CStep>>();
  for (CStep step : steps) {
    if (step.kind == CStep::Type) step.text = folder + "/" + step.text;
    list->push_back(step);
  }
  return list;
}

void Check(const CProgramFixture& f, const CSeen& seen, const QString& content) {
  QFETCH(QString, existing);
  QFETCH(Steps, steps);
  QFETCH(QStringList, questions);
  QFETCH(QString, written);
  QFETCH(QStringList, reopened);
  QStringList asked;
  for (const QString& name : questions)
    asked << "'" + f.other + "/" + name + "' already exists.\nDo you want to replace it? (No)";
  QCOMPARE(seen.questions, asked);
  QStringList dialogs;
  for (const QString& shown : reopened) dialogs << f.other + " | " + shown;
  QCOMPARE(seen.dialogs.mid(1), dialogs);

  QStringList files{existing};
  if (!written.isEmpty()) files << written;
  files.removeAll(QString());
  files.removeDuplicates();
  files.sort();
  QCOMPARE(Files(f.other), files);
  if (!existing.isEmpty() && existing != written)
    QCOMPARE(ReadText(f.other + "/" + existing), std::string("old\n"));
  if (!written.isEmpty()) {
    const std::string text = ReadText(f.other + "/" + written);
    QVERIFY2(text.find(content.toStdString()) != std::string::npos, text.c_str());
  }
}

}  // namespace

void SaveQuestionsTest::exportNamesTheTypedFileAndAsksAboutIt() {
  QFETCH(QString, existing);
  QFETCH(Steps, steps);
  CProgramFixture f;
  if (!existing.isEmpty()) WriteText(f.other + "/" + existing, "old\n");
  QVERIFY(f.Start());
  f.ClickNode(f.Node("Satie"));
  f.ClickRow(0);
  QFETCH(QString, written);
  CSeen seen;
  auto answers = InFolder(steps, f.other);
  // The export says when it has written the file.
  if (!written.isEmpty()) answers->push_back(Do(CStep::Ok));
  const qsizetype count = static_cast<qsizetype>(answers->size());
  AnswerInTurn(answers, seen);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::ControlModifier);
  QTRY_COMPARE(seen.answered, count);
  QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
  QCOMPARE(seen.messages,
           written.isEmpty() ? QStringList() : QStringList{"Information has been successfully exported ! "});
  Check(f, seen, "\"03.mp3\"");
}

void SaveQuestionsTest::saveAsNamesTheTypedFileAndAsksAboutIt() {
  QFETCH(QString, existing);
  QFETCH(Steps, steps);
  CProgramFixture f;
  if (!existing.isEmpty()) WriteText(f.other + "/" + existing, "old\n");
  QVERIFY(f.Start());
  // The working playlist, with one file added to it, current in the playlist pane.
  f.ClickNode(f.Node("Satie"));
  f.ClickRow(0);
  f.frame->OnCommand(cmd::kAddToPlaylist);
  CPlaylistView* playlists = f.Playlists();
  QAbstractItemView* view = playlists->CurrentView();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    view->visualRect(playlists->Model()->index(0, 0)).center());
  CSeen seen;
  AnswerInTurn(InFolder(steps, f.other), seen);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  QTRY_COMPARE(seen.answered, steps.size());
  QVERIFY(seen.messages.isEmpty());
  QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
  Check(f, seen, "03.mp3");
}

QTEST_MAIN(SaveQuestionsTest)
#include "SaveQuestions_test.moc"

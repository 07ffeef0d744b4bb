/*
 * Drives the setup dialog as a user would, with mouse clicks and key presses, and checks what it
 * shows and what lands on disk. Each test builds a dialog over in-memory payloads and a fresh
 * temporary home, so a test can damage a payload or block a folder without affecting the next one.
 * Message boxes and the folder browser run nested event loops, so their answers have to be
 * scheduled before the click that opens them. The tests then wait for the dialog to hide before
 * comparing texts, files and the settings entry.
 */
#include <QtTest>

#include <QAbstractButton>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include <functional>

#include "SetupTestSupport.h"
#include "installer/InstallDialog.h"
#include "installer/SetupStrings.h"
#include "settings/SettingsStore.h"
#include "ui/ModalDriver.h"

using namespace setup_test;

namespace {

// Hands the next message box to `answer` once it is up. The box runs an event loop of its own, so
// the answer comes from a timer inside that loop; `after` is a box already answered.
void OnNextMessageBox(QObject* context, std::function<void(QMessageBox*)> answer,
                      QMessageBox* after = nullptr) {
  // Polls every 10 ms, because the box does not exist yet when this is called. The timer belongs
  // to `context` and keeps firing inside the box's own event loop.
  auto* timer = new QTimer(context);
  QObject::connect(timer, &QTimer::timeout, context, [timer, answer, after] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Without the `after` check, a box that has been clicked but is still the active modal widget
    // would be taken for the next one.
    if (box == nullptr || box == after || !box->isVisible()) return;
    // Stopped before the answer runs, so one call answers one box even if the answer spins the
    // event loop again. Deletion is deferred because this code runs inside the timer's own signal.
    timer->stop();
    timer->deleteLater();
    answer(box);
  });
  timer->start(10);
}

void Click(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

}  // namespace

class InstallDialogTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // Qt Test runs this before each test function and again for each data row, so a row that alters
  // `m_places` leaves nothing behind for the next.
  void init() {
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    m_home.setPath(m_temp->path());
    // Only the desktop folder is made beforehand; the applications folder is named below but not
    // created here.
    m_home.mkpath(QStringLiteral("Desktop"));
    m_places = CSetupPlaces{(m_home.path() + "/Desktop").toStdString(),
                            (m_home.path() + "/applications").toStdString(),
                            (m_home.path() + "/melodrome.ini").toStdString(),
                            {}};
    m_strings = SetupStringTable(Language::English);
  }

  void textsFollowTheLanguage_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("install");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("English") << int(Language::English) << "[ melodrome ] setup"
                             << "&Install"
                             << "Cancel";
    QTest::newRow("French") << int(Language::French) << "Installation de [ melodrome ]"
                            << "&Installer"
                            << "Annuler";
  }
  void textsFollowTheLanguage() {
    QFETCH(int, language);
    QFETCH(QString, caption);
    QFETCH(QString, install);
    QFETCH(QString, cancel);
    CMemoryPayloads payloads;
    const CStringTable strings = SetupStringTable(Language(language));
    // Both the string table and the language go in, and the captions compared below are literals,
    // so a wrong entry in the table shows up too.
    CInstallDialog dialog(payloads, m_places, strings, Language(language));
    QCOMPARE(dialog.windowTitle(), caption);
    QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("install"))->text(), install);
    QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("cancel"))->text(), cancel);
    QVERIFY(!dialog.findChild<QCheckBox*>(QStringLiteral("shortcuts"))->text().isEmpty());
    QVERIFY(!dialog.windowIcon().isNull());
  }

  void typedFolderIsInstalledWithTheProgressInSteps_data() {
    QTest::addColumn<bool>("start");
    QTest::newRow("answer No") << false;
    QTest::newRow("answer Yes") << true;
  }
  void typedFolderIsInstalledWithTheProgressInSteps() {
    QFETCH(bool, start);
    CMemoryPayloads payloads;
    CInstallDialog dialog(payloads, m_places, m_strings, Language::English);
    QStringList started;
    // Program and folder are appended to one flat list, so a single request gives two entries and
    // a repeated one would give four.
    connect(&dialog, &CInstallDialog::StartRequested, this,
            [&](const QString& program, const QString& folder) { started << program << folder; });
    QList<int> steps;
    // The signal comes only when the value changes, so the bar's starting value is not recorded.
    connect(dialog.ProgressBar(), &QProgressBar::valueChanged, this, [&](int value) { steps << value; });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    const QString folder = m_home.path() + QStringLiteral("/Apps/melodrome");
    QLineEdit* edit = dialog.FolderEdit();
    // Selects the suggested folder so that the typing replaces it. The trailing slash typed next
    // must not appear in the paths checked at the end.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, folder + QLatin1Char('/'));
    QElapsedTimer clock;
    qint64 askedAfter = 0;
    QString question, caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<int> stepsWhenAsked;
    // Armed before the click. The locals captured by reference outlive the box, since the test
    // waits below until the dialog is hidden.
    OnNextMessageBox(this, [&](QMessageBox* box) {
      askedAfter = clock.elapsed();
      // A copy taken while the question is up, which shows that the bar was full before the user
      // was asked.
      stepsWhenAsked = steps;
      question = box->text();
      caption = box->windowTitle();
      icon = box->icon();
      Click(box->button(start ? QMessageBox::Yes : QMessageBox::No));
    });
    clock.start();
    Click(dialog.findChild<QPushButton*>(QStringLiteral("install")));
    // Running, the dialog cannot be dismissed, nor its folder changed.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QVERIFY(!edit->isEnabled());

    // The wait runs the event loop, which lets the installation advance and the message box be
    // answered.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 20000);
    QVERIFY(dialog.Succeeded());
    QCOMPARE(question.toStdString(), m_strings.Get(setup_string::kSuccess));
    QCOMPARE(caption.toStdString(), m_strings.Get(setup_string::kCaption));
    QCOMPARE(icon, QMessageBox::Question);
    // Twenty milliseconds for each of the hundred steps, every one of them shown, before the end.
    QVERIFY2(askedAfter >= 1900, qPrintable(QString::number(askedAfter)));
    // 100 steps of 20 ms make 2000 ms; the 1900 above leaves 100 ms of slack for timer rounding.
    // The list must be exactly 1 to 100, with no step skipped or repeated.
    QList<int> expected;
    for (int i = 1; i <= 100; ++i) expected << i;
    QCOMPARE(stepsWhenAsked, expected);

    // Yes asks for the program to be started, with the installation folder as second value; No
    // leaves the list empty.
    const QStringList expectedStart = start ? QStringList{folder + "/melodrome", folder} : QStringList();
    QCOMPARE(started, expectedStart);
    QVERIFY(ReadAll((folder + "/melodrome").toStdString()) == OriginalOf("PROG", Language::English));
    QVERIFY(QFile::exists(m_home.path() + "/Desktop/[ melodrome ].desktop"));
    QCOMPARE(QString::fromStdString(
                 CIniSettingsStore(m_places.m_strSettingsFile).ReadString("Setup", "InstallPath", "")),
             folder);
  }

  void aFileInTheWayIsAskedAboutAndTheFailureShown() {
    CMemoryPayloads payloads;
    payloads.Packed("EDF1").resize(30);  // cut
    const QString folder = m_home.path() + QStringLiteral("/melodrome");
    // A folder that is not empty stands where a sample file belongs, so it cannot simply be
    // replaced by the file.
    QDir().mkpath(folder + "/HTML sample.edf/inside");
    CInstallDialog dialog(payloads, m_places, m_strings, Language::English);
    dialog.SetFolder(folder);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The shortcuts are not wanted this time.
    Click(dialog.findChild<QCheckBox*>(QStringLiteral("shortcuts")));
    QString question, warning, account;
    QMessageBox::Icon warningIcon = QMessageBox::NoIcon;
    OnNextMessageBox(this, [&](QMessageBox* box) {
      question = box->text();
      Click(box->button(QMessageBox::Cancel));
      // Armed from within the first answer, passing that box as `after`. The inner references
      // still lead to the test's own locals, so they stay valid once this outer function is gone.
      OnNextMessageBox(
          this,
          [&](QMessageBox* last) {
            warning = last->text();
            account = last->informativeText();
            warningIcon = last->icon();
            Click(last->button(QMessageBox::Ok));
          },
          box);
    });
    // Return in the folder field starts the installation just as the button does.
    QTest::keyClick(dialog.FolderEdit(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 20000);
    QCOMPARE(question.toStdString(), ReplaceArg1(m_strings.Get(setup_string::kCannotUpdate),
                                                 (folder + "/HTML sample.edf").toStdString()));
    QCOMPARE(warning.toStdString(), m_strings.Get(setup_string::kFailure));
    QCOMPARE(warningIcon, QMessageBox::Warning);
    // Each file that was not installed, with the reason.
    QCOMPARE(account, "Cannot install " + folder +
                          "/CSV sample.edf: the embedded file is damaged\n\nCannot install " + folder +
                          "/HTML sample.edf: the old file could not be replaced (Is a directory)");
    QVERIFY(!dialog.Succeeded());
    // The two failed samples do not stop the program itself from being installed.
    QVERIFY(QFile::exists(folder + "/melodrome"));
    QVERIFY(!QFile::exists(m_home.path() + "/Desktop/[ melodrome ].desktop"));
  }

  void lastMessageNamesWhatWentWrongAndWhy_data() {
    QTest::addColumn<QStringList>("planted");  // "settings", "plugins", "desktop"
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("account");  // <home> and <dir> stand for the home and installation folders
    const QString record =
        "Cannot record the installation folder in <home>/blocker/melodrome.ini: Not a directory";
    const QString plugins =
        "Cannot install <dir>/Plugins/English.rcc: <dir>/Plugins is a symbolic link, which setup does not "
        "write "
        "through";
    QTest::newRow("settings folder blocked") << QStringList{"settings"} << false << record;
    QTest::newRow("planted plug-in folder link") << QStringList{"plugins"} << false << plugins;
    // Planted as settings then plug-ins, but the account lists plug-ins first: the folder is
    // recorded after the files are installed.
    QTest::newRow("both, in the order they happen")
        << QStringList{"settings", "plugins"} << false << plugins + "\n\n" + record;
    // A missing desktop still counts as success; the account then appears as extra text in the
    // success question.
    QTest::newRow("no desktop folder")
        << QStringList{"desktop"} << true
        << "No shortcut on the desktop: there is no desktop folder <home>/Desktop";
  }
  void lastMessageNamesWhatWentWrongAndWhy() {
    QFETCH(QStringList, planted);
    QFETCH(bool, success);
    QFETCH(QString, account);
    const QString folder = m_home.path() + QStringLiteral("/melodrome");
    const QString elsewhere = m_home.path() + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    if (planted.contains("settings")) {
      // A plain file where the settings path needs a folder, which gives the "Not a directory"
      // reason.
      QFile blocker(m_home.path() + "/blocker");
      QVERIFY(blocker.open(QIODevice::WriteOnly));
      m_places.m_strSettingsFile = (m_home.path() + "/blocker/melodrome.ini").toStdString();
    }
    if (planted.contains("plugins")) {
      QVERIFY(QDir().mkpath(folder));
      // The link leads to `elsewhere`, which must still be empty at the end: nothing was written
      // through it.
      QVERIFY(QFile::link(elsewhere, folder + "/Plugins"));
    }
    if (planted.contains("desktop")) {
      QVERIFY(QDir(m_home.path() + "/Desktop").removeRecursively());
      m_places.m_strDesktop.clear();
      m_places.m_strMissingDesktop = (m_home.path() + "/Desktop").toStdString();
    }
    CMemoryPayloads payloads;
    CInstallDialog dialog(payloads, m_places, m_strings, Language::English);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLineEdit* edit = dialog.FolderEdit();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, folder);
    QString text, details;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    OnNextMessageBox(this, [&](QMessageBox* box) {
      text = box->text();
      details = box->informativeText();
      icon = box->icon();
      // Success ends in a Yes/No question and failure in a warning with OK, so the button to press
      // depends on the row.
      Click(box->button(success ? QMessageBox::No : QMessageBox::Ok));
    });
    Click(dialog.findChild<QPushButton*>(QStringLiteral("install")));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 20000);
    QCOMPARE(dialog.Succeeded(), success);
    QCOMPARE(text.toStdString(), m_strings.Get(success ? setup_string::kSuccess : setup_string::kFailure));
    QCOMPARE(icon, success ? QMessageBox::Question : QMessageBox::Warning);
    account.replace(QStringLiteral("<home>"), m_home.path()).replace(QStringLiteral("<dir>"), folder);
    QCOMPARE(details, account);
    QVERIFY(QDir(elsewhere).isEmpty());
  }

  void anEmptyFolderInstallsNothing() {
    CMemoryPayloads payloads;
    CInstallDialog dialog(payloads, m_places, m_strings, Language::English);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLineEdit* edit = dialog.FolderEdit();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    // Three spaces must count as no folder at all.
    QTest::keyClicks(edit, QStringLiteral("   "));
    Click(dialog.findChild<QPushButton*>(QStringLiteral("install")));
    // Lets anything the click queued run first; otherwise the checks below could pass before an
    // installation had begun.
    modal_test::SettlePostedEvents();
    QVERIFY(dialog.isVisible());
    QVERIFY(edit->isEnabled());
    QVERIFY(!QFile::exists(QString::fromStdString(m_places.m_strSettingsFile)));
  }

  void browseButtonPutsTheChosenFolderInTheEdit() {
    CMemoryPayloads payloads;
    CInstallDialog dialog(payloads, m_places, m_strings, Language::English);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QString chosen = m_home.path() + QStringLiteral("/Chosen");
    QVERIFY(QDir().mkpath(chosen));
    // The browser opens on the nearest folder of the typed one that exists.
    dialog.SetFolder(m_home.path() + QStringLiteral("/Not/Yet"));
    // The click on the browse button returns only when the browser closes, so this is queued first
    // and runs in the browser's event loop.
    QTimer::singleShot(0, this, [&] {
      QFileDialog* browser = nullptr;
      QTRY_VERIFY((browser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) != nullptr);
      QCOMPARE(browser->windowTitle().toStdString(), m_strings.Get(setup_string::kBrowseTitle));
      auto* name = browser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(name);
      // Neither "Not" nor "Not/Yet" exists, so the browser climbs two levels to the home folder.
      QCOMPARE(browser->directory().path(), m_home.path());
      // A relative name is enough, as it is resolved against the folder the browser opened on.
      QVERIFY(modal_test::EnterInFileDialog(*browser, QStringLiteral("Chosen")));
    });
    Click(dialog.findChild<QToolButton*>(QStringLiteral("browse")));
    QTRY_COMPARE(dialog.FolderEdit()->text(), chosen);
  }

private:
  // Assigning a new folder in `init` deletes the previous test's folder with its contents.
  std::unique_ptr<QTemporaryDir> m_temp;
  QDir m_home;
  CSetupPlaces m_places;
  CStringTable m_strings;
};

// Supplies `main` with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(InstallDialogTest)
#include "InstallDialog_test.moc"

/*
 * Runs the export command against a temporary folder and checks its return value, the messages it
 * reports and the bytes it leaves on disk. Two in-memory records and a recording reporter are
 * rebuilt before each test function and data row, so no case sees another's output. Where the
 * settings ask for a file dialog, the test queues an answer first and then calls the command. The
 * other cases put the path in the settings and expect no dialog.
 */
#include <QtTest>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "resources/StringTable.h"
#include "settings/Reporter.h"
#include "settings/Settings.h"
#include "support/Files.h"
#include "support/RecordingReporter.h"
#include "ui/ModalDriver.h"
#include "ui/panes/ExportCommand.h"

using modal_test::ChooseFileType;
using modal_test::EnterInFileDialog;
using modal_test::WhenModal;
using test_support::CRecordingReporter;
using test_support::ReadFile;

class ExportCommandTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void init();
  void cleanup();
  void savedWhereTheDialogSays_data();
  void savedWhereTheDialogSays();
  void cancelledOrEmptyWritesNothing();
  void failureIsReportedAndLosesNothing_data();
  void failureIsReportedAndLosesNothing();
  void definitionFileByDefaultFormat();

private:
  std::vector<CAudioFile*> Records() const;

  // Replaced in init(), which deletes the previous folder with everything a case wrote into it.
  std::unique_ptr<QTemporaryDir> m_dir;
  CStringTable m_strings;
  std::unique_ptr<CAudioOptions> m_options;
  std::vector<std::unique_ptr<CMp3File>> m_records;
  CRecordingReporter m_reporter;
};

void ExportCommandTest::init() {
  m_dir = std::make_unique<QTemporaryDir>();
  m_strings = BuiltInStringTable(Language::English);
  m_options = std::make_unique<CAudioOptions>(m_strings);
  m_records.clear();
  m_reporter = CRecordingReporter();
  for (const char* title : {"First", "Second"}) {
    auto record = std::make_unique<CMp3File>(*m_options);
    // Only the name is set and no audio file is created, so the export has just these fields to
    // work from.
    record->m_strFileName = std::string(title) + ".mp3";
    record->m_strTitle = title;
    m_records.push_back(std::move(record));
  }
}

void ExportCommandTest::cleanup() {
  // The records go while the options they were built with still exist; init() replaces the options
  // before it clears the list.
  m_records.clear();
}

// The pointers are borrowed from m_records and are valid only until that list is cleared.
std::vector<CAudioFile*> ExportCommandTest::Records() const {
  std::vector<CAudioFile*> records;
  for (const auto& record : m_records) records.push_back(record.get());
  return records;
}

void ExportCommandTest::savedWhereTheDialogSays_data() {
  QTest::addColumn<int>("filter");
  QTest::addColumn<QString>("entered");
  QTest::addColumn<QString>("written");
  // The chosen filter's extension is appended to a name that does not already have it.
  QTest::newRow("text") << 0 << "list"
                        << "list.txt";
  QTest::newRow("text again") << 0 << "list.txt"
                              << "list.txt";
  // The extension is matched without regard to case, so no second ".txt" is added.
  QTest::newRow("text in capitals") << 0 << "LIST.TXT"
                                    << "LIST.TXT";
  // ".txt" is not the extension of filter 1, so it counts as part of the name.
  QTest::newRow("html for a text name") << 1 << "list.txt"
                                        << "list.txt.htm";
  QTest::newRow("html") << 1 << "page"
                        << "page.htm";
  QTest::newRow("other") << 2 << "data.csv"
                         << "data.csv";
}

void ExportCommandTest::savedWhereTheDialogSays() {
  QFETCH(int, filter);
  QFETCH(QString, entered);
  QFETCH(QString, written);
  CExportSettings settings;
  settings.ChooseFile = true;
  QStringList offered;
  // Queued before the command runs, because the modal dialog blocks that call. A failed QVERIFY in
  // the lambda leaves only the lambda, so the checks after the call still run.
  const auto answer = WhenModal<QFileDialog>([&](QFileDialog& dialog) {
    offered = dialog.nameFilters();
    QVERIFY(ChooseFileType(dialog, filter));
    QVERIFY(EnterInFileDialog(dialog, m_dir->filePath(entered)));
  });
  QVERIFY(RunExportCommand(nullptr, Records(), settings, m_strings, m_reporter));
  QVERIFY(answer->ran);
  // The three filters of string 165, each with its patterns where Qt reads them.
  QCOMPARE(offered, QStringList({"Text file (*.txt)", "HTML file (*.htm)", "Other extension (*.*)"}));
  QVERIFY(QFileInfo::exists(m_dir->filePath(written)));
  const std::string text = ReadFile(m_dir->filePath(written).toStdString());
  // One line end for each of the two records: a heading line would make it three.
  QCOMPARE(std::count(text.begin(), text.end(), '\n'), 2);
  QVERIFY(text.find("\"First.mp3\"") != std::string::npos);
  QCOMPARE(m_reporter.m_messages, std::vector<std::string>{m_strings.Get(kStringExportDone)});
}

void ExportCommandTest::cancelledOrEmptyWritesNothing() {
  CExportSettings settings;
  settings.ChooseFile = true;
  const auto answer = WhenModal<QFileDialog>([](QFileDialog& dialog) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(buttons != nullptr);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    QVERIFY(cancel != nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
  });
  QVERIFY(!RunExportCommand(nullptr, Records(), settings, m_strings, m_reporter));
  QVERIFY(answer->ran);
  // No records: no dialog, no file.
  settings.ChooseFile = false;
  // A writable path is given, so the empty record list is the only reason left for the command to
  // return false.
  settings.Filename = m_dir->filePath("none.txt").toStdString();
  QVERIFY(!RunExportCommand(nullptr, {}, settings, m_strings, m_reporter));
  QVERIFY(!QFileInfo::exists(m_dir->filePath("none.txt")));
  // Covers both calls above: neither cancelling nor an empty list produces a message.
  QVERIFY(m_reporter.m_messages.empty());
}

// An export that cannot be written says so, with the path and the reason, and the file is as it
// was before.
void ExportCommandTest::failureIsReportedAndLosesNothing_data() {
  QTest::addColumn<QString>("output");
  QTest::addColumn<bool>("reinit");
  QTest::addColumn<QString>("reason");
  QTest::newRow("missing folder") << "missing/out.txt" << true << "No such file or directory";
  QTest::newRow("a folder") << "folder" << true << "Is a directory";
  // With ReinitFile off the existing target would be added to, and the error must read the same.
  QTest::newRow("append to a folder") << "folder" << false << "Is a directory";
}

void ExportCommandTest::failureIsReportedAndLosesNothing() {
  QFETCH(QString, output);
  QFETCH(bool, reinit);
  QFETCH(QString, reason);
  // Made for every row, even the one that does not name it, so the final listing is the same for
  // all.
  QVERIFY(QDir(m_dir->path()).mkdir("folder"));
  CExportSettings settings;
  settings.ChooseFile = false;
  settings.ReinitFile = reinit;
  settings.Filename = m_dir->filePath(output).toStdString();
  QVERIFY(!RunExportCommand(nullptr, Records(), settings, m_strings, m_reporter));
  QCOMPARE(m_reporter.m_messages,
           std::vector<std::string>{ReplaceArg1(m_strings.Get(kStringExportFailed),
                                                settings.Filename + ": " + reason.toStdString())});
  // Hidden entries are listed too, so a leftover temporary file or a newly created "missing"
  // folder would fail here.
  QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
           QStringList{"folder"});
}

void ExportCommandTest::definitionFileByDefaultFormat() {
  const QString definition = m_dir->filePath("titles.edf");
  {
    // The inner block closes the stream, so the definition is fully on disk before the export
    // reads it.
    std::ofstream out(definition.toStdString());
    // The header's @CR gives "<" and a line end, each record gives its title and a line end, and
    // the footer adds ">" with nothing after it.
    out << "[Export parameter]\nName=Titles\nHeader=<@CR\nRecord=@TITLE\nFooter=>\n";
  }
  CExportSettings settings;
  settings.ChooseFile = false;
  settings.Filename = m_dir->filePath("out.txt").toStdString();
  settings.DefinitionFile = definition.toStdString();
  settings.DefaultFormat = 0;
  QVERIFY(RunExportCommand(nullptr, Records(), settings, m_strings, m_reporter));
  QCOMPARE(ReadFile(m_dir->filePath("out.txt").toStdString()), std::string("<\nFirst\nSecond\n>"));
  // Appending without "ReinitFile".
  settings.ReinitFile = false;
  // The definition file is still set, but format 1 does not use it: the added record appears as a
  // quoted file name instead of a bare title.
  settings.DefaultFormat = 1;
  QVERIFY(RunExportCommand(nullptr, {Records().front()}, settings, m_strings, m_reporter));
  // The new text follows ">" directly, since the footer ended without a line end. Only the start
  // is compared, leaving the rest of the record's line open.
  QVERIFY(ReadFile(m_dir->filePath("out.txt").toStdString()).starts_with("<\nFirst\nSecond\n>\"First.mp3\""));
}

QTEST_MAIN(ExportCommandTest)
#include "ExportCommand_test.moc"

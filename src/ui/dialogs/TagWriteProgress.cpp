/*
 * Writes tags into files and then brings the records in memory up to date. WriteRecordTags sorts
 * the records: MPEG files on disk become jobs made of copied data, the others are written at once
 * through their own WriteTag. RunTagWrites carries out the jobs, a single one on the calling
 * thread, several on a second thread while a modal dialog keeps the event loop going. The two
 * threads share the result entries and the dialog's atomic stop flag, and widgets change through
 * queued calls alone. Results are matched back to records by index.
 */
#include "ui/dialogs/TagWriteProgress.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <thread>

#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "platform/FileIo.h"
#include "resources/StringTable.h"
#include "settings/Reporter.h"

#include <QFile>

namespace {

// How many failures one message lists by name.
constexpr std::size_t kListedFailures = 10;

// A null `fresh` beside a result that is Ok() means that the file was written but could not be
// read again; the write still counts as done.
CTagWriteDone WriteOne(const CTagWriteJob& job, const CAudioOptions& options) {
  CTagWriteDone done;
  done.bTried = true;
  done.result = WriteMp3Tags(JoinPath(job.strFolder, job.strFileName), job.values, job.fallback, options);
  if (done.result.Ok()) {
    // What a new search would read, for the record to take on the interface thread.
    done.fresh = std::make_unique<CMp3File>(options);
    if (done.fresh->Load(job.strFolder, job.strFileName, "") != 1) done.fresh.reset();
  }
  return done;
}

}  // namespace

CTagWriteProgress::CTagWriteProgress(int total, const CStringTable& strings, QWidget* parent,
                                     int progressText)
    : QDialog(parent), m_strings(strings), m_nTotal(total), m_nProgressText(progressText) {
  setWindowTitle(QString::fromStdString(strings.Get(102)));
  setModal(true);
  m_pLabel = new QLabel(this);
  m_pBar = new QProgressBar(this);
  m_pBar->setRange(0, total);
  m_pBar->setValue(0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  m_pCancel = buttons->button(QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::rejected, this, &CTagWriteProgress::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pLabel);
  layout->addWidget(m_pBar);
  layout->addWidget(buttons);
  setMinimumWidth(m_pLabel->fontMetrics().horizontalAdvance(QStringLiteral("M")) * 36);
  // Comes last because it uses the label and the bar created above.
  SetDone(0);
}

void CTagWriteProgress::SetDone(int done) {
  m_pBar->setValue(done);
  m_pLabel->setText(QString::fromStdString(
      ReplaceArgs(m_strings.Get(m_nProgressText), {std::to_string(done), std::to_string(m_nTotal)})));
}

// QDialog::reject is deliberately not called: it would end exec() while the writer is still at
// work on a file.
void CTagWriteProgress::reject() {
  // The file being written is finished first; the writer then closes the dialog.
  m_bCancelled = true;
  m_pCancel->setEnabled(false);
}

std::vector<CTagWriteDone> RunTagWrites(QWidget* parent, const std::vector<CTagWriteJob>& jobs,
                                        const CAudioOptions& options, const CStringTable& strings) {
  std::vector<CTagWriteDone> done(jobs.size());
  // An empty list gives an empty result, and a single job blocks the caller until it is written,
  // with no dialog and no way to stop it.
  if (jobs.size() <= 1) {
    for (std::size_t i = 0; i < jobs.size(); ++i) done[i] = WriteOne(jobs[i], options);
    return done;
  }
  CTagWriteProgress dialog(static_cast<int>(jobs.size()), strings, parent);
  // The writer reads the jobs and fills its own entries of `done`; the dialog hears of it by
  // queued calls, the last of which closes it, so that exec() returns once the writer is done.
  std::thread writer([&] {
    // The flag is looked at before each file. With five jobs and Cancel pressed during the second,
    // entries 0 and 1 are filled and entries 2 to 4 keep bTried false.
    for (std::size_t i = 0; i < jobs.size() && !dialog.Cancelled(); ++i) {
      done[i] = WriteOne(jobs[i], options);
      // Widgets may be touched on the interface thread alone, hence the queued call. It carries
      // its own copy of the count, since `i` may have moved on by the time it runs.
      QMetaObject::invokeMethod(
          &dialog, [&dialog, n = static_cast<int>(i + 1)] { dialog.SetDone(n); }, Qt::QueuedConnection);
    }
    // Posted after a stop as well, because nothing else closes the dialog. If the writer ends
    // before exec() has started, the call waits in the queue for the event loop.
    QMetaObject::invokeMethod(
        &dialog, [&dialog] { dialog.accept(); }, Qt::QueuedConnection);
  });
  dialog.exec();
  // The thread holds references to `done`, `jobs` and `dialog`, so it must have ended before any
  // of them goes out of scope.
  writer.join();
  return done;
}

CRecordTagWrites WriteRecordTags(QWidget* parent, const std::vector<CAudioFile*>& records,
                                 const std::function<CTagValues(const CAudioFile&)>& valuesFor,
                                 const CStringTable& strings, IReporter& reporter, EditKind kind) {
  CRecordTagWrites outcome;
  std::vector<CTagWriteJob> jobs;
  std::vector<CMp3File*> written;
  std::vector<std::string> failures;
  // Ends up as the options of the last MPEG record on disk, used for the whole batch; null means
  // that no job was made.
  const CAudioOptions* options = nullptr;
  for (CAudioFile* record : records) {
    auto* mp3 = dynamic_cast<CMp3File*>(record);
    if (mp3 == nullptr || !mp3->IsOnDisk()) {
      if (record->WriteTag(valuesFor(*record)) == 0)
        failures.push_back(strings.Get(kStringTagWriteFailed));
      else
        outcome.changes.push_back(CFileChange::Retagged(*record));
      continue;
    }
    options = &mp3->Options();
    jobs.push_back({mp3->m_strLocation, mp3->m_strFileName, valuesFor(*mp3), mp3->TagFields()});
    // Grows in step with `jobs`, so that result i belongs to written[i].
    written.push_back(mp3);
  }
  if (options != nullptr) {
    std::vector<CTagWriteDone> done = RunTagWrites(parent, jobs, *options, strings);
    for (std::size_t i = 0; i < done.size(); ++i) {
      if (!done[i].bTried) continue;  // stopped before it
      if (!done[i].result.Ok()) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(written[i]->GetFilePath()));
        failures.push_back(TagWriteMessage(done[i].result, name.toStdString(), strings));
        continue;
      }
      // The record takes the new tags first, so that the change built from it below sees them.
      if (done[i].fresh) written[i]->TakeTagsOf(*done[i].fresh);
      outcome.changes.push_back(CFileChange::Retagged(*written[i]).Undoable(kind, done[i].result.undo));
    }
  }
  if (failures.size() == 1) {
    reporter.ShowMessage(failures.front(), IReporter::Icon::Warning);
  } else if (!failures.empty()) {
    std::string text = ReplaceArgs(strings.Get(kStringTagFailures),
                                   {std::to_string(failures.size()), std::to_string(records.size())});
    // With 12 failures among 40 records the heading gets 12 and 40, ten reasons follow, and "..."
    // stands for the other two.
    for (std::size_t i = 0; i < failures.size() && i < kListedFailures; ++i) {
      // The reason alone, without the first line every message shares.
      const std::string& failure = failures[i];
      const std::size_t line = failure.find('\n');
      text += "\n" + (line == std::string::npos ? failure : failure.substr(line + 1));
    }
    if (failures.size() > kListedFailures) text += "\n...";
    reporter.ShowMessage(text, IReporter::Icon::Warning);
  }
  // Jobs skipped by a stop are not counted as failures.
  outcome.nFailures = static_cast<int>(failures.size());
  return outcome;
}

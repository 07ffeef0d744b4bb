#pragma once

#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/Id3v1Tag.h"
#include "audio/TagWrite.h"
#include "catalogue/FileChange.h"

class CAudioFile;
class CAudioOptions;
class CMp3File;
class IReporter;
class CStringTable;
class QLabel;
class QProgressBar;
class QPushButton;

// The tag write of one file, as the thread that writes it takes it: copies only, so that the
// records it comes from are read and changed on the interface thread alone.
struct CTagWriteJob {
  std::string strFolder;
  std::string strFileName;
  CTagValues values;
  CId3v1Fields fallback;  // the record's values, for a file without ID3v1 tag
};

// What became of a job: not tried (a stop came first), failed (why), or written, with the file's
// record read again afterwards.
struct CTagWriteDone {
  bool bTried = false;
  CTagWriteResult result;
  std::unique_ptr<CMp3File> fresh;
};

// Writes `jobs` in order (WriteMp3Tags, then the file read again with `options`). One job runs
// here; several run on a thread of their own behind a modal progress dialog whose Cancel stops
// them after the file being written (never in the middle of a file), so that the window goes on
// drawing meanwhile. Returns one entry a job.
std::vector<CTagWriteDone> RunTagWrites(QWidget* parent, const std::vector<CTagWriteJob>& jobs,
                                        const CAudioOptions& options, const CStringTable& strings);

// What WriteRecordTags did: how many records failed, and the change of each record written, for
// the change path (ApplyFileChanges) to take to the catalogue and keep for Edit > Undo.
struct CRecordTagWrites {
  int nFailures = 0;
  std::vector<CFileChange> changes;
};

// Writes the tags of `records` (the values of each from `valuesFor`) with RunTagWrites, updates
// the records written to what their files now hold, and tells the failures in one warning:
// string 126 and why for one file; string 258 and the reason for each (the first ten) for several.
// A record that is no MPEG file fails as its WriteTag does. The changes of the records written
// are the command `kind`'s, each with what its write replaced, to be undone as one step.
CRecordTagWrites WriteRecordTags(QWidget* parent, const std::vector<CAudioFile*>& records,
                                 const std::function<CTagValues(const CAudioFile&)>& valuesFor,
                                 const CStringTable& strings, IReporter& reporter, EditKind kind);

// The dialog of RunTagWrites: "Writing the tags: %1 of %2 files" (string 257, or the string
// `progressText`), a bar, Cancel.
class CTagWriteProgress : public QDialog {
public:
  CTagWriteProgress(int total, const CStringTable& strings, QWidget* parent = nullptr,
                    int progressText = kStringTagProgress);
  // `done` of the files written or tried.
  void SetDone(int done);
  QProgressBar* Bar() const { return m_pBar; }
  QPushButton* CancelButton() const { return m_pCancel; }
  bool Cancelled() const { return m_bCancelled.load(); }

protected:
  void reject() override;  // Cancel and Escape: stop after the current file; the dialog waits

private:
  const CStringTable& m_strings;
  int m_nTotal;
  int m_nProgressText;
  QLabel* m_pLabel;
  QProgressBar* m_pBar;
  QPushButton* m_pCancel;
  std::atomic<bool> m_bCancelled{false};  // read by the writer's thread
};

/*
 * Keeps undo steps for tag edits and renames, newest last, and takes single files back. Record
 * turns a batch of changes into one step holding, per file, its path, its old path or earlier
 * tags, and its state on disk at that moment. TakeLast hands out the newest step and PutBack
 * appends one again. UndoFile reverses one file, refusing when its state no longer matches the
 * stored one, which Restamp can renew.
 */
#include "catalogue/ChangeHistory.h"

#include <algorithm>
#include <cerrno>

#include "audio/AudioFile.h"
#include "audio/Mp3File.h"
#include "audio/TagWrite.h"

std::size_t CUndoStep::HeldBytes() const {
  std::size_t bytes = sizeof(CUndoStep);
  for (const CUndoFile& file : m_files) {
    bytes += sizeof(CUndoFile) + file.m_strPath.size() + file.m_strOldPath.size();
    if (file.m_pTags) bytes += file.m_pTags->HeldBytes();
  }
  return bytes;
}

void CChangeHistory::Record(std::span<const CFileChange> changes) {
  CUndoStep step;
  for (const CFileChange& change : changes) {
    if (change.m_eEdit == EditKind::None || change.m_pRecord == nullptr) continue;
    const bool rename = change.m_eKind == CFileChange::Kind::Renamed;
    // A retag without its earlier tags could not be reversed, so it gets no entry.
    if (!rename && (change.m_eKind != CFileChange::Kind::Retagged || !change.m_pTagsBefore)) continue;
    CUndoFile file;
    file.m_strPath = change.m_pRecord->GetFilePath();
    file.m_strOldPath = change.m_strOldPath;
    // A file gone by now has nothing to take back.
    if (!GetFileInfo(file.m_strPath, file.m_left)) continue;
    if (!rename) file.m_pTags = change.m_pTagsBefore;
    // The first file actually kept names the step's kind; skipped changes have no say.
    if (step.m_files.empty()) step.m_eKind = change.m_eEdit;
    step.m_files.push_back(std::move(file));
  }
  if (step.m_files.empty()) return;
  m_steps.push_back(std::move(step));
  Trim();
}

// Needs at least one step: back() on an empty vector is undefined.
CUndoStep CChangeHistory::TakeLast() {
  CUndoStep step = std::move(m_steps.back());
  m_steps.pop_back();
  return step;
}

void CChangeHistory::PutBack(CUndoStep step) {
  if (step.m_files.empty()) return;
  m_steps.push_back(std::move(step));
  Trim();
}

void CChangeHistory::Restamp(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    // The latest step that left the file where it is: the one an undo reaches next.
    for (auto step = m_steps.rbegin(); step != m_steps.rend(); ++step) {
      auto found = std::find_if(step->m_files.begin(), step->m_files.end(),
                                [&path](const CUndoFile& file) { return file.m_strPath == path; });
      if (found == step->m_files.end()) continue;
      CFileInfo now;
      // If the file can't be read, the old state stays. Either way the search ends here, so older
      // steps naming this path keep theirs.
      if (GetFileInfo(path, now)) found->m_left = now;
      break;
    }
  }
}

void CChangeHistory::Trim() {
  std::size_t held = 0;
  for (const CUndoStep& step : m_steps) held += step.HeldBytes();
  // The newest step stays, whatever it holds: the user's last command can always be undone.
  while (m_steps.size() > 1 && (m_steps.size() > kMaxSteps || held > kMaxHeldBytes)) {
    // Subtract before erasing, while the step can still be measured.
    held -= m_steps.front().HeldBytes();
    m_steps.erase(m_steps.begin());
  }
}

CUndoneFile UndoFile(const CUndoFile& file, const CAudioOptions& options) {
  CUndoneFile undone;
  const auto result = [&undone](CUndoneFile::Result r, int code = 0) {
    // Moves `undone` out, so it may run only once per call, after the record is set.
    undone.eResult = r;
    undone.nErrno = code;
    return std::move(undone);
  };
  if (file.m_pTags) {
    const CTagRestore restored = RestoreMp3Tags(file.m_strPath, *file.m_pTags, file.m_left);
    if (restored.eResult == TagRestoreResult::ChangedSince) return result(CUndoneFile::Result::ChangedSince);
    if (restored.eResult == TagRestoreResult::Failed)
      return result(CUndoneFile::Result::Failed, restored.nErrno);
  } else {
    CFileInfo now;
    if (!GetFileInfo(file.m_strPath, now) || !SameFileState(now, file.m_left))
      return result(CUndoneFile::Result::ChangedSince);
    // Never over another file: one that took the old name since keeps it.
    if (!RenameNoReplace(file.m_strPath, file.m_strOldPath))
      return result(CUndoneFile::Result::Failed, errno);
  }
  // A retagged file stayed in place; a renamed one is back at its old path.
  const std::string& path = file.m_pTags ? file.m_strPath : file.m_strOldPath;
  const std::size_t slash = path.rfind('/');
  auto record = std::make_unique<CMp3File>(options);
  // For "/m/a.mp3" the slash is at 2, giving "/m" and "a.mp3".
  record->Load(path.substr(0, slash), path.substr(slash + 1), "");
  undone.m_pRecord = std::move(record);
  return result(CUndoneFile::Result::Restored);
}

#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "catalogue/FileChange.h"
#include "platform/FileIo.h"

class CAudioFile;
class CAudioOptions;
struct CTagUndo;

// One file of an undo step: where the change left it, where it was, how it was left, and for a
// tag change what the write replaced.
struct CUndoFile {
  std::string m_strPath;                    // the file as the change left it
  std::string m_strOldPath;                 // where it was before (the same for a tag change)
  CFileInfo m_left;                         // its status once changed: another change since shows in it
  std::shared_ptr<const CTagUndo> m_pTags;  // a tag change; null for a rename
};

// One command's changes (a batch is one step), the newest file last.
struct CUndoStep {
  EditKind m_eKind = EditKind::None;
  std::vector<CUndoFile> m_files;
  // The bytes the step keeps in memory.
  std::size_t HeldBytes() const;
};

// The user's changes of tags and names, newest last, that Edit > Undo takes back one step at a
// time within the running program. The catalogue's change path (CCatalogue::ApplyFileChanges)
// records each batch of changes a command of the user made; nothing else is recorded. What a
// step holds of a tag change is the tag bytes the write replaced, told against those it left
// (CTagUndo), never the file. The oldest steps go past kMaxSteps steps or kMaxHeldBytes bytes.
class CChangeHistory {
public:
  static constexpr std::size_t kMaxSteps = 100;
  static constexpr std::size_t kMaxHeldBytes = 64u << 20;

  // One step of the changes of `changes` that a command made (m_eEdit): its renames, and its tag
  // changes that carry what they replaced; the files' status is taken now, as the changes left
  // them. Nothing when there is none.
  void Record(std::span<const CFileChange> changes);
  bool IsEmpty() const { return m_steps.empty(); }
  std::size_t StepCount() const { return m_steps.size(); }
  // The step Edit > Undo would take back; null when there is none.
  const CUndoStep* Last() const { return m_steps.empty() ? nullptr : &m_steps.back(); }
  // Takes the last step out, to be undone.
  CUndoStep TakeLast();
  // Puts back a step, or what was left of one (an undo stopped half-way), as the last one.
  void PutBack(CUndoStep step);
  // The files at `paths` were put back as an earlier step left them: that step's record of them
  // takes their status now, so that it can be undone in turn.
  void Restamp(const std::vector<std::string>& paths);

private:
  void Trim();

  std::vector<CUndoStep> m_steps;
};

// What undoing one file of a step came to.
struct CUndoneFile {
  enum class Result { NotTried, Restored, ChangedSince, Failed } eResult = Result::NotTried;
  int nErrno = 0;
  // With Restored: the file's record read again where it now is, for the change path.
  std::unique_ptr<CAudioFile> m_pRecord;
};

// Undoes one file of a step (from any thread: files only, no catalogue): its tags put back
// (RestoreMp3Tags) or its old name given back (never over another file), when it is as the change
// left it; a file changed since by anyone else is left alone. The file is then read again with
// `options`.
CUndoneFile UndoFile(const CUndoFile& file, const CAudioOptions& options);

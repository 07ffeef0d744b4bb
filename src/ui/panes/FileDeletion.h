#pragma once

#include <string>
#include <vector>

class CStringTable;
class IReporter;

// The deletion of files from a pane, as its question tells it: each file to the desktop's trash
// where the settings say so and its file system has one, else for good.
struct CDeletion {
  std::vector<std::string> m_paths;
  std::vector<char> m_toTrash;  // by path
  std::string m_strQuestion;
  // A file deleted for good cannot be taken back: a stray Enter must not say yes to that.
  bool m_bDefaultNo = true;
};

// The deletion of `paths` (several: the selection, "the selected files" in the question). With
// `toTrash` (the setting "DeleteToTrash"), each file whose file system has a trash goes there:
// string 284 (one file) or 285 asks; where some have none, string 286 says how many will be
// deleted for good. Without it, or where no file has a trash, strings 161 and 162 ask, as for
// every permanent deletion.
CDeletion PlanDeletion(std::vector<std::string> paths, bool toTrash, const CStringTable& strings);
// Asks the deletion's question; whether the user said yes.
bool AskDeletion(const CDeletion& deletion, IReporter& reporter);

// Carries out the deletion: which files are gone (by path), and for those left where they were
// because the trash refused them, one warning (string 287, a line each, the first ten). A file
// to delete for good that the system refuses stays, without a word, as the first design had it.
std::vector<char> CarryOutDeletion(const CDeletion& deletion, const CStringTable& strings,
                                   IReporter& reporter);

inline constexpr int kStringDeleteOne = 161;      // "Are you sure you want to delete the file '%1' ?..."
inline constexpr int kStringDeleteSeveral = 162;  // "Are you sure you want to delete all selected files ?..."
inline constexpr int kStringTrashOne = 284;       // "Move the file '%1' to the trash?"
inline constexpr int kStringTrashSeveral = 285;   // "Move the %1 selected files to the trash?"
inline constexpr int kStringTrashSomeForGood = 286;  // "... %2 of them ... deleted definitively."
inline constexpr int kStringTrashFailures = 287;     // "These files could not be moved to the trash..."

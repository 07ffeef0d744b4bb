/*
 * Deletes files in three steps: a plan marks each path for the trash or for permanent removal and
 * chooses the question, the user answers it, and the plan is then carried out path by path. One
 * CDeletion passes through all three, so the files treated are those the question was about. The
 * last step does not look at the answer, so the caller must stop on a no.
 */
#include "ui/panes/FileDeletion.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/FileIo.h"
#include "player/DesktopTrash.h"
#include "resources/StringTable.h"
#include "settings/Reporter.h"

namespace {

constexpr std::size_t kListedFailures = 10;

// lstat looks at a symbolic link itself, so a link whose target is missing still counts as there.
bool PathExists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace

CDeletion PlanDeletion(std::vector<std::string> paths, bool toTrash, const CStringTable& strings) {
  CDeletion deletion;
  deletion.m_paths = std::move(paths);
  const std::size_t count = deletion.m_paths.size();
  // 0 means deleted for good, so without `toTrash` the marks are already right.
  deletion.m_toTrash.assign(count, 0);
  if (toTrash) {
    for (std::size_t i = 0; i < count; ++i)
      deletion.m_toTrash[i] = CanMoveToTrash(deletion.m_paths[i]) ? 1 : 0;
  }
  const auto trashed =
      static_cast<std::size_t>(std::count(deletion.m_toTrash.begin(), deletion.m_toTrash.end(), 1));
  // This also takes an empty list, which gets the plural question and never reaches front().
  if (trashed == 0) {
    deletion.m_strQuestion = count == 1 ? ReplaceArg1(strings.Get(kStringDeleteOne), deletion.m_paths.front())
                                        : strings.Get(kStringDeleteSeveral);
    return deletion;
  }
  if (trashed == count) {
    deletion.m_strQuestion = count == 1
                                 ? ReplaceArg1(strings.Get(kStringTrashOne), deletion.m_paths.front())
                                 : ReplaceArg1(strings.Get(kStringTrashSeveral), std::to_string(count));
    // Nothing is lost: the trash gives every file back.
    deletion.m_bDefaultNo = false;
    return deletion;
  }
  // For 5 files of which 3 have a trash, %1 is 5 and %2 is 2; No stays the default because those 2
  // are lost.
  deletion.m_strQuestion = ReplaceArgs(strings.Get(kStringTrashSomeForGood),
                                       {std::to_string(count), std::to_string(count - trashed)});
  return deletion;
}

bool AskDeletion(const CDeletion& deletion, IReporter& reporter) {
  return deletion.m_bDefaultNo ? reporter.AskYesNoDefaultNo(deletion.m_strQuestion)
                               : reporter.AskYesNo(deletion.m_strQuestion);
}

std::vector<char> CarryOutDeletion(const CDeletion& deletion, const CStringTable& strings,
                                   IReporter& reporter) {
  std::vector<char> gone(deletion.m_paths.size(), 0);
  std::vector<std::string> refused;
  for (std::size_t i = 0; i < deletion.m_paths.size(); ++i) {
    const std::string& path = deletion.m_paths[i];
    if (deletion.m_toTrash[i]) {
      const CTrashOutcome outcome = MoveToTrash(path);
      // Never deleted for good in its place: the user was told it would go to the trash.
      if (!outcome.Trashed()) refused.push_back(path + ": " + outcome.strReason);
    } else {
      (void)DeleteFile(path);
    }
    // A file still there after a failed deletion keeps its place, so that no one claims it gone.
    gone[i] = PathExists(path) ? 0 : 1;
  }
  if (!refused.empty()) {
    std::string text = strings.Get(kStringTrashFailures);
    // With 12 refusals, ten are listed and a line of dots follows; with exactly ten there are no
    // dots.
    for (std::size_t i = 0; i < refused.size() && i < kListedFailures; ++i) text += "\n" + refused[i];
    if (refused.size() > kListedFailures) text += "\n...";
    reporter.ShowMessage(text, IReporter::Icon::Warning);
  }
  return gone;
}

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Paths.h"  // DefaultPrivateFolder, where the temporary playlist lives
#include "player/DesktopLauncher.h"
#include "resources/StringTable.h"
#include "settings/Reporter.h"

class CAudioFile;

// Handing files to the user's player. The program plays nothing itself.

enum class PlayerKind : int { Play = 0, Enqueue = 1 };

// String numbers of the hand-over's messages.
enum : int {
  IDS_PLAYER_VERB_UNSUPPORTED = 133,  // "Your player doesn't support the command : '%1'."
  IDS_PLAYER_NEEDS_M3U = 134,         // "For multiple selections, your player should accept 'M3U' ..."
  IDS_PLAYER_NO_ASSOCIATION = 135,    // "No association found between 'MP3' files and a player, ..."
  IDS_PLAYER_FILE_NOT_FOUND = 157,    // "File  '%1' not found !\nDo you want to refresh ...?"
};

inline constexpr std::string_view kTemporaryPlaylistName = "~playlst.m3u";

// What SendToPlayer needs from the program. The reporter stands for the owner window: its
// message boxes belong to the pane that issued the command.
struct CPlayerContext {
  CPlayerContext(const CStringTable& stringTable, IReporter& messageReporter,
                 IDesktopLauncher& playerLauncher)
      : strings(stringTable), reporter(messageReporter), launcher(playerLauncher) {}

  const CStringTable& strings;
  IReporter& reporter;
  IDesktopLauncher& launcher;
  std::string strCommandPlay = "Play";        // "CommandPlay" of "AdvancedOptions"
  std::string strCommandEnqueue = "Enqueue";  // "CommandEnqueue" of "AdvancedOptions"
  // The private folder that holds the temporary playlist; empty for DefaultPrivateFolder().
  std::string strPrivateFolder;
};

enum class SendResult {
  Ignored,             // the kind was neither play nor enqueue: nothing was done
  Launched,            // the launcher accepted the request
  LaunchFailed,        // the launcher refused; the kind's message was shown
  FileMissingRefresh,  // the one file was missing; the user answered Yes to refreshing
  FileMissing,         // the one file was missing; the user answered No
};

// Hands `entryPaths` (the records' playlist paths, GetEntryPath, in the order the player is to
// get them) to the player:
// - kind 0 carries out the verb strCommandPlay, kind 1 strCommandEnqueue; any other kind does
//   nothing at all (SendResult::Ignored);
// - the temporary playlist "~playlst.m3u" of the private folder is rewritten on every call, one
//   path a line (LF), nothing else, also for a single path;
// - exactly one path: when a file or folder exists there, or it is a URL (IsUrl), the verb
//   is carried out on it (failure: string 135 for play, 133 for enqueue, with the verb, as a
//   warning); otherwise string 157 with the path is asked (Yes/No) and nothing is launched;
// - any other number of paths: the verb is carried out on the temporary playlist (failure:
//   string 134 for play, 133 for enqueue, as a warning).
// The temporary playlist's write failures are not reported; the playlist is then handed over as
// it is. When the private folder cannot be made safe (it is not a folder owned by the user, or is
// a symbolic link), nothing is written or handed over there and the several-files message shows.
SendResult SendPathsToPlayer(const CPlayerContext& context, PlayerKind kind,
                             const std::vector<std::string>& entryPaths);
// SendPathsToPlayer for records (the caller owns them; they are only read): their GetEntryPath(),
// in list order. Every pane's play and enqueue ends here.
SendResult SendToPlayer(const CPlayerContext& context, PlayerKind kind,
                        const std::vector<const CAudioFile*>& files);

// Makes sure `folder` (its parent must exist) is a folder of the user's own with mode 0700, not a
// symbolic link, creating it when absent, then creates or empties `name` in it without following
// a symbolic link and writes `content`. False when the folder is not safe or the write failed.
bool WritePrivateFile(const std::string& folder, std::string_view name, std::string_view content,
                      bool* folderSafe = nullptr);

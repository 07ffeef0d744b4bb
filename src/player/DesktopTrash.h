#pragma once

#include <string>

// The desktop's trash (the freedesktop trash, through GIO): where deleted files go, so that the
// user can take them back, unless the settings keep deletions permanent.

enum class TrashResult : int {
  Trashed = 0,
  NoTrash,  // the file's file system has no trash this user may use: nothing was done
  Failed,   // anything else (the file gone, no room, no permission): the file is where it was
};

struct CTrashOutcome {
  TrashResult eResult = TrashResult::Trashed;
  std::string strReason;  // with Failed and NoTrash: the system's words, to show
  bool Trashed() const { return eResult == TrashResult::Trashed; }
};

// Whether the file at `path` can be moved to a trash: the home trash for a file on the home
// folder's file system, else one at the top of its mount that this user may use (GIO's
// "access::can-trash"). False for a file that cannot be reached, and on a file system GIO keeps
// to the system (a tmpfs such as /dev/shm).
bool CanMoveToTrash(const std::string& path);

// Moves the file at `path` to its trash (g_file_trash), with the note the trash keeps to put it
// back. NoTrash where its file system has none (G_IO_ERROR_NOT_SUPPORTED).
CTrashOutcome MoveToTrash(const std::string& path);

// The home trash GIO uses in this process ("$XDG_DATA_HOME/Trash"); GLib reads the environment
// once, at its first use.
std::string HomeTrashFolder();

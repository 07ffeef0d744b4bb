/*
 * Asks GIO whether a file can go to the trash, moves it there, and names the home trash folder.
 * The functions share no state, and MoveToTrash does not consult CanMoveToTrash first: its own
 * outcome tells what happened.
 */
#include "player/DesktopTrash.h"

#include <gio/gio.h>

#include <memory>

namespace {

struct CUnref {
  void operator()(void* p) const { g_object_unref(p); }
};
using CFilePtr = std::unique_ptr<GFile, CUnref>;

CFilePtr FileOf(const std::string& path) {
  return CFilePtr(g_file_new_for_path(path.c_str()));
}

}  // namespace

bool CanMoveToTrash(const std::string& path) {
  const CFilePtr file = FileOf(path);
  GError* error = nullptr;
  // A symbolic link is asked about itself, not about the file it points to.
  GFileInfo* info = g_file_query_info(file.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH,
                                      G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &error);
  if (info == nullptr) {
    if (error != nullptr) g_error_free(error);
    return false;
  }
  const bool can = g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH);
  g_object_unref(info);
  return can;
}

CTrashOutcome MoveToTrash(const std::string& path) {
  const CFilePtr file = FileOf(path);
  GError* error = nullptr;
  CTrashOutcome outcome;
  // A fresh outcome already says Trashed, with no reason.
  if (g_file_trash(file.get(), nullptr, &error)) return outcome;
  outcome.eResult = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED)
                        ? TrashResult::NoTrash
                        : TrashResult::Failed;
  if (error != nullptr) {
    // The message is copied because freeing the error frees it.
    outcome.strReason = error->message;
    g_error_free(error);
  }
  return outcome;
}

std::string HomeTrashFolder() {
  const char* data = g_get_user_data_dir();
  return std::string(data != nullptr ? data : "") + "/Trash";
}

#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/FileIo.h"

// Where the program's files live on a Linux desktop (the XDG base-directory rules). Folders come
// without a trailing "/" (the root stays "/"). Each call reads the environment afresh.

// $HOME when set and not empty, else the home folder of the user's account, else "/".
std::string HomeFolder();

// $XDG_CONFIG_HOME when it is an absolute path, else HomeFolder() + "/.config".
std::string ConfigHome();

// The settings file "melodrome.ini", shared by the program, the command-line companion and the
// installer: $MELODROME_INI when set and not empty, else ConfigHome() + "/melodrome/melodrome.ini".
// The folder is not created here; the first write of a setting creates it.
std::string SettingsFilePath();

// The user's music folder as `xdg-user-dir MUSIC` gives it, read from ConfigHome() +
// "/user-dirs.dirs" without running a program (else $XDG_MUSIC_DIR), when that folder exists;
// else HomeFolder().
std::string DefaultMusicFolder();

// The value of XDG_MUSIC_DIR in the text of a user-dirs.dirs file (a shell fragment: the last
// assignment wins; double quotes with backslash escapes, single quotes or a bare word; "$HOME" and
// "${HOME}" stand for `home`; a relative path is taken from `home`), or an empty text when the
// file does not set it or sets it empty.
std::string MusicFolderFromUserDirs(std::string_view userDirsText, std::string_view home);
// The same for any folder `variable` of that file ("XDG_DESKTOP_DIR").
std::string UserDirFromUserDirs(std::string_view userDirsText, std::string_view variable,
                                std::string_view home);

// The user's desktop folder, where desktops show the files as icons: XDG_DESKTOP_DIR as for the
// music folder, else HomeFolder() + "/Desktop"; empty when that folder does not exist or is the
// home folder itself (how xdg-user-dirs says that there is no desktop folder).
std::string DesktopFolder();
// The desktop folder that DesktopFolder() looks for, there or not; empty when it is turned off.
std::string DesktopFolderSetting();

// $XDG_DATA_HOME when it is an absolute path, else HomeFolder() + "/.local/share": among others
// the folder of the user's own desktop entries ("/applications").
std::string DataHome();

// $XDG_CACHE_HOME (when absolute, else HomeFolder() + "/.cache") + "/melodrome": where a cache
// goes for an address whose folder cannot be written.
std::string CacheFolder();

// The folder of the running program (from /proc/self/exe), or an empty text when unknown.
std::string RunningProgramFolder();

// `path` without its last "/" and what follows: "/a/b" gives "/a", "/a" gives "/", "b" gives ".".
std::string ParentFolder(std::string_view path);

// For a program in a "bin" folder ("/usr/bin", "/home/me/.local/bin/"), the folder above it with a
// trailing "/" ("/usr/", "/" for "/bin"): the prefix under which an install keeps its "share"
// folder. Empty for any other folder.
std::string InstallPrefixOf(std::string_view programFolder);

// Creates `folder` and every missing folder above it, each new one with `mode` less the umask
// (0700 by default: the XDG rule for the user's own folders). True when `folder` is a folder
// afterwards; else errno tells why (ENOTDIR when a file stands where a folder should).
bool CreateFolders(const std::string& folder, mode_t mode = 0700);

// The folder for the program's private per-user files (the temporary playlist, the cache locks):
// $XDG_RUNTIME_DIR/melodrome when XDG_RUNTIME_DIR names an existing absolute folder, else
// "melodrome-UID" in $TMPDIR (default /tmp).
std::string DefaultPrivateFolder();

// Opens `folder` as the user's private folder: created with mode 0700 when absent (its parent
// must exist); refused (not open) when it is a symbolic link or someone else's; its mode is
// narrowed to 0700 when it is ours.
CFileHandle OpenPrivateFolder(const std::string& folder);

// `path` made absolute against the working folder ($PWD when it is that folder): empty and "."
// parts dropped, no trailing "/". The part up to the last ".." is resolved by the kernel
// (realpath), so the result names the file the system opens for `path`; the parts after it stay
// as typed, symbolic links unresolved, so the result names the file the way a search that went
// through the same folders names it.
std::string AbsolutePath(std::string_view path);

// Whether `folder` is `base` or lies below it, either of them given with or without a trailing
// "/" ("/Music" is not above "/Musical"), compared byte for byte. An empty folder is under nothing, an empty
// base holds nothing.
bool IsUnderFolder(std::string_view folder, std::string_view base);

// Whether `text` begins with a URL scheme followed by "://" ("https://", "HTTP://", "rtsp://"):
// a letter, then letters, digits, "+", "-" or ".", in any case. A scheme of one letter is a
// Windows drive ("C://music"), not a URL; "http:song.mp3" names a file.
bool IsUrl(std::string_view text);
// Whether `folder` is what a URL leaves before its last "/": a URL, or "scheme:/" alone (the
// folder of "http://host.mp3"), so that folder + "/" + name gives the URL back.
bool IsUrlFolder(std::string_view folder);

// The "file://" address of the absolute path `path`, built from its bytes: letters, digits,
// "-._~" and the separators "/" stand as they are, every other byte (a blank, "#", "%", "?", the
// bytes of a name that is not ASCII) is written %XX, so that a browser opens that very file.
std::string FileUrl(std::string_view path);

// `name` followed by `extension` (".m3u"), unless it already ends with it in any letter case:
// the name a user typed in a save dialog whose chosen type has that extension.
std::string WithExtension(std::string_view name, std::string_view extension);

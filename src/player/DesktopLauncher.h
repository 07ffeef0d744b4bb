#pragma once

#include <string>
#include <string_view>
#include <vector>

// Carries out a player verb on one file or URL, the way this desktop does it: no shell ever sees
// the file name; every program is started from an argument vector.
class IDesktopLauncher {
public:
  virtual ~IDesktopLauncher() = default;
  // Carries out `verb` on `target` (a path, or a URL: IsUrl, any scheme). True when a
  // program was started; false when no way to carry out the verb was found or the start failed.
  // Does not wait for the program.
  virtual bool CarryOutVerb(std::string_view verb, const std::string& target) = 0;
};

// The desktop's associations through GIO:
// 1. A verb holding a field code (%f, %F, %u, %U) is a command line of its own: it is split into
//    words (desktop-entry quoting) and run with the target in place of the code; no association
//    is needed.
// 2. Otherwise the default application for the target's type (MimeTypeForTarget) is asked:
//    verb "Play" or "open" (any case) launches it with the target; any other verb runs its
//    desktop action whose id or name equals the verb (any case), the action's Exec line expanded
//    with the target; else, for verb "Enqueue" (any case), a known player is started with its
//    enqueue switch (KnownEnqueueSwitches).
// The associations are read by GIO once per process and then cached by it.
class CGioDesktopLauncher final : public IDesktopLauncher {
public:
  bool CarryOutVerb(std::string_view verb, const std::string& target) override;
};

// The MIME type the default application is looked up for: by the extension, without regard to
// case (".mp3" audio/mpeg, ".m3u" audio/x-mpegurl, ".pls" audio/x-scpls, ".wma" audio/x-ms-wma);
// anything else is handed over as audio/mpeg, the type the program's files are.
std::string MimeTypeForTarget(std::string_view target);

// True when `verb` holds one of the field codes %f, %F, %u, %U.
bool VerbIsCommandLine(std::string_view verb);

// The enqueue switches of a known player, by the base name of its program ("audacious" gives
// {"-e"}, "vlc" {"--one-instance", "--playlist-enqueue"}, ...); empty for an unknown program.
std::vector<std::string> KnownEnqueueSwitches(std::string_view program);

// Expands the field codes of the words of a desktop-entry command line for one target:
// %f and %F become `target`; %u and %U become `targetUri`; %c becomes `name`; %k `desktopFile`;
// %i, as a word of its own, becomes the two words "--icon" and `icon` (nothing when `icon` is
// empty); "%%" becomes "%"; the deprecated and unknown codes are removed. A word that was only a
// removed code is dropped. `usedTarget` is set when a target code was found.
std::vector<std::string> ExpandFieldCodes(const std::vector<std::string>& words, const std::string& target,
                                          const std::string& targetUri, const std::string& name,
                                          const std::string& icon, const std::string& desktopFile,
                                          bool* usedTarget = nullptr);

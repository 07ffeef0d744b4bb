// GLib and Qt headers clash; this file stays free of Qt.
#include "player/DesktopLauncher.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <array>
#include <memory>

#include "platform/Paths.h"

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so the GLib results held this way may
// be null without a check here.
struct CGFree {
  void operator()(void* p) const { g_free(p); }
};
struct CGUnref {
  void operator()(void* p) const { g_object_unref(p); }
};
struct CGStrvFree {
  void operator()(char** p) const { g_strfreev(p); }
};
struct CGKeyFileFree {
  void operator()(GKeyFile* p) const { g_key_file_free(p); }
};
using CGCharPtr = std::unique_ptr<char, CGFree>;
template <class T>
using CGObjectPtr = std::unique_ptr<T, CGUnref>;

// Case folding rather than ASCII lowering, so letters outside ASCII match too. The sizes are
// passed on because a view need not end in a null. No Unicode normalization is done: a composed
// and a decomposed accent stay different.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  CGCharPtr fa(g_utf8_casefold(a.data(), static_cast<gssize>(a.size())));
  CGCharPtr fb(g_utf8_casefold(b.data(), static_cast<gssize>(b.size())));
  return fa && fb && std::string_view(fa.get()) == std::string_view(fb.get());
}

std::string UriOf(const std::string& target) {
  if (IsUrl(target)) return target;
  CGObjectPtr<GFile> file(g_file_new_for_path(target.c_str()));
  CGCharPtr uri(g_file_get_uri(file.get()));
  return uri ? std::string(uri.get()) : target;
}

// "/usr/bin/vlc" gives "vlc", a bare "vlc" stays as it is, and a path ending in "/" gives an empty
// string.
std::string BaseName(std::string_view program) {
  std::size_t slash = program.rfind('/');
  return std::string(slash == std::string_view::npos ? program : program.substr(slash + 1));
}

// Splits a command line by the desktop-entry quoting rules. No shell runs it.
bool SplitWords(const std::string& line, std::vector<std::string>* words) {
  int argc = 0;
  char** argv = nullptr;
  // Handles quotes and backslashes but expands no variables or wildcards. An unmatched quote or a
  // line without words fails here, before there is a vector to own.
  if (!g_shell_parse_argv(line.c_str(), &argc, &argv, nullptr)) return false;
  // The words are copied out below, after which the owner frees GLib's vector along with its
  // strings.
  std::unique_ptr<char*, CGStrvFree> owner(argv);
  words->assign(argv, argv + argc);
  return !words->empty();
}

// True means that the program could be started, not that it accepted its arguments or did its
// work.
bool Spawn(const std::vector<std::string>& words) {
  if (words.empty()) return false;
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  // The pointers borrow the strings of `words`, which must stay unchanged until g_spawn_async
  // returns.
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  // The vector carries no length of its own: the null pointer marks its end.
  argv.push_back(nullptr);
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib detaches the child, so no zombie is left behind.
  GError* error = nullptr;
  gboolean ok =
      g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error);
  if (error != nullptr) g_error_free(error);
  return ok != FALSE;
}

// A URL goes over as a URI and a path as a GFile, so GIO makes whatever form the application's
// Exec line asks for.
bool LaunchDefault(GAppInfo* app, const std::string& target) {
  GError* error = nullptr;
  gboolean ok = FALSE;
  if (IsUrl(target)) {
    // A one-element list on the stack: value initialization leaves both links null. It borrows the
    // target's characters and must not be freed with g_list_free.
    GList uris{};
    uris.data = const_cast<char*>(target.c_str());
    ok = g_app_info_launch_uris(app, &uris, nullptr, &error);
  } else {
    CGObjectPtr<GFile> file(g_file_new_for_path(target.c_str()));
    GList files{};
    files.data = file.get();
    ok = g_app_info_launch(app, &files, nullptr, &error);
  }
  if (error != nullptr) g_error_free(error);
  return ok != FALSE;
}

// The desktop action of `app` whose id or shown name equals `verb`, without regard to case.
bool RunDesktopAction(GDesktopAppInfo* app, std::string_view verb, const std::string& target) {
  const gchar* const* actions = g_desktop_app_info_list_actions(app);
  if (actions == nullptr) return false;
  const char* found = nullptr;
  // The first action that matches wins, its id being compared before its shown name. `found`
  // points into the list `app` owns, so it is valid only while the caller holds `app`.
  for (const gchar* const* a = actions; *a != nullptr && found == nullptr; ++a) {
    if (EqualsIgnoringCase(*a, verb)) found = *a;
    CGCharPtr name(g_desktop_app_info_get_action_name(app, *a));
    if (found == nullptr && name && EqualsIgnoringCase(name.get(), verb)) found = *a;
  }
  if (found == nullptr) return false;

  // GIO launches actions without files, so the action's Exec line is expanded here.
  const char* path = g_desktop_app_info_get_filename(app);
  // An application not loaded from a desktop file has no path, hence no Exec line to read.
  if (path == nullptr) return false;
  std::unique_ptr<GKeyFile, CGKeyFileFree> keys(g_key_file_new());
  if (!g_key_file_load_from_file(keys.get(), path, G_KEY_FILE_NONE, nullptr)) return false;
  // The action's id names its key group: id "enqueue" is read from "[Desktop Action enqueue]".
  std::string group = std::string("Desktop Action ") + found;
  CGCharPtr exec(g_key_file_get_string(keys.get(), group.c_str(), "Exec", nullptr));
  if (!exec) return false;
  // The icon comes from the main group, not the action's. A missing one becomes an empty string
  // below, which makes %i expand to nothing.
  CGCharPtr icon(g_key_file_get_string(keys.get(), G_KEY_FILE_DESKTOP_GROUP, "Icon", nullptr));
  const char* name = g_app_info_get_name(G_APP_INFO(app));
  std::vector<std::string> words;
  if (!SplitWords(exec.get(), &words)) return false;
  return Spawn(ExpandFieldCodes(words, target, UriOf(target), name != nullptr ? name : "",
                                icon ? icon.get() : "", path));
}

}  // namespace

std::string MimeTypeForTarget(std::string_view target) {
  std::size_t dot = target.rfind('.');
  std::size_t slash = target.rfind('/');
  // The dot counts only after the last slash: in "/m/v1.2/song" it belongs to a folder, and the
  // default type is returned.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string_view ext = target.substr(dot + 1);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kTypes{{
        {"mp3", "audio/mpeg"},
        {"m3u", "audio/x-mpegurl"},
        {"pls", "audio/x-scpls"},
        {"wma", "audio/x-ms-wma"},
    }};
    for (const auto& [e, type] : kTypes) {
      // Sizes are compared first because the comparison reads only e.size() characters: without
      // that check "mp3x" would pass as "mp3".
      if (ext.size() == e.size() && g_ascii_strncasecmp(ext.data(), e.data(), e.size()) == 0) {
        return std::string(type);
      }
    }
  }
  return "audio/mpeg";
}

bool VerbIsCommandLine(std::string_view verb) {
  // Written as i + 1 < size because size - 1 would wrap around for an empty verb. A "%" at the
  // very end has no code after it and is passed over.
  for (std::size_t i = 0; i + 1 < verb.size(); ++i) {
    if (verb[i] != '%') continue;
    char c = verb[i + 1];
    if (c == 'f' || c == 'F' || c == 'u' || c == 'U') return true;
    // Skipping the second character keeps "%%f" from counting: it is a literal percent sign
    // followed by "f".
    ++i;  // "%%" and the other codes are not file codes
  }
  return false;
}

std::vector<std::string> KnownEnqueueSwitches(std::string_view program) {
  struct CPlayer {
    std::string_view program;
    std::vector<std::string> switches;
  };
  static const std::array<CPlayer, 9> kPlayers{{
      {"audacious", {"-e"}},
      {"vlc", {"--one-instance", "--playlist-enqueue"}},
      {"deadbeef", {"--queue"}},
      {"strawberry", {"-a"}},
      {"clementine", {"-a"}},
      {"qmmp", {"-e"}},
      {"totem", {"--enqueue"}},
      {"celluloid", {"--enqueue"}},
      {"gnome-mpv", {"--enqueue"}},
  }};
  std::string base = BaseName(program);
  // The match is exact, case included: "/usr/bin/vlc" is found, "VLC" is not. CarryOutVerb takes
  // an empty result as having no way to enqueue.
  for (const CPlayer& player : kPlayers) {
    if (player.program == base) return player.switches;
  }
  return {};
}

// Works on words already split, so a target with spaces stays inside its word: "--file=%f" with
// "/m/a b.mp3" gives the single argument "--file=/m/a b.mp3". Inserted text is not scanned again,
// so a "%" in a file name is left alone.
std::vector<std::string> ExpandFieldCodes(const std::vector<std::string>& words, const std::string& target,
                                          const std::string& targetUri, const std::string& name,
                                          const std::string& icon, const std::string& desktopFile,
                                          bool* usedTarget) {
  std::vector<std::string> out;
  bool used = false;
  for (const std::string& word : words) {
    if (word == "%i") {
      if (!icon.empty()) {
        out.push_back("--icon");
        out.push_back(icon);
      }
      continue;
    }
    std::string expanded;
    // Stays true while the word has held nothing but removed codes. "%d" is dropped, whereas "%c"
    // with an empty name leaves an empty argument in place.
    bool removedOnly = !word.empty();  // an explicit empty argument stays
    for (std::size_t i = 0; i < word.size(); ++i) {
      // An ordinary character, or a "%" that ends the word, is copied as it is.
      if (word[i] != '%' || i + 1 >= word.size()) {
        expanded += word[i];
        removedOnly = false;
        continue;
      }
      char code = word[++i];
      removedOnly = removedOnly && code != '%' && code != 'f' && code != 'F' && code != 'u' && code != 'U' &&
                    code != 'c' && code != 'k';
      switch (code) {
        case '%':
          expanded += '%';
          break;
        case 'f':
        case 'F':
          expanded += target;
          used = true;
          break;
        case 'u':
        case 'U':
          expanded += targetUri;
          used = true;
          break;
        case 'c':
          expanded += name;
          break;
        case 'k':
          expanded += desktopFile;
          break;
        default:
          break;  // deprecated (%d, %D, %n, %N, %v, %m), %i inside a word, unknown
      }
    }
    if (!(removedOnly && expanded.empty())) out.push_back(std::move(expanded));
  }
  if (usedTarget != nullptr) *usedTarget = used;
  return out;
}

// Tries the ways in a fixed order, from the most explicit to the built-in table. A command-line
// verb is settled in the first branch: if it fails, the default application is not tried.
bool CGioDesktopLauncher::CarryOutVerb(std::string_view verb, const std::string& target) {
  if (VerbIsCommandLine(verb)) {
    std::vector<std::string> words;
    if (!SplitWords(std::string(verb), &words)) return false;
    // No desktop entry is involved, so there is no name, icon or file for %c, %i and %k to insert.
    return Spawn(ExpandFieldCodes(words, target, UriOf(target), "", "", ""));
  }

  std::string type = MimeTypeForTarget(target);
  // FALSE also admits applications that take only local files, not URIs.
  CGObjectPtr<GAppInfo> app(g_app_info_get_default_for_type(type.c_str(), FALSE));
  if (!app) return false;
  if (EqualsIgnoringCase(verb, "play") || EqualsIgnoringCase(verb, "open"))
    return LaunchDefault(app.get(), target);

  // Comes before the switch table, so a player's own "enqueue" action takes precedence over its
  // known switches. A failed action falls through to that table.
  if (G_IS_DESKTOP_APP_INFO(app.get()) && RunDesktopAction(G_DESKTOP_APP_INFO(app.get()), verb, target)) {
    return true;
  }
  if (EqualsIgnoringCase(verb, "enqueue")) {
    const char* program = g_app_info_get_executable(app.get());
    if (program == nullptr) return false;
    std::vector<std::string> switches = KnownEnqueueSwitches(program);
    if (switches.empty()) return false;
    // The target goes last and unconverted: "vlc --one-instance --playlist-enqueue /m/a.mp3".
    std::vector<std::string> words{program};
    words.insert(words.end(), switches.begin(), switches.end());
    words.push_back(target);
    return Spawn(words);
  }
  return false;
}

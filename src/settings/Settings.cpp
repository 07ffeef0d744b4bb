/*
 * Moves the program's settings between a key/value store and CAppSettings. ReadSetupSettings and
 * LoadSettings fill separate fields of that structure, putting defaults in place of missing values
 * and, for some keys, of values outside the accepted set. SaveExitSettings, SaveConfirmedOptions
 * and SaveFilePath each write back their own group of keys; the first two do it inside one Update
 * call, where the callbacks they were given run as well. InstalledGuidePath and ProductAddress
 * work from InstallPath and WebSite, so ReadSetupSettings has to run before them.
 */
#include "settings/Settings.h"

#include <sys/stat.h>

#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "platform/Utf8Case.h"
#include "resources/PluginInfo.h"
#include "resources/StringTable.h"

namespace {

// A character that is no hexadecimal digit counts as 0 and is not reported, so a caller cannot
// tell it from a real '0'.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// Any stored number other than 0 reads as true, so 2 and -1 do as well as 1.
bool ReadBool(const ISettingsStore& store, std::string_view section, std::string_view key,
              bool defaultValue) {
  return store.ReadInt(section, key, defaultValue ? 1 : 0) != 0;
}

// A value outside low..high is replaced by the fallback, not moved to the nearest bound: with -15,
// 15 and 0, a stored 16 gives 0, not 15.
int InRangeOr(int value, int low, int high, int fallback) {
  return value >= low && value <= high ? value : fallback;
}

}  // namespace

std::string AddressKey(int index) {
  return "Address" + std::to_string(index);
}

// Reads "RRGGBB" without a leading "#": "FF8000" gives 255, 128, 0. Only the length decides on the
// fallback; a six-character text with other letters still gives a colour, "zz8000" being 0, 128,
// 0.
CRgbColor ColorFromString(std::string_view text, CRgbColor fallback) {
  if (text.size() != 6) return fallback;
  auto pair = [&](std::size_t i) {
    return static_cast<std::uint8_t>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1]));
  };
  return CRgbColor{pair(0), pair(2), pair(4)};
}

// The size is taken over only when both sides are at least 1; otherwise both keep what a new
// CWindowRect holds, so a good width is never paired with a bad height. The position is copied
// unchecked.
CWindowRect CAppSettings::WindowRect() const {
  CWindowRect rect;
  rect.x = x;
  rect.y = y;
  if (cx >= 1 && cy >= 1) {
    rect.cx = cx;
    rect.cy = cy;
  }
  return rect;
}

void ReadSetupSettings(const ISettingsStore& store, std::string_view programFolder, CAppSettings& settings) {
  settings.Plugin = store.ReadString(kSetupSection, "Plugin", "");
  settings.InstallPath = store.ReadString(kSetupSection, "InstallPath", "");
  // InstallPath must be read by now, since it is the first place looked at. No folder test is
  // passed, so the disk itself is asked, and the result is a path even when no such folder exists.
  settings.PluginFolder = PluginFolderFor(settings.InstallPath, programFolder);
  settings.WebSite = store.ReadString(kSetupSection, "WebSite", "");
}

// Returns the first guide page found, or an empty path. Folders form the outer loop, so the folder
// outranks the language: a French user gets readme.htm from the recorded folder even if
// Lisezmoi.htm lies beside the program.
std::string InstalledGuidePath(const CAppSettings& settings, std::string_view programFolder,
                               Language language) {
  // The recorded folder first; one removed since (the program now packaged, or run from a build)
  // gives way to the program's own, as the plug-in folder does.
  std::vector<std::string> folders{settings.InstallPath, std::string(programFolder)};
  if (const std::string prefix = InstallPrefixOf(programFolder); !prefix.empty())
    folders.push_back(prefix + "share/doc/melodrome");
  const bool french = language == Language::French;
  const char* const pages[] = {french ? "Lisezmoi.htm" : "readme.htm",
                               french ? "readme.htm" : "Lisezmoi.htm"};
  for (const std::string& folder : folders) {
    // InstallPath is empty when setup recorded none; joined to a page name it would not name a
    // folder of the program.
    if (folder.empty()) continue;
    for (const char* page : pages) {
      std::string path = JoinPath(folder, page);
      CFileInfo info;
      // Only a regular file is taken; a folder that happens to bear the page's name is passed
      // over.
      if (GetFileInfo(path, info) && S_ISREG(info.nMode)) return path;
    }
  }
  return {};
}

// A recorded web site wins without the disk being looked at. Otherwise the installed guide is
// given as a file URL, and the result is empty when there is no guide either, which callers must
// expect.
std::string ProductAddress(const CAppSettings& settings, std::string_view programFolder, Language language) {
  if (!settings.WebSite.empty()) return settings.WebSite;
  const std::string path = InstalledGuidePath(settings, programFolder, language);
  if (path.empty()) return {};
  return FileUrl(path);
}

// Leaves Plugin, InstallPath, PluginFolder and WebSite alone; those belong to ReadSetupSettings.
// FilePath is settled first because FavoriteAddresses falls back on it further down.
void LoadSettings(const ISettingsStore& store, const CStringTable& strings, std::string_view defaultFilePath,
                  CAppSettings& s) {
  s.FilePath = store.ReadString(kMp3Section, "FilePath", defaultFilePath);
  // The default passed to ReadString serves a missing key; this line also covers a key stored with
  // an empty value.
  if (s.FilePath.empty()) s.FilePath = defaultFilePath;

  const std::string_view user = kUserSection;
  s.ShowLabels = ReadBool(store, user, "ShowLabels", true);
  // The range is checked before the cast, so that a stored 7 becomes ArtistAlbum (0) and not an
  // Organisation without a name.
  s.ViewType = static_cast<Organisation>(InRangeOr(store.ReadInt(user, "ViewType", 0), 0, 2, 0));
  s.DisplayAll = ReadBool(store, user, "DisplayAll", false);
  for (int i = 0; i < kAddressKeyCount; ++i) {
    s.Address[static_cast<std::size_t>(i)] = store.ReadString(user, AddressKey(i), "");
  }
  s.cx = store.ReadInt(user, "cx", 600);
  s.cy = store.ReadInt(user, "cy", 400);
  // ReadInt cannot tell a stored 600 from the default 600, so the keys are read again as text to
  // see whether they are there. With "cx" stored as 800 and no "cy", the size is 800 by 400 but
  // WindowSizeStored stays false.
  s.WindowSizeStored = !store.ReadString(user, "cx", "").empty() &&
                       !store.ReadString(user, "cy", "").empty() && s.cx >= 1 && s.cy >= 1;
  s.x = store.ReadInt(user, "x", 50);
  s.y = store.ReadInt(user, "y", 50);
  s.FullRowSelection = ReadBool(store, user, "FullRowSelection", false);
  s.DoubleClickAction = store.ReadInt(user, "DoubleClickAction", 0);
  // Field numbers of the file list's columns, 1 to 15 (15 the track).
  s.SortingColumn = InRangeOr(store.ReadInt(user, "SortingColumn", 0), -15, 15, 0);
  s.SecondarySortingColumn = InRangeOr(store.ReadInt(user, "SecondarySortingColumn", 0), -15, 15, 0);
  s.ColumnsSettings = ReadBool(store, user, "ColumnsSettings", false);
  const int playlistSort = store.ReadInt(user, "PlaylistSortingColumn", 1);
  s.PlaylistSortingColumn =
      (playlistSort == 1 || playlistSort == -1 || playlistSort == 4 || playlistSort == -4) ? playlistSort : 1;
  s.FavoriteAddresses = store.ReadString(user, "FavoriteAddresses", s.FilePath);
  if (s.FavoriteAddresses.empty()) s.FavoriteAddresses = s.FilePath;
  s.ShowMiniMelodrome = ReadBool(store, user, "ShowMiniMelodrome", false);
  s.DefaultFormat = store.ReadInt(user, "DefaultFormat", 0);
  s.TagsFromNamePattern = store.ReadString(user, "TagsFromNamePattern", s.TagsFromNamePattern);
  // A new CAppSettings supplies the built-in pattern, because s may already hold another one when
  // this is called.
  if (s.TagsFromNamePattern.empty()) s.TagsFromNamePattern = CAppSettings().TagsFromNamePattern;

  const std::string_view advanced = kAdvancedSection;
  s.CommandPlay = store.ReadString(advanced, "CommandPlay", "Play");
  s.CommandEnqueue = store.ReadString(advanced, "CommandEnqueue", "Enqueue");
  s.MaxRow = store.ReadInt(advanced, "MaxRow", 1000);
  if (s.MaxRow < 0) s.MaxRow = 0;
  s.UseCachedCatalog = ReadBool(store, advanced, "UseCachedCatalog", true);
  // Set without reading the store; SaveConfirmedOptions writes the field back as it stands.
  s.MinimizeToSystray = true;
  s.DefaultVbrBitrate = store.ReadInt(advanced, "DefaultVbrBitrate", 128);
  s.ID3v1Encoding = store.ReadString(advanced, "ID3v1Encoding", "windows-1252");
  s.ReadID3v2 = ReadBool(store, advanced, "ReadID3v2", true);
  s.WriteID3v2 = ReadBool(store, advanced, "WriteID3v2", true);
  // Only 3 and 4 can result: a stored 3 is kept, and anything else, such as 2 or 5, becomes 4.
  s.ID3v2Version = store.ReadInt(advanced, "ID3v2Version", 4) == 3 ? 3 : 4;
  s.DeleteToTrash = ReadBool(store, advanced, "DeleteToTrash", true);
  s.VerifyCache = ReadBool(store, advanced, "VerifyCache", true);

  const std::string_view exportSection = kExportSection;
  s.Export.DefinitionName = store.ReadString(exportSection, "DefinitionName", "");
  s.Export.DefinitionFile = store.ReadString(exportSection, "DefinitionFile", "");
  s.Export.Filename = store.ReadString(exportSection, "Filename", "");
  s.Export.ChooseFile = ReadBool(store, exportSection, "ChooseFile", true);
  s.Export.DefaultFormat = store.ReadInt(exportSection, "DefaultFormat", 1);
  s.Export.ReinitFile = ReadBool(store, exportSection, "ReinitFile", true);

  const std::string_view playlist = kPlaylistSection;
  s.ScanMP3 = ReadBool(store, playlist, "ScanMP3", true);
  s.ScanWMA = ReadBool(store, playlist, "ScanWMA", false);
  s.ScanM3U = ReadBool(store, playlist, "ScanM3U", true);
  s.ScanPLS = ReadBool(store, playlist, "ScanPLS", true);

  // The colours come from the string table, so a resource plug-in can change them. A text the
  // table lacks is read as empty, fails the length test of six and gives the built-in colour.
  s.LinkColor = ColorFromString(strings.Get(191), CAppSettings::kDefaultLinkColor);
  s.HighlightColor = ColorFromString(strings.Get(192), CAppSettings::kDefaultHighlightColor);
  s.CreditsColor = ColorFromString(strings.Get(193), CAppSettings::kDefaultCreditsColor);
}

// Writes what changes during a session without a dialog, and returns the result of Update.
// TagsFromNamePattern is also written when its key already exists: going back to the built-in
// pattern would otherwise leave the former one in the store.
bool SaveExitSettings(ISettingsStore& store, const CAppSettings& s,
                      const std::vector<std::string>& addressBoxEntries,
                      const std::function<void(CProfile&)>& saveColumnWidths) {
  return store.Update([&](CProfile& p) {
    const std::string_view user = kUserSection;
    p.SetInt(user, "ShowLabels", s.ShowLabels ? 1 : 0);
    p.SetInt(user, "ViewType", static_cast<int>(s.ViewType));
    p.SetInt(user, "DisplayAll", s.DisplayAll ? 1 : 0);
    p.SetInt(user, "SortingColumn", s.SortingColumn);
    p.SetInt(user, "SecondarySortingColumn", s.SecondarySortingColumn);
    p.SetInt(user, "PlaylistSortingColumn", s.PlaylistSortingColumn);
    p.SetInt(user, "ShowMiniMelodrome", s.ShowMiniMelodrome ? 1 : 0);
    // Once one other than the first was used; between double quotes, so that blanks at its ends
    // are read back.
    if (s.TagsFromNamePattern != CAppSettings().TagsFromNamePattern || p.HasKey(user, "TagsFromNamePattern"))
      p.SetString(user, "TagsFromNamePattern", "\"" + s.TagsFromNamePattern + "\"");
    if (saveColumnWidths) saveColumnWidths(p);
    for (std::size_t i = 0; i < addressBoxEntries.size(); ++i) {
      // The key number wraps at kAddressKeyCount, so later entries of a longer list overwrite
      // Address0 onwards. With a shorter list, the keys past its end are not touched.
      p.SetString(user, AddressKey(static_cast<int>(i % kAddressKeyCount)), addressBoxEntries[i]);
    }
    p.SetInt(user, "cx", s.cx);
    p.SetInt(user, "cy", s.cy);
    p.SetInt(user, "x", s.x);
    p.SetInt(user, "y", s.y);
  });
}

// Works in three steps whose order matters: compare chosen with s, copy chosen into s, then write
// s to the store. Once s is updated the comparisons would find no difference. The new values stay
// in s even when the write fails, which the caller learns from bSaved.
COptionsResult SaveConfirmedOptions(ISettingsStore& store, CAppSettings& s, const CAppSettings& chosen,
                                    const COptionsHooks& hooks, std::string_view noPluginText) {
  COptionsResult result;
  // Decided before the write, so that the write callback (run twice by the store) only sets values.
  const bool scanChanged[4] = {chosen.ScanMP3 != s.ScanMP3, chosen.ScanWMA != s.ScanWMA,
                               chosen.ScanM3U != s.ScanM3U, chosen.ScanPLS != s.ScanPLS};
  // The records' texts depend on it as on the kinds of files searched.
  const bool readId3v2Changed = chosen.ReadID3v2 != s.ReadID3v2;
  const bool writeId3v2Changed = chosen.WriteID3v2 != s.WriteID3v2;
  const bool trashChanged = chosen.DeleteToTrash != s.DeleteToTrash;
  const bool verifyCacheChanged = chosen.VerifyCache != s.VerifyCache;
  const std::string runningPlugin = s.Plugin.empty() ? std::string(noPluginText) : s.Plugin;
  // No plug-in may be recorded as an empty name while the dialog gives the "none" text, so the
  // empty name is replaced by that text first. Choosing "none" again is then no change, nor is a
  // name that differs only in case.
  const bool pluginChanged = Utf8ToUpper(chosen.Plugin) != Utf8ToUpper(runningPlugin);

  s.FullRowSelection = chosen.FullRowSelection;
  s.DoubleClickAction = chosen.DoubleClickAction;
  // The column sections and "ColumnsSettings" = 1 are written together by the hook; without the
  // sections, a true flag would read every column as hidden.
  if (hooks.saveColumnSettings) s.ColumnsSettings = true;
  s.DefaultFormat = chosen.DefaultFormat;
  s.FavoriteAddresses = chosen.FavoriteAddresses.empty() ? s.FilePath : chosen.FavoriteAddresses;
  s.CommandPlay = chosen.CommandPlay;
  s.CommandEnqueue = chosen.CommandEnqueue;
  s.MaxRow = chosen.MaxRow;
  s.DefaultVbrBitrate = chosen.DefaultVbrBitrate;
  s.UseCachedCatalog = chosen.UseCachedCatalog;
  s.ReadID3v2 = chosen.ReadID3v2;
  s.WriteID3v2 = chosen.WriteID3v2;
  s.DeleteToTrash = chosen.DeleteToTrash;
  s.VerifyCache = chosen.VerifyCache;
  s.Export = chosen.Export;
  if (scanChanged[0]) s.ScanMP3 = chosen.ScanMP3;
  if (scanChanged[1]) s.ScanWMA = chosen.ScanWMA;
  if (scanChanged[2]) s.ScanM3U = chosen.ScanM3U;
  if (scanChanged[3]) s.ScanPLS = chosen.ScanPLS;
  if (pluginChanged) s.Plugin = chosen.Plugin;

  // The store receives the text as chosen, even empty, while s already holds FilePath in its
  // place. An empty value thus keeps following FilePath at later loads instead of being fixed to
  // today's folder.
  const std::string favourites = chosen.FavoriteAddresses;
  // The hooks run inside this callback, so like the rest of it they must give the same result when
  // run a second time.
  result.bSaved = store.Update([&](CProfile& p) {
    const std::string_view user = kUserSection;
    p.SetInt(user, "FullRowSelection", s.FullRowSelection ? 1 : 0);
    p.SetInt(user, "DoubleClickAction", s.DoubleClickAction);
    if (hooks.saveColumnSettings) hooks.saveColumnSettings(p);
    if (hooks.saveRenameFormats) hooks.saveRenameFormats(p);
    p.SetInt(user, "DefaultFormat", s.DefaultFormat);
    p.SetString(user, "FavoriteAddresses", favourites);

    const std::string_view advanced = kAdvancedSection;
    p.SetString(advanced, "CommandPlay", s.CommandPlay);
    p.SetString(advanced, "CommandEnqueue", s.CommandEnqueue);
    p.SetInt(advanced, "MaxRow", s.MaxRow);
    p.SetInt(advanced, "UseCachedCatalog", s.UseCachedCatalog ? 1 : 0);
    p.SetInt(advanced, "MinimizeToSystray", s.MinimizeToSystray ? 1 : 0);
    p.SetInt(advanced, "DefaultVbrBitrate", s.DefaultVbrBitrate);
    // This key and the others guarded by a "changed" flag are left alone when the choice is the
    // same, so a key that was absent stays absent and LoadSettings goes on using its default.
    if (readId3v2Changed) p.SetInt(advanced, "ReadID3v2", s.ReadID3v2 ? 1 : 0);
    if (writeId3v2Changed) p.SetInt(advanced, "WriteID3v2", s.WriteID3v2 ? 1 : 0);
    if (trashChanged) p.SetInt(advanced, "DeleteToTrash", s.DeleteToTrash ? 1 : 0);
    if (verifyCacheChanged) p.SetInt(advanced, "VerifyCache", s.VerifyCache ? 1 : 0);

    const std::string_view exportSection = kExportSection;
    p.SetString(exportSection, "DefinitionName", s.Export.DefinitionName);
    p.SetString(exportSection, "DefinitionFile", s.Export.DefinitionFile);
    p.SetString(exportSection, "Filename", s.Export.Filename);
    p.SetInt(exportSection, "ChooseFile", s.Export.ChooseFile ? 1 : 0);
    p.SetInt(exportSection, "DefaultFormat", s.Export.DefaultFormat);
    p.SetInt(exportSection, "ReinitFile", s.Export.ReinitFile ? 1 : 0);

    const std::string_view playlist = kPlaylistSection;
    if (scanChanged[0]) p.SetInt(playlist, "ScanMP3", s.ScanMP3 ? 1 : 0);
    if (scanChanged[1]) p.SetInt(playlist, "ScanWMA", s.ScanWMA ? 1 : 0);
    if (scanChanged[2]) p.SetInt(playlist, "ScanM3U", s.ScanM3U ? 1 : 0);
    if (scanChanged[3]) p.SetInt(playlist, "ScanPLS", s.ScanPLS ? 1 : 0);

    if (pluginChanged) p.SetString(kSetupSection, "Plugin", s.Plugin);
  });
  // Reading ID3v2 tags counts here, but writing them, the trash and the cache check do not: they
  // leave the texts of the records as they are.
  result.bSearchAgain =
      scanChanged[0] || scanChanged[1] || scanChanged[2] || scanChanged[3] || readId3v2Changed;
  result.bPluginChanged = pluginChanged;
  return result;
}

// The setting in memory changes even if the store cannot be written; the return value tells only
// about the store. An empty address is stored as such, and the next LoadSettings puts the default
// folder in its place.
bool SaveFilePath(ISettingsStore& store, CAppSettings& settings, std::string_view address) {
  settings.FilePath = std::string(address);
  return store.WriteString(kMp3Section, "FilePath", address);
}

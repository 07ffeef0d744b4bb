#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "resources/StringTable.h"
#include "settings/Organisation.h"
#include "settings/SettingsStore.h"

class CStringTable;

// Section names of the settings file.
inline constexpr std::string_view kSetupSection = "Setup";
inline constexpr std::string_view kMp3Section = "MP3";
inline constexpr std::string_view kUserSection = "User settings";
inline constexpr std::string_view kAdvancedSection = "AdvancedOptions";
inline constexpr std::string_view kExportSection = "Export";
inline constexpr std::string_view kPlaylistSection = "Playlist";

// Keys "Address0" to "Address14": the address box history.
inline constexpr int kAddressKeyCount = 15;
std::string AddressKey(int index);

struct CRgbColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const CRgbColor&) const = default;
};

// A colour text of the string table: exactly six characters are read, upper-cased, as three
// hexadecimal pairs for red, green and blue, a character other than 0-9 or A-F counting as the
// digit 0; any other length gives `fallback`.
CRgbColor ColorFromString(std::string_view text, CRgbColor fallback);

struct CWindowRect {
  int x = 50;
  int y = 50;
  int cx = 600;
  int cy = 400;
  bool operator==(const CWindowRect&) const = default;
};

// The section "Export" (a nested group because its "DefaultFormat" is not the one of
// "User settings").
struct CExportSettings {
  std::string DefinitionName;
  std::string DefinitionFile;
  std::string Filename;
  bool ChooseFile = true;
  int DefaultFormat = 1;  // 1 the built-in record template, 0 the definition file
  bool ReinitFile = true;
  bool operator==(const CExportSettings&) const = default;
};

// The application's in-memory copy of the settings: one member per key, named as the key, with
// its default. The parts of the program read and change these members and write the keys at
// their save points.
// Its many members are the settings, one a key.
struct CAppSettings {
  static constexpr CRgbColor kDefaultHighlightColor{0x5A, 0x00, 0xC8};
  static constexpr CRgbColor kDefaultLinkColor{0x40, 0x00, 0x80};
  static constexpr CRgbColor kDefaultCreditsColor{0x89, 0x73, 0xD9};

  // "Setup"
  std::string InstallPath;
  std::string Plugin;
  // InstallPath + "/Plugins/"; with an empty InstallPath, the running program's folder + "/Plugins/",
  // or share/melodrome/Plugins/ beside its bin/ folder (PluginFolderFor).
  std::string PluginFolder;
  // The address the about box's link opens; empty for the user guide installed with the program
  // (ProductAddress). Read at start-up, never written by the program.
  std::string WebSite;

  // "MP3"
  std::string FilePath;

  // "User settings"
  bool ShowLabels = true;
  Organisation ViewType = Organisation::ArtistAlbum;
  bool DisplayAll = false;
  std::array<std::string, kAddressKeyCount> Address;
  int cx = 600;
  int cy = 400;
  int x = 50;
  int y = 50;
  // "cx" and "cy" were in the file, with a width and a height of at least 1. Without them (a first
  // start) the main window takes the size that shows its whole toolbar.
  bool WindowSizeStored = false;
  bool FullRowSelection = false;
  int DoubleClickAction = 0;
  int SortingColumn = 0;
  int SecondarySortingColumn = 0;
  bool ColumnsSettings = false;
  int PlaylistSortingColumn = 1;
  std::string FavoriteAddresses;
  bool ShowMiniMelodrome = false;
  // "FormatCount" has no member: the rename format list reads and writes it with its sections.
  int DefaultFormat = 0;
  // The pattern "Tags from file name" read the names with last ("%artist - %title" before any).
  std::string TagsFromNamePattern = "%artist - %title";

  // "AdvancedOptions"
  std::string CommandPlay = "Play";
  std::string CommandEnqueue = "Enqueue";
  int MaxRow = 1000;
  bool UseCachedCatalog = true;
  bool MinimizeToSystray = true;  // never read: always on while the program runs
  int DefaultVbrBitrate = 128;
  std::string ID3v1Encoding = "windows-1252";
  // Each text comes from the file's ID3v2 tag where it gives one; 0 reads only ID3v1 tags.
  bool ReadID3v2 = true;
  // Tag edits also update the file's ID3v2 tag; 0 writes only ID3v1 tags.
  bool WriteID3v2 = true;
  // The version of an ID3v2 tag made for a file that had none: 3 or 4 (any other value reads 4).
  int ID3v2Version = 4;
  // Deleted files go to the desktop's trash where their file system has one; 0 deletes them for
  // good, as the first design did.
  bool DeleteToTrash = true;
  // A catalogue opened from its caches is then checked against the disk, and followed while open;
  // 0 trusts the caches until they are rebuilt.
  bool VerifyCache = true;

  CExportSettings Export;

  // "Playlist"
  bool ScanMP3 = true;
  bool ScanWMA = false;
  bool ScanM3U = true;
  bool ScanPLS = true;

  // From strings 191 to 193 of the current resources.
  CRgbColor HighlightColor = kDefaultHighlightColor;
  CRgbColor LinkColor = kDefaultLinkColor;
  CRgbColor CreditsColor = kDefaultCreditsColor;

  // cx, cy, x and y, for the main frame before its window exists. A width or height below 1 (a
  // damaged file) gives the default size.
  CWindowRect WindowRect() const;
};

// Start-up: "Plugin", "InstallPath" and "WebSite" of "Setup", and PluginFolder from them
// (`programFolder` stands in for an empty InstallPath).
void ReadSetupSettings(const ISettingsStore& store, std::string_view programFolder, CAppSettings& settings);

// The user guide page installed with the program: "readme.htm" for English, "Lisezmoi.htm" for
// French, the other language's page when that one is missing. Looked for in the installation
// folder (InstallPath), then in `programFolder`, then, for a program in a "bin" folder, in
// "../share/doc/melodrome/" beside it (where an install by the build or the package puts it).
// Empty when no page is there.
std::string InstalledGuidePath(const CAppSettings& settings, std::string_view programFolder,
                               Language language);

// The address the about box's link opens: "WebSite" when it is set, else the "file://" address
// of InstalledGuidePath (its bytes percent-encoded where an address needs it); empty when there
// is neither, and the link is then not shown.
std::string ProductAddress(const CAppSettings& settings, std::string_view programFolder, Language language);

// Reads every other setting in the start-up order: "MP3", "User settings" (not "FormatCount"),
// "AdvancedOptions" (not "MinimizeToSystray", which is set to true), "Export", "Playlist", then
// the three colours from `strings`. "FilePath" defaults to `defaultFilePath` (the user's music
// folder) and an empty one takes it too, as an empty address could not be opened;
// "FavoriteAddresses" read as empty takes "FilePath". Values that the program could not use are
// read as these instead: "ViewType" outside 0 to 2 as 0; "SortingColumn" and
// "SecondarySortingColumn" outside -15 to 15 as 0 (no sorting); "PlaylistSortingColumn" other
// than 1, -1, 4, -4 as 1; a negative "MaxRow" as 0.
void LoadSettings(const ISettingsStore& store, const CStringTable& strings, std::string_view defaultFilePath,
                  CAppSettings& settings);

// The exit save point. The caller first sets the members it owns (ShowLabels, ViewType,
// DisplayAll, ShowMiniMelodrome and cx, cy, x, y from the window's normal-state rectangle; the
// sort keys are kept current by the lists). Writes, in order, "ShowLabels", "ViewType",
// "DisplayAll", "SortingColumn", "SecondarySortingColumn", "PlaylistSortingColumn",
// "ShowMiniMelodrome", "TagsFromNamePattern" (once it differs from the first one, or the file
// holds it); then `saveColumnWidths` when given (the main file list in the details
// style); then every entry of `addressBoxEntries`, top first, to "Address%d" of its index modulo
// 15 (with more than fifteen entries the later ones overwrite the earlier ones); then "cx", "cy",
// "x", "y". One file replacement; false when the file could not be written.
bool SaveExitSettings(ISettingsStore& store, const CAppSettings& settings,
                      const std::vector<std::string>& addressBoxEntries,
                      const std::function<void(CProfile&)>& saveColumnWidths = {});

// What the options sheet changes beyond the values of the settings members.
struct COptionsHooks {
  // Writes the column sections ("Alignment", "Displayed", "Order" of the fourteen columns) and
  // "ColumnsSettings" = 1.
  std::function<void(CProfile&)> saveColumnSettings;
  // Writes the rename format sections and "FormatCount".
  std::function<void(CProfile&)> saveRenameFormats;
};

struct COptionsResult {
  bool bSaved = false;          // the file was written
  bool bSearchAgain = false;    // a "Scan" flag or "ReadID3v2" changed: search the address again
  bool bPluginChanged = false;  // "Plugin" changed: offer the restart (string 190)
};

// The options-confirmed save point: `settings` takes the values of `chosen` that the sheet edits
// and the keys are written in this order: "FullRowSelection", "DoubleClickAction"; the column
// sections (hook; the member ColumnsSettings becomes true when the hook is given); the rename
// formats (hook) and "DefaultFormat"; "FavoriteAddresses" (as chosen; the member takes
// "FilePath" when it is empty, as at start-up); "CommandPlay", "CommandEnqueue", "MaxRow",
// "UseCachedCatalog", "MinimizeToSystray" (the running value), "DefaultVbrBitrate",
// "ReadID3v2", "WriteID3v2", "DeleteToTrash" and "VerifyCache" each only when it differs from the running
// value; the six
// keys of "Export"; each of "ScanMP3", "ScanWMA", "ScanM3U", "ScanPLS" only when it differs from the running
// value; "Plugin" only when it differs from the running value with both upper-cased, an empty running value
// comparing as `noPluginText` (string 189). One file replacement.
COptionsResult SaveConfirmedOptions(ISettingsStore& store, CAppSettings& settings, const CAppSettings& chosen,
                                    const COptionsHooks& hooks, std::string_view noPluginText);

// The document's save point after an address has been opened: the member and "FilePath" of "MP3".
bool SaveFilePath(ISettingsStore& store, CAppSettings& settings, std::string_view address);

#pragma once

#include "resources/StringTable.h"

// The setup program's own string table (resources/strings/installer/), which no plug-in replaces.
namespace setup_string {
inline constexpr int kProgram = 1;        // "melodrome"
inline constexpr int kReadMe = 2;         // "readme.htm", "Lisezmoi.htm"
inline constexpr int kCsvSample = 4;      // "CSV sample.edf"
inline constexpr int kHtmlSample = 5;     // "HTML sample.edf"
inline constexpr int kProgramLink = 6;    // "[ melodrome ].desktop"
inline constexpr int kReadMeLink = 7;     // "Read me.desktop"
inline constexpr int kSuccess = 9;        // "Installation successful !\nDo you want to start ..."
inline constexpr int kWebSite = 10;       // "website.desktop"
inline constexpr int kWebSiteLink = 11;   // "Web site.desktop"
inline constexpr int kBrowseTitle = 12;   // "Select the installation directory"
inline constexpr int kCaption = 14;       // "[ melodrome ] setup"
inline constexpr int kCannotUpdate = 15;  // "Cannot update file %1. ..."
inline constexpr int kFailure = 16;       // "Some problem have occurred during the installation. ..."
inline constexpr int kInstalled = 17;     // "Installed %1"
inline constexpr int kCannotInstall = 18;
inline constexpr int kShortcutMade = 19;
inline constexpr int kCannotMakeShortcut = 20;
inline constexpr int kFolderRecorded = 21;
inline constexpr int kInstalledIn = 22;
inline constexpr int kPayloadMissing = 23;
inline constexpr int kPayloadDamaged = 24;
inline constexpr int kCannotWrite = 25;
inline constexpr int kNotReplaced = 26;
inline constexpr int kNoDesktopFolder = 27;
inline constexpr int kCannotRecord = 28;
inline constexpr int kReadOnly = 29;
inline constexpr int kHelp = 30;
inline constexpr int kNotAnOption = 31;
inline constexpr int kFolderNeeded = 32;
inline constexpr int kDesktopTurnedOff = 33;
inline constexpr int kLinkedFolder = 34;
inline constexpr int kMenuLinkRemoved = 35;
}  // namespace setup_string

CStringTable SetupStringTable(Language language);

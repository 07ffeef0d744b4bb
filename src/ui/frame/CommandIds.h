/*
 * Gives each command the one number by which menus and accelerators refer to it. The constants are
 * inline and constexpr, so many sources can include them without duplicate definitions and use
 * them as case labels. An id changed here alone would no longer fit the menus that carry it.
 */
#pragma once

// The program's command ids (menus 128, 141, 181, 182, 185, 186, accelerator table 128).
namespace cmd {
// Values rise down the list and none occurs twice; two commands with one number could not be told
// apart. There are gaps, for example from 32773 to 32783, so a loop over a range would meet
// numbers without a command.
inline constexpr int kPlay = 32771;
inline constexpr int kEnqueue = 32772;
inline constexpr int kProperties = 32773;
inline constexpr int kAddressBar = 32783;
inline constexpr int kTextLabels = 32784;
inline constexpr int kOptions = 32786;
inline constexpr int kOrgAlbumArtist = 32787;
inline constexpr int kOrgArtistAlbum = 32788;
inline constexpr int kOrgGenreArtist = 32789;
inline constexpr int kAllColumns = 32793;
inline constexpr int kRebuildCache = 32794;
inline constexpr int kRename = 32795;
inline constexpr int kViewStyleButton = 32796;
inline constexpr int kDelete = 32797;
inline constexpr int kExport = 32799;
inline constexpr int kExportAll = 32803;
inline constexpr int kAddToPlaylist = 32804;
inline constexpr int kSavePlaylist = 32808;
inline constexpr int kSavePlaylistAs = 32809;
inline constexpr int kMoveDown = 32812;
inline constexpr int kMoveUp = 32813;
inline constexpr int kAddress = 32816;
// The compact browser's toolbar: its four lists, back to the main window, play and enqueue.
inline constexpr int kArtistView = 32818;
inline constexpr int kGenreView = 32819;
inline constexpr int kAlbumView = 32820;
inline constexpr int kPlaylistView = 32821;
inline constexpr int kTunelet = 32823;
inline constexpr int kLargeMode = 32824;
inline constexpr int kTuneletPlay = 32825;
inline constexpr int kTuneletEnqueue = 32826;
inline constexpr int kShuffle = 32827;
inline constexpr int kClearPlaylist = 32829;
inline constexpr int kCategoryToPlaylist = 32831;
// The highest number of the lower block; the list goes on at 57600.
inline constexpr int kTagsFromName = 32840;
inline constexpr int kNewDocument = 57600;
inline constexpr int kOpenDocument = 57601;
inline constexpr int kCopy = 57634;
inline constexpr int kPaste = 57637;
inline constexpr int kSelectAll = 57642;
inline constexpr int kUndo = 57643;
inline constexpr int kAbout = 57664;
inline constexpr int kExit = 57665;
inline constexpr int kNextPane = 57680;
inline constexpr int kPrevPane = 57681;
// A further jump, from 57681 to 59392, starts the last group, which ends at 59413.
inline constexpr int kToolbar = 59392;
inline constexpr int kStatusBar = 59393;
inline constexpr int kSmallIcons = 59408;
inline constexpr int kLargeIcons = 59409;
inline constexpr int kList = 59410;
inline constexpr int kDetails = 59411;
inline constexpr int kArrangeIcons = 59412;
inline constexpr int kSortIcons = 59413;

}  // namespace cmd

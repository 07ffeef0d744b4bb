#pragma once

// The program's four-pane wiring around the two playlist panes, over a generated folder of tiny
// MP3 files opened in a real document: the main file list (without the tree, the test shows the
// catalogue in it), the playlist files, the playlist entries and the current playlist of the
// main window.

#include <QtTest>

#include <QTemporaryDir>

#include <string>
#include <vector>

#include "playlist/Playlist.h"
#include "support/Files.h"
#include "ui/PaneFixture.h"
#include "ui/panes/FileListModel.h"
#include "ui/panes/PlaylistDetailView.h"
#include "ui/panes/PlaylistView.h"

namespace playlist_panes_test {

using test_support::ReadFile;

inline bool Exists(const std::string& path) {
  return QFileInfo::exists(QString::fromStdString(path));
}

// Five files a.mp3 to e.mp3 (one second of frames more each) and list.m3u naming c.mp3 and
// a.mp3, in that order; and a playlist naming a.mp3 under each of `morePlaylists`.
struct CPanesFixture : pane_test::CPaneFixture {
  explicit CPanesFixture(int playlistSortKey = 1, const std::vector<std::string>& morePlaylists = {}) {
    settings.UseCachedCatalog = true;
    settings.SortingColumn = 1;
    settings.SecondarySortingColumn = 0;
    settings.PlaylistSortingColumn = playlistSortKey;
    music = QDir(folder.filePath("music")).absolutePath().toStdString();
    QDir().mkpath(QString::fromStdString(music));
    const char* names[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; ++i) {
      std::ofstream out(music + "/" + names[i] + ".mp3", std::ios::binary);
      out << catalogue_test::Mp3Bytes(std::string("Song ") + names[i], "Artist", "Album", 17,
                                      static_cast<std::size_t>(16000 * (i + 1)));
    }
    std::ofstream(music + "/list.m3u") << "c.mp3\na.mp3\n";
    for (const std::string& name : morePlaylists) std::ofstream(music + "/" + name) << "a.mp3\n";
    settings.FilePath = music;

    Build();
    playlists = new CPlaylistView(
        CPlaylistViewContext{*doc, strings, reporter, settings, *current, &resources, player.get()},
        frame.get());
    frame->SetPane(PaneSlot::Playlists, playlists);
    entries = new CPlaylistDetailView(Lists(), CPlaylistDetailContext{*doc, *current, settings.Export},
                                      frame.get());
    frame->SetPane(PaneSlot::PlaylistEntries, entries);
    frame->show();
    if (!doc->OpenAddress(music)) qWarning("the generated folder did not open");
    list->ShowRecords(doc->GetFileList());
  }

  // Selects `rows` of the main file list (a.mp3 to e.mp3 in this order) and adds them to the
  // current playlist as the main file list's command does.
  void AddFromMainList(const std::vector<int>& rows) {
    SelectRows(*list, rows);
    list->AddSelectionToPlaylist();
  }
  // The file names of the current playlist's entries, joined by spaces.
  std::string CurrentEntries() const {
    std::string names;
    if (const CPlaylist* playlist = current->Get()) {
      for (const auto& entry : playlist->Entries())
        names += (names.empty() ? "" : " ") + entry->m_strFileName;
    }
    return names;
  }
  // The file names of the entry pane's rows.
  std::string EntryRows() const {
    std::string names;
    for (const CAudioFile* record : entries->Model()->Records())
      names += (names.empty() ? "" : " ") + record->m_strFileName;
    return names;
  }
  // The playlist pane's rows: file names, joined by spaces.
  std::string PlaylistRows() const {
    std::string names;
    for (const CPlaylist* playlist : playlists->Model()->Playlists())
      names += (names.empty() ? "" : "|") + playlist->m_strFileName;
    return names;
  }
  int PlaylistRow(const std::string& fileName) const {
    const auto& rows = playlists->Model()->Playlists();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i]->m_strFileName == fileName) return static_cast<int>(i);
    return -1;
  }
  void SelectPlaylist(const std::string& fileName) { SelectRows(*playlists, {PlaylistRow(fileName)}); }
  CPlaylist* Listed(const std::string& fileName) const {
    for (const auto& playlist : doc->Playlists())
      if (playlist->m_strFileName == fileName) return playlist.get();
    return nullptr;
  }

  QTemporaryDir outside;
  std::string music;
  CPlaylistView* playlists = nullptr;
  CPlaylistDetailView* entries = nullptr;
};

}  // namespace playlist_panes_test

#pragma once

// The program's four-pane wiring around the two playlist panes, over a generated folder of tiny
// MP3 files opened in a real document: the main file list (without the tree, the test shows the
// catalogue in it), the playlist files, the playlist entries and the current playlist of the
// main window.

#include <QtTest>

#include <QApplication>
#include <QTemporaryDir>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/PlayerCommands.h"
#include "app/Settings.h"
#include "app/SettingsStore.h"
#include "audio/AudioOptions.h"
#include "catalogue/CatalogueTestSupport.h"
#include "catalogue/MelodromeDoc.h"
#include "playlist/Playlist.h"
#include "ui/ResourcePictures.h"
#include "ui/frame/MainFrame.h"
#include "ui/panes/CurrentPlaylist.h"
#include "ui/panes/FileListModel.h"
#include "ui/panes/MainFileList.h"
#include "ui/panes/PlaylistDetailView.h"
#include "ui/panes/PlaylistView.h"

namespace playlist_panes_test {

class CAnsweringReporter final : public IReporter {
public:
  void ShowMessage(const std::string& text, Icon icon) override {
    m_messages.push_back(text);
    m_icons.push_back(icon);
  }
  bool AskYesNo(const std::string& text) override {
    m_questions.push_back(text);
    return m_bAnswer;
  }
  std::vector<std::string> m_messages;
  std::vector<Icon> m_icons;
  std::vector<std::string> m_questions;
  bool m_bAnswer = true;
};

class CRecordingLauncher final : public IDesktopLauncher {
public:
  bool CarryOutVerb(std::string_view verb, const std::string& target) override {
    m_calls.emplace_back(std::string(verb), target);
    return true;
  }
  std::vector<std::pair<std::string, std::string>> m_calls;
};

// The main file list's host as the program makes it: the document, and the current playlist.
class CHost final : public IMainFileListHost {
public:
  CHost(CMelodromeDoc& doc, CCurrentPlaylist& current) : m_doc(doc), m_current(current) {}
  void RemoveAndDelete(const CAudioFile* record) override { m_doc.RemoveAndDelete(record); }
  void RebuildIndex() override { m_doc.RebuildIndex(); }
  void WriteCaches() override { m_doc.WriteCaches(); }
  void Rebuild() override { m_doc.Rebuild(); }
  void AddToCurrentPlaylist(std::vector<std::unique_ptr<CAudioFile>> copies) override {
    m_current.AddEntries(std::move(copies));
  }
  CMelodromeDoc& m_doc;
  CCurrentPlaylist& m_current;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool Exists(const std::string& path) {
  return QFileInfo::exists(QString::fromStdString(path));
}

// Five files a.mp3 to e.mp3 (one second of frames more each) and list.m3u naming c.mp3 and
// a.mp3, in that order.
struct CPanesFixture {
  explicit CPanesFixture(int playlistSortKey = 1) {
    strings = BuiltInStringTable(Language::English);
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
    settings.FilePath = music;

    options = std::make_unique<CAudioOptions>(strings);
    CDocumentServices services;
    services.m_pAudioOptions = options.get();
    services.m_pStrings = &strings;
    doc = std::make_unique<CMelodromeDoc>(services, settings);
    doc->SetReadThreads(1);
    frame = std::make_unique<CMainFrame>(CFrameContext{&resources, &strings, &settings, &store});
    frame->SetHintSender([this](DocumentHint hint) { doc->UpdateAllViews(hint); });
    player = std::make_unique<CPlayerContext>(strings, reporter, launcher);
    player->strPrivateFolder = folder.filePath("private").toStdString();

    current = new CCurrentPlaylist(frame.get());
    host = std::make_unique<CHost>(*doc, *current);
    const CFileListContext lists{strings, reporter, settings, store.Profile(), &resources, player.get()};
    list = new CMelodromeView(lists, host.get());
    doc->AddObserver(list);
    frame->SetPane(PaneSlot::MainList, list);
    list->InitialUpdate(doc->GetFileList());
    playlists = new CPlaylistView(
        CPlaylistViewContext{*doc, strings, reporter, settings, *current, &resources, player.get()},
        frame.get());
    frame->SetPane(PaneSlot::Playlists, playlists);
    entries =
        new CPlaylistDetailView(lists, CPlaylistDetailContext{*doc, *current, settings.Export}, frame.get());
    frame->SetPane(PaneSlot::PlaylistEntries, entries);
    frame->show();
    if (!doc->OpenAddress(music)) qWarning("the generated folder did not open");
    list->ShowRecords(doc->GetFileList());
  }
  ~CPanesFixture() {
    doc->RemoveObserver(list);
    frame.reset();  // the panes and the current playlist go with the frame
    doc.reset();
  }

  // Selects `rows` of the main file list (a.mp3 to e.mp3 in this order) and adds them to the
  // current playlist as the main file list's command does.
  void AddFromMainList(const std::vector<int>& rows) {
    SelectRows(*list, rows);
    list->AddSelectionToPlaylist();
  }
  static void SelectRows(CListViewEx& view, const std::vector<int>& rows) {
    QItemSelectionModel* selection = view.SelectionModel();
    selection->clearSelection();
    for (int row : rows)
      selection->select(view.SelectionModel()->model()->index(row, 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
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

  QTemporaryDir folder;
  QTemporaryDir outside;
  std::string music;
  CBuiltInResourceModule resources;
  CStringTable strings;
  CAppSettings settings;
  CMemorySettingsStore store;
  CAnsweringReporter reporter;
  CRecordingLauncher launcher;
  std::unique_ptr<CPlayerContext> player;
  std::unique_ptr<CAudioOptions> options;
  std::unique_ptr<CMelodromeDoc> doc;
  std::unique_ptr<CMainFrame> frame;
  std::unique_ptr<CHost> host;
  CCurrentPlaylist* current = nullptr;
  CMelodromeView* list = nullptr;
  CPlaylistView* playlists = nullptr;
  CPlaylistDetailView* entries = nullptr;
};

}  // namespace playlist_panes_test

#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class CAudioFile;
class CPlaylist;

// The current playlist of the main window: the playlist whose entries the entry pane shows and
// to which files are added. The main window holds it as a child object (found with Of), the
// playlist panes set it and the main file list's additions go to it. It refers to the working
// playlist or to a playlist of the document's list without owning them; a playlist that no list
// holds (saved outside the current address) is owned here while it is current.
class CCurrentPlaylist final : public QObject {
  Q_OBJECT
public:
  explicit CCurrentPlaylist(QObject* parent = nullptr);
  ~CCurrentPlaylist() override;

  // The current playlist object of `frame` (its direct child), or null.
  static CCurrentPlaylist* Of(const QObject* frame);

  // The current playlist, or null for none.
  CPlaylist* Get() const { return m_pCurrent; }
  // Makes `playlist` (not owned; null for none) current. A playlist owned here that stops being
  // current is released at the next Show, once the entry pane no longer shows its entries.
  void Set(CPlaylist* playlist);
  // Makes `playlist`, which no list holds, current and owns it while it is current.
  void SetOwned(std::unique_ptr<CPlaylist> playlist);
  // Whether the current playlist is one owned here.
  bool IsOwned() const { return m_pCurrent != nullptr && m_pCurrent == m_pOwned.get(); }
  // None is current; a playlist owned here is released at once, so the entry pane must have
  // forgotten its entries first.
  void Clear();

  // ShowCurrentPlaylist: the entry pane shows the current playlist (the handler it set).
  void Show();
  void SetShowHandler(std::function<void()> show) { m_show = std::move(show); }

  // Appends `copies` to the current playlist's entries, which take them over, then Show. Without
  // a current playlist the copies are deleted and false is returned.
  bool AddEntries(std::vector<std::unique_ptr<CAudioFile>> copies);

Q_SIGNALS:
  // The current playlist is another one (or none).
  void CurrentChanged();

private:
  void Retire();

  CPlaylist* m_pCurrent = nullptr;
  std::unique_ptr<CPlaylist> m_pOwned;
  // Owned playlists that stopped being current and may still be on screen until the next Show.
  std::vector<std::unique_ptr<CPlaylist>> m_retired;
  std::function<void()> m_show;
};

/*
 * Set and SetOwned switch the current playlist and emit CurrentChanged but do not run the show
 * handler; that takes a call to Show, which AddEntries makes itself. Until then, replaced owned
 * playlists collect in the retired list.
 */
#include "ui/panes/CurrentPlaylist.h"

#include "playlist/Playlist.h"

CCurrentPlaylist::CCurrentPlaylist(QObject* parent) : QObject(parent) {}

CCurrentPlaylist::~CCurrentPlaylist() = default;

CCurrentPlaylist* CCurrentPlaylist::Of(const QObject* frame) {
  if (frame == nullptr) return nullptr;
  return frame->findChild<CCurrentPlaylist*>(QString(), Qt::FindDirectChildrenOnly);
}

void CCurrentPlaylist::Retire() {
  if (m_pOwned && m_pOwned.get() != m_pCurrent) m_retired.push_back(std::move(m_pOwned));
}

void CCurrentPlaylist::Set(CPlaylist* playlist) {
  if (playlist == m_pCurrent) return;
  // The pointer moves first because Retire parks the owned playlist only once it differs from the
  // current one; the other way round it would stay in m_pOwned.
  m_pCurrent = playlist;
  Retire();
  Q_EMIT CurrentChanged();
}

void CCurrentPlaylist::SetOwned(std::unique_ptr<CPlaylist> playlist) {
  if (!playlist) {
    Set(nullptr);
    return;
  }
  if (m_pOwned) m_retired.push_back(std::move(m_pOwned));
  m_pOwned = std::move(playlist);
  m_pCurrent = m_pOwned.get();
  Q_EMIT CurrentChanged();
}

void CCurrentPlaylist::Clear() {
  const bool changed = m_pCurrent != nullptr;
  m_pCurrent = nullptr;
  m_pOwned.reset();
  m_retired.clear();
  if (changed) Q_EMIT CurrentChanged();
}

void CCurrentPlaylist::Show() {
  if (m_show) m_show();
  m_retired.clear();
}

bool CCurrentPlaylist::AddEntries(std::vector<std::unique_ptr<CAudioFile>> copies) {
  if (m_pCurrent == nullptr) return false;
  for (auto& copy : copies) m_pCurrent->Append(std::move(copy));
  Show();
  return true;
}

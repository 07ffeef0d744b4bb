/*
 * Passes the main file list's requests on to the document, except for added copies, which go to
 * the current playlist.
 */
#include "ui/panes/MainFileListHost.h"

#include "catalogue/MelodromeDoc.h"
#include "ui/panes/CurrentPlaylist.h"

CMainFileListHost::CMainFileListHost(CMelodromeDoc& doc, CCurrentPlaylist& current, QObject* parent)
    : QObject(parent), m_doc(doc), m_current(current) {}

std::vector<CAudioFile*> CMainFileListHost::Catalogue() const {
  const CMp3FileList& records = m_doc.GetFileList();
  // The vector is a snapshot of pointers: the records stay with the document, and later changes to
  // its list do not show in a vector already returned.
  return std::vector<CAudioFile*>(records.begin(), records.end());
}

void CMainFileListHost::RemoveAndDelete(const CAudioFile* record) {
  m_doc.RemoveAndDelete(record);
}

void CMainFileListHost::RebuildIndex() {
  m_doc.RebuildIndex();
}

void CMainFileListHost::WriteCaches() {
  m_doc.WriteCaches();
}

void CMainFileListHost::FilesChanged(const std::vector<CCacheChange>& changes) {
  m_doc.UpdateOtherCaches(changes);
}

void CMainFileListHost::Rebuild() {
  m_doc.Rebuild();
}

void CMainFileListHost::AddToCurrentPlaylist(std::vector<std::unique_ptr<CAudioFile>> copies) {
  m_current.AddEntries(std::move(copies));
}

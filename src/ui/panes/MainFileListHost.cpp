/*
 * Passes the main file list's requests on unchanged, those about records to the document and added
 * copies to the current playlist.
 */
#include "ui/panes/MainFileListHost.h"

#include "catalogue/MelodromeDoc.h"
#include "ui/panes/CurrentPlaylist.h"

CMainFileListHost::CMainFileListHost(CMelodromeDoc& doc, CCurrentPlaylist& current, QObject* parent)
    : QObject(parent), m_doc(doc), m_current(current) {}

std::vector<CAudioFile*> CMainFileListHost::Catalogue() const {
  const CMp3FileList& records = m_doc.GetFileList();
  // A new vector, but of pointers to the document's own records, so it is good only until the
  // document deletes them.
  return std::vector<CAudioFile*>(records.begin(), records.end());
}

void CMainFileListHost::ApplyFileChanges(std::span<const CFileChange> changes, IndexRebuild rebuild) {
  m_doc.ApplyFileChanges(changes, rebuild);
}

void CMainFileListHost::Rebuild() {
  m_doc.Rebuild();
}

void CMainFileListHost::AddToCurrentPlaylist(std::vector<std::unique_ptr<CAudioFile>> copies) {
  m_current.AddEntries(std::move(copies));
}

bool CMainFileListHost::TakingDiskChanges() const {
  return m_doc.TakingDiskChanges();
}

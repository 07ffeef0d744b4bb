#include "ui/FrameDocument.h"

#include "catalogue/MelodromeDoc.h"

bool CFrameDocument::OpenAddress(const std::string& address) {
  COpenOptions options;
  options.m_onOpened = m_onOpened;
  const COpenResult opened = m_doc.OpenAddress(address, options);
  m_nLastOpenError = opened.m_nError;
  return static_cast<bool>(opened);
}

void CFrameDocument::UpdateAllViews(DocumentHint hint) {
  m_doc.UpdateAllViews(hint);
  // After the options sheet: a check turned on catches up with what changed meanwhile.
  if (hint == DocumentHint::HINT_SETTINGS_CHANGED) m_doc.CheckDisk();
}

void CFrameDocument::Rebuild() {
  m_doc.Rebuild();
}

void CFrameDocument::CancelSearch() {
  m_doc.CancelSearch();
}

bool CFrameDocument::IsSearching() const {
  return m_doc.IsSearching();
}

bool CFrameDocument::WasCancelled() const {
  return m_doc.WasCancelled();
}

CCatalogue* CFrameDocument::Catalogue() {
  return &m_doc;
}

void CFrameDocument::WindowActivated() {
  // Where the system's limit of watches left folders unwatched, what changed while the user was
  // elsewhere is looked for now.
  if (m_doc.WatchLimitReached()) m_doc.CheckDisk();
}

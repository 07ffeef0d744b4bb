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

#pragma once

#include <functional>
#include <string>

#include "ui/frame/MainFrame.h"

class CMelodromeDoc;
struct COpenResult;

// The main frame's way to the document (IFrameDocument over CMelodromeDoc).
class CFrameDocument final : public IFrameDocument {
public:
  // `onOpened` (may be null) is told of each address opened once its search is over (hint 2
  // sent, the caches written); the document must outlive this.
  explicit CFrameDocument(CMelodromeDoc& doc, std::function<void(const COpenResult&)> onOpened = {})
      : m_doc(doc), m_onOpened(std::move(onOpened)) {}

  bool OpenAddress(const std::string& address) override;
  void UpdateAllViews(DocumentHint hint) override;
  void Rebuild() override;
  void CancelSearch() override;
  bool IsSearching() const override;
  bool WasCancelled() const override;
  CCatalogue* Catalogue() override;
  void WindowActivated() override;

  // Why the last OpenAddress failed (COpenResult::m_nError); 0 after one that opened.
  int LastOpenError() const { return m_nLastOpenError; }

private:
  CMelodromeDoc& m_doc;
  std::function<void(const COpenResult&)> m_onOpened;
  int m_nLastOpenError = 0;
};

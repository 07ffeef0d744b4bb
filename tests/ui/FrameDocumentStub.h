#pragma once

#include <QFileInfo>
#include <QString>

#include <functional>
#include <string>

#include "ui/frame/MainFrame.h"

namespace pane_test {

// The document as the frame's tests want it: each part a test sets is done, the others are passed
// on to `inner` when there is one (the program's), else done as without a document (a folder
// opens, nothing runs).
struct CFrameDocumentStub final : IFrameDocument {
  explicit CFrameDocumentStub(IFrameDocument* inner = nullptr) : m_pInner(inner) {}

  std::function<bool(const std::string&)> open;
  std::function<void(DocumentHint)> hint;
  std::function<void()> rebuild;
  std::function<void()> cancel;
  std::function<bool()> searching;
  std::function<bool()> cancelled;

  bool OpenAddress(const std::string& address) override {
    if (open) return open(address);
    if (m_pInner) return m_pInner->OpenAddress(address);
    return address == "*" || QFileInfo(QString::fromStdString(address)).isDir();
  }
  void UpdateAllViews(DocumentHint h) override {
    if (hint)
      hint(h);
    else if (m_pInner)
      m_pInner->UpdateAllViews(h);
  }
  void Rebuild() override {
    if (rebuild)
      rebuild();
    else if (m_pInner)
      m_pInner->Rebuild();
  }
  void CancelSearch() override {
    if (cancel)
      cancel();
    else if (m_pInner)
      m_pInner->CancelSearch();
  }
  bool IsSearching() const override {
    if (searching) return searching();
    return m_pInner && m_pInner->IsSearching();
  }
  bool WasCancelled() const override {
    if (cancelled) return cancelled();
    return m_pInner && m_pInner->WasCancelled();
  }
  CCatalogue* Catalogue() override { return m_pInner ? m_pInner->Catalogue() : nullptr; }

  IFrameDocument* m_pInner;
};

}  // namespace pane_test

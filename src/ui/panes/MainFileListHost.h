#pragma once

#include <QObject>

#include <memory>
#include <vector>

#include "ui/panes/MelodromeView.h"

class CCurrentPlaylist;
class CMelodromeDoc;

// The main file list's way to the document and to the current playlist of the main window: the
// document deletes and re-indexes, the current playlist takes the added copies. Both must outlive
// the host; a parent (the main window) may own it.
class CMainFileListHost final : public QObject, public IMainFileListHost {
public:
  CMainFileListHost(CMelodromeDoc& doc, CCurrentPlaylist& current, QObject* parent = nullptr);

  std::vector<CAudioFile*> Catalogue() const override;
  void ApplyFileChanges(std::span<const CFileChange> changes, IndexRebuild rebuild) override;
  void Rebuild() override;
  void AddToCurrentPlaylist(std::vector<std::unique_ptr<CAudioFile>> copies) override;
  bool TakingDiskChanges() const override;

private:
  CMelodromeDoc& m_doc;
  CCurrentPlaylist& m_current;
};

#pragma once

#include "ui/dialogs/OptionPage.h"

class QCheckBox;
class QLineEdit;

inline constexpr int kOptionPage4Dialog = 171;
inline constexpr int kStringNumberRange = 222;  // "Please enter a whole number from %1 to %2"
enum : int {
  IDC_ADVANCED_CACHE = 1019,
  IDC_ADVANCED_PLAY = 1038,
  IDC_ADVANCED_ENQUEUE = 1039,
  IDC_ADVANCED_MAX_ROW = 1043,
  IDC_ADVANCED_VBR = 1073,
  IDC_ADVANCED_READ_ID3V2 = 1091,
  IDC_ADVANCED_WRITE_ID3V2 = 1092,
  IDC_ADVANCED_TRASH = 1093,
  IDC_ADVANCED_VERIFY_CACHE = 1094,
};
inline constexpr int kMaxRowLimit = 5000;
inline constexpr int kVbrBitrateLimit = 500;

// COptionPage4, "Avancées": the play and enqueue verbs, "MaxRow" (1 to 5000), the cache-file
// flag, whether the caches are checked against the disk and its changes followed
// ("VerifyCache"), whether texts are read from ID3v2 tags first and whether tag edits write them,
// whether deleted files go to the trash, and the default VBR bit rate (1 to 500).
class COptionPage4 : public COptionPage {
public:
  COptionPage4(const COptionSheetContext& context, QWidget* parent = nullptr);
  void Load(const COptionValues& values) override;
  void Store(COptionValues& values) const override;
  // A number box holding no whole number, or one outside its range, is refused with a message
  // that gives the range; the box gets the focus with its text selected.
  bool Validate(std::string& message) override;

  QLineEdit* Edit(int controlId) const;
  QCheckBox* CacheBox() const { return m_pCache; }
  QCheckBox* VerifyCacheBox() const { return m_pVerifyCache; }
  QCheckBox* ReadId3v2Box() const { return m_pReadId3v2; }
  QCheckBox* WriteId3v2Box() const { return m_pWriteId3v2; }
  QCheckBox* TrashBox() const { return m_pTrash; }

private:
  QLineEdit* m_pPlay;
  QLineEdit* m_pEnqueue;
  QLineEdit* m_pMaxRow;
  QLineEdit* m_pVbr;
  QCheckBox* m_pCache;
  QCheckBox* m_pVerifyCache;
  QCheckBox* m_pReadId3v2;
  QCheckBox* m_pWriteId3v2;
  QCheckBox* m_pTrash;
};

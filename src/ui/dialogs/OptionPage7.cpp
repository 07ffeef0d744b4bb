/*
 * Maps four scan settings one to one onto check boxes. Load ticks the boxes from the settings and
 * Store reads them back, with no other state between the two. The page adds no check of its own,
 * since a tick cannot be out of range.
 */
#include "ui/dialogs/OptionPage7.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/dialogs/DialogTexts.h"

namespace {
constexpr int kGroupAudio = 2000;
constexpr int kGroupPlaylists = 2001;
constexpr int kAdvice = 2002;
}  // namespace

// Text ids count only within the dialog loaded here. The number 1019 is the M3U box on this page
// but a different control on others, so the dialog id and the IDC_ constants belong together.
COptionPage7::COptionPage7(const COptionSheetContext& context, QWidget* parent)
    : COptionPage(context, LoadDialogTexts(context.resources, kOptionPage7Dialog), parent) {
  auto* audio = new QGroupBox(Text(kGroupAudio), this);
  m_pMp3 = new QCheckBox(Text(IDC_FILES_MP3), audio);
  m_pWma = new QCheckBox(Text(IDC_FILES_WMA), audio);
  // Disabling stops the user only. Load can still tick the box and Store still reads it, so
  // ScanWMA comes back as it was loaded.
  m_pWma->setEnabled(false);
  auto* audioLayout = new QHBoxLayout(audio);
  audioLayout->addWidget(m_pMp3);
  audioLayout->addWidget(m_pWma);
  audioLayout->addStretch(1);

  auto* playlists = new QGroupBox(Text(kGroupPlaylists), this);
  m_pM3u = new QCheckBox(Text(IDC_FILES_M3U), playlists);
  m_pPls = new QCheckBox(Text(IDC_FILES_PLS), playlists);
  auto* playlistLayout = new QHBoxLayout(playlists);
  playlistLayout->addWidget(m_pM3u);
  playlistLayout->addWidget(m_pPls);
  playlistLayout->addStretch(1);

  auto* advice = new QLabel(Text(kAdvice), this);
  // Lets the advice break over several lines instead of forcing the page to its full width.
  advice->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(audio);
  layout->addWidget(playlists);
  layout->addWidget(advice);
  layout->addStretch(1);
}

// Null for an id that is not one of the four boxes.
QCheckBox* COptionPage7::Box(int controlId) const {
  switch (controlId) {
    case IDC_FILES_MP3:
      return m_pMp3;
    case IDC_FILES_WMA:
      return m_pWma;
    case IDC_FILES_M3U:
      return m_pM3u;
    case IDC_FILES_PLS:
      return m_pPls;
    default:
      return nullptr;
  }
}

void COptionPage7::Load(const COptionValues& values) {
  m_pMp3->setChecked(values.settings.ScanMP3);
  m_pWma->setChecked(values.settings.ScanWMA);
  m_pM3u->setChecked(values.settings.ScanM3U);
  m_pPls->setChecked(values.settings.ScanPLS);
}

void COptionPage7::Store(COptionValues& values) const {
  values.settings.ScanMP3 = m_pMp3->isChecked();
  values.settings.ScanWMA = m_pWma->isChecked();
  values.settings.ScanM3U = m_pM3u->isChecked();
  values.settings.ScanPLS = m_pPls->isChecked();
}

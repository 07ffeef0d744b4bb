#pragma once

#include <QDialog>
#include <QStringList>

#include <thread>

#include "installer/Installation.h"
#include "resources/StringTable.h"

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

// Dialog 102: the folder, the shortcuts check box, the progress bar, "Installer" and "Annuler".
// The installation runs on a thread of its own, so the window keeps painting while the bar
// advances; its questions come back to this thread and wait for the answer.
class CInstallDialog final : public QDialog {
  Q_OBJECT
public:
  CInstallDialog(const IPayloadSource& payloads, CSetupPlaces places, const CStringTable& strings,
                 Language language, QWidget* parent = nullptr);
  ~CInstallDialog() override;

  void SetFolder(const QString& folder);
  void SetAddShortcuts(bool add);
  // After the dialog closes: whether the last installation installed every file.
  bool Succeeded() const { return m_bSucceeded; }

  QLineEdit* FolderEdit() const { return m_pFolder; }
  QProgressBar* ProgressBar() const { return m_pProgress; }

  void reject() override;

Q_SIGNALS:
  // The installed program is to be started (the answer Yes after a successful installation).
  void StartRequested(const QString& program, const QString& folder);

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  class CHost;
  void Browse();
  void Install();
  void Finish(bool success, const QString& folder);

  const IPayloadSource& m_payloads;
  CSetupPlaces m_places;
  const CStringTable& m_strings;
  Language m_language;
  QLineEdit* m_pFolder = nullptr;
  QToolButton* m_pBrowse = nullptr;
  QCheckBox* m_pShortcuts = nullptr;
  QProgressBar* m_pProgress = nullptr;
  QPushButton* m_pInstall = nullptr;
  QPushButton* m_pCancel = nullptr;
  std::thread m_worker;
  bool m_bRunning = false;
  bool m_bSucceeded = false;
  QStringList m_account;  // the notes and failures of the running installation
};

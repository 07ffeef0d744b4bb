/*
 * Shows the installation dialog and runs the installation on a thread of its own, so that the
 * window keeps responding. Install collects the choices, locks the controls and starts the thread;
 * RunInstallation reports back through CHost, which passes progress, questions and problems to the
 * dialog's thread, since widgets may be used only there. When it is done, the thread posts a call
 * to Finish, which joins it, shows the outcome and closes the dialog. m_bRunning is set and read
 * on the dialog's thread alone; m_account passes from one thread to the other at the start and the
 * join.
 */
#include "installer/InstallDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

#include "installer/SetupStrings.h"

namespace {

QString Text(const CStringTable& table, int id) {
  return QString::fromStdString(table.Get(id));
}

// The dialog's texts follow the language of the string table, as the main program's do.
CStringTable DialogTexts(Language language) {
  // Languages other than French get the English texts. If the resource does not open, the table
  // stays empty and no error is raised.
  QFile file(language == Language::French ? QStringLiteral(":/setup/dialogs/102.txt")
                                          : QStringLiteral(":/setup/english/dialogs/102.txt"));
  CStringTable table;
  if (file.open(QIODevice::ReadOnly)) table.Parse(file.readAll().toStdString());
  return table;
}

}  // namespace

// The installation's side of the dialog, called on the installation's thread.
class CInstallDialog::CHost final : public ISetupHost {
public:
  explicit CHost(CInstallDialog& dialog) : m_dialog(&dialog), m_strings(dialog.m_strings) {}

  // Never moves the bar back: a stage at or below the current value does nothing. Going from 0 to
  // 10 takes ten steps, about 200 ms, during which the installation waits.
  void Advance(int stage) override {
    // The bar moves a step every 20 ms up to the stage, as a person can follow it.
    for (; m_nValue < stage; ++m_nValue) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const int value = m_nValue + 1;
      // The call is queued and may run after this host is gone, as the host lives on the thread's
      // stack. The lambda therefore holds copies of the dialog pointer and the value, and not
      // `this`.
      QMetaObject::invokeMethod(
          m_dialog, [dialog = m_dialog, value] { dialog->m_pProgress->setValue(value); },
          Qt::QueuedConnection);
    }
  }
  // Blocks the installation until the user has answered, which is why the lambda may write to the
  // local `again` by reference. It must not be called on the dialog's own thread, where a blocking
  // queued call would wait for itself. Closing the box counts as Cancel and gives false.
  bool AskRetry(const std::string& question) override {
    bool again = false;
    QMetaObject::invokeMethod(
        m_dialog,
        [&] {
          again = QMessageBox::question(
                      m_dialog, Text(m_strings, setup_string::kCaption), QString::fromStdString(question),
                      QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok;
        },
        Qt::BlockingQueuedConnection);
    return again;
  }
  // Waits as AskRetry does, so the installation goes on only after the user has closed the
  // message.
  void ShowProblem(const std::string& text) override {
    QMetaObject::invokeMethod(
        m_dialog,
        [&] {
          QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromStdString(text), QMessageBox::Ok,
                          m_dialog);
          box.exec();
        },
        Qt::BlockingQueuedConnection);
  }
  // Called on the installation's thread; read by Finish once that thread has ended.
  void Log(SetupOutcome outcome, const std::string& line) override {
    // Needs no lock: Install clears the list before the thread starts, and Finish reads it after
    // the join. Lines with the outcome Done are dropped, so the closing message lists only the
    // rest.
    if (outcome != SetupOutcome::Done) m_dialog->m_account << QString::fromStdString(line);
  }

private:
  CInstallDialog* m_dialog;
  const CStringTable& m_strings;
  // The last value sent to the bar, used on the installation's thread only; it starts at 0 like
  // the bar itself.
  int m_nValue = 0;
};

CInstallDialog::CInstallDialog(const IPayloadSource& payloads, CSetupPlaces places,
                               const CStringTable& strings, Language language, QWidget* parent)
    : QDialog(parent),
      m_payloads(payloads),
      m_places(std::move(places)),
      m_strings(strings),
      m_language(language) {
  const CStringTable texts = DialogTexts(language);
  auto text = [&](int id) { return Text(texts, id); };
  setWindowTitle(text(0));
  setWindowIcon(QIcon(QStringLiteral(":/setup/icons/128.png")));

  auto* logo = new QLabel(this);
  logo->setPixmap(QPixmap(QStringLiteral(":/setup/bitmaps/129.png")));
  logo->setAlignment(Qt::AlignCenter);
  auto* intro = new QLabel(text(1000), this);
  intro->setWordWrap(true);

  auto* group = new QGroupBox(text(1005), this);
  auto* label = new QLabel(text(1001), group);
  m_pFolder = new QLineEdit(group);
  m_pFolder->setObjectName(QStringLiteral("folder"));
  label->setBuddy(m_pFolder);
  m_pBrowse = new QToolButton(group);
  m_pBrowse->setObjectName(QStringLiteral("browse"));
  m_pBrowse->setText(text(1003));
  m_pShortcuts = new QCheckBox(text(1002), group);
  m_pShortcuts->setObjectName(QStringLiteral("shortcuts"));
  m_pShortcuts->setChecked(true);
  auto* row = new QHBoxLayout;
  row->addWidget(m_pFolder, 1);
  row->addWidget(m_pBrowse);
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(label);
  groupLayout->addLayout(row);
  groupLayout->addWidget(m_pShortcuts);

  m_pProgress = new QProgressBar(this);
  // The stages passed to CHost::Advance are set on the bar unscaled, so they count on this scale
  // of 0 to 100.
  m_pProgress->setRange(0, 100);
  m_pProgress->setValue(0);
  m_pProgress->setTextVisible(false);

  auto* buttons = new QDialogButtonBox(this);
  m_pInstall = buttons->addButton(text(1), QDialogButtonBox::AcceptRole);
  m_pInstall->setObjectName(QStringLiteral("install"));
  m_pInstall->setDefault(true);
  m_pCancel = buttons->addButton(text(2), QDialogButtonBox::RejectRole);
  m_pCancel->setObjectName(QStringLiteral("cancel"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(logo);
  layout->addWidget(intro);
  layout->addWidget(group);
  layout->addWidget(m_pProgress);
  layout->addWidget(buttons);
  setMinimumWidth(420);

  SetFolder(QString::fromStdString(DefaultInstallFolder()));
  connect(m_pBrowse, &QToolButton::clicked, this, &CInstallDialog::Browse);
  // The accept button starts the installation and does not close the dialog; Finish does that
  // through accept().
  connect(buttons, &QDialogButtonBox::accepted, this, &CInstallDialog::Install);
  connect(buttons, &QDialogButtonBox::rejected, this, &CInstallDialog::reject);
}

CInstallDialog::~CInstallDialog() {
  // Destroying a std::thread that is still joinable ends the whole program, so the thread is
  // waited for here if Finish has not joined it.
  if (m_worker.joinable()) m_worker.join();
}

void CInstallDialog::SetFolder(const QString& folder) {
  m_pFolder->setText(folder);
}

void CInstallDialog::SetAddShortcuts(bool add) {
  m_pShortcuts->setChecked(add);
}

void CInstallDialog::reject() {
  // The installation runs to its end: there is nothing to cancel half-way.
  if (!m_bRunning) QDialog::reject();
}

void CInstallDialog::closeEvent(QCloseEvent* event) {
  // Disabling the cancel button does not keep the window from being closed by its frame; ignoring
  // the event does.
  if (m_bRunning)
    event->ignore();
  else
    QDialog::closeEvent(event);
}

void CInstallDialog::Browse() {
  // The folder typed need not exist yet: start from the nearest one of it that does.
  QString start = m_pFolder->text().trimmed();
  // With only /home/a existing, /home/a/x/y leads to /home/a/x and then to /home/a. The test for
  // an unchanged parent ends the loop at a path such as "/", which is its own parent.
  while (!start.isEmpty() && !QFileInfo(start).isDir()) {
    const QString parent = QFileInfo(start).path();
    if (parent == start) break;
    start = parent;
  }
  const QString chosen = QFileDialog::getExistingDirectory(this, Text(m_strings, setup_string::kBrowseTitle),
                                                           start, QFileDialog::ShowDirsOnly);
  // The result is empty when the user cancels, and the typed folder then stays.
  if (!chosen.isEmpty()) m_pFolder->setText(chosen);
}

void CInstallDialog::Install() {
  if (m_bRunning) return;
  const QString typed = m_pFolder->text().trimmed();
  if (typed.isEmpty()) {
    // Without a folder the files would land in the current one: ask for one.
    m_pFolder->setFocus();
    return;
  }
  CInstallOptions options;
  options.m_strFolder = InstallFolderFromText(QFile::encodeName(typed).toStdString());
  options.m_bShortcuts = m_pShortcuts->isChecked();
  options.m_language = m_language;
  m_bRunning = true;
  m_account.clear();
  // The controls are not enabled again, because Finish closes the dialog after a failure as well.
  // The casts give the list a single element type.
  for (QWidget* control : {static_cast<QWidget*>(m_pFolder), static_cast<QWidget*>(m_pBrowse),
                           static_cast<QWidget*>(m_pShortcuts), static_cast<QWidget*>(m_pInstall),
                           static_cast<QWidget*>(m_pCancel)}) {
    control->setEnabled(false);
  }
  // `options` is captured by copy, as Install returns while the thread is still running.
  m_worker = std::thread([this, options] {
    CHost host(*this);
    const bool success = RunInstallation(options, m_payloads, m_places, m_strings, host);
    const QString folder = QFile::decodeName(QByteArray::fromStdString(options.m_strFolder));
    // This must be queued and not blocking: Finish joins this thread, so waiting here for Finish
    // would leave both threads waiting for each other.
    QMetaObject::invokeMethod(
        this, [this, success, folder] { Finish(success, folder); }, Qt::QueuedConnection);
  });
}

void CInstallDialog::Finish(bool success, const QString& folder) {
  // Waits briefly at most, as posting this call was the thread's last step. It comes first because
  // m_account may be read only once the thread has ended.
  m_worker.join();
  m_bRunning = false;
  m_bSucceeded = success;
  // The last message says what went wrong, file by file with the reason, and what the user
  // should know (no desktop folder), below its own text.
  QMessageBox box(success ? QMessageBox::Question : QMessageBox::Warning,
                  Text(m_strings, setup_string::kCaption),
                  Text(m_strings, success ? setup_string::kSuccess : setup_string::kFailure),
                  success ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, this);
  box.setDefaultButton(success ? QMessageBox::Yes : QMessageBox::Ok);
  box.setInformativeText(m_account.join(QStringLiteral("\n\n")));
  const int answer = box.exec();
  if (success && answer == QMessageBox::Yes)
    Q_EMIT StartRequested(folder + QLatin1Char('/') + Text(m_strings, setup_string::kProgram), folder);
  // Accepts after a failure too, so the dialog's result does not tell whether the installation
  // worked; m_bSucceeded does.
  accept();
}

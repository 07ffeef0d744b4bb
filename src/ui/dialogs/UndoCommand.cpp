#include "ui/dialogs/UndoCommand.h"

#include <QFile>

#include <QPushButton>

#include <cstring>
#include <thread>

#include "audio/TagWrite.h"
#include "catalogue/Catalogue.h"
#include "catalogue/ChangeHistory.h"
#include "resources/StringTable.h"
#include "settings/Reporter.h"
#include "ui/dialogs/TagWriteProgress.h"

namespace {

constexpr std::size_t kListedFiles = 10;

// The menu strings of each kind of step: for one file, for several.
struct CKindTexts {
  EditKind eKind;
  int nOne;
  int nSeveral;
};
constexpr CKindTexts kKindTexts[] = {
    {EditKind::TagEdit, 289, 290},
    {EditKind::Rename, 291, 292},
    {EditKind::TagsFromNames, 293, 294},
    {EditKind::Drop, 295, 296},
};

std::string Shown(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path)).toStdString();
}

void AddList(std::string& text, const std::string& heading, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  if (!text.empty()) text += "\n\n";
  text += heading;
  for (std::size_t i = 0; i < lines.size() && i < kListedFiles; ++i) text += "\n" + lines[i];
  if (lines.size() > kListedFiles) text += "\n...";
}

}  // namespace

QString UndoMenuText(const CUndoStep* step, const QString& caption, const CStringTable& strings) {
  if (step == nullptr) return caption;
  for (const CKindTexts& texts : kKindTexts) {
    if (texts.eKind != step->m_eKind) continue;
    const std::size_t count = step->m_files.size();
    const std::string text = count == 1 ? strings.Get(texts.nOne)
                                        : ReplaceArg1(strings.Get(texts.nSeveral), std::to_string(count));
    if (text.empty()) return caption;
    const qsizetype tab = caption.indexOf(QLatin1Char('\t'));
    return QString::fromStdString(text) + (tab < 0 ? QString() : caption.mid(tab));
  }
  return caption;
}

void RunUndoCommand(QWidget* parent, CCatalogue& catalogue, const CStringTable& strings,
                    IReporter& reporter) {
  if (catalogue.History().IsEmpty()) return;
  CUndoStep step = catalogue.History().TakeLast();
  const CAudioOptions& options = catalogue.AudioOptions();
  std::vector<CUndoneFile> undone(step.m_files.size());
  // Newest first: a batch that renamed b to c and then a to b is taken back in turn.
  if (step.m_files.size() <= 1) {
    if (!step.m_files.empty()) undone[0] = UndoFile(step.m_files[0], options);
  } else {
    // The worker fills its own entries of `undone`; the dialog hears of it by queued calls, the
    // last of which closes it, so that exec() returns once the worker is done.
    CTagWriteProgress dialog(static_cast<int>(step.m_files.size()), strings, parent, kStringUndoProgress);
    std::thread worker([&] {
      int count = 0;
      for (std::size_t i = step.m_files.size(); i-- > 0 && !dialog.Cancelled();) {
        undone[i] = UndoFile(step.m_files[i], options);
        QMetaObject::invokeMethod(
            &dialog, [&dialog, n = ++count] { dialog.SetDone(n); }, Qt::QueuedConnection);
      }
      QMetaObject::invokeMethod(
          &dialog, [&dialog] { dialog.accept(); }, Qt::QueuedConnection);
    });
    dialog.exec();
    worker.join();
  }
  catalogue.FinishUndo(step, undone);

  // What was not reached stays to be undone; what could not be undone is told.
  CUndoStep rest;
  rest.m_eKind = step.m_eKind;
  std::vector<std::string> changedSince, failed;
  for (std::size_t i = 0; i < step.m_files.size(); ++i) {
    switch (undone[i].eResult) {
      case CUndoneFile::Result::NotTried:
        rest.m_files.push_back(step.m_files[i]);
        break;
      case CUndoneFile::Result::ChangedSince:
        changedSince.push_back(Shown(step.m_files[i].m_strPath));
        break;
      case CUndoneFile::Result::Failed:
        failed.push_back(Shown(step.m_files[i].m_strPath) + ": " +
                         (undone[i].nErrno != 0 ? std::strerror(undone[i].nErrno) : "?"));
        break;
      case CUndoneFile::Result::Restored:
        break;
    }
  }
  catalogue.History().PutBack(std::move(rest));
  std::string text;
  AddList(text, strings.Get(kStringUndoChangedSince), changedSince);
  AddList(text, strings.Get(kStringUndoFailed), failed);
  if (!text.empty()) reporter.ShowMessage(text, IReporter::Icon::Warning);
}

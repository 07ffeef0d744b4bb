/*
 * Offers the plug-ins found in a folder, shows details of the selected one and saves its file
 * name. Load builds m_plugins and a sorted combo box, whose entries carry their index in m_plugins
 * as item data. ShowInfo and Store go through that index, never through the row, because the two
 * orders differ. The vector must therefore not change without the box being refilled.
 */
#include "ui/dialogs/OptionPage8.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/Utf8Case.h"
#include "ui/PluginModule.h"
#include "ui/ReadingOrder.h"
#include "ui/dialogs/DialogTexts.h"

namespace {
constexpr int kGroupSelected = 2000;
constexpr int kGroupInformation = 2001;
}  // namespace

COptionPage8::COptionPage8(const COptionSheetContext& context, QWidget* parent)
    : COptionPage(context, LoadDialogTexts(context.resources, kOptionPage8Dialog), parent) {
  auto* selected = new QGroupBox(Text(kGroupSelected), this);
  m_pList = new QComboBox(selected);
  (new QVBoxLayout(selected))->addWidget(m_pList);

  auto* information = new QGroupBox(Text(kGroupInformation), this);
  auto* form = new QFormLayout(information);
  // Each pair holds the address of a label member, so the loop both creates the labels and assigns
  // the members.
  for (auto [id, label] : {std::pair{IDC_PLUGINS_FILE, &m_pFile}, std::pair{IDC_PLUGINS_VERSION, &m_pVersion},
                           std::pair{IDC_PLUGINS_CREDITS, &m_pCredits}}) {
    *label = new QLabel(information);
    (*label)->setTextFormat(Qt::PlainText);
    (*label)->setWordWrap(true);
    (*label)->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(Text(id), *label);
  }

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(selected);
  layout->addWidget(information);
  layout->addStretch(1);
  connect(m_pList, &QComboBox::currentIndexChanged, this, [this] { ShowInfo(); });
}

QLabel* COptionPage8::Info(int controlId) const {
  switch (controlId) {
    case IDC_PLUGINS_FILE:
      return m_pFile;
    case IDC_PLUGINS_VERSION:
      return m_pVersion;
    case IDC_PLUGINS_CREDITS:
      return m_pCredits;
    default:
      return nullptr;
  }
}

void COptionPage8::Load(const COptionValues& values) {
  m_plugins.clear();
  // The none entry is always index 0, which the search for the chosen plug-in below relies on.
  m_plugins.push_back(NoPluginInfo(Strings()));
  const std::vector<CPluginInfo> found = ListPlugins(Context().pluginFolder, Context().language);
  m_plugins.insert(m_plugins.end(), found.begin(), found.end());

  // The first insertion into an empty combo box makes that entry current, which would run ShowInfo
  // during filling. Load calls it once at the end.
  const QSignalBlocker quiet(m_pList);
  m_pList->clear();
  // A sorted list: each entry before the first one that reads after it.
  const CReadingOrder reading;
  // An insertion sort: a name passes the entries that do not read after it, so equal names keep
  // the order they were found in. If the second plug-in sorts first, it sits in row 0 with data 2.
  for (std::size_t i = 0; i < m_plugins.size(); ++i) {
    const QString name = QString::fromStdString(m_plugins[i].m_strName);
    int row = 0;
    while (row < m_pList->count() && !reading(name, m_pList->itemText(row))) ++row;
    m_pList->insertItem(row, name, static_cast<int>(i));
  }
  // The none entry, or the last plug-in listed under the chosen file name; found by its name.
  const std::string chosen = Utf8ToUpper(values.settings.Plugin);
  // Stays 0, the none entry, when no file name matches. The comparison ignores case, and without a
  // break a later match replaces an earlier one.
  std::size_t target = 0;
  for (std::size_t i = 1; i < m_plugins.size(); ++i)
    if (Utf8ToUpper(m_plugins[i].m_strFile) == chosen) target = i;
  // target counts in m_plugins, not in rows, so the row has to be looked up in the sorted box.
  const QString targetName = QString::fromStdString(m_plugins[target].m_strName);
  int row = 0;
  while (row < m_pList->count() && !m_pList->itemText(row).startsWith(targetName, Qt::CaseInsensitive)) ++row;
  m_pList->setCurrentIndex(row < m_pList->count() ? row : -1);
  ShowInfo();
}

void COptionPage8::Store(COptionValues& values) const {
  // What the file line shows, in the bytes the folder listing gave.
  const QVariant data = m_pList->currentData();
  if (data.isValid()) values.settings.Plugin = m_plugins.at(static_cast<std::size_t>(data.toInt())).m_strFile;
}

void COptionPage8::ShowInfo() {
  const QVariant data = m_pList->currentData();
  // With no current entry the labels keep their last text.
  if (!data.isValid()) return;
  const CPluginInfo& info = m_plugins.at(static_cast<std::size_t>(data.toInt()));
  m_pFile->setText(QString::fromStdString(info.m_strFile));
  m_pVersion->setText(QString::fromStdString(info.m_strVersion));
  m_pCredits->setText(QString::fromStdString(info.m_strCredits));
}

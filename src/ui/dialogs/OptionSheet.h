#pragma once

#include <QColor>
#include <QDialog>

#include <string>
#include <vector>

#include "catalogue/Columns.h"
#include "rename_export/RenameFormat.h"
#include "resources/StringTable.h"
#include "settings/Settings.h"

class COptionPage;
class IReporter;
class IResourceModule;
class QTabWidget;

inline constexpr int kStringOptionsCaption = 136;  // "Options"

// What the options sheet edits: copies, filled before it opens and read after OK. Nothing of the
// program changes until the caller applies them.
struct COptionValues {
  // The application's setting members; the pages edit theirs. "Plugin" holds the page's value:
  // the plug-in's file name, or string 189 for none.
  CAppSettings settings;
  ColumnArray columns;        // the main file list's descriptors, in table order
  CRenameFormatList formats;  // the rename formats, in list order
  int defaultFormat = 0;      // the default format's position, -1 for none
};

// What the pages need from the program; everything must outlive the sheet.
struct COptionSheetContext {
  const IResourceModule* resources = nullptr;  // dialog texts and the mark; null: the program's own
  const CStringTable* strings = nullptr;
  IReporter* reporter = nullptr;
  QColor highlight;                       // the selected entries of the owner-drawn lists (HighlightColor)
  std::string pluginFolder;               // where page 8 looks for "*.rcc" bundles
  Language language = Language::English;  // the string table a bundle's identity is read from
};

// COptionSheet: the modal options sheet (caption string 136) with its eight pages in tab order,
// OK and Cancel, no Apply button. A page refuses to be left, and OK to close the sheet, while a
// value of it is refused; the sheet then shows that page with the faulty field selected.
class COptionSheet : public QDialog {
public:
  COptionSheet(const COptionSheetContext& context, QWidget* parent = nullptr);
  ~COptionSheet() override;

  // Fills every page; the sheet keeps the values until Values() is read back.
  void SetValues(COptionValues values);
  // After OK: the values as the pages left them.
  COptionValues& Values() { return m_values; }

  void accept() override;

  QTabWidget* Tabs() const { return m_pTabs; }
  COptionPage* Page(int index) const { return m_pages.at(static_cast<std::size_t>(index)); }
  template <class TPage>
  TPage* PageOf() const {
    for (COptionPage* page : m_pages)
      if (auto* found = dynamic_cast<TPage*>(page)) return found;
    return nullptr;
  }

private:
  // Whether page `index` may be left; shows why not, and selects the faulty field.
  bool PageValid(int index);

  const COptionSheetContext& m_context;
  QTabWidget* m_pTabs;
  std::vector<COptionPage*> m_pages;
  COptionValues m_values;
  int m_nCurrent = 0;
  bool m_bReverting = false;
};

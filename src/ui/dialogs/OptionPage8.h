#pragma once

#include <vector>

#include "resources/PluginInfo.h"
#include "ui/dialogs/OptionPage.h"

class QComboBox;
class QLabel;

inline constexpr int kOptionPage8Dialog = 189;
enum : int {
  IDC_PLUGINS_LIST = 1085,
  IDC_PLUGINS_FILE = 1086,
  IDC_PLUGINS_VERSION = 1087,
  IDC_PLUGINS_CREDITS = 1088,
};

// COptionPage8, "Plugins": the resource plug-ins of the plug-in folder (every "*.rcc" bundle that
// is sound and recent enough), by name in reading order beside the none entry (string 189), with
// the file, version and credits of the selected one. Its value is the selected entry's file name.
class COptionPage8 : public COptionPage {
public:
  COptionPage8(const COptionSheetContext& context, QWidget* parent = nullptr);
  void Load(const COptionValues& values) override;
  void Store(COptionValues& values) const override;

  QComboBox* List() const { return m_pList; }
  QLabel* Info(int controlId) const;

private:
  void ShowInfo();

  std::vector<CPluginInfo> m_plugins;  // by the entries' data
  QComboBox* m_pList;
  QLabel* m_pFile;
  QLabel* m_pVersion;
  QLabel* m_pCredits;
};

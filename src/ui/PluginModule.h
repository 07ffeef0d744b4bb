#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resources/PluginInfo.h"
#include "resources/ResourceModule.h"

// A resource plug-in: a Qt binary resource bundle (.rcc) read whole into memory, checked, and
// registered with Qt's resource system under a root of its own for as long as the object lives.
// Its files, in the layout of resources/README.md, are the module's resources. Loading a bundle
// runs no code.
class CPluginModule final : public IResourceModule {
public:
  // The bundle at `path`; nullptr when it is not a regular file, cannot be read, is larger than
  // kMaxBundleBytes, fails CheckResourceBundle or cannot be registered.
  static std::unique_ptr<CPluginModule> Open(const std::string& path);
  // Unregisters the bundle: no file of it can be opened afterwards.
  ~CPluginModule() override;
  CPluginModule(const CPluginModule&) = delete;
  CPluginModule& operator=(const CPluginModule&) = delete;

  std::optional<std::string> ReadFile(std::string_view path) const override;
  // The bundle's file name ("English.rcc").
  std::string Name() const override { return m_strName; }
  // The resource root the bundle is mapped to (":/melodrome-plugin-..."), for diagnostics.
  QString Root() const { return QLatin1Char(':') + m_root; }

private:
  CPluginModule(std::string bytes, std::string name);

  const std::string m_bytes;  // Qt reads the registered bundle in place
  QString m_root;
  std::string m_strName;
  bool m_bRegistered = false;
};

// Start-up, before any text is used: the module of the plug-in named by "Plugin" (`plugin`) in
// `pluginFolder` (with or without its final "/"), when it is a sound bundle whose string 1001 (of its table
// for `language`, else its other one) is accepted by IsPluginVersionAccepted. nullptr when `plugin` is empty,
// or the file is missing, unreadable, damaged or refused: the program's own resources then stay, and nothing
// is reported. A refused bundle is released at once, as nothing is ever taken from it.
std::unique_ptr<IResourceModule> LoadResourcePlugin(std::string_view pluginFolder, std::string_view plugin,
                                                    Language language);

// Read plug-in information, for the options page: what the bundle at `path` says of itself.
struct CPluginCandidate {
  CPluginInfo m_info;
  bool m_bAccepted = false;  // its version passes IsPluginVersionAccepted
};
// nullopt when `path` is not a sound bundle (it is then not a plug-in at all).
std::optional<CPluginCandidate> ReadPluginInformation(const std::string& path, Language language);

// The accepted plug-ins among the "*.rcc" files of `pluginFolder` (any case), in file-name byte
// order; empty when the folder cannot be listed.
std::vector<CPluginInfo> ListPlugins(const std::string& pluginFolder, Language language);

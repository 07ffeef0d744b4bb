/*
 * Turns bundle files into resource modules, or into the descriptions that a plug-in listing shows.
 * The start-up loader and the information reader both go through Open, which reads, checks and
 * registers a bundle; a version string from the bundle's own string table then decides whether it
 * is accepted. Qt reads the module's buffer in place, so registration and buffer share one
 * lifetime. Failures come back as a null pointer, nullopt or a shorter list, without a message.
 */
#include "ui/PluginModule.h"

#include <QResource>

#include "platform/Directory.h"
#include "platform/FileIo.h"
#include "resources/ResourceBundle.h"

CPluginModule::CPluginModule(std::string bytes, std::string name)
    : m_bytes(std::move(bytes)), m_strName(std::move(name)) {
  // The buffer's address names the root: unique for as long as the bundle is registered.
  m_root = QStringLiteral("/melodrome-plugin-%1").arg(reinterpret_cast<quintptr>(m_bytes.data()), 0, 16);
  // Registers the member, not the constructor's argument: moving a short string can change the
  // address of its characters. m_bytes is const and the class cannot be copied, so the pointer
  // holds until the destructor.
  m_bRegistered = QResource::registerResource(reinterpret_cast<const uchar*>(m_bytes.data()), m_root);
}

CPluginModule::~CPluginModule() {
  // Needs the same pointer and root as the registration, and runs while m_bytes still exists.
  if (m_bRegistered) QResource::unregisterResource(reinterpret_cast<const uchar*>(m_bytes.data()), m_root);
}

std::unique_ptr<CPluginModule> CPluginModule::Open(const std::string& path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes, kMaxBundleBytes)) return nullptr;
  // Checked before the constructor registers it, so Qt is not handed a bundle that failed.
  if (!CheckResourceBundle(bytes).m_bOk) return nullptr;
  std::unique_ptr<CPluginModule> module(new CPluginModule(std::move(bytes), PluginFileName(path)));
  // The module is destroyed on this return; its destructor skips unregistering because the flag is
  // false.
  if (!module->m_bRegistered) return nullptr;
  return module;
}

std::optional<std::string> CPluginModule::ReadFile(std::string_view path) const {
  // QResource rather than QFile: Qt's file engine trusts the uncompressed size a bundle declares
  // and would read past a shorter decompressed buffer; uncompressedData() keeps to what it got.
  const QResource resource(QLatin1Char(':') + m_root + QLatin1Char('/') +
                           QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
  if (!resource.isValid() || resource.data() == nullptr) return std::nullopt;  // no data: a folder
  const QByteArray bytes = resource.uncompressedData();
  if (bytes.isNull() && resource.compressionAlgorithm() != QResource::NoCompression) return std::nullopt;
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::unique_ptr<IResourceModule> LoadResourcePlugin(std::string_view pluginFolder, std::string_view plugin,
                                                    Language language) {
  if (plugin.empty()) return nullptr;
  std::string path(pluginFolder);
  // "plugins" and "plugins/" both give "plugins/English.rcc"; an empty folder leaves the name
  // relative to the working directory.
  if (!path.empty() && path.back() != '/') path += '/';
  std::unique_ptr<CPluginModule> module = CPluginModule::Open(path + std::string(plugin));
  if (!module) return nullptr;
  if (!IsPluginVersionAccepted(LoadStringTable(*module, language).Get(kStringPluginVersion))) return nullptr;
  return module;
}

std::optional<CPluginCandidate> ReadPluginInformation(const std::string& path, Language language) {
  const std::unique_ptr<CPluginModule> module = CPluginModule::Open(path);
  if (!module) return std::nullopt;
  CPluginCandidate candidate;
  candidate.m_info = PluginInfoFromStrings(LoadStringTable(*module, language), path);
  candidate.m_bAccepted = IsPluginVersionAccepted(candidate.m_info.m_strVersion);
  return candidate;
}

std::vector<CPluginInfo> ListPlugins(const std::string& pluginFolder, Language language) {
  std::vector<CPluginInfo> plugins;
  std::vector<CDirEntry> entries;
  if (!ListDirectory(WithoutTrailingSlash(pluginFolder), entries)) return plugins;
  for (const CDirEntry& entry : entries) {
    // The name is tested first, so other files are not read or registered.
    if (!entry.m_bRegular || !MatchesPattern(entry.m_strName, "*.rcc")) continue;
    const std::optional<CPluginCandidate> candidate =
        ReadPluginInformation(ChildPath(WithoutTrailingSlash(pluginFolder), entry.m_strName), language);
    // A bundle with a refused version still yields a candidate for a caller asking about that one
    // file, but the list drops it.
    if (candidate && candidate->m_bAccepted) plugins.push_back(candidate->m_info);
  }
  return plugins;
}

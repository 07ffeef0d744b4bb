/*
 * Turns a resource number into a path, fetches that file from a module and hands its text to the
 * matching parser. The loaders reach a module only through ReadFile, so built-in resources and a
 * plug-in's take the same route. A missing file gives an empty table, except for a menu, where the
 * caller gets nullopt and must test for it.
 */
#include "resources/ResourceModule.h"

#include "resources/EmbeddedResources.h"

std::optional<std::string> CEmbeddedResourceModule::ReadFile(std::string_view path) const {
  // The English menus and dialogs stand under english/ with the same names; the accelerator
  // tables, which hold no text, exist once.
  if (m_language == Language::English && (path.substr(0, 6) == "menus/" || path.substr(0, 8) == "dialogs/")) {
    const std::string english = "english/" + std::string(path);
    // When there is no English file, control falls through to the plain path, so the text found
    // there is served instead of nothing. "menus/accel128.txt" also enters this branch by its
    // prefix and depends on that fall-through.
    if (HasEmbeddedResource(english)) return std::string(EmbeddedResource(english));
  }
  if (!HasEmbeddedResource(path)) return std::nullopt;
  return std::string(EmbeddedResource(path));
}

namespace {

std::string Numbered(const char* folder, const char* prefix, int id, const char* extension) {
  return std::string(folder) + "/" + prefix + std::to_string(id) + extension;
}

}  // namespace

std::string StringTablePath(Language language) {
  // The enum's value is the file number, so renumbering Language would make the tables
  // unreachable.
  return Numbered("strings", "", static_cast<int>(language), ".txt");
}
std::string MenuPath(int id) {
  return Numbered("menus", "", id, ".txt");
}
std::string AcceleratorPath(int id) {
  return Numbered("menus", "accel", id, ".txt");
}
std::string DialogPath(int id) {
  return Numbered("dialogs", "", id, ".txt");
}
std::string BitmapPath(int id) {
  return Numbered("bitmaps", "", id, ".png");
}
std::string IconPath(int id) {
  return Numbered("icons", "", id, ".png");
}
std::string AnimationPath(int id) {
  return Numbered("animation", "", id, ".gif");
}

Language StringTableLanguage(const IResourceModule& module, Language language) {
  const Language other = language == Language::French ? Language::English : Language::French;
  // The other language is taken only when its table is really there. With neither present, the
  // requested language comes back and LoadStringTable ends with an empty table.
  if (!module.ReadFile(StringTablePath(language)) && module.ReadFile(StringTablePath(other))) return other;
  return language;
}

CStringTable LoadStringTable(const IResourceModule& module, Language language) {
  CStringTable table;
  if (const std::optional<std::string> text =
          module.ReadFile(StringTablePath(StringTableLanguage(module, language))))
    table.Parse(*text);
  return table;
}

std::optional<CMenuResource> LoadMenu(const IResourceModule& module, int id) {
  const std::optional<std::string> text = module.ReadFile(MenuPath(id));
  if (!text) return std::nullopt;
  CMenuResource menu;
  // A menu that does not parse is dropped whole, so the caller never receives a half-filled one.
  if (!ParseMenuResource(*text, menu).m_bOk) return std::nullopt;
  return menu;
}

CAcceleratorTable LoadAccelerators(const IResourceModule& module, int id) {
  CAcceleratorTable table;
  if (const std::optional<std::string> text = module.ReadFile(AcceleratorPath(id))) {
    ParseAcceleratorTable(*text, table);
  }
  return table;
}

CStringTable LoadDialogTexts(const IResourceModule& module, int id) {
  CStringTable table;
  if (const std::optional<std::string> text = module.ReadFile(DialogPath(id))) table.Parse(*text);
  return table;
}

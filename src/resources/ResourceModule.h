#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "resources/MenuResource.h"
#include "resources/StringTable.h"

// Where the program takes every resource it loads by number: its own, or an accepted resource
// plug-in's. Both hold the same files under the same paths (resources/README.md):
//   strings/1033.txt, strings/1036.txt   string tables
//   menus/NNN.txt, menus/accelNNN.txt    menus and accelerator tables
//   dialogs/NNN.txt                      dialog texts by control number (string table form)
//   bitmaps/NNN.png, icons/NNN.png       pictures
//   animation/NNN.gif                    animation clips
// Once a module is chosen there is no fallback: what it lacks is an empty text or no picture.
class IResourceModule {
public:
  virtual ~IResourceModule() = default;

  // The bytes of the file at `path` (relative, "menus/128.txt"); nullopt when the module lacks it.
  virtual std::optional<std::string> ReadFile(std::string_view path) const = 0;
  // A short name for messages and tests ("built-in", or the plug-in's file).
  virtual std::string Name() const = 0;
};

// The texts the core carries compiled in (strings, menus, dialogs); it has no pictures. Its
// menus and dialog texts are those of `language` (the French ones, or our English translation
// in resources/english/); the string tables of both languages are there, and a table is chosen
// by LoadStringTable.
class CEmbeddedResourceModule final : public IResourceModule {
public:
  explicit CEmbeddedResourceModule(Language language) : m_language(language) {}
  std::optional<std::string> ReadFile(std::string_view path) const override;
  std::string Name() const override { return "built-in"; }

private:
  Language m_language;
};

// Resource paths by number.
std::string StringTablePath(Language language);  // "strings/1036.txt"
std::string MenuPath(int id);                    // "menus/128.txt"
std::string AcceleratorPath(int id);             // "menus/accel128.txt"
std::string DialogPath(int id);                  // "dialogs/103.txt"
std::string BitmapPath(int id);                  // "bitmaps/160.png"
std::string IconPath(int id);                    // "icons/128.png"
std::string AnimationPath(int id);               // "animation/166.gif"

// The string table of `module` for `language`; when the module has no table in that language,
// its table in the other language (a plug-in usually brings only one); empty when it has none.
CStringTable LoadStringTable(const IResourceModule& module, Language language);
// The language of the table LoadStringTable takes: `language`, or the other one when the module
// brings only that one.
Language StringTableLanguage(const IResourceModule& module, Language language);

// Menu `id` of `module`; nullopt when the module lacks it or it does not parse.
std::optional<CMenuResource> LoadMenu(const IResourceModule& module, int id);

// Accelerator table `id` of `module`; an empty table when the module lacks it.
CAcceleratorTable LoadAccelerators(const IResourceModule& module, int id);

// The texts of dialog `id` by control number (the dialog's caption under number 0); empty when
// the module lacks it.
CStringTable LoadDialogTexts(const IResourceModule& module, int id);

/*
 * Builds file names from the tag texts of a record and keeps the list of formats that describe
 * how. Each format is read from and written to a numbered settings section, with the count and the
 * default position in a section of their own. The overloads taking a store pass its profile to
 * those taking a profile, and the built-in formats step in only when the settings hold no list.
 */
#include "rename_export/RenameFormat.h"

#include <algorithm>

#include "audio/AudioFile.h"
#include "platform/Profile.h"
#include "platform/Utf8Case.h"
#include "resources/StringTable.h"
#include "settings/SettingsStore.h"

// IsDefault stays as it is, since it depends on the position in a list and not on the recipe. A
// new stored field needs a line here as well as in Load and Save.
void CRenameFormat::CopyFrom(const CRenameFormat& other) {
  Name = other.Name;
  Field1 = other.Field1;
  Field2 = other.Field2;
  Field3 = other.Field3;
  Separator1 = other.Separator1;
  Separator2 = other.Separator2;
  ConvertCase = other.ConvertCase;
  Underscores = other.Underscores;
}

std::string CRenameFormat::SectionName(int n) {
  return "Format" + std::to_string(n);
}

bool CRenameFormat::Load(const CProfile& settings, int n) {
  const std::string section = SectionName(n);
  Name = settings.GetString(section, "Name", "");
  Field1 = settings.GetInt(section, "Field1", 0);
  Field2 = settings.GetInt(section, "Field2", 0);
  Field3 = settings.GetInt(section, "Field3", 0);
  Separator1 = settings.GetString(section, "Separator1", "");
  Separator2 = settings.GetString(section, "Separator2", "");
  Underscores = settings.GetInt(section, "Underscores", 0) != 0;
  ConvertCase = settings.GetInt(section, "ConvertCase", kLowerCase);
  return true;
}

bool CRenameFormat::Save(CProfile& settings, int n) const {
  const std::string section = SectionName(n);
  settings.SetString(section, "Name", Name);
  settings.SetInt(section, "Field1", Field1);
  settings.SetInt(section, "Field2", Field2);
  settings.SetInt(section, "Field3", Field3);
  settings.SetString(section, "Separator1", "\"" + Separator1 + "\"");
  settings.SetString(section, "Separator2", "\"" + Separator2 + "\"");
  settings.SetInt(section, "Underscores", Underscores ? 1 : 0);
  settings.SetInt(section, "ConvertCase", ConvertCase);
  return true;
}

std::string CRenameFormat::BuildName(const CAudioFile& record) const {
  std::string name;
  // With Field1 = 2 (artist "AC DC"), Separator1 " - ", Field2 = 3 (title "Live"), no third part
  // and the case unchanged, the stem is "AC DC - Live", or "AC_DC_-_Live" with Underscores.
  // ConvertText sees the field texts only, so the separators keep their case.
  if (Field1 != 0) name = ConvertText(record.GetFieldText(Field1));
  name += Separator1;
  if (Field2 != 0) name += ConvertText(record.GetFieldText(Field2));
  name += Separator2;
  if (Field3 != 0) name += ConvertText(record.GetFieldText(Field3));
  if (Underscores) std::replace(name.begin(), name.end(), ' ', '_');
  // Added after the replacement, so spaces in the extension would stay. No "." is put in here: the
  // extension has to bring its own.
  name += record.GetExtension();
  return name;
}

std::string CRenameFormat::ConvertText(std::string_view text) const {
  switch (ConvertCase) {
    case kLowerCase:
      return Utf8ToLower(text);
    case kUpperCase:
      return Utf8ToUpper(text);
    case kInitialCapitals:
      return InitialCapitals(text);
    default:
      return std::string(text);
  }
}

std::string CRenameFormat::InitialCapitals(std::string_view text) {
  return Utf8InitialCapitals(text);
}

CRenameFormatList LoadRenameFormats(const CProfile& settings) {
  // Clamped before the cast below, where a negative count would turn into a huge size to reserve:
  // -5 gives 0 and 5000 gives 1000.
  const int count =
      std::clamp(settings.GetInt(kRenameFormatsSection, "FormatCount", 0), 0, kMaxRenameFormats);
  CRenameFormatList formats;
  formats.reserve(static_cast<std::size_t>(count));
  for (int n = 1; n <= count; ++n) {
    auto format = std::make_unique<CRenameFormat>();
    format->Load(settings, n);
    formats.push_back(std::move(format));
  }
  return formats;
}

void SaveRenameFormats(CProfile& settings, const CRenameFormatList& formats) {
  int n = 0;
  // Raised before use, so sections start at 1 and n ends as the number of formats written.
  for (const auto& format : formats) format->Save(settings, ++n);
  // Written for an empty list too: the stored 0 makes HoldsRenameFormats true, so a user who
  // deleted every format does not get the built-in ones back.
  settings.SetInt(kRenameFormatsSection, "FormatCount", n);
}

int ReadDefaultFormatPosition(const CProfile& settings) {
  return settings.GetInt(kRenameFormatsSection, "DefaultFormat", 0);
}

void WriteDefaultFormatPosition(CProfile& settings, int position) {
  settings.SetInt(kRenameFormatsSection, "DefaultFormat", position);
}

CRenameFormatList LoadRenameFormats(const ISettingsStore& store) {
  return LoadRenameFormats(store.Profile());
}

bool SaveRenameFormats(ISettingsStore& store, const CRenameFormatList& formats) {
  // The sections and the count go through a single Update, so they are saved together.
  return store.Update([&formats](CProfile& settings) { SaveRenameFormats(settings, formats); });
}

int ReadDefaultFormatPosition(const ISettingsStore& store) {
  return ReadDefaultFormatPosition(store.Profile());
}

CRenameFormatList BuiltInRenameFormats(const CStringTable& strings) {
  // An empty heading counts as a missing one; otherwise a format could be named " - ".
  const auto heading = [&strings](int id, const char* english) {
    const std::string* text = strings.Find(id);
    return text != nullptr && !text->empty() ? *text : std::string(english);
  };
  const std::string artist = heading(106, "Artist");
  const std::string title = heading(105, "Title");
  const std::string album = heading(107, "Album");
  // Field ids as GetFieldText takes them; a 0 in the table below means there is no third part.
  constexpr int kArtist = 2, kTitle = 3, kAlbum = 6;
  const struct {
    std::string name;
    int fields[3];
  } recipes[] = {
      {artist + " - " + title, {kArtist, kTitle, 0}},
      {artist + " - " + album + " - " + title, {kArtist, kAlbum, kTitle}},
      {album + " - " + title, {kAlbum, kTitle, 0}},
  };
  CRenameFormatList formats;
  for (const auto& recipe : recipes) {
    auto format = std::make_unique<CRenameFormat>();
    format->Name = recipe.name;
    format->Field1 = recipe.fields[0];
    format->Field2 = recipe.fields[1];
    format->Field3 = recipe.fields[2];
    format->Separator1 = " - ";
    // No separator after the last part.
    format->Separator2 = recipe.fields[2] != 0 ? " - " : "";
    // Set explicitly because a new format starts with kLowerCase, which would lower-case the tag
    // texts.
    format->ConvertCase = CRenameFormat::kUnchanged;
    formats.push_back(std::move(format));
  }
  return formats;
}

bool HoldsRenameFormats(const CProfile& settings) {
  return settings.HasKey(kRenameFormatsSection, "FormatCount") ||
         settings.HasSection(CRenameFormat::SectionName(1));
}

CRenameFormatList LoadRenameFormats(const CProfile& settings, const CStringTable& strings) {
  return HoldsRenameFormats(settings) ? LoadRenameFormats(settings) : BuiltInRenameFormats(strings);
}

CRenameFormatList LoadRenameFormats(const ISettingsStore& store, const CStringTable& strings) {
  return LoadRenameFormats(store.Profile(), strings);
}

void MarkDefaultFormat(CRenameFormatList& formats, int position) {
  for (std::size_t i = 0; i < formats.size(); ++i) {
    // Every flag is assigned, so an earlier mark is cleared. A position of -1, or one past the
    // end, leaves no format marked.
    formats[i]->IsDefault = position >= 0 && static_cast<std::size_t>(position) == i;
  }
}

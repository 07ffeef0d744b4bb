// Texts that shape what the program writes: export definitions (header, record template and
// footer, expanded over a record whose fields are fuzzed too), rename formats read from the
// settings file, and the file filters of the export dialog.

#include "FuzzSupport.h"
#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "platform/Profile.h"
#include "rename_export/ExpandTemplate.h"
#include "rename_export/Export.h"
#include "rename_export/ExportPath.h"
#include "rename_export/RenameFormat.h"

using namespace fuzz_support;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const CStringTable strings = test_support::RecordStrings();
  static const CAudioOptions options(strings);
  std::string_view input = Bytes(data, size);
  const std::string_view definition = TakePart(input);

  CMp3File record(options);
  record.m_strFileName = std::string(TakePart(input)) + ".mp3";
  record.m_strLocation = "/music/" + std::string(TakePart(input));
  record.m_strTitle = TakePart(input);
  record.m_strArtist = TakePart(input);
  record.m_strAlbum = TakePart(input);
  record.m_strComment = TakePart(input);

  CProfile profile{std::string(definition)};
  CExport exporter;
  exporter.ReadDefinition(profile);
  const CAudioFile* records[] = {&record, &record};
  const std::string rendered = exporter.Render(records);
  Require(rendered.size() <= 3 * kMaxExpandedTemplateBytes + 2 * exporter.Record.size() + 4 * 65536,
          "an export stays within its expansion bound");
  ExpandTemplate(record, definition);

  for (const auto& format : LoadRenameFormats(profile)) {
    format->BuildName(record);
    format->ConvertText(definition);
    CProfile saved;
    format->Save(saved, 1);
    CRenameFormat back;
    back.Load(saved, 1);
    Require(back.Separator1 == format->Separator1.substr(0, CProfile::kSettingsMaxChars - 2) ||
                format->Separator1.find_first_of("\r\n") != std::string::npos,
            "a saved separator reads back, blanks and all");
  }
  CRenameFormat::InitialCapitals(definition);
  ParseFilterText(definition);
  ExportOutputPath(definition, 1);
  return 0;
}

/*
 * Joins the commands to the catalogue code: loading one MP3 record, passing file changes on to the
 * caches, and printing records as columns. Failures are told through PrintError here, so callers
 * need only look at the null or false they get back.
 */
#include "cli/CliRecords.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "audio/Mp3File.h"
#include "catalogue/Catalogue.h"
#include "catalogue/Columns.h"
#include "cli/CliContext.h"
#include "cli/CliPaths.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"

std::unique_ptr<CMp3File> LoadMp3(CCliContext& context, const std::string& path,
                                  const std::string& shownPath) {
  CFileInfo info;
  if (!GetFileInfo(path, info)) {
    PrintError(shownPath + ": " + std::strerror(errno));
    return nullptr;
  }
  // Checked before Load, so that a FIFO or a device is turned away by its mode and never reaches
  // the record.
  if (!S_ISREG(info.nMode)) {
    PrintError(shownPath + ": not a regular file");
    return nullptr;
  }
  std::string folder, name;
  SplitPath(path, folder, name);
  // The comparison ignores case, as the extension comes back upper-cased: "song.Mp3" passes.
  if (UpperExtension(name) != "MP3") {
    PrintError(shownPath + ": not an MP3 file (the name must end in .mp3)");
    return nullptr;
  }
  auto record = std::make_unique<CMp3File>(context.AudioOptions());
  if (!record->Load(folder, name, std::string())) {
    // A file that cannot be opened (no permission, a path too long) says why; one that opens
    // and still does not load is no MP3 file the catalogue could take.
    CFileHandle probe = OpenRegularFileToRead(path);
    // The probe is tested first, so errno is read only when this second open has failed, and then
    // holds its reason.
    PrintError(shownPath + ": " + (probe ? "cannot be read as an MP3 file" : OpenFailureReason(path, errno)));
    return nullptr;
  }
  return record;
}

bool ApplyFileChanges(const std::vector<CFileChange>& changes, CCliContext& context) {
  // No reporter: every failure is told below, with its reason.
  CCatalogue catalogue(CCatalogue::CServices{&context.AudioOptions(), &context.Strings(), nullptr,
                                             CCachePlaces{CacheFolder(), DefaultPrivateFolder()}});
  // One call takes the whole list. A failure is listed per cache, so false does not mean that no
  // cache was updated.
  const std::vector<CCacheFailure> failures = catalogue.ApplyFileChanges(changes);
  for (const CCacheFailure& failure : failures)
    PrintError("could not update the cache " + failure.m_strPath + ": " + failure.m_strReason);
  return failures.empty();
}

void PrintRecordColumns(CCliContext& context, const std::vector<const CAudioFile*>& records) {
  const ColumnArray columns =
      LoadColumns(context.Settings(), context.AppSettings().ColumnsSettings, context.Strings());
  // The shown list holds pointers to column descriptions, so the columns stay in a named local
  // until printing is done.
  const ShownColumns shown = BuildShownColumns(columns, context.AppSettings().DisplayAll);
  std::string heading;
  for (const CColumnInfo* column : shown) {
    // The tab goes before each heading but the first, so three columns give two tabs and none at
    // the end.
    if (!heading.empty()) heading += '\t';
    heading += column->m_strHeading;
  }
  std::printf("%s\n%s", heading.c_str(), SelectionText(records, shown).c_str());
}

#pragma once

#include <memory>
#include <string>
#include <vector>

class CAudioFile;
class CCliContext;
class CMp3File;
struct CFileChange;

// Loads the MP3 file at `path` (absolute) as the catalogue would. Null, with a message naming
// `shownPath`, when it is missing, not a regular file, not named ".mp3" or cannot be read.
std::unique_ptr<CMp3File> LoadMp3(CCliContext& context, const std::string& path,
                                  const std::string& shownPath);

// Takes changes made to files on disk to every cache that lists them, through the catalogue's
// change path (CCatalogue::ApplyFileChanges of a catalogue of no address, with the fallback and
// lock folders of this user). False, with a message for each, when some could not be.
bool ApplyFileChanges(const std::vector<CFileChange>& changes, CCliContext& context);

// Prints `records` as the main file list shows them: a line of the shown columns' headings (the
// columns of the settings file), then a line per record of those columns' texts, tab-separated.
void PrintRecordColumns(CCliContext& context, const std::vector<const CAudioFile*>& records);

#pragma once

#include <memory>
#include <string>

class CCliContext;
class CMp3File;

// Loads the MP3 file at `path` (absolute) as the catalogue would. Null, with a message naming
// `shownPath`, when it is missing, not a regular file, not named ".mp3" or cannot be read.
std::unique_ptr<CMp3File> LoadMp3(CCliContext& context, const std::string& path,
                                  const std::string& shownPath);

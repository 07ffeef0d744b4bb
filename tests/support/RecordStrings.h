#pragma once

#include "resources/StringTable.h"

namespace test_support {

// The English texts the records, the playlists and the catalogue use.
inline CStringTable RecordStrings() {
  CStringTable strings;
  strings.Set(111, "<Undefined>");
  strings.Set(131, "%5.1f MB");
  strings.Set(150, "My favourite addresses");
  strings.Set(175, "< Working playlist >");
  strings.Set(176, "< Not saved >");
  strings.Set(181, "Non available");
  strings.Set(183, "Cache file version is too old ! Press OK to rebuild it.");
  strings.Set(210, "The cache file %1 is being written by another program; it was not updated.");
  return strings;
}

}  // namespace test_support

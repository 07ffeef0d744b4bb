/*
 * Parses the embedded installer strings into a table: 1036 for French, 1033 for every other
 * language.
 */
#include "installer/SetupStrings.h"

#include "resources/EmbeddedResources.h"

CStringTable SetupStringTable(Language language) {
  CStringTable table;
  table.Parse(EmbeddedResource(language == Language::French ? "strings/installer/1036.txt"
                                                            : "strings/installer/1033.txt"));
  return table;
}

// The texts a resource plug-in brings: string tables, menus, accelerator tables, and the number
// formats taken from a string table; and the check a plug-in bundle passes before Qt reads it.

#include "FuzzSupport.h"
#include "resources/MenuResource.h"
#include "resources/ResourceBundle.h"
#include "resources/StringTable.h"

using namespace fuzz_support;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = Bytes(data, size);
  CStringTable table;
  table.Parse(text);
  for (int id : {111, 131, 164, 183}) {
    if (const std::string* found = table.Find(id)) {
      FormatDouble(*found, 12.5);
      FormatInt(*found, -42);
      ReplaceArg1(*found, "argument");
    }
  }
  FormatDouble(text, 3.25);
  FormatInt(text, 7);
  ReplaceArg1(text, "%1");

  CMenuResource menu;
  ParseMenuResource(text, menu);
  CAcceleratorTable accelerators;
  ParseAcceleratorTable(text, accelerators);
  MenuTextWithoutMarks(text);
  MenuShortcutText(text);

  CheckResourceBundle(text);
  return 0;
}

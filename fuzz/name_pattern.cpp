// Patterns typed by the user over file names found on disk (Tags from file name, tag --from-name):
// any pattern parses or is refused with a reason, and any name and folder match or not, at once,
// giving valid UTF-8 values that fill only the fields the pattern names.

#include <algorithm>

#include "FuzzSupport.h"
#include "platform/TextCodec.h"
#include "rename_export/NamePattern.h"

using namespace fuzz_support;

namespace {

bool IsValidUtf8(const std::string& text) {
  return ValidUtf8(text) == text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = Bytes(data, size);
  const std::string_view text = TakePart(input);
  const std::string_view folder = TakePart(input);
  const std::string_view name = TakePart(input);
  CNamePatternError error;
  const std::optional<CNamePattern> pattern = CNamePattern::Parse(text, error);
  if (!pattern) {
    Require(!error.Message().empty(), "a refused pattern says why");
    return 0;
  }
  Require(!pattern->Fields().empty(), "a pattern names a field");
  const std::optional<CNamePattern::CValues> values = pattern->Match(folder, name);
  if (!values) return 0;
  const auto names = [&](FieldId field) {
    return std::find(pattern->Fields().begin(), pattern->Fields().end(), field) != pattern->Fields().end();
  };
  const std::pair<FieldId, const std::string*> texts[] = {
      {FieldId::Title, &values->strTitle},     {FieldId::Artist, &values->strArtist},
      {FieldId::Album, &values->strAlbum},     {FieldId::Date, &values->strDate},
      {FieldId::Comment, &values->strComment}, {FieldId::Genre, &values->strGenre}};
  for (const auto& [field, value] : texts) {
    Require(names(field) != value->empty(), "a field named has a value, one not named none");
    Require(IsValidUtf8(*value), "every value is valid UTF-8");
  }
  Require(names(FieldId::Track) == (values->nTrack >= 0) && values->nTrack <= 65535,
          "a track only for %track, within 16 bits");
  return 0;
}

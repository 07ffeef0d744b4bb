// The profile text of the settings file, PLS playlists and export definitions. The input is a
// profile text, then after NUL bytes a section, a key and a value to write. After the write, the
// profile answers every lookup exactly as a profile made afresh from its new text does: the index
// kept up to date in place never drifts from the text.

#include "platform/Profile.h"
#include "FuzzSupport.h"

using namespace fuzz_support;

namespace {

// Every (section, key) lookup that can be asked of `text`'s own names, and of `section`/`key`.
void RequireSameAnswers(const CProfile& updated, const CProfile& fresh, std::string_view section,
                        std::string_view key) {
  Require(updated.Text() == fresh.Text(), "same text");
  Require(updated.GetString(section, key, "\x01", 100000) == fresh.GetString(section, key, "\x01", 100000),
          "the written key reads as from a fresh profile");
  Require(updated.GetInt(section, key, -7) == fresh.GetInt(section, key, -7), "same integer");
  Require(updated.HasSection(section) == fresh.HasSection(section), "same sections");
  const std::vector<std::string> keys = updated.Keys(section);
  Require(keys == fresh.Keys(section), "same keys in the written section");
  for (const std::string& other : keys)
    Require(
        updated.GetString(section, other, "\x01", 100000) == fresh.GetString(section, other, "\x01", 100000),
        "every key of the section reads as from a fresh profile");
  for (const std::string& other : updated.Keys(""))
    Require(updated.GetString("", other, "\x01", 100000) == fresh.GetString("", other, "\x01", 100000),
            "the entries before any section read as from a fresh profile");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = Bytes(data, size);
  const std::string_view text = TakePart(input);
  const std::string_view section = TakePart(input);
  const std::string_view key = TakePart(input);
  const std::string_view value = TakePart(input);

  CProfile profile{std::string(text)};
  profile.GetString(section, key, "", CProfile::kSettingsMaxChars);
  profile.GetInt(section, key, 0);
  profile.Keys(section);

  const bool writable = CProfile::IsWritableName(section, key);
  const std::string before = profile.Text();
  profile.SetString(section, key, value);
  if (!writable) Require(profile.Text() == before, "a name that cannot be read back changes nothing");
  RequireSameAnswers(profile, CProfile(profile.Text()), section, key);

  profile.SetInt(section, key, static_cast<int>(size) - 500);
  RequireSameAnswers(profile, CProfile(profile.Text()), section, key);
  if (writable)
    Require(profile.GetInt(section, key, -1) == static_cast<int>(size) - 500, "a written integer reads back");
  return 0;
}

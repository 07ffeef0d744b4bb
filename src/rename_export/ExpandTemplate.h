#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class CAudioFile;

// Field texts that hold later variables multiply at each step ("@FILENAME" holding "@TITLE"
// holding "@LOCATION"...), so a crafted set of names could make one line of gigabytes. Expansion
// stops before the text passes this size; the variables not yet replaced stay literal.
inline constexpr std::size_t kMaxExpandedTemplateBytes = 16u << 20;

// `templateText` with every export variable (FieldExportVariable of audio/AudioFile.h) replaced
// by `fieldText(id)` of its field id. The variables are replaced one after the other in id order
// 1 to 14; each replaces every occurrence in the whole current text, found left to right without
// overlap and case-sensitively. A text just inserted is not searched again for the same variable
// but is searched for the later ones: a file name holding "@TITLE" gets the title there, a title
// holding "@ARTIST" stays literal, and "xx@TIMESTAMP" gives "xx", the duration and "STAMP".
// `fieldText` is called at most once per variable, and only for variables that occur.
std::string ExpandTemplate(std::string_view templateText,
                           const std::function<std::string(int fieldId)>& fieldText);

// The same with the record's GetFieldText.
std::string ExpandTemplate(const CAudioFile& record, std::string_view templateText);

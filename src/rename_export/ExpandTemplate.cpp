#include "rename_export/ExpandTemplate.h"

#include "audio/AudioFile.h"

std::string ExpandTemplate(std::string_view templateText,
                           const std::function<std::string(int fieldId)>& fieldText) {
  std::string text(templateText);
  std::string next;
  for (int id = kFirstFieldId; id <= kLastFieldId; ++id) {
    const std::string_view variable = FieldExportVariable(id);
    std::size_t found = text.find(variable);
    if (found == std::string::npos) continue;
    const std::string value = fieldText(id);
    // One pass that copies the text between occurrences: the search resumes after each
    // occurrence in the old text, so the inserted value is never searched for this variable.
    next.clear();
    next.reserve(text.size() + value.size());
    std::size_t from = 0;
    while (found != std::string::npos) {
      next.append(text, from, found - from);
      next += value;
      from = found + variable.size();
      found = text.find(variable, from);
      if (next.size() > kMaxExpandedTemplateBytes) return text;
    }
    next.append(text, from, std::string::npos);
    if (next.size() > kMaxExpandedTemplateBytes) return text;
    text.swap(next);
  }
  return text;
}

std::string ExpandTemplate(const CAudioFile& record, std::string_view templateText) {
  return ExpandTemplate(templateText, [&record](int fieldId) { return record.GetFieldText(fieldId); });
}

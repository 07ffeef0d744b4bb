#pragma once

#include <QString>

#include <string>
#include <string_view>

#include "resources/StringTable.h"

class IResourceModule;
class QDialogButtonBox;
class QWidget;

inline constexpr int kStringOk = 224;      // "OK"
inline constexpr int kStringCancel = 225;  // "Cancel"

// The texts of dialog `id` by control number, from `resources`, or from the program's own texts
// in the user's language when it is null.
CStringTable LoadDialogTexts(const IResourceModule* resources, int id);

// A text of the string table or of a dialog's texts, for a widget.
inline QString DialogText(const CStringTable& texts, int id) {
  return QString::fromStdString(texts.Get(id));
}

// String `id`, or `fallback` when the table lacks it (a plug-in made before the text existed).
std::string TextOr(const CStringTable& strings, int id, std::string_view fallback);

// The OK and Cancel buttons of a dialog, with strings 224 and 225; OK is the default button.
QDialogButtonBox* MakeOkCancelButtons(const CStringTable& strings, QWidget* parent);

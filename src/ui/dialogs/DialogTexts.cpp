/*
 * Supplies dialogs with their texts and standard buttons. A null module falls back to the embedded
 * one for the environment's language, and TextOr covers strings that a table does not have.
 */
#include "ui/dialogs/DialogTexts.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include "resources/ResourceModule.h"

CStringTable LoadDialogTexts(const IResourceModule* resources, int id) {
  if (resources != nullptr) return LoadDialogTexts(*resources, id);
  // The temporary module lives until the call has returned, and the table is handed back by value.
  return LoadDialogTexts(CEmbeddedResourceModule(LanguageFromEnvironment()), id);
}

std::string TextOr(const CStringTable& strings, int id, std::string_view fallback) {
  const std::string* text = strings.Find(id);
  // An entry that is present but empty also gives the fallback.
  return text != nullptr && !text->empty() ? *text : std::string(fallback);
}

QDialogButtonBox* MakeOkCancelButtons(const CStringTable& strings, QWidget* parent) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, parent);
  buttons->button(QDialogButtonBox::Ok)->setText(QString::fromStdString(TextOr(strings, kStringOk, "OK")));
  buttons->button(QDialogButtonBox::Cancel)
      ->setText(QString::fromStdString(TextOr(strings, kStringCancel, "Cancel")));
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  return buttons;
}

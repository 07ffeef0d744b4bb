#pragma once

#include <QString>

class CCatalogue;
class CStringTable;
class IReporter;
class QWidget;
struct CUndoStep;

// Edit > Undo: takes back the last step of the catalogue's history (a tag edit, tags from file
// names, a rename, a drop on the tree; a batch is one step), newest file first: each file put
// back as the step found it (UndoFile), its record following (CCatalogue::FinishUndo). Several
// files are undone on a thread of their own behind a progress dialog (string 288) whose Cancel
// stops after the file being undone; the files not reached stay in the history as the last step.
// One warning names the files changed since by anyone else, which are left alone (string 297),
// and those that could not be put back, with why (string 298; the first ten of each).
void RunUndoCommand(QWidget* parent, CCatalogue& catalogue, const CStringTable& strings, IReporter& reporter);

// The menu text of the undo item for `step` ("&Undo tag edit of 3 files"; strings 289 to 296),
// the shortcut of `caption` (the menu's own text, "&Undo\tCtrl+Z") kept after a tab; `caption`
// itself when there is no step, or when the strings have no text for it (a plug-in made before).
QString UndoMenuText(const CUndoStep* step, const QString& caption, const CStringTable& strings);

inline constexpr int kStringUndoProgress = 288;      // "Undoing: %1 of %2 files"
inline constexpr int kStringUndoChangedSince = 297;  // "These files were changed since..."
inline constexpr int kStringUndoFailed = 298;        // "These files could not be put back:"

#pragma once

#include <QStringList>

#include <string_view>

// The filters of a file dialog from a filter text of the string table ("Text file (*.txt)|*.txt|
// ..."), in order, each in the form Qt reads: its description with the patterns in parentheses
// at its end (added when the description does not already end with them).
QStringList QtFileFilters(std::string_view filterText);

#pragma once
// Comparing table paths as the files they name: two texts name the same table when they resolve
// (case-blind per path component, ".dbf" added when the name lacks it, symbolic links followed)
// to the same file. Used to refuse importing a table into itself and exporting over a table that
// the system uses.
#include <QString>

// The canonical form of a table path; for a file that does not exist yet the canonical directory
// and the name as given. Empty for an empty path.
QString CanonicalTablePath(const QString& path);

// True when both name the same table (both not empty).
bool SameTable(const QString& a, const QString& b);

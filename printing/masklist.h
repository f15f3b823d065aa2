#pragma once
// The print-mask manager's editing of the registered mask list (Settings' MaskPaths, MaskNames
// and MaskCount), without widgets. Every change goes into Settings at once, as the manager's
// preview loads masks from there; only WriteMaskList puts the list into KARTO.INI, and
// ReloadMaskList reads it back from there, undoing every change.
//
// Paths are kept as given (never upper-cased); files are found case-blind when they are opened.
#include <QString>

#include <optional>

// The description a mask file gives itself: [PMK-Info] PMK-Beschreibung, "Keine Beschreibung
// vorhanden" when it has none (also for a file that is missing).
QString MaskFileDescription(const QString& path);

enum class MaskListChange {
    Done,
    NoFile, // no file was chosen: nothing changed
    Full,   // the list already holds 30 masks: nothing changed
};

// Appends the file path under description (the file's own description when empty).
MaskListChange AddMaskEntry(const QString& path, const QString& description);
// Replaces entry index (1-based) by path and description (the file's own when empty).
MaskListChange EditMaskEntry(int index, const QString& path, const QString& description);
// Removes entry index; the ones below move up.
void RemoveMaskEntry(int index);
// Exchanges entries a and b.
void SwapMaskEntries(int a, int b);

// Deletes the mask file of a registered entry. False when it could not be deleted (it may be gone
// already); the list is not touched.
bool DeleteMaskFile(const QString& path);

// KARTO.INI's group [Druckmasken] from / into Settings (see ReadIniSection / WriteIniSection).
bool WriteMaskList();
bool ReloadMaskList();

/*
 * Edits the list of registered print masks held in the shared Settings object, as two parallel
 * arrays of paths and descriptions counted from 1 to MaskCount. Edits check Settings and the index
 * first and change only memory; the list reaches the INI file or comes back from it through the
 * last two functions.
 */
#include "printing/masklist.h"

#include "common/settings.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <QFile>

#include <utility>

namespace {

QString DescriptionFor(const QString& path, const QString& description)
{
    // The mask file is opened only when no description was given.
    return description.isEmpty() ? MaskFileDescription(path) : description;
}

bool ValidIndex(int index)
{
    return Settings && index >= 1 && index <= Settings->MaskCount;
}

} // namespace

QString MaskFileDescription(const QString& path)
{
    platform::ProfileFile ini(path.toStdString());
    ini.Load();
    return QString::fromStdString(
        ini.ReadString("PMK-Info", "PMK-Beschreibung", "Keine Beschreibung vorhanden"));
}

MaskListChange AddMaskEntry(const QString& path, const QString& description)
{
    if (path.isEmpty())
        return MaskListChange::NoFile;
    // Missing Settings are reported as a full list, too.
    if (!Settings || Settings->MaskCount >= kMaxPrintMasks)
        return MaskListChange::Full;
    Settings->AddPrintMask(path, DescriptionFor(path, description));
    return MaskListChange::Done;
}

MaskListChange EditMaskEntry(int index, const QString& path, const QString& description)
{
    // An index outside the list also gives NoFile, with nothing changed.
    if (path.isEmpty() || !ValidIndex(index))
        return MaskListChange::NoFile;
    Settings->MaskPaths[index] = path;
    Settings->MaskNames[index] = DescriptionFor(path, description);
    return MaskListChange::Done;
}

void RemoveMaskEntry(int index)
{
    if (!ValidIndex(index))
        return;
    // Path and description move together. Removing 1 of 3 copies 2 to 1 and 3 to 2, then empties
    // slot 3; the count drops last because it still addresses that slot.
    for (int i = index; i < Settings->MaskCount; ++i) {
        Settings->MaskPaths[i] = QString(Settings->MaskPaths[i + 1]);
        Settings->MaskNames[i] = QString(Settings->MaskNames[i + 1]);
    }
    Settings->MaskPaths[Settings->MaskCount] = QString();
    Settings->MaskNames[Settings->MaskCount] = QString();
    --Settings->MaskCount;
}

void SwapMaskEntries(int a, int b)
{
    if (!ValidIndex(a) || !ValidIndex(b))
        return;
    std::swap(Settings->MaskPaths[a], Settings->MaskPaths[b]);
    std::swap(Settings->MaskNames[a], Settings->MaskNames[b]);
}

bool DeleteMaskFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    // The registered spelling may differ in case from the name on disk, so the real name is looked
    // up first.
    return QFile::remove(QString::fromStdString(platform::ResolveCaseBlind(path.toStdString())));
}

bool WriteMaskList()
{
    return WriteIniSection(QStringLiteral("Druckmasken"));
}

bool ReloadMaskList()
{
    return ReadIniSection(QStringLiteral("Druckmasken"));
}

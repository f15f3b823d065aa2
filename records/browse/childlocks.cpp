#include "records/browse/childlocks.h"

#include "common/identical.h"
#include "common/settings.h"
#include "engine/error.h"
#include "platform/errorbox.h"
#include "records/browse/browsewindow.h"
#include "records/currentrecord.h"

namespace {

// The database row behind the current answer row made current in Table1; false when it is gone
// or cannot be told from an equal one.
bool FindDatabaseRow(BrowseWindow& child, TDataSet&)
{
    return child.LocateDatabaseRow() == IdenticalMatch::One;
}

} // namespace

bool IsQueryDataSet(const TDataSet* dataSet)
{
    return dataSet && dataSet->Name().toUpper() == QLatin1String("QUERYTABLE");
}

bool IsChildRecordLocked(BrowseWindow& child)
{
    return TestRecordLock(*child.Table1()).state != RecordLock::Free;
}

bool ReportRecordLock(QWidget* parent, const LockTest& test, const QString& lockedText)
{
    switch (test.state) {
    case RecordLock::Free:
        return true;
    case RecordLock::Locked:
        platform::ErrorBox(parent, lockedText);
        break;
    case RecordLock::Deleted:
        platform::ErrorBox(parent, kRecordDeletedByOther);
        break;
    case RecordLock::Failed:
        platform::ErrorBox(parent, QStringLiteral("Fehler: ") + test.error);
        break;
    }
    return false;
}

bool LockChildRecord(BrowseWindow& child, TDataSet* dataSet)
{
    if (!Settings->NetworkMode)
        return true;
    TDataSet* holder = dataSet;
    if (IsQueryDataSet(dataSet)) {
        if (!FindDatabaseRow(child, *dataSet))
            return false;
        holder = child.Table1();
    }
    if (IsChildRecordLocked(child))
        return false;
    try {
        holder->Edit();
    } catch (const engine::Error&) {
        return false; // taken by someone else in the meantime
    }
    return true;
}

bool UnlockChildRecord(BrowseWindow& child, TDataSet* dataSet)
{
    if (!Settings->NetworkMode)
        return true;
    bool answer = IsQueryDataSet(dataSet);
    if (answer && !FindDatabaseRow(child, *dataSet))
        return false;
    if (IsChildRecordLocked(child)) {
        child.Table1()->Cancel();
        return true;
    }
    if (answer)
        dataSet->Cancel();
    return false;
}

void DeleteChildRecord(BrowseWindow& child, QWidget* boxParent)
{
    const QString locked =
        QStringLiteral("Datensatz ist von anderem Benutzer gesperrt. Datensatz nicht gelöscht.");
    const TellUser tell = [&](const QString& text) { platform::ErrorBox(boxParent, text); };
    try {
        TTable& table = *child.Table1();
        if (!child.IsAnswerWindow()) {
            // The record the user meant, or nothing: a refresh must not hand us its neighbour.
            if (!CurrentRecordChecked(table, tell))
                return;
            if (!ReportRecordLock(boxParent, TestRecordLock(table), locked))
                return;
            table.Delete();
            return;
        }
        TDataSet& answer = *child.ShownDataSet();
        if (!CurrentRecordChecked(answer, tell))
            return;
        table.Refresh();
        if (!FindDatabaseRow(child, answer)) {
            platform::ErrorBox(boxParent,
                               QStringLiteral("Kann Datensatz in zugrundeliegender Datenbank nicht "
                                              "finden. Datensatz nicht gelöscht."));
            return;
        }
        if (!ReportRecordLock(boxParent, TestRecordLock(table), locked))
            return;
        // The database row first: an answer row without its database row would be a lie.
        table.Delete();
        answer.Delete();
    } catch (const engine::RecordDeletedError&) {
        platform::ErrorBox(boxParent,
                           kRecordDeletedByOther); // deleted between the test and the delete
    } catch (const std::exception& e) {
        platform::ShowException(boxParent, e);
    }
}

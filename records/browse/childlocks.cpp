#include "records/browse/childlocks.h"

#include "common/settings.h"
#include "engine/error.h"
#include "platform/errorbox.h"
#include "records/browse/browsewindow.h"
#include "common/identical.h"

namespace {

bool FindDatabaseRow(BrowseWindow& child, TDataSet& answerRow)
{
    return FindIdenticalRecord(answerRow, *child.Table1());
}

} // namespace

bool IsQueryDataSet(const TDataSet* dataSet)
{
    return dataSet && dataSet->Name().toUpper() == QLatin1String("QUERYTABLE");
}

bool IsChildRecordLocked(BrowseWindow& child)
{
    TTable& table = *child.Table1();
    try {
        table.Edit();
    } catch (const engine::Error&) {
        return true;
    }
    table.Cancel();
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

void DeleteChildRecord(BrowseWindow& child)
{
    const QString locked = QStringLiteral("Datensatz ist von anderem Benutzer gesperrt. Datensatz nicht gelöscht.");
    try {
        TTable& table = *child.Table1();
        table.Refresh();
        if (!child.IsAnswerWindow()) {
            if (IsChildRecordLocked(child)) {
                platform::ErrorBox(child.BoxParent(), locked);
                return;
            }
            table.Delete();
            return;
        }
        TDataSet& answer = *child.ShownDataSet();
        if (!FindDatabaseRow(child, answer)) {
            platform::ErrorBox(child.BoxParent(), QStringLiteral("Kann Datensatz in zugrundeliegender Datenbank nicht finden. "
                                           "Datensatz nicht gelöscht."));
            return;
        }
        if (IsChildRecordLocked(child)) {
            platform::ErrorBox(child.BoxParent(), locked);
            return;
        }
        // The database row first: an answer row without its database row would be a lie.
        table.Delete();
        answer.Delete();
    } catch (const std::exception& e) {
        platform::ShowException(child.BoxParent(), e);
    }
}

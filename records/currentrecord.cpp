/*
 * Checks that a data set still stands on the record a command meant, and probes whether that
 * record can be edited.
 */
#include "records/currentrecord.h"

#include "engine/error.h"

std::optional<CheckedRecord> CurrentRecordChecked(TDataSet& dataSet, const TellUser& tell)
{
    if (!dataSet.Active() || dataSet.IsEmpty())
        return std::nullopt;
    const TDataSetState state = dataSet.State();
    // Taken before Refresh, which may land on another record: if 7 was meant and the set now
    // stands on 8, the command is refused.
    const uint32_t meant = dataSet.RecNo();
    if (state == TDataSetState::dsBrowse)
        dataSet.Refresh();
    if (dataSet.RecNo() != meant || dataSet.RecordGone()) {
        if (tell)
            tell(kRecordDeletedByOther);
        return std::nullopt;
    }
    return CheckedRecord{meant, state};
}

LockTest TestRecordLock(TDataSet& table)
{
    if (table.RecordGone())
        return {RecordLock::Deleted, {}};
    try {
        table.Edit();
    } catch (const engine::RecordLockedError&) {
        return {RecordLock::Locked, {}};
    } catch (const engine::RecordDeletedError&) {
        return {RecordLock::Deleted, {}};
    } catch (const std::exception& e) {
        return {RecordLock::Failed, QString::fromUtf8(e.what())};
    }
    // Edit succeeded, so the edit state must be given up again.
    table.Cancel();
    return {RecordLock::Free, {}};
}

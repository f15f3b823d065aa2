#pragma once
// The record that a command on "the current record" acts on, checked against other users, and the
// lock test that tells a record held by another user from one that is gone. Both work on a data
// set alone (no window), so any browse-side code can use them.
//
// Another user may delete the record this program stands on at any time. A command refreshes its
// data set first (to see such changes) and then acts only when the data set still stands on the
// record it meant, by number and not deleted; otherwise the user is told and nothing happens.
#include "platform/dataset.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

inline const QString kRecordDeletedByOther =
    QStringLiteral("Datensatz wurde inzwischen von einem anderen Benutzer gelöscht.");

// The record a command may act on: its number and the data set's state when it was checked.
struct CheckedRecord {
    uint32_t recno = 0;
    TDataSetState state = TDataSetState::dsBrowse;
};

// The current record of `dataSet`, checked: in dsBrowse the data set is refreshed first; the
// record must still be the one current before the refresh and must not be deleted. Otherwise
// `tell` gets kRecordDeletedByOther and the result is empty. An empty or closed data set gives an
// empty result without a message (there is nothing to act on). In dsEdit/dsInsert nothing is
// refreshed: the record is this program's own (held under its lock, or new). Engine errors pass.
using TellUser = std::function<void(const QString&)>;
std::optional<CheckedRecord> CurrentRecordChecked(TDataSet& dataSet, const TellUser& tell);

// Whether the current record of a table can be put into edit state, and if not, why.
enum class RecordLock {
    Free,    // it can (the test left it in dsBrowse again)
    Locked,  // another user (or another open of this program) holds it
    Deleted, // another user deleted it
    Failed,  // another engine error; see LockTest::error
};
struct LockTest {
    RecordLock state = RecordLock::Free;
    QString error; // Failed: the engine's message
};

// Tries to put the current record of `table` into edit state and cancels at once. Like the edit
// state itself, the test ends an edit state this program held on `table`.
LockTest TestRecordLock(TDataSet& table);

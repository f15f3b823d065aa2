#pragma once
// What the record editor needs of the data of the browse window it works on. The browse data
// (records/browse/browsedata.h) implements it; declaring it here, below both wings, lets the
// editor and the browse window stay apart.
#include "common/identical.h"
#include "platform/dataset.h"
#include "platform/ttable.h"
#include "records/currentrecord.h"

#include <QString>

#include <cstdint>

// The record editor's modes, as the browse window's commands ask for them and the editor form's
// EditMode holds them.
enum class EditorMode : uint8_t { Edit = 0, New = 1, View = 2 };

class EditorSource {
public:
    virtual ~EditorSource() = default;
    // The data set the window shows (its database table, or its query answer table) and its
    // database table (Table1); both stay valid while the editor is shown.
    virtual TTable& Shown() = 0;
    virtual TTable& Database() = 0;
    // The window shows a query answer.
    virtual bool IsAnswer() = 0;
    virtual QString Caption() = 0;
    // The record locks of the browse window: the lock test of Table1's current record (free, held
    // by another user, deleted, another error), and LockChildRecord, UnlockChildRecord on the data
    // set shown.
    virtual LockTest TestRecordLock() = 0;
    virtual bool LockRecord() = 0;
    virtual bool UnlockRecord() = 0;
    // Answer windows: makes the database row of the current answer row current in Table1 (One),
    // or tells that it is gone (None) or cannot be told from an equal one (Several).
    virtual IdenticalMatch FindDatabaseRow() = 0;
    // Saves a data set's pending changes at once (after every post).
    virtual void FlushTable(TDataSet& dataSet) = 0;
    // The window's count panel.
    virtual void ShowCount(const QString& text) = 0;
};

#pragma once
// Record locks as the browse window and the record editor use them. A record counts as locked
// by another user when putting it into edit state fails; the lock that the record editor holds is
// the edit state of the window's Table1 (answer windows: of the database row that equals the
// current answer row, which LocateDatabaseRow makes current in Table1). Holding and releasing
// happen only in network mode (Settings->NetworkMode); the test and the delete always apply.
#include "platform/dataset.h"

class BrowseWindow;
class QWidget;
struct LockTest;

// True when the current record of child.Table1 cannot be put into edit state (held by another
// user, deleted, or another engine error: TestRecordLock tells them apart). The test ends an edit
// state that this program held on Table1 (it cancels it).
bool IsChildRecordLocked(BrowseWindow& child);

// Tells the user why a lock test failed (an error box): `lockedText` for a record another user
// holds, kRecordDeletedByOther for one that is gone, "Fehler: " + the engine's message else.
// True (and no box) when the record is free.
bool ReportRecordLock(QWidget* parent, const LockTest& test, const QString& lockedText);

// Network mode: holds the record (edit state of `dataSet`, or in an answer window of the database
// row in Table1); true when it is held. Off: true, nothing touched. False when the database row
// of an answer row is gone or another user holds the record.
bool LockChildRecord(BrowseWindow& child, TDataSet* dataSet);

// Network mode: ends the edit state that holds the record (in an answer window also the answer
// data set's). The result is true only when the record turned out to be held by someone else
// (and when network mode is off); false when the database row of an answer row is gone.
bool UnlockChildRecord(BrowseWindow& child, TDataSet* dataSet);

// Deletes the current record after the lock test, with an error box when it is locked. The record
// must still be the one current before its refresh (CurrentRecordChecked): a record another user
// deleted meanwhile gives kRecordDeletedByOther and nothing is deleted. In an answer window the
// database row goes first and the answer row only after it; when the database row cannot be
// found or deleted, nothing is deleted. Boxes and engine errors are shown over boxParent, not
// thrown.
void DeleteChildRecord(BrowseWindow& child, QWidget* boxParent);

// Whether a data set is a query answer (its name is "QUERYTABLE" in any case).
bool IsQueryDataSet(const TDataSet* dataSet);

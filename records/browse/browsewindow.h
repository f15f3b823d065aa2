#pragma once
// What the record locks and the sort dialog need of a browse window's data: its database table,
// the data set it shows and the database row behind an answer row. BrowseData implements it;
// declaring it here, below it, keeps those units free of the data's own unit.
#include "common/identical.h"
#include "platform/dataset.h"
#include "platform/ttable.h"

class BrowseWindow {
public:
    // The database table.
    virtual TTable* Table1() const = 0;
    // Whether the window shows a query answer (Querytable) rather than the database.
    virtual bool IsAnswerWindow() const = 0;
    // The data set the window shows: Table1, or Querytable in answer mode.
    virtual TDataSet* ShownDataSet() const = 0;
    // The same as a table (null when the shown data set is none).
    virtual TTable* ShownTable() const = 0;
    // Makes the database row of the current shown row current in Table1 (see BrowseData).
    virtual IdenticalMatch LocateDatabaseRow() = 0;

protected:
    ~BrowseWindow() = default;
};

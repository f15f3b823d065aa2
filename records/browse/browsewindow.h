#pragma once
// What the record locks and the sort dialog need of a browse window: its database table and the
// data set it shows. The browse window TMDIChild implements it; declaring it here, below the
// window, keeps those units free of the window's own unit.
#include "platform/dataset.h"
#include "platform/ttable.h"

class QWidget;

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
    // The window itself, as the parent of the boxes shown on its behalf.
    virtual QWidget* BoxParent() = 0;

protected:
    ~BrowseWindow() = default;
};

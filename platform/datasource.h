#pragma once
// TDataSource: the class library's link between a data set and the controls that show it.
//
// Controls (grids, grid models) attach to a data source, never to a data set, so that a form can
// switch what they show by switching the source's data set (a browse window shows its database
// or its query answer through one source) or detach them for a while (SetDataSet(nullptr)).
// The source passes the data set's notifications on while it is enabled; a disabled source
// tells its controls that they show nothing. A data set that is destroyed detaches itself.
#include "platform/dataset.h"

#include <QObject>
#include <QPointer>

class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* parent = nullptr);

    // The data set shown (not owned); nullptr detaches the controls.
    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Whether typing in a control puts the data set into edit state (the program's sources never
    // do; the flag is kept for the controls that ask).
    bool AutoEdit() const { return autoEdit_; }
    void SetAutoEdit(bool autoEdit) { autoEdit_ = autoEdit; }

    // The data set's state; dsInactive when there is none, it is closed or the source disabled.
    TDataSetState State() const;
    // The data set while it is attached, open and the source enabled; else nullptr.
    TDataSet* ActiveDataSet() const;

signals:
    // Another data set, none, enabled or disabled: everything the controls show is new.
    void dataSetChanged();
    void stateChanged();
    // The current record moved or its values changed.
    void dataChanged();
    void rowsChanged();
    void orderChanged();
    void fieldsChanged();

private:
    void Connect();

    QPointer<TDataSet> dataSet_;
    bool enabled_ = true;
    bool autoEdit_ = true;
};

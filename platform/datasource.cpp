/*
 * Relays the signals of one data set to the controls attached to a source. Each relay tests the
 * enabled flag when the signal fires, so switching the source on or off needs no reconnecting.
 * Changing the data set or the flag ends in dataSetChanged, and setting the same value again
 * signals nothing.
 */
#include "platform/datasource.h"

TDataSource::TDataSource(QObject* parent) : QObject(parent) {}

void TDataSource::SetDataSet(TDataSet* dataSet)
{
    if (dataSet == dataSet_)
        return;
    // Also removes the destroyed handler, which would otherwise clear the new data set when the
    // old one dies.
    if (dataSet_)
        disconnect(dataSet_, nullptr, this, nullptr);
    dataSet_ = dataSet;
    Connect();
    emit dataSetChanged();
}

void TDataSource::SetEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    emit dataSetChanged();
}

void TDataSource::Connect()
{
    if (!dataSet_)
        return;
    auto forward = [this](auto signal) {
        return [this, signal] {
            if (enabled_)
                emit(this->*signal)();
        };
    };
    connect(dataSet_, &TDataSet::stateChanged, this, forward(&TDataSource::stateChanged));
    connect(dataSet_, &TDataSet::recordChanged, this, forward(&TDataSource::dataChanged));
    connect(dataSet_, &TDataSet::rowsChanged, this, forward(&TDataSource::rowsChanged));
    connect(dataSet_, &TDataSet::orderChanged, this, forward(&TDataSource::orderChanged));
    connect(dataSet_, &TDataSet::fieldsChanged, this, forward(&TDataSource::fieldsChanged));
    // Does not test enabled_, so a disabled source reports the loss too.
    connect(dataSet_, &QObject::destroyed, this, [this] {
        dataSet_ = nullptr;
        emit dataSetChanged();
    });
}

TDataSetState TDataSource::State() const
{
    TDataSet* d = ActiveDataSet();
    return d ? d->State() : TDataSetState::dsInactive;
}

TDataSet* TDataSource::ActiveDataSet() const
{
    return enabled_ && dataSet_ && dataSet_->Active() ? dataSet_.data() : nullptr;
}

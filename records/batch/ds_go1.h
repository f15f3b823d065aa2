#pragma once
// Tdsgodlg1: the progress dialog of the batch jobs (BatchJob) on the records of a browse window:
// copy or move into another database, or replace a field's value. It runs the job when it is
// shown; meanwhile its button is "&Abbruch" (the job stops; the dialog then closes with Rejected)
// and every other close request is refused. Afterwards the button is the OK button and the dialog
// waits for it.
//
// Caller protocol: create it, write the fields below (Source: the data of the browse window the
// command came from, which outlives the dialog), exec() it, free it. Nothing is read back. A copy or move
// without TargetPath does nothing. Messages: the search value of an indexed replace not found (error),
// records left because of locks (information), engine errors (error box); the job's work up to a failure
// stays.
#include "common/shortstring.h"
#include "records/batch/batchjob.h"
#include "records/jobdialog.h"

#include <QFont>

#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;
class BrowseData;

namespace platform {
class BevelPanel;
}

class Tdsgodlg1 : public JobDialog, private BatchProgress {
    Q_OBJECT
public:
    // `dialogFont` is the main window's dialog font.
    Tdsgodlg1(QWidget* owner, const QFont& dialogFont);
    ~Tdsgodlg1() override;

    // Written by the caller.
    uint8_t JobKind = 0;    // 0 copy, 1 move, 2 replace
    uint8_t AllRecords = 1; // copy and move: 1 every record, 0 the current one
    ShortString<10> FieldName;
    ShortString<72> OldValue;
    ShortString<72> NewValue;
    ShortString<255> SourceName;
    ShortString<60> TargetName;
    ShortString<255> TargetPath; // the whole path: a cut path would name another file
    BrowseData* Source = nullptr;

    // Kept by the form while the job runs.
    uint8_t IsQueryWindow = 0;
    uint32_t TotalCount = 0;
    uint32_t UpdatedCount = 0;
    uint8_t LocksSkipped = 0;
    uint8_t CancelRequested = 0;

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    platform::BevelPanel* Panel1;
    QProgressBar* Gauge1;
    QPushButton* OKBtn;

protected:
    void RunJob() override;

private:
    void OKBtnClick();
    void Gauge(int percent) override;
    void Updated(uint32_t count) override;
    void LockMessage(const QString& text) override;
    void Pump() override;
    void Pause() override;

    BatchJob* job_ = nullptr;
};

#pragma once
// TSyswideakt: the progress dialog of the system-wide rename (SystemRename). It runs the rename
// when it is shown, shows the job, the database being worked, the values replaced so far and the
// lock state of the current record, and closes itself 500 ms after the run.
//
// Caller protocol (the reference list's edit command and the reference index editor): create,
// set UpdateField, OldValue, NewValue and, only when the caller holds a record in the record
// editor, OwnRecordTitle; show modally (exec); free. Start a run only when the new value differs
// from the old one. The run works on the global Settings (DbCount, DbPaths, DbNames).
//
// While the run waits on a record that another user holds, "Abbrechen" (BitBtn1) ends the wait and
// the run; nothing more is changed. The dialog cannot be closed while the run goes on. When
// records were left with the old value (the caller's own record, a cancel, an error) or the new
// value had to be cut to a field's width, the user is told in an information box before the
// dialog closes. An engine error is shown in an error box; the dialog then stays open until the
// user closes it.
#include "common/shortstring.h"
#include "records/jobdialog.h"
#include "records/reference/sysrename.h"

#include <QFont>

#include <cstdint>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace platform {
class BevelPanel;
}

class TSyswideakt : public JobDialog, private SystemRenameProgress {
    Q_OBJECT
public:
    static constexpr int kTimerIntervalMs = 500;
    static constexpr int kLockPollMs = 100; // pause between two tries of a locked record

    // `dialogFont` is the main window's dialog font; the session must outlive the dialog.
    TSyswideakt(QWidget* owner, engine::Session& session, const QFont& dialogFont);
    ~TSyswideakt() override;

    // Written by the caller before the dialog is shown.
    ShortString<10> UpdateField; // "AUTOR", "TITEL", "ZEITSCHR", "VERLAG", "STANDORT", "KATALOG", "SCHLAGW"
    ShortString<72> OldValue;    // the value replaced
    ShortString<72> NewValue;    // its replacement
    ShortString<255> OwnRecordTitle; // TITEL [+ " " + TITEL1] of the record the caller holds; empty: none
    int32_t UpdatedCount = 0;        // values replaced in this run
    float GaugePercent = 0;          // the last gauge value

    // What the run left (for the callers that want to know; the user has been told).
    const SystemRenameResult& Result() const { return result_; }

    platform::BevelPanel* Bevel1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label7;
    QFrame* Bevel2;
    QLabel* Label5;
    QLabel* Label6;
    platform::BevelPanel* Panel1;
    QProgressBar* Gauge1;
    QLabel* Label8;
    QPushButton* BitBtn1; // "Abbrechen": ends the run
    QTimer* Timer1;

protected:
    void RunJob() override;

private:
    void Database(int i, const QString& name) override;
    void Gauge(int percent) override;
    void Updated(int count) override;
    void Lock(LockState state) override;
    bool Continue(bool waiting) override;
    void TellWhatWasLeft(bool failed);

    engine::Session& session_;
    SystemRenameResult result_;
    bool cancel_ = false;
};

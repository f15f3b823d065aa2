#pragma once
// The frame of the job dialogs (reference-table rebuild, extended-information import).
//
// The job runs once, when the dialog is first shown: from inside its modal loop, before any other
// input is handled, so the dialog is on the screen while the job serves pending events between
// records (ProcessPendingEvents). From showing until the job has finished the dialog refuses every
// close request: Esc, the window's close button, accept, reject and done, so nothing the job
// still uses goes away under it. The close timer (the form's Timer1) runs from the creation of the
// form; its first tick after the job closes the dialog with OK. A form that waits for the user
// instead stops the timer.
#include <QDialog>

class QTimer;

class JobDialog : public QDialog {
    Q_OBJECT
public:
    bool JobRunning() const { return running_; }
    bool JobFinished() const { return finished_; }

    // Refused (nothing happens) until the job has finished.
    void done(int result) override;

protected:
    // The timer ticks every closeIntervalMs from now on.
    JobDialog(QWidget* owner, int closeIntervalMs);

    // The job. Runs once; may throw nothing (forms show their errors themselves).
    virtual void RunJob() = 0;

    // Repaints the dialog and serves the events that are waiting.
    void ProcessPendingEvents();

    QTimer* CloseTimer() const { return closeTimer_; }

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void StartJob();
    void CloseTimerTick();

    QTimer* closeTimer_;
    bool started_ = false;
    bool running_ = false;
    bool finished_ = false;
};

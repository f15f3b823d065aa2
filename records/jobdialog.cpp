/*
 * Runs one job inside a dialog that closes itself afterwards. showEvent queues StartJob, StartJob
 * runs the job and sets finished_, and the next timer tick then passes the check in done.
 */
#include "records/jobdialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTimer>

JobDialog::JobDialog(QWidget* owner, int closeIntervalMs) : QDialog(owner), closeTimer_(new QTimer(this))
{
    setModal(true);
    closeTimer_->setInterval(closeIntervalMs);
    connect(closeTimer_, &QTimer::timeout, this, &JobDialog::CloseTimerTick);
    closeTimer_->start();
}

void JobDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The dialog can be shown more than once; without this check each show would run the job
    // again.
    if (started_)
        return;
    started_ = true;
    running_ = true;
    // Queued, so the job starts once the window is mapped and the modal loop runs.
    QTimer::singleShot(0, this, &JobDialog::StartJob);
}

void JobDialog::StartJob()
{
    RunJob();
    running_ = false;
    finished_ = true;
}

void JobDialog::ProcessPendingEvents()
{
    repaint();
    // Close requests and timer ticks can arrive in here, in the middle of RunJob; the finished_
    // checks turn them away.
    QCoreApplication::processEvents();
}

void JobDialog::done(int result)
{
    if (!finished_)
        return;
    closeTimer_->stop();
    QDialog::done(result);
}

void JobDialog::closeEvent(QCloseEvent* event)
{
    if (!finished_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void JobDialog::CloseTimerTick()
{
    if (finished_ && isVisible())
        done(QDialog::Accepted);
}

#pragma once
// TDrucken: the window of one print job ("Drucken..."): what it does, a progress bar and line,
// and one button that cancels the job while it runs ("&Abbruch") and closes the window afterwards
// ("&OK"). The job (PrintJob) starts 400 ms after the window was created, so that the window is
// painted first; the progress display follows on its own 750-ms timer. While the job runs the
// window cannot be closed; the cancel button stops it after the current record.
//
// Caller protocol (the print dialog): create it over the data set to print and the job title (the
// browse window's caption), set the members below, exec() it, free it.
#include "printing/printjob.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>

class QLabel;
class QPrinter;
class QProgressBar;
class QPushButton;
class QTimer;
class TDataSet;

namespace platform {
class BevelPanel;
}

class TDrucken : public QDialog {
    Q_OBJECT
public:
    TDrucken(QWidget* owner, const QFont& dialogFont, TDataSet& dataSet, const QString& jobTitle);
    ~TDrucken() override;

    // Set by the print dialog.
    uint8_t PrintScope = 1;   // 0 the active record, 1 all records
    uint8_t OutputTarget = 0; // 0 printer .. 6 HTML
    uint8_t MaskNumber = 0;   // 0-based into the settings' mask list
    QString OutputFileName;   // targets 2-6
    int16_t MarginRight = 0, MarginLeft = 0, MarginTop = 0, MarginBottom = 0; // target 0
    QPrinter* Printer = nullptr;                                              // target 0

    QLabel* Label1;
    QLabel* Label2;
    platform::BevelPanel* Panel1;
    QProgressBar* Gauge1;
    QPushButton* BitBtn1;
    QLabel* Label12;
    QTimer* Timer1; // progress, 750 ms
    QTimer* Timer2; // closes the window, 50 ms
    QTimer* Timer3; // starts the job, 400 ms, once

    // The job while the window lives (after it was shown), and how it ended.
    PrintJob* Job() const { return job_.get(); }
    PrintJobOutcome Outcome() const { return outcome_; }
    bool Running() const { return running_; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void Timer1Timer();
    void Timer3Timer();
    void BitBtn1Click();
    void SetButtonOk();

    TDataSet& dataSet_;
    QString jobTitle_;
    std::unique_ptr<PrintJob> job_;
    std::unique_ptr<RecordWriter> writer_;
    PrintJobOutcome outcome_ = PrintJobOutcome::NotRun;
    bool shown_ = false;
    bool running_ = false;
    bool buttonIsCancel_ = true;
    bool cancelledByButton_ = false;
};

// The job description of Label1, e.g. "Drucke alle Datensätze an Windows-Drucker ".
QString PrintJobDescription(uint8_t scope, uint8_t target, const QString& fileName);

/*
 * Runs a batch job on the browse window's data in Source and shows its progress, acting as the
 * BatchProgress the job reports to. RunJob turns the values set beforehand (JobKind, FieldName,
 * TargetPath and so on) into BatchParams, runs a BatchJob to its end and then shows the closing
 * messages. Meanwhile the job calls Pump and Pause, which serve events, so a click on the button
 * reaches OKBtnClick in the middle of Run and cancels through job_. After the run the same button
 * closes the dialog.
 */
#include "records/batch/ds_go1.h"

#include "common/settings.h"
#include "platform/bevelpanel.h"
#include "platform/errorbox.h"
#include "platform/formgeometry.h"
#include "platform/hints.h"
#include "platform/messagebox.h"
#include "records/browse/browsedata.h"
#include "records/currentrecord.h"
#include "records/formhelpers.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

const QString kAbortCaption = QStringLiteral("&Abbruch");

} // namespace

Tdsgodlg1::Tdsgodlg1(QWidget* owner, const QFont& dialogFont) : JobDialog(owner, 0)
{
    CloseTimer()->stop(); // the dialog waits for its OK button
    setWindowTitle(QStringLiteral("Bitte warten..."));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    platform::ApplyDialogFont(this, dialogFont);
    platform::SetClientSize(this, 424, 211);
    Label1 = platform::Place<QLabel>(this, {8, 10, 64, 16}, QStringLiteral("Auftrag: "));
    Label2 = platform::Place<QLabel>(this, {72, 10, 344, 16});
    Label3 = platform::Place<QLabel>(this, {8, 34, 408, 16});
    Label4 = platform::Place<QLabel>(this, {8, 54, 408, 16});
    Label5 = platform::Place<QLabel>(this, {8, 80, 200, 16}, QStringLiteral("Datensätze aktualisiert: "));
    Label6 = platform::Place<QLabel>(this, {208, 80, 80, 16});
    Label7 = platform::Place<QLabel>(this, {8, 102, 408, 16});
    Panel1 = platform::Place<platform::BevelPanel>(this, {8, 124, 408, 28});
    Panel1->SetBevelOuter(platform::BevelPanel::Bevel::Lowered);
    Gauge1 = platform::Place<QProgressBar>(Panel1, {2, 2, 404, 24});
    OKBtn = platform::MakeStdButton(this, platform::StdButton::Ok, {172, 170, 80, 27}, QString(), false);

    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->setAlignment(Qt::AlignCenter);
    QPalette colours = Gauge1->palette();
    colours.setColor(QPalette::Base, colours.color(QPalette::Dark));
    Gauge1->setPalette(colours);
    Label6->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label7->setAlignment(Qt::AlignCenter);
    for (QWidget* w :
         {static_cast<QWidget*>(Gauge1), static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label5),
          static_cast<QWidget*>(Label6), static_cast<QWidget*>(Label7)})
        MakeBold(w);
    connect(OKBtn, &QPushButton::clicked, this, &Tdsgodlg1::OKBtnClick);
    platform::SetShowHint(this, Settings && Settings->ShowHints);
    platform::CentreOnScreen(this);
}

Tdsgodlg1::~Tdsgodlg1() = default;

void Tdsgodlg1::OKBtnClick()
{
    // During a job the click asks for the cancel and leaves the dialog open, since Run is still on
    // the call stack and has to unwind first. job_ is null before the BatchJob exists and after it
    // has ended, hence the test.
    if (JobRunning()) {
        CancelRequested = 1;
        if (job_)
            job_->Cancel();
        return;
    }
    accept();
}

void Tdsgodlg1::RunJob()
{
    OKBtn->setText(kAbortCaption);
    OKBtn->setIcon(platform::StdButtonGlyph(platform::StdButton::Cancel));
    // Closing is left to the event loop, so that RunJob can return before done() is called.
    const auto closeCancelled = [this] { QTimer::singleShot(0, this, [this] { done(QDialog::Rejected); }); };
    if (!Source || !Source->ShownDataSet()) {
        platform::MessageBox(
            this,
            QStringLiteral("Kein aktives Pflege- oder Abfragefenster gefunden. Kann Aktion nicht "
                           "durchführen. "),
            QStringLiteral("Fehler"), platform::MessageButtons::Cancel, platform::MessageIcon::Error);
        closeCancelled();
        return;
    }
    IsQueryWindow = Source->IsAnswerWindow() ? 1 : 0;
    BatchParams params;
    // Capped at 2 so that the cast gives a BatchKind that exists and kVerbs below has an entry for
    // it: a JobKind of 5 runs as Replace.
    params.kind = static_cast<BatchKind>(std::min<uint8_t>(JobKind, 2));
    params.allRecords = AllRecords == 1;
    params.fieldName = FieldName.toUpper();
    params.oldValue = OldValue;
    params.newValue = NewValue;
    params.targetPath = TargetPath;
    if (params.kind != BatchKind::Replace && params.targetPath.isEmpty()) {
        closeCancelled(); // no target: nothing to copy into
        return;
    }

    static const QString kVerbs[] = {QStringLiteral("Kopiere "), QStringLiteral("Verschiebe "),
                                     QStringLiteral("Ersetze ")};
    Label2->setText(kVerbs[static_cast<int>(params.kind)]);
    Label6->clear();
    if (params.kind == BatchKind::Replace) {
        // With the values Bonn and Berlin the three labels read: Ersetze, then " Bonn "  durch,
        // then " Berlin ".
        Label3->setText(QStringLiteral("\" ") + OldValue + QStringLiteral(" \" ") + QStringLiteral(" durch"));
        Label4->setText(QStringLiteral("\" ") + NewValue + QStringLiteral(" \"."));
    } else {
        Label2->setText(Label2->text() + (params.allRecords ? QStringLiteral("alle Datensätze aus")
                                                            : QStringLiteral("aktuellen Datensatz aus ")));
        Label3->setText(QStringLiteral("\"") + SourceName + QStringLiteral("\""));
        Label4->setText(QStringLiteral("nach \"") + TargetName + QStringLiteral("\""));
        Label5->hide();
        Label6->hide();
    }
    // Painted at once, because the job starts next and the label would otherwise wait until events
    // are served.
    Label2->repaint();

    BatchJob job(*Source, *this);
    // Points to a local object, so it is set back to null below before that object goes out of
    // scope.
    job_ = &job;
    BatchOutcome outcome = BatchOutcome::Done;
    try {
        TotalCount = static_cast<uint32_t>(Source->ShownDataSet()->RecordCount());
        outcome = job.Run(params);
    } catch (const std::exception& e) {
        // The outcome stays Done after an engine error, so no outcome message follows, but the
        // counts and the notes on passed-over rows and skipped locks below still cover what
        // happened before it.
        ShowEngineError(this, e);
    }
    job_ = nullptr;
    UpdatedCount = job.UpdatedCount();
    LocksSkipped = job.LocksSkipped() ? 1 : 0;
    OKBtn->setText(platform::StdButtonCaption(platform::StdButton::Ok));
    OKBtn->setIcon(platform::StdButtonGlyph(platform::StdButton::Ok));
    repaint();
    if (outcome == BatchOutcome::ValueNotFound)
        platform::MessageBox(this, ValueNotFoundText(OldValue), QStringLiteral("Fehler"),
                             platform::MessageButtons::Ok, platform::MessageIcon::Error);
    else if (outcome == BatchOutcome::SameDatabase)
        platform::ErrorBox(this, kSameDatabaseText);
    else if (outcome == BatchOutcome::RecordGone)
        platform::ErrorBox(this, kRecordDeletedByOther);
    // Independent of the outcome: passed-over rows and skipped locks can both be reported after
    // the same run.
    if (!job.RowsWithoutDatabase().isEmpty())
        platform::MessageBox(this, RowsWithoutDatabaseText(job.RowsWithoutDatabase()),
                             QStringLiteral("Information"), platform::MessageButtons::Ok,
                             platform::MessageIcon::Information);
    if (LocksSkipped == 1)
        platform::MessageBox(this, kLocksSkippedText, QStringLiteral("Information"),
                             platform::MessageButtons::Ok, platform::MessageIcon::Information);
    // After a cancel the dialog closes by itself with Rejected; otherwise it stays open with its
    // counts until OK is clicked.
    if (CancelRequested)
        closeCancelled();
}

void Tdsgodlg1::Gauge(int percent)
{
    Gauge1->setValue(percent);
}

void Tdsgodlg1::Updated(uint32_t count)
{
    UpdatedCount = count;
    Label6->setText(QString::number(count));
}

void Tdsgodlg1::LockMessage(const QString& text)
{
    Label7->setText(text);
}

void Tdsgodlg1::Pump()
{
    // OKBtnClick can run inside this call, while the job's loop waits for it to return.
    ProcessPendingEvents();
}

void Tdsgodlg1::Pause()
{
    // A cancel click among the events served first makes the predicate true, so the 100 ms sleep
    // is left out.
    PauseServingEvents(kLockPollMs, [this] { return CancelRequested != 0; });
}

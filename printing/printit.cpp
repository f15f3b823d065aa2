/*
 * Runs one print job inside a dialog and shows how far it has got. Showing the window builds the
 * PrintJob and loads its mask; Timer3 then makes the writer and calls PrintJob::Run, which returns
 * once the job has ended. Meanwhile the job calls back through ProcessEvents, so that Timer1 can
 * refresh the display and the button can ask for a cancel. The flag running_ holds this together:
 * while it is set, done and closeEvent refuse to close, because Run is still using job_ and
 * writer_. The outcome then decides what the button says and returns.
 */
#include "printing/printit.h"

#include "common/settings.h"
#include "platform/bevelpanel.h"
#include "platform/formgeometry.h"
#include "platform/hints.h"
#include "platform/waitcursor.h"
#include "printing/wwinfo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <optional>

namespace {
void MakeBold(QWidget* w)
{
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}
} // namespace

// Targets 0 and 1 ignore the file name, targets 2 to 6 put it in brackets, and a higher number
// gives just the first half. Scope 0, target 2 and the file a.txt give "Drucke einen Datensatz an
// Windows-Datei (a.txt)". The blank after "Windows-Drucker" matters: Timer3Timer appends the
// printer's name there.
QString PrintJobDescription(uint8_t scope, uint8_t target, const QString& file)
{
    QString text = QStringLiteral("Drucke ");
    text += scope == 0 ? QStringLiteral("einen Datensatz ") : QStringLiteral("alle Datensätze ");
    switch (target) {
    case 0:
        return text + QStringLiteral("an Windows-Drucker ");
    case 1:
        return text + QStringLiteral("an WinWord ");
    case 2:
        return text + QStringLiteral("an Windows-Datei (") + file + QLatin1Char(')');
    case 3:
        return text + QStringLiteral("an DOS-Textdatei (") + file + QLatin1Char(')');
    case 4:
        return text + QStringLiteral("an 7-Bit-LaTeX-Datei (") + file + QLatin1Char(')');
    case 5:
        return text + QStringLiteral("an RTF-Datei (") + file + QLatin1Char(')');
    case 6:
        return text + QStringLiteral("an HTML-Datei (") + file + QLatin1Char(')');
    default:
        return text;
    }
}

TDrucken::TDrucken(QWidget* owner, const QFont& dialogFont, TDataSet& dataSet, const QString& jobTitle)
    : QDialog(owner), dataSet_(dataSet), jobTitle_(jobTitle)
{
    setWindowTitle(QStringLiteral("Drucken..."));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint); // no border icons
    platform::ApplyDialogFont(this, dialogFont);
    platform::SetClientSize(this, 326, 177);
    Label1 = platform::Place<QLabel>(this, {8, 8, 310, 48});
    Label2 = platform::Place<QLabel>(this, {8, 62, 310, 20});
    Panel1 = platform::Place<platform::BevelPanel>(this, {8, 88, 310, 32});
    Panel1->SetBevelOuter(platform::BevelPanel::Bevel::Lowered);
    Gauge1 = platform::Place<QProgressBar>(Panel1, {2, 2, 306, 28});
    BitBtn1 = platform::Place<QPushButton>(this, {115, 136, 96, 30}, QStringLiteral("&Abbruch"));
    Label12 = platform::Place<QLabel>(this, {8, 160, 100, 16});
    Label12->hide();
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setAlignment(Qt::AlignCenter);
    MakeBold(Label1);
    MakeBold(Gauge1);
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->setAlignment(Qt::AlignCenter);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &TDrucken::BitBtn1Click);

    Timer1 = new QTimer(this);
    Timer1->setInterval(750);
    Timer2 = new QTimer(this);
    Timer2->setInterval(50);
    Timer3 = new QTimer(this);
    Timer3->setInterval(400);
    Timer3->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TDrucken::Timer1Timer);
    connect(Timer3, &QTimer::timeout, this, &TDrucken::Timer3Timer);
    // Started when there is nothing to print or the Word setup was given up. The timers stop
    // before done, which frees the job that their handlers work on.
    connect(Timer2, &QTimer::timeout, this, [this] {
        Timer2->stop();
        Timer1->stop();
        Timer3->stop();
        done(QDialog::Rejected);
    });
    platform::SetShowHint(this, Settings && Settings->ShowHints);
    platform::CentreOnScreen(this);
    Timer1->start();
    Timer3->start();
}

TDrucken::~TDrucken() = default;

void TDrucken::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A second show must not run FormShow again, as that would replace job_.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TDrucken::FormShow()
{
    Label1->setText(PrintJobDescription(PrintScope, OutputTarget, OutputFileName));
    Label1->repaint();
    platform::WaitCursor wait;
    job_ = std::make_unique<PrintJob>(dataSet_); // the browse grid does not follow the job
    // The leading :: picks the enum, since the member OutputTarget hides its name here. Numbers
    // above 6 count as 6, so 9 would print as HTML.
    job_->Target = static_cast<::OutputTarget>(std::min<uint8_t>(OutputTarget, 6));
    job_->loadprintmask(MaskNumber);
    QFont font(job_->Mask.FontName);
    // QFont does not accept a point size of 0 or below.
    font.setPointSize(std::max(1, job_->Mask.FontSize));
    Label12->setFont(font);
    Label12->setText(job_->Mask.FontName + QStringLiteral(", ") + QString::number(job_->Mask.FontSize) +
                     QStringLiteral(" Punkt"));
    repaint();
}

void TDrucken::Timer1Timer()
{
    // Timer1 runs from the constructor on, so a tick may come before FormShow has made the job.
    if (!job_)
        return;
    Gauge1->setValue(job_->Percent());
    Label2->setText(job_->ProgressLine(OutputTarget == 0));
    Gauge1->repaint();
    Label2->repaint();
}

void TDrucken::Timer3Timer()
{
    Timer3->stop();
    if (!job_)
        FormShow();
    RecordWriterParams params;
    params.Mask = &job_->Mask;
    params.OutputFileName = OutputFileName;
    params.Margins = {MarginLeft, MarginRight, MarginTop, MarginBottom};
    params.Printer = Printer;
    params.SingleRecord = PrintScope == 0;
    writer_ = MakeRecordWriter(job_->Target, params);
    // A printer target without a Printer set ends up here too, as MakeRecordWriter then returns
    // null.
    if (!writer_) {
        // No output for this target in this program: nothing to do.
        Timer2->start();
        return;
    }
    if (job_->Target == ::OutputTarget::WinWord) {
        // The document to print into, with a name, and the mask font; the user may give up.
        WordSetupDialogs host(this);
        if (!SetUpWordDocument(host, job_->Mask)) {
            Timer2->start();
            return;
        }
        job_->SaveWordDocument = [] { return SaveWordDocument(); };
        job_->TakeWordFailure = [] { return TakeWordFailure(); };
    }
    const auto scope = PrintScope == 0 ? ::PrintScope::ActiveRecord : ::PrintScope::AllRecords;
    if (scope == ::PrintScope::AllRecords) {
        Label2->setText(QStringLiteral("Bereite Druckjob vor..."));
        Label2->repaint();
    } else if (OutputTarget == 0 && Printer) {
        Label1->setText(Label1->text() + Printer->printerName());
    }
    job_->ProcessEvents = [] { QApplication::processEvents(); };
    // From here until Run returns, clicks and timer ticks arrive nested inside Run by way of
    // ProcessEvents. With running_ set, BitBtn1Click asks for a cancel instead of closing.
    running_ = true;
    outcome_ = job_->Run(scope, *writer_, jobTitle_);
    running_ = false;
    // A later tick would overwrite the closing text set below.
    Timer1->stop();
    Timer3->stop();
    switch (outcome_) {
    case PrintJobOutcome::Completed:
        Gauge1->setValue(100);
        Label2->setText(job_->ProgressLine(false));
        SetButtonOk();
        break;
    // Also reached without the button, for example after a No to a question. Then
    // cancelledByButton_ is unset and the window stays open, its button now reading OK.
    case PrintJobOutcome::Cancelled:
        SetButtonOk();
        break;
    case PrintJobOutcome::Failed:
    case PrintJobOutcome::NotRun:
        // The job stopped where it was; the cancel button closes the window.
        Timer1Timer();
        break;
    }
    repaint();
    if (cancelledByButton_) {
        // The cancel button's own result closes the window once the job has stopped.
        QApplication::restoreOverrideCursor();
        done(QDialog::Rejected);
    }
}

void TDrucken::SetButtonOk()
{
    buttonIsCancel_ = false;
    BitBtn1->setText(QStringLiteral("&OK"));
}

void TDrucken::BitBtn1Click()
{
    if (running_) {
        // Qt stacks override cursors and Timer3Timer restores just one, so repeated clicks must
        // not set a second.
        if (!cancelledByButton_)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        cancelledByButton_ = true;
        job_->Cancel();
        return;
    }
    Timer1->stop();
    // Rejected as long as the button still reads "&Abbruch", Accepted once SetButtonOk has run.
    done(buttonIsCancel_ ? QDialog::Rejected : QDialog::Accepted);
}

void TDrucken::done(int result)
{
    if (running_)
        return; // the job still uses the window
    // The writer goes first, since it was made from a pointer to job_->Mask.
    writer_.reset();
    job_.reset(); // the data set's controls are enabled again
    QDialog::done(result);
}

void TDrucken::closeEvent(QCloseEvent* event)
{
    if (running_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

/*
 * Shows a modal dialog while a value is replaced in all registered databases, and afterwards tells
 * the user what could not be replaced. The dialog hands itself to the rename job as its progress
 * receiver, so the run calls straight back into it within the same call. Nothing works in the
 * background: labels are repainted at once, and clicks are served when the job asks whether to go
 * on. The cancel button and the run share only cancel_, and the outcome reaches the closing
 * message through result_.
 */
#include "records/reference/sysakt.h"

#include "common/settings.h"
#include "engine/error.h"
#include "platform/bevelpanel.h"
#include "platform/dataset.h"
#include "platform/formgeometry.h"
#include "platform/hints.h"
#include "platform/messagebox.h"
#include "records/formhelpers.h"

#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

TSyswideakt::TSyswideakt(QWidget* owner, engine::Session& session, const QFont& dialogFont)
    : JobDialog(owner, kTimerIntervalMs), session_(session)
{
    setWindowTitle(QStringLiteral("Alle Datenbanken aktualisieren."));
    platform::ApplyDialogFont(this, dialogFont);
    platform::SetClientSize(this, 424, 198);
    Bevel1 = platform::Place<platform::BevelPanel>(this, {8, 8, 408, 150});
    Label1 = platform::Place<QLabel>(Bevel1, {8, 8, 70, 16}, QStringLiteral("Auftrag: "));
    Label2 = platform::Place<QLabel>(Bevel1, {80, 8, 318, 16});
    Label3 = platform::Place<QLabel>(Bevel1, {80, 26, 318, 16});
    Label4 = platform::Place<QLabel>(Bevel1, {80, 44, 318, 16});
    Label7 = platform::Place<QLabel>(Bevel1, {8, 66, 390, 16}, QStringLiteral("Aktuelle Datenbank:"));
    Bevel2 = platform::Place<QFrame>(Bevel1, {8, 86, 390, 2});
    Label5 = platform::Place<QLabel>(Bevel1, {8, 94, 200, 16}, QStringLiteral("Datensätze aktualisiert: "));
    Label6 = platform::Place<QLabel>(Bevel1, {300, 94, 98, 16});
    Panel1 = platform::Place<platform::BevelPanel>(Bevel1, {8, 114, 390, 26});
    Gauge1 = platform::Place<QProgressBar>(Panel1, {2, 2, 386, 22});
    Label8 = platform::Place<QLabel>(this, {8, 166, 310, 24});
    // With closesDialog false, a click leaves the dialog open; the handler connected below only
    // sets cancel_, and the run stops when it next calls Continue.
    BitBtn1 = platform::MakeStdButton(this, platform::StdButton::Cancel, {328, 164, 88, 27}, QString(),
                                      /*closesDialog=*/false);
    Timer1 = CloseTimer();

    Bevel1->SetBevelOuter(platform::BevelPanel::Bevel::Raised);
    Bevel2->setFrameShape(QFrame::HLine);
    Bevel2->setFrameShadow(QFrame::Sunken);
    Panel1->SetBevelOuter(platform::BevelPanel::Bevel::Lowered);
    Label6->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label8->setAlignment(Qt::AlignCenter);
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->setAlignment(Qt::AlignCenter);
    // The casts give the braced list one element type; with a mix of QLabel and QProgressBar
    // pointers it could not be deduced.
    for (QWidget* w :
         {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label5), static_cast<QWidget*>(Label6),
          static_cast<QWidget*>(Label7), static_cast<QWidget*>(Gauge1)})
        MakeBold(w);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { cancel_ = true; });
    platform::SetShowHint(this, Settings && Settings->ShowHints);
    OwnRecordTitle = QString();
    platform::CentreOnScreen(this);
}

TSyswideakt::~TSyswideakt() = default;

void TSyswideakt::RunJob()
{
    MakeBold(Label8);
    setWindowTitle(QStringLiteral("Systemweite Aktualisierung."));
    Label2->setText(QStringLiteral("Bitte warten..."));
    Label3->clear();
    Label4->clear();
    Label6->setText(QStringLiteral("0"));
    repaint();
    Label2->setText(QStringLiteral(" Ersetze "));
    Label3->setText(QStringLiteral("\" ") + OldValue + QStringLiteral(" \"  durch"));
    Label4->setText(QStringLiteral("\" ") + NewValue + QStringLiteral(" \"."));
    // The run starts within this same call, so the job text has to be painted now; an ordinary
    // update would wait until events are next served.
    repaint();
    UpdatedCount = 0;
    cancel_ = false;
    // The databases to work come from Settings; without it the job ends here, with no message and
    // result_ unchanged.
    if (!Settings)
        return;
    // Declared outside the try block so that the handler can still ask the job for its partial
    // result. It stays null when building the request or the job throws.
    std::unique_ptr<SystemRename> job;
    try {
        job = std::make_unique<SystemRename>(
            session_, *Settings,
            SystemRenameRequest{UpdateField.toUpper().toStdString(), EncodeCp1252(OldValue),
                                EncodeCp1252(NewValue), EncodeCp1252(OwnRecordTitle)});
        // Run returns a reference into the job, which is destroyed when this function ends, so the
        // result is copied into the dialog.
        result_ = job->Run(*this);
    } catch (const engine::Error& e) {
        // An exception skips the assignment above, so what was gathered up to the error is fetched
        // here for the message below.
        if (job)
            result_ = job->Result();
        ShowEngineError(this, e);
        Timer1->stop(); // the dialog stays until the user closes it
        TellWhatWasLeft(true);
        BitBtn1->setEnabled(false);
        return;
    }
    BitBtn1->setEnabled(false);
    Label6->repaint();
    TellWhatWasLeft(false);
}

// Joins up to four independent parts into one text and shows a single box, or none when there is
// nothing to report. A cancelled run with 3 records left in a database named Archiv gives the
// abort line, the heading for the old value and the line "Archiv: 3 Datensätze".
void TSyswideakt::TellWhatWasLeft(bool failed)
{
    QString text;
    if (result_.cancelled)
        text += QStringLiteral("Die Aktualisierung wurde abgebrochen.\n");
    if (failed || !result_.left.empty()) {
        // After an error the list can be empty because counting failed too or found nothing; then
        // only the general line is written, since no database can be named.
        if (result_.left.empty() && failed)
            text += QStringLiteral("Die Aktualisierung ist nicht vollständig.\n");
        else if (!result_.left.empty())
            text += QStringLiteral("Den alten Wert tragen noch:\n");
        for (const SystemRenameResult::Left& l : result_.left)
            text += QStringLiteral("  %1: %2 Datensätze\n").arg(l.database).arg(l.records);
    }
    if (!result_.ownSkipped.empty()) {
        text +=
            QStringLiteral("Der von Ihnen bearbeitete Datensatz wurde übersprungen und trägt noch den alten "
                           "Wert:\n");
        for (const QString& s : result_.ownSkipped)
            text += QStringLiteral("  ") + s + QStringLiteral("\n");
    }
    if (result_.cutWidth > 0)
        text += QStringLiteral("Der neue Wert ist länger als ein Datenbankfeld und wurde dort auf %1 Zeichen "
                               "gekürzt eingetragen.\n")
                    .arg(result_.cutWidth);
    if (text.isEmpty())
        return;
    // Each part ends with a line break, so removing one character leaves no empty last line.
    text.chop(1);
    platform::MessageBox(this, text, QStringLiteral("Information"), platform::MessageButtons::Ok,
                         platform::MessageIcon::Information);
}

void TSyswideakt::Database(int i, const QString& name)
{
    (void)i;
    Label7->setText(QStringLiteral("Aktuelle Datenbank: ") + name);
    Label7->repaint();
}

void TSyswideakt::Gauge(int percent)
{
    GaugePercent = static_cast<float>(percent);
    Gauge1->setValue(percent);
    Gauge1->repaint();
}

void TSyswideakt::Updated(int count)
{
    UpdatedCount = count;
    Label6->setText(QString::number(count));
    Label6->repaint();
}

// The text stands until the next state arrives. None is reported once a record could be put into
// edit state, which is what clears a wait message.
void TSyswideakt::Lock(LockState state)
{
    switch (state) {
    case LockState::None:
        Label8->clear();
        break;
    case LockState::Waiting:
        Label8->setText(QStringLiteral("Datensatz gesperrt, warte auf Freigabe..."));
        break;
    case LockState::OwnRecord:
        Label8->setText(QStringLiteral("Überspringe eigene Datensatzsperre ..."));
        break;
    }
    Label8->repaint();
}

// Lets the dialog react during the run. Pending events are handled first, so a click made while
// the last record was worked sets cancel_ before it is tested.
bool TSyswideakt::Continue(bool waiting)
{
    ProcessPendingEvents();
    if (waiting && !cancel_) {
        // Wait a little before the next try, serving events (the cancel button) meanwhile.
        QEventLoop pause;
        // A click during the pause does not cut it short; the local loop runs until the timer ends
        // it, and the return below then reports the cancel.
        QTimer::singleShot(kLockPollMs, &pause, &QEventLoop::quit);
        pause.exec();
    }
    return !cancel_;
}

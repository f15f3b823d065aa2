/*
 * Shows a rebuild of the reference tables while it runs. RunJob turns the caller's bytes into a
 * choice, builds the job and hands the dialog over as its progress receiver, so the job's calls
 * come back as captions, gauge positions, notices and the restoring of extended information. Since
 * the job holds up the event loop, texts are repainted at once and Gauges lets pending events
 * through.
 */
#include "records/reference/refneu.h"

#include "common/settings.h"
#include "engine/error.h"
#include "platform/bevelpanel.h"
#include "platform/formgeometry.h"
#include "platform/hints.h"
#include "platform/messagebox.h"
#include "platform/waitcursor.h"
#include "records/formhelpers.h"
#include "records/reference/imp_erwg.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <memory>

namespace {

QProgressBar* PlaceGauge(platform::BevelPanel* panel)
{
    panel->SetBevelOuter(platform::BevelPanel::Bevel::Lowered);
    auto* gauge = platform::Place<QProgressBar>(panel, {2, 2, 401, 22});
    gauge->setRange(0, 100);
    gauge->setValue(0);
    gauge->setAlignment(Qt::AlignCenter);
    MakeBold(gauge);
    return gauge;
}

} // namespace

TRefneugo::TRefneugo(QWidget* owner, engine::Session& session, const QFont& dialogFont)
    : JobDialog(owner, kTimerIntervalMs), session_(session), dialogFont_(dialogFont)
{
    setWindowTitle(QStringLiteral("Baue Referenztabellen neu auf ..."));
    platform::ApplyDialogFont(this, dialogFont);
    platform::SetClientSize(this, 421, 164);
    Label1 = platform::Place<QLabel>(this, {8, 8, 405, 16}, QStringLiteral("Aktuelle Referenztabelle:"));
    Panel1 = platform::Place<platform::BevelPanel>(this, {8, 26, 405, 26});
    Gauge1 = PlaceGauge(Panel1);
    Label2 = platform::Place<QLabel>(this, {8, 62, 405, 16}, QStringLiteral("Fortschritt insgesamt:"));
    Panel2 = platform::Place<platform::BevelPanel>(this, {8, 80, 405, 26});
    Gauge2 = PlaceGauge(Panel2);
    Label3 = platform::Place<QLabel>(this, {8, 118, 405, 36});
    Timer1 = CloseTimer();

    Label3->setWordWrap(true);
    MakeBold(Label3);
    platform::SetShowHint(this, Settings && Settings->ShowHints);
    platform::CentreOnScreen(this);
}

TRefneugo::~TRefneugo() = default;

void TRefneugo::RunJob()
{
    ReferenceRebuildChoice choice;
    // A table is chosen by the exact value 1, whereas any nonzero NurAnfuegen means append only.
    choice[RebuildTable::Authors] = MitAutor == 1;
    choice[RebuildTable::Titles] = MitTitel == 1;
    choice[RebuildTable::Journals] = MitZeitschrift == 1;
    choice[RebuildTable::Publishers] = MitVerlag == 1;
    choice[RebuildTable::Locations] = MitStandort == 1;
    choice[RebuildTable::Catalogue] = MitKatalog == 1;
    choice[RebuildTable::Keywords] = MitSchlagwort == 1;
    choice.appendOnly = NurAnfuegen != 0;
    if (!Settings)
        return;
    ReferenceRebuild job(session_, *Settings, choice);
    // Gauges reads the current table number through this pointer. It is reset below because the
    // job lives only as long as this call.
    job_ = &job;
    TableCount = static_cast<uint8_t>(job.TableCount());
    DatabaseCount = static_cast<uint8_t>(job.DatabaseCount());
    TableNumber = 1;
    try {
        // Declared inside the try block, so the hourglass is gone before the handler shows its
        // error box.
        platform::WaitCursor hourglass;
        job.Run(*this);
    } catch (const engine::Error& e) {
        ShowEngineError(this, e);
    }
    job_ = nullptr;
}

void TRefneugo::StepText(const QString& text)
{
    Label3->setText(text);
    Label3->repaint();
}

void TRefneugo::TableCaption(const QString& text)
{
    Label1->setText(text);
    repaint();
}

void TRefneugo::Gauges(int table, int total)
{
    // Both values are percentages, matching the range of 0 to 100 set in PlaceGauge.
    Gauge1->setValue(table);
    Gauge2->setValue(total);
    if (job_)
        TableNumber = static_cast<uint8_t>(job_->TableNumber());
    ProcessPendingEvents();
}

void TRefneugo::Notice(const QString& text)
{
    platform::MessageBox(this, text, QStringLiteral("Information"), platform::MessageButtons::Ok,
                         platform::MessageIcon::Information);
}

// Runs the import as a second modal dialog over this one, in place of the base class's import
// without a window. The result is false unless that dialog reports a complete merge;
// ReferenceRebuild then tells the user where the copy with the extended information is kept.
bool TRefneugo::RestoreExtras(engine::Session& session, const ExtrasImportOptions& options)
{
    auto import = std::make_unique<TImp_erw_g>(this, session, dialogFont_);
    import->ImportKind = static_cast<uint8_t>(options.kind);
    import->SourceFile = QString::fromStdString(options.source);
    import->ConvertDosText = 0;
    import->ImportAll = 0;
    import->AutoClose = 1;
    import->exec();
    return import->MergeComplete;
}

// With append only set, the job skips the exclusive check, the copies and the re-creation, and
// adds just the values the tables lack.
void RunFirstStartRebuild(QWidget* owner, engine::Session& session, const QFont& dialogFont)
{
    auto rebuild = std::make_unique<TRefneugo>(owner, session, dialogFont);
    rebuild->MitAutor = rebuild->MitTitel = rebuild->MitZeitschrift = rebuild->MitVerlag = 1;
    rebuild->MitStandort = rebuild->MitKatalog = rebuild->MitSchlagwort = 1;
    rebuild->NurAnfuegen = 1;
    rebuild->exec();
}

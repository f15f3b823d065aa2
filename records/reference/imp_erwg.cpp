/*
 * Runs one merge inside a modal progress dialog. RunJob turns the public fields into options,
 * opens the import and lets it run, with this object as its progress receiver. After a row, the
 * import reports through RowDone, which handles waiting events, so that a click on the button can
 * set the cancel flag the import asks for. The same button later closes the dialog; which result
 * it gives depends on whether RunJob has turned it into an OK button.
 */
#include "records/reference/imp_erwg.h"

#include "common/referencetables.h"
#include "common/settings.h"
#include "engine/error.h"
#include "platform/bevelpanel.h"
#include "platform/formgeometry.h"
#include "platform/hints.h"
#include "records/formhelpers.h"

#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <memory>

TImp_erw_g::TImp_erw_g(QWidget* owner, engine::Session& session, const QFont& dialogFont)
    : JobDialog(owner, kTimerIntervalMs), session_(session)
{
    setWindowTitle(QStringLiteral("Übernehme erweiterte Informationen"));
    platform::ApplyDialogFont(this, dialogFont);
    platform::SetClientSize(this, 429, 161);
    Label1 = platform::Place<QLabel>(this, {8, 8, 413, 67});
    Panel1 = platform::Place<platform::BevelPanel>(this, {8, 82, 413, 28});
    Gauge1 = platform::Place<QProgressBar>(Panel1, {2, 2, 409, 24});
    // The button must not close the dialog by itself, because during the merge a click may do no
    // more than set a flag.
    BitBtn1 = platform::MakeStdButton(this, platform::StdButton::Cancel, {174, 124, 80, 27}, QString(),
                                      /*closesDialog=*/false);
    Timer1 = CloseTimer();

    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    MakeBold(Label1);
    Panel1->SetBevelOuter(platform::BevelPanel::Bevel::Lowered);
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->setAlignment(Qt::AlignCenter);
    MakeBold(Gauge1);
    // Both text roles are set to white, so the percentage has one colour over the filled and the
    // empty part of the bar.
    QPalette white = Gauge1->palette();
    white.setColor(QPalette::Text, Qt::white);
    white.setColor(QPalette::HighlightedText, Qt::white);
    Gauge1->setPalette(white);
    connect(BitBtn1, &QPushButton::clicked, this, &TImp_erw_g::BitBtn1Click);
    platform::SetShowHint(this, Settings && Settings->ShowHints);
    platform::CentreOnScreen(this);
}

TImp_erw_g::~TImp_erw_g() = default;

void TImp_erw_g::RunJob()
{
    const ExtrasKind kind = ExtrasImport::KindOf(ImportKind);
    Gauge1->setValue(0);
    Label1->setText(ExtrasImport::Description(kind, ImportAll == 1, ConvertDosText == 1));
    // The merge starts before control returns to the event loop, so the description has to be
    // painted now.
    repaint();

    ExtrasImportOptions options;
    options.kind = kind;
    options.source = SourceFile.toStdString();
    // Without settings both paths stay empty. The keyword table is passed for each kind, not just
    // for the thesaurus.
    if (Settings) {
        options.target = Settings->RefTablePaths[ExtrasImport::TargetSlot(kind)].toStdString();
        options.keywords = Settings->RefTablePaths[kKeywordSlot].toStdString();
    }
    options.importAll = ImportAll == 1;
    options.convertDosText = ConvertDosText == 1;
    ExtrasImport import(session_, std::move(options));
    try {
        import.Open();
        import.Run(this);
        result_ = import.Result();
        // A cancelled merge also arrives here and gets the OK button, but MergeComplete stays
        // false for it.
        MergeComplete = !result_.cancelled;
        TurnIntoOkButton();
        // Stopping the timer is what keeps the dialog open; with AutoClose 1 it goes on running
        // and closes the dialog.
        if (AutoClose != 1)
            Timer1->stop();
    } catch (const engine::Error& e) {
        // The button stays a cancel button and the running timer closes the dialog.
        result_ = import.Result();
        ShowEngineError(this, e);
    }
}

void TImp_erw_g::RowDone(int percent)
{
    Gauge1->setValue(percent);
    ProcessPendingEvents();
}

void TImp_erw_g::BitBtn1Click()
{
    // During the merge the dialog stays open and the flag is picked up through CancelRequested.
    // Afterwards the click closes it: accepted after a merge that ended without an error, rejected
    // otherwise.
    if (JobRunning())
        cancelRequested_ = true;
    else
        done(okButton_ ? QDialog::Accepted : QDialog::Rejected);
}

void TImp_erw_g::TurnIntoOkButton()
{
    okButton_ = true;
    BitBtn1->setText(platform::StdButtonCaption(platform::StdButton::Ok));
    BitBtn1->setIcon(QIcon(QStringLiteral(":/platform/btn_ok.png")));
    BitBtn1->setDefault(true);
}

void RunFirstStartExtrasImport(QWidget* owner, engine::Session& session, const QFont& dialogFont,
                               int importKind, const QString& sourceFile)
{
    // ImportAll, AutoClose and the other fields are set before exec(), which returns when the
    // dialog has closed. Its outcome is not handed back to the caller.
    auto import = std::make_unique<TImp_erw_g>(owner, session, dialogFont);
    import->ConvertDosText = 0;
    import->ImportKind = static_cast<uint8_t>(importKind);
    import->ImportAll = 1;
    import->SourceFile = sourceFile;
    import->AutoClose = 1;
    import->exec();
}

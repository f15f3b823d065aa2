/*
 * Builds the dialog in code, finishes its texts and database list at the first show, and on OK
 * copies the choices into the progress dialog's fields before running it. The list and the
 * settings share one numbering: row 0 asks for a new database, and row i stands for entry i of the
 * settings. The job runs inside the OK handler, so this dialog stays open behind the progress
 * dialog until that one closes.
 */
#include "records/batch/ds_move.h"

#include "common/dbneu.h"
#include "common/settings.h"
#include "platform/bevelpanel.h"
#include "platform/formgeometry.h"
#include "platform/helpviewer.h"
#include "platform/hints.h"
#include "platform/messagebox.h"
#include "platform/waitcursor.h"
#include "records/batch/ds_go1.h"
#include "records/formhelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <memory>

Tdsmovedlg::Tdsmovedlg(QWidget* owner, engine::Session& session, Tdsgodlg1& job, const QFont& dialogFont)
    : QDialog(owner), session_(session), job_(job), dialogFont_(dialogFont)
{
    setWindowTitle(QStringLiteral("Datensätze verschieben"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    platform::ApplyDialogFont(this, dialogFont);
    platform::SetClientSize(this, 572, 108);
    Bevel1 = platform::Place<platform::BevelPanel>(this, {8, 6, 556, 62});
    Label1 = platform::Place<QLabel>(Bevel1, {8, 8, 110, 16}, QStringLiteral("Löschen aus :"));
    Label2 = platform::Place<QLabel>(Bevel1, {120, 8, 426, 16});
    Label3 = platform::Place<QLabel>(Bevel1, {8, 34, 110, 16}, QStringLiteral("Verschieben in: "));
    ComboBox1 = platform::Place<QComboBox>(Bevel1, {120, 30, 426, 24});
    CheckBox1 = platform::Place<QCheckBox>(this, {8, 78, 300, 20},
                                           QStringLiteral("&Alle Datensätze der Datenmenge verschieben"));
    OKBtn = platform::MakeStdButton(this, platform::StdButton::Ok, {312, 74, 80, 27}, QString(), false);
    CancelBtn = platform::MakeStdButton(this, platform::StdButton::Cancel, {398, 74, 80, 27}, QString());
    HelpBtn = platform::MakeStdButton(this, platform::StdButton::Help, {484, 74, 80, 27}, QString());

    Bevel1->SetBevelOuter(platform::BevelPanel::Bevel::Lowered);
    CheckBox1->setChecked(true);
    connect(OKBtn, &QPushButton::clicked, this, &Tdsmovedlg::OKBtnClick);
    platform::SetShowHint(this, false);
    platform::CentreOnScreen(this);
    // The lambda reads session_ and dialogFont_ through this when it is called, so a copy of it
    // must not outlive the dialog. If the member is emptied, OKBtnClick treats that like a
    // cancelled choice.
    NewDatabase = [this]() -> std::optional<NewDatabaseChoice> {
        std::unique_ptr<Tneue_db> dialog;
        {
            // The inner scope ends the hourglass once the dialog is built; otherwise it would
            // still show while the user works in exec().
            platform::WaitCursor hourglass;
            dialog = std::make_unique<Tneue_db>(nullptr, session_, &dialogFont_);
        }
        if (dialog->exec() != QDialog::Accepted)
            return std::nullopt;
        return NewDatabaseChoice{dialog->DbAlias, dialog->DbPfad};
    };
}

Tdsmovedlg::~Tdsmovedlg() = default;

void Tdsmovedlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog hidden and shown again gets another show event. The flag keeps Activate from
    // refilling the list and losing the user's selection.
    if (!activated_) {
        activated_ = true;
        Activate();
    }
}

void Tdsmovedlg::Activate()
{
    // The constructor has already set the texts for moving, so only copying replaces them. This
    // waits for the first show because the caller writes MoveRecords after construction.
    if (MoveRecords == 0) {
        CheckBox1->setText(QStringLiteral("Alle Datensätze der Datenmenge kopieren"));
        Label1->setText(QStringLiteral("Kopieren aus:"));
        Label3->setText(QStringLiteral("Kopieren in:"));
        setWindowTitle(QStringLiteral("Datensätze kopieren"));
    }
    platform::SetHelpContext(this, MoveRecords == 0 ? 22 : 23);
    MakeBold(Label1);
    MakeBold(Label3);
    ComboBox1->clear();
    ComboBox1->addItem(QStringLiteral("Neue Datenbank..."));
    // Entries are read from 1 to DbCount, so entry i lands in row i behind the fixed row 0. With
    // DbCount 2 the rows are: 0 new database, 1 DbNames[1], 2 DbNames[2].
    if (Settings)
        for (int i = 1; i <= Settings->DbCount; ++i)
            ComboBox1->addItem(Settings->DbNames[i]);
    // Preselects the first registered database, or row 0 when none is registered.
    ComboBox1->setCurrentIndex(ComboBox1->count() > 1 ? 1 : 0);
}

void Tdsmovedlg::OKBtnClick()
{
    if (platform::MessageBox(this, QStringLiteral("Wollen Sie wirklich starten?"), QStringLiteral("Frage"),
                             platform::MessageButtons::YesNo,
                             platform::MessageIcon::Question) != platform::MessageResult::Yes) {
        reject();
        return;
    }
    // The progress dialog starts its job when it is shown, so its fields must be complete before
    // exec(). Source is not written here and has to be set by the caller.
    job_.AllRecords = CheckBox1->isChecked() ? 1 : 0;
    job_.JobKind = MoveRecords;
    job_.SourceName = Label2->text();
    const int chosen = ComboBox1->currentIndex();
    // Row 0 and an empty selection (-1) both take the new-database branch. The upper bound checks
    // the row against DbCount as it is now, not as it was when the list was filled.
    if (chosen > 0 && Settings && chosen <= Settings->DbCount) {
        job_.TargetName = Settings->DbNames[chosen];
        job_.TargetPath = Settings->DbPaths[chosen];
    } else {
        std::optional<NewDatabaseChoice> created = NewDatabase ? NewDatabase() : std::nullopt;
        if (!created) {
            reject(); // no target known: nothing may run
            return;
        }
        job_.TargetName = created->alias;
        job_.TargetPath = created->path;
    }
    // The result of exec() is not read: this dialog ends with Accepted even if the user stopped
    // the job.
    job_.exec();
    accept();
}

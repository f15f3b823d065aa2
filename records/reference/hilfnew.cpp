/*
 * Builds the selection form for a rebuild and turns its state into the flags of one run. The
 * choices are stored nowhere but in the widgets, which the constructor lays out at fixed
 * positions. A click on the start button asks for confirmation and, on Yes, copies the widget
 * states as 1 or 0 into a fresh TRefneugo, which then runs modally. The session and the font kept
 * as members are there to be handed on to that dialog.
 */
#include "records/reference/hilfnew.h"

#include "common/settings.h"
#include "platform/bevelpanel.h"
#include "platform/formgeometry.h"
#include "platform/helpviewer.h"
#include "platform/hints.h"
#include "platform/messagebox.h"
#include "records/formhelpers.h"
#include "records/reference/refneu.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

Thilfneu::Thilfneu(QWidget* owner, engine::Session& session, const QFont& dialogFont)
    : QDialog(owner), session_(session), dialogFont_(dialogFont)
{
    setWindowTitle(QStringLiteral("Referenztabellen neu aufbauen"));
    platform::ApplyDialogFont(this, dialogFont);
    platform::SetClientSize(this, 468, 250);
    Bevel1 = platform::Place<platform::BevelPanel>(this, {8, 8, 452, 112});
    Label1 = platform::Place<QLabel>(Bevel1, {12, 8, 200, 16}, QStringLiteral("Referenztabellen"));
    CheckBox1 = platform::Place<QCheckBox>(Bevel1, {12, 32, 200, 20}, QStringLiteral("Autor"));
    CheckBox2 = platform::Place<QCheckBox>(Bevel1, {12, 56, 200, 20}, QStringLiteral("Titel"));
    CheckBox3 = platform::Place<QCheckBox>(Bevel1, {12, 80, 200, 20}, QStringLiteral("Zeitschrift / Reihe"));
    CheckBox4 = platform::Place<QCheckBox>(Bevel1, {236, 32, 200, 20}, QStringLiteral("Verlag"));
    // Standort and Katalog share one row: this box starts at 236 and is 100 wide, so the next one
    // starts at 336.
    CheckBox6 = platform::Place<QCheckBox>(Bevel1, {236, 56, 100, 20}, QStringLiteral("Standort"));
    CheckBox7 = platform::Place<QCheckBox>(Bevel1, {336, 56, 100, 20}, QStringLiteral("Katalog"));
    CheckBox5 = platform::Place<QCheckBox>(Bevel1, {236, 80, 200, 20}, QStringLiteral("Schlagwort"));
    RadioGroup1 = platform::Place<QGroupBox>(this, {8, 128, 452, 72}, QStringLiteral("Optionen"));
    RadioItem0 = platform::Place<QRadioButton>(RadioGroup1, {12, 22, 430, 20},
                                               QStringLiteral("Nur unbekannte Referenzwerte anfügen"));
    RadioItem1 = platform::Place<QRadioButton>(RadioGroup1, {12, 44, 430, 20},
                                               QStringLiteral("Referenztabellen löschen und neu erstellen"));
    BitBtn1 = platform::Place<QPushButton>(this, {196, 213, 80, 27}, QStringLiteral("Start !"));
    BitBtn2 = platform::MakeStdButton(this, platform::StdButton::Cancel, {288, 213, 80, 27}, QString());
    BitBtn3 = platform::MakeStdButton(this, platform::StdButton::Help, {380, 213, 80, 27}, QString());

    Bevel1->SetBevelOuter(platform::BevelPanel::Bevel::Lowered);
    MakeBold(Label1);
    BitBtn1->setDefault(true);
    // The mode that appends is preselected, so deleting the tables takes a deliberate click. The
    // check boxes get no such default and start unchecked.
    RadioItem0->setChecked(true);
    connect(BitBtn1, &QPushButton::clicked, this, &Thilfneu::BitBtn1Click);
    platform::SetHelpContext(this, kHelpContext);
    platform::SetShowHint(this, Settings && Settings->ShowHints);
    platform::CentreOnScreen(this);
}

Thilfneu::~Thilfneu() = default;

void Thilfneu::BitBtn1Click()
{
    auto answer = platform::MessageBox(
        this,
        QStringLiteral(
            "Der Aufbau von Referenztabellen kann bei großen Datenbanken (>10000 Datensätze) mehrere "
            "Stunden dauern und kann nicht abgebrochen werden. Trotzdem ausführen?"),
        QStringLiteral("Bestätigen"), platform::MessageButtons::YesNo, platform::MessageIcon::Question);
    // Any answer other than Yes ends here, before a rebuild dialog exists.
    if (answer != platform::MessageResult::Yes)
        return;
    // A new dialog is made for each run and freed when this method returns, although it also has
    // this form as its parent. The flags must be set before exec().
    auto rebuild = std::make_unique<TRefneugo>(this, session_, dialogFont_);
    rebuild->MitAutor = CheckBox1->isChecked() ? 1 : 0;
    rebuild->MitTitel = CheckBox2->isChecked() ? 1 : 0;
    rebuild->MitZeitschrift = CheckBox3->isChecked() ? 1 : 0;
    rebuild->MitVerlag = CheckBox4->isChecked() ? 1 : 0;
    rebuild->MitStandort = CheckBox6->isChecked() ? 1 : 0;
    rebuild->MitKatalog = CheckBox7->isChecked() ? 1 : 0;
    // The numbers of the boxes do not follow the order of the flags: CheckBox5 belongs to
    // Schlagwort, CheckBox6 and CheckBox7 to Standort and Katalog.
    rebuild->MitSchlagwort = CheckBox5->isChecked() ? 1 : 0;
    // Reading one radio button is enough, because the two in the group box exclude each other: 0
    // here means that RadioItem1 is chosen.
    rebuild->NurAnfuegen = RadioItem0->isChecked() ? 1 : 0;
    rebuild->exec();
}

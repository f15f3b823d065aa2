/*
 * Offers the registered databases in a modal dialog and turns the chosen entry into a browse
 * window. The constructor lays out the controls, while Fill loads what depends on Settings and
 * runs again on every show. Ok stores the choice in Settings->CurrentDb, which the path check and
 * the browse request then read. ShowDatabaseChoice is the entry from the menu and builds no dialog
 * while DbCount is 0.
 */
#include "records/browse/pflausw.h"

#include "common/settings.h"
#include "core/mainform.h"
#include "platform/errorbox.h"
#include "platform/formgeometry.h"
#include "platform/helpviewer.h"
#include "platform/hints.h"
#include "platform/waitcursor.h"
#include "records/browse/browsehost.h"

#include <QPushButton>

#include <memory>

Tpfl_db_select::Tpfl_db_select(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Pflegen: Datenbank auswählen"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint);
    platform::SetClientSize(this, 624, 305);
    platform::SetHelpContext(this, 19);
    RadioGroup1 = platform::Place<platform::RadioGroup>(this, {8, 8, 480, 289},
                                                        QStringLiteral(" Verfügbare Datenbanken"));
    connect(RadioGroup1, &platform::RadioGroup::itemDoubleClicked, this, &Tpfl_db_select::Ok);
    platform::SetHint(RadioGroup1, QStringLiteral("Wählen Sie eine Datenbank aus, die sie pflegen möchten."));
    BitBtn1 = platform::MakeStdButton(this, platform::StdButton::Ok, {500, 14, 116, 27},
                                      QStringLiteral("Weiter zur Pflege..."), false);
    BitBtn2 = platform::MakeStdButton(this, platform::StdButton::Cancel, {500, 48, 116, 27},
                                      QStringLiteral("Abbrechen und zurück zum Hauptmenü"));
    BitBtn3 = platform::MakeStdButton(this, platform::StdButton::Help, {500, 82, 116, 27},
                                      QStringLiteral("Hilfe zu diesem Fenster erhalten"));
    connect(BitBtn1, &QPushButton::clicked, this, &Tpfl_db_select::Ok);
    Fill();
    platform::CentreOnScreen(this);
}

void Tpfl_db_select::Fill()
{
    platform::SetShowHint(this, Settings->ShowHints != 0);
    FontSpec schrift = SettingsFonts().DialogFont();
    platform::ApplyDialogFont(this, QFont(schrift.Name, schrift.Size));
    QStringList names;
    // DbNames counts from 1 and the radio items from 0: with DbCount 3, names 1 to 3 become items
    // 0 to 2. Ok adds the 1 back.
    for (int i = 1; i <= Settings->DbCount; ++i)
        names << Settings->DbNames[i];
    RadioGroup1->SetItems(names);
    RadioGroup1->SetItemIndex(0);
    Settings->NextIsQueryWindow = 0;
}

void Tpfl_db_select::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Fill also ran in the constructor; repeating it here lets a dialog shown again pick up
    // changed settings, and puts the selection back on the first database.
    Fill();
}

void Tpfl_db_select::Ok()
{
    int index = RadioGroup1->ItemIndex();
    if (index >= 0) {
        platform::WaitCursor wait;
        // Item 2 gives CurrentDb 3. The assignment precedes the path check, so CurrentDb stays on
        // the chosen database even when its path is empty.
        Settings->CurrentDb = static_cast<uint8_t>(index + 1);
        if (Settings->DbPaths[Settings->CurrentDb].isEmpty()) {
            platform::ErrorBox(this, QStringLiteral("Keine gültige Datenbank. Erstellen Sie eine neue über "
                                                    "Hilfsprogramme\\Neue Datenbank erstellen ."));
        } else {
            Host().OpenChildWindow(QStringLiteral("Pflege: ") + Settings->DbNames[Settings->CurrentDb],
                                   BrowseRequest::ForDatabase(Settings->CurrentDb));
        }
    }
    accept();
}

void ShowDatabaseChoice(QWidget* parent)
{
    if (Settings->DbCount == 0) {
        platform::ErrorBox(parent,
                           QStringLiteral("Keine Datenbank im System verfügbar. Kann Pflege nicht starten."));
        return;
    }
    // Declared outside the inner block so that the wait cursor covers only the construction and is
    // gone before exec() waits for the user.
    std::unique_ptr<Tpfl_db_select> dialog;
    {
        platform::WaitCursor wait;
        dialog = std::make_unique<Tpfl_db_select>(parent);
    }
    dialog->exec();
}

void InstallPflegeCommand(TMainForm& mainForm)
{
    // The command keeps a reference to mainForm, so the window must outlive it.
    mainForm.SetCommand(mainForm.Pflege1, [&mainForm] { ShowDatabaseChoice(&mainForm); });
}

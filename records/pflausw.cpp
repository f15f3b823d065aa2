/*
 * Lets the user pick one of the registered databases and opens the maintenance window for it.
 * InstallPflegeCommand ties a main window command to ShowDatabaseChoice, which refuses to start
 * when there are no databases and otherwise runs the modal dialog. Fill turns the names in
 * Settings into radio buttons; Ok turns the checked button back into a database number, stores it
 * as CurrentDb and asks the host for the child window. Settings numbers databases from 1, while
 * the button list counts from 0.
 */
#include "records/pflausw.h"

#include "core/main.h"
#include "core/settings.h"
#include "platform/formgeometry.h"
#include "platform/helpviewer.h"
#include "platform/hints.h"
#include "platform/messagebox.h"
#include "platform/waitcursor.h"
#include "records/browsehost.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

namespace {

constexpr int kGroupHeight = 289;
constexpr int kGroupWidth = 480;

} // namespace

Tpfl_db_select::Tpfl_db_select(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Pflegen: Datenbank auswählen"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint);
    platform::SetClientSize(this, 624, 305);
    platform::SetHelpContext(this, 19);
    RadioGroup1 = platform::Place<QGroupBox>(this, {8, 8, kGroupWidth, kGroupHeight},
                                             QStringLiteral(" Verfügbare Datenbanken"));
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

// Runs in the constructor and again at each show event, so names, fonts and hints follow Settings
// as they are at that moment. The buttons of the previous run are deleted first, otherwise the
// second run would lay a new set over the old one.
void Tpfl_db_select::Fill()
{
    platform::SetShowHint(this, Settings->ShowHints != 0);
    FontSpec schrift = SettingsFonts().DialogFont();
    platform::ApplyDialogFont(this, QFont(schrift.Name, schrift.Size));
    qDeleteAll(Buttons);
    Buttons.clear();
    auto* group = new QButtonGroup(RadioGroup1);
    const int count = Settings->DbCount;
    // Rows shrink once the list would outgrow the box: up to 10 databases get 26 pixels each (261
    // / 10 = 26), 11 get 23 and 20 get 13. The test for 0 avoids a division by zero.
    const int rowHeight = count > 0 ? std::min(26, (kGroupHeight - 28) / count) : 26;
    for (int i = 1; i <= count; ++i) {
        auto* b = platform::Place<QRadioButton>(RadioGroup1, {12, 22 + (i - 1) * rowHeight, kGroupWidth - 24, rowHeight},
                                                Settings->DbNames[i]);
        group->addButton(b, i);
        b->installEventFilter(this);
        // Needed because Fill also runs from showEvent: Qt keeps a child hidden that is added to
        // an already visible parent.
        b->show();
        Buttons.push_back(b);
    }
    if (!Buttons.isEmpty())
        Buttons.front()->setChecked(true);
    Settings->NextIsQueryWindow = 0;
}

void Tpfl_db_select::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Fill();
}

// Zero-based position of the checked button, or -1 when none is checked, as with an empty list.
int Tpfl_db_select::ItemIndex() const
{
    for (int i = 0; i < Buttons.size(); ++i)
        if (Buttons[i]->isChecked())
            return i;
    return -1;
}

bool Tpfl_db_select::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick && qobject_cast<QRadioButton*>(watched)) {
        // Checks the button under the mouse before Ok reads the selection, so a double click opens
        // exactly that database.
        static_cast<QRadioButton*>(watched)->setChecked(true);
        Ok();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Tpfl_db_select::Ok()
{
    int index = ItemIndex();
    if (index >= 0) {
        platform::WaitCursor wait;
        // From list position to database number: the third button has index 2 and gives CurrentDb
        // 3. Both look-ups below use the new number.
        Settings->CurrentDb = static_cast<uint8_t>(index + 1);
        if (Settings->DbPaths[Settings->CurrentDb].isEmpty()) {
            platform::MessageBox(this,
                                 QStringLiteral("Keine gültige Datenbank. Erstellen Sie eine neue über "
                                                "Hilfsprogramme\\Neue Datenbank erstellen ."),
                                 QStringLiteral("Fehler"), platform::MessageButtons::Ok, platform::MessageIcon::Error);
        } else {
            Host().OpenChildWindow(QStringLiteral("Pflege: ") + Settings->DbNames[Settings->CurrentDb]);
        }
    }
    // Reached on all paths, so the dialog also closes after the error box and when nothing was
    // checked.
    accept();
}

void ShowDatabaseChoice(QWidget* parent)
{
    if (Settings->DbCount == 0) {
        platform::MessageBox(parent, QStringLiteral("Keine Datenbank im System verfügbar. Kann Pflege nicht starten."),
                             QStringLiteral("Fehler"), platform::MessageButtons::Ok, platform::MessageIcon::Error);
        return;
    }
    // Declared outside the block so that the dialog outlives the wait cursor, which covers only
    // the construction and is gone before exec waits for the user.
    std::unique_ptr<Tpfl_db_select> dialog;
    {
        platform::WaitCursor wait;
        dialog = std::make_unique<Tpfl_db_select>(parent);
    }
    dialog->exec();
}

void InstallPflegeCommand(TMainForm& mainForm)
{
    // The command keeps a reference to the main form, so the form must exist for as long as the
    // command can be triggered.
    mainForm.SetCommand(mainForm.Pflege1, [&mainForm] { ShowDatabaseChoice(&mainForm); });
}

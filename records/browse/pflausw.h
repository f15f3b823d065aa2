#pragma once
// Tpfl_db_select: the choice of a registered database behind the main menu's "&Pflege". OK (or a
// double click on a database) opens a browse window on the chosen database through the main
// window's OpenChildWindow; the dialog closes in any case.
//
// Caller protocol: create, show modally, free (ShowDatabaseChoice does all of it).
#include "platform/radiogroup.h"

#include <QDialog>

class QPushButton;

class Tpfl_db_select : public QDialog {
    Q_OBJECT
public:
    explicit Tpfl_db_select(QWidget* parent = nullptr);

    platform::RadioGroup* RadioGroup1; // one button per registered database, in list order
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Fill();
    void Ok();
};

// The "&Pflege" command of the main menu: with no registered database the error box "Keine
// Datenbank im System verfügbar. Kann Pflege nicht starten.", else the dialog.
void ShowDatabaseChoice(QWidget* parent);

class TMainForm;
// Makes the main window's "&Pflege" run ShowDatabaseChoice (the program block calls it once the
// main window exists).
void InstallPflegeCommand(TMainForm& mainForm);

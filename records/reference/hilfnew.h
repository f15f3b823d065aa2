#pragma once
// Thilfneu: the dialog in which the user chooses the reference tables to rebuild and the mode.
// "Start !" asks for confirmation and runs the rebuild dialog TRefneugo over the choice; the
// dialog stays open afterwards for another run. Created, shown modally and freed by its menu
// command.
#include "engine/session.h"

#include <QDialog>
#include <QFont>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace platform {
class BevelPanel;
}

class Thilfneu : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 53;

    // `dialogFont` is the main window's dialog font; the session must outlive the dialog.
    Thilfneu(QWidget* owner, engine::Session& session, const QFont& dialogFont);
    ~Thilfneu() override;

    platform::BevelPanel* Bevel1;
    QLabel* Label1;
    QCheckBox* CheckBox1; // Autor
    QCheckBox* CheckBox2; // Titel
    QCheckBox* CheckBox3; // Zeitschrift / Reihe
    QCheckBox* CheckBox4; // Verlag
    QCheckBox* CheckBox6; // Standort
    QCheckBox* CheckBox7; // Katalog
    QCheckBox* CheckBox5; // Schlagwort
    QGroupBox* RadioGroup1;
    QRadioButton* RadioItem0; // "Nur unbekannte Referenzwerte anfügen"
    QRadioButton* RadioItem1; // "Referenztabellen löschen und neu erstellen"
    QPushButton* BitBtn1;     // "Start !"
    QPushButton* BitBtn2;     // abort
    QPushButton* BitBtn3;     // help

private:
    void BitBtn1Click();

    engine::Session& session_;
    QFont dialogFont_;
};

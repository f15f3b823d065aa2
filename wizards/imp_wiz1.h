#pragma once
// Imp_wiz1: the import wizard TImp_wiz_main, five pages over one ImportWizard: choose the source
// file and its format, see the analysis, choose the target and duplicates databases and the
// options, import (with the stop button), update the reference tables.
#include "wizards/importwizard.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class TDirectoryListBox;
class TFileListBox;

namespace engine {
class Session;
}

// What SHOWIMPORTWIZARD passes to the form's creation ("" leaves ProgramDir as it is).
extern QString WizardProgramDirectory;

class TImp_wiz_main : public QDialog {
    Q_OBJECT
public:
    // Allocates the settings buffers, takes WizardProgramDirectory and reads "Datenbanken".
    TImp_wiz_main(QWidget* owner, engine::Session& session);
    ~TImp_wiz_main() override;

    QPushButton* BitBtn1; // "&Weiter", at the end the OK button
    QPushButton* BitBtn2; // "&Zurück"
    QPushButton* BitBtn3; // "&Abbruch"
    QLabel* Image1;
    QStackedWidget* Notebook1;
    // Page 0
    QLineEdit* Edit1;
    TFileListBox* FileListBox1;
    TDirectoryListBox* DirectoryListBox1;
    QLabel* Label2;
    QComboBox* FilterComboBox1;
    QLabel* Label3;
    // Page 1
    QLabel *Label10, *Label11, *Label16, *Label17, *Label8;
    // Page 2
    QLabel *Label15, *Label14;
    QComboBox* ComboBox1;
    QCheckBox* CheckBox3;
    QComboBox* ComboBox2;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QLineEdit* Edit2;
    QPushButton* BitBtn6;
    // Page 3
    QLabel *Label21, *Label20, *Label23, *Label25, *Label24, *Label35, *Label28;
    QPushButton* BitBtn5;
    QProgressBar* Gauge1;
    // Page 4
    QLabel *Label31, *Label33;
    QProgressBar* Gauge2;
    QProgressBar* Gauge3;

    ImportWizard Wizard;

    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void FilterComboBox1Change();
    // The source file page 0 names: a typed name (with or without directory) or the selection.
    QString ChosenSourceFile() const;
    // Whether BitBtn1 has become the OK button that closes the wizard.
    bool Finished() const { return finished_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void BuildPages();
    void FillDatabaseLists();
    void ShowPage(int page);
    void pagechanged();
    void SetCaption(int page, bool back = false);
    void UpdateSummary();
    bool CreateDatabase(const QString& caption, int& number);
    void RunImportPage();
    void RunReferencePage();

    engine::Session& session_;
    bool running_ = false;
    bool finished_ = false;
};

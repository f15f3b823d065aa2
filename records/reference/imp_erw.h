#pragma once
// TForm1: the dialog of the extended-information import, in which the user picks the side table
// and the options; OK checks the table's fields and runs TImp_erw_g over it.
//
// Caller protocol (the three import commands of the main menu): create, PrepareImportKind (the
// journal command may keep the form's own texts, which are those of kind 0), show modally, free.
// The file choice: Edit1 holds the file name (the file list's choice, or typed; relative to the
// directory shown), the file list the files of that directory that match the filter's mask, the
// directory list the directory's parent and subdirectories (double-click or Enter opens one);
// the drive list of the original becomes the platform's directory dialog ("Verzeichnis ...").
// The form starts in the program directory.
#include "engine/session.h"

#include <QDialog>
#include <QFont>
#include <QStringList>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace platform {
class BevelPanel;
}

class TForm1 : public QDialog {
    Q_OBJECT
public:
    // `dialogFont` is the main window's dialog font; the session must outlive the dialog.
    TForm1(QWidget* owner, engine::Session& session, const QFont& dialogFont);
    ~TForm1() override;

    // 0 journals, 1 publishers, 2 thesaurus links; set by the caller.
    uint8_t ImportKind = 0;

    // Sets ImportKind and, for publishers and thesaurus links, the radio captions and the filter.
    void PrepareImportKind(uint8_t kind);

    // The filter list: "description|mask|description|mask..."; selects its first entry, whose mask
    // the file list and Edit1 take.
    void SetFilter(const QString& filter);
    QString Filter() const { return filter_; }
    // The directory shown (lists and Label1).
    void SetDirectory(const QString& directory);
    QString Directory() const { return directory_; }
    // The file OK takes: Edit1's text, relative to Directory() unless absolute; "" when empty.
    QString ChosenFile() const;

    platform::BevelPanel* Bevel1;
    QLabel* Label2;
    QLineEdit* Edit1;
    QListWidget* FileListBox1;
    QComboBox* FilterComboBox1;
    QLabel* Label1;
    QListWidget* DirectoryListBox1;
    QPushButton* DirectoryButton;
    QGroupBox* GroupBox1;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QCheckBox* CheckBox1;
    QPushButton* BitBtn1; // OK
    QPushButton* BitBtn2; // cancel

private:
    void ApplyMask(const QString& mask);
    void FillFileList();
    void FilterChanged(int index);
    void DirectoryActivated();
    void ChooseDirectory();
    void BitBtn1Click();

    engine::Session& session_;
    QFont dialogFont_;
    QString filter_;
    QStringList masks_;
    QString mask_;
    QString directory_;
};

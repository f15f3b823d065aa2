#pragma once
// Exp_wiz1: the export wizard TExp_wiz_main, three pages over one ExportJob: choose the export
// file, choose the side tables with the extended journal and publisher information, export (with
// the stop button).
#include "wizards/exportjob.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class TDirectoryListBox;
class TFileListBox;
class TLDTable;
class TTable;

namespace engine {
class Session;
}

class TExp_wiz_main : public QDialog {
    Q_OBJECT
public:
    TExp_wiz_main(QWidget* owner, engine::Session& session);
    ~TExp_wiz_main() override;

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
    QLabel* Label4;
    QCheckBox* CheckBox1;
    QLineEdit* Edit2;
    QPushButton* BitBtn6;
    QCheckBox* CheckBox2;
    QLineEdit* Edit3;
    QPushButton* BitBtn7;
    // Page 2
    QLabel *Label21, *Label20, *Label25, *Label24;
    QPushButton* BitBtn5;
    QProgressBar* Gauge1;

    // The source (read-only) and the export table.
    std::unique_ptr<TTable> datatable;
    std::unique_ptr<TLDTable> LDTable1;

    // FormActivate: opens datatable (its name set by the caller). False after an error box.
    bool OpenSource();

    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void BitBtn7Click();
    void CheckBox1Click();
    void CheckBox2Click();
    bool Finished() const { return finished_; }
    // The export path page 0 names.
    QString ExportPath() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void BuildPages();
    void ShowPage(int page);
    void RunExport();
    void MakeOkButton();
    bool MayReplace(const QString& path);

    engine::Session& session_;
    std::unique_ptr<ExportJob> job_;
    bool running_ = false;
    bool finished_ = false;
    bool activated_ = false;
};

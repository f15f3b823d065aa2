#pragma once
// The entry dialog TAliasdialog of the database manager: chooses the table file and the
// description of the manager's current grid row. It works directly on that row: OK writes the
// chosen file's full path and the description into it; Cancel of a dialog opened for a new row
// (empty path) removes that row, which is the grid's last, again. OK is possible only while a
// file is selected.
#include <QDialog>
#include <QFont>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TDirectoryListBox;
class TFileListBox;

class TAliasdialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxAlias = 40;

    // grid: the manager's grid (outlives the dialog); its current row is the one edited.
    TAliasdialog(QWidget* owner, QTableWidget& grid, const QFont& dialogFont);
    ~TAliasdialog() override;

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    TFileListBox* FileListBox1;
    QLabel* DirLabel;
    TDirectoryListBox* DirectoryListBox1;
    QLineEdit* Aliasedit;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;
    uint8_t NewEntry = 0;

    void FormShow(); // fills the dialog from the current row (called once, when first shown)
    void OKBtnClick();
    void reject() override; // cancel

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTableWidget& grid_;
    int row_;
    bool shown_ = false;
};

#pragma once
// The print-mask manager TDruckmaskenmanager1 ("Druckmaskenmanager"): the registered print masks
// in a grid (file, description). Entries are registered from existing files, edited, removed
// (with Ctrl held also deleting the file, after a question) and ordered; the selected mask is
// previewed over the sample records. Every change goes into Settings at once (printing/masklist.h);
// "OK && Speichern" writes the list into KARTO.INI, Cancel reads it back from there.
//
// A mask file deleted here is gone whatever happens to the list; its entry does not come back
// with Cancel either.
#include <QDialog>
#include <QFont>
#include <QStringList>

#include <cstdint>

class QLabel;
class QPushButton;
class QTableWidget;
class MaskPreviewBox;

class TDruckmaskenmanager1 : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 6;

    TDruckmaskenmanager1(QWidget* owner, const QFont& dialogFont);
    ~TDruckmaskenmanager1() override;

    QLabel* Label1;            // "Druckmasken:"
    QTableWidget* StringGrid1; // rows 0..n-1 = masks 1..n: path | description
    QPushButton* BitBtn7;      // up
    QPushButton* BitBtn8;      // down
    QPushButton* BitBtn1;      // "&Neues Alias"
    QPushButton* BitBtn2;      // "Alias &bearb."
    QPushButton* BitBtn3;      // "Alias &löschen"
    QPushButton* OKBtn;        // "OK && Speichern"
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;
    QLabel* Label2;             // "Vorschau:"
    MaskPreviewBox* ScrollBox1; // the selected mask over the sample records
    QWidget* PaintBox1;
    QLabel* Label12; // hidden; its font goes to the drawing

    uint8_t CtrlGedrueckt = 0; // 1 while Ctrl alone is held down
    uint8_t VorschauAn = 1;    // 1: a change of the selected row loads its mask for the preview

    // The grid's rows.
    int RowCount() const;
    QString RowPath(int row) const;
    QString RowName(int row) const;

    void StringGrid1Click(); // the selected row changed
    void BitBtn1Click();     // register a file
    void BitBtn2Click();     // edit the selected entry
    void BitBtn3Click();     // remove the selected entry (with Ctrl: and its file, when confirmed)
    void BitBtn7Click();     // up
    void BitBtn8Click();     // down
    void OKBtnClick();       // writes [Druckmasken] and closes
    void reject() override;  // Cancel: reads [Druckmasken] back and closes

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillGrid(int selectRow);
    void Move(int delta);

    QFont dialogFont_;
    QStringList deletedFiles_;
};

#pragma once
// Tuberschriftendialog: edits the column captions of the 32 record fields (Settings->
// FieldCaptions) and applies them at once to its browse window, whose columns then stand in
// field-number order until its layout runs again. Saving them to KARTO.INI is the browse
// window's own command.
//
// Caller protocol: create with the browse window, show modally, read the result (Accepted on
// OK), free. Cancel changes nothing.
#include <QDialog>

class QPushButton;
class QTableWidget;
class TMDIChild;

class Tuberschriftendialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRows = 32;
    static constexpr int kCaptionLength = 30;

    Tuberschriftendialog(TMDIChild* window, QWidget* parent = nullptr);

    // Two columns (field name, caption), one row per field number, the heading as column titles.
    QTableWidget* StringGrid1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;

    // The caption in the row shown at position `row` (0-based), whatever rows were moved.
    QString CaptionAt(int row) const;
    // The caption in the row of field `fieldNumber` (0..31), wherever rows or columns were moved.
    QString CaptionOfField(int fieldNumber) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Fill();
    void Ok();

    TMDIChild* window_;
};

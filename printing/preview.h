#pragma once
// The preview window TPreviewdialog ("Maskenvorschau... Schließen mit Doppelklick") of the
// print-mask generator: the print mask being edited, drawn over the current record of the active
// browse window, with buttons (and F5, F7) to step through that window's records; without a browse
// window over the four sample records, without the buttons. A double click on the drawing or Esc
// closes it. Stepping moves the browse window's own current record.
#include <QDialog>
#include <QFont>

class QPushButton;
class TDataSet;
class MaskPreviewBox;
namespace platform {
class BevelPanel;
}

// The data set of the main window's active browse window (the one it shows), or nullptr.
TDataSet* ActiveBrowseDataSet();

class TPreviewdialog : public QDialog {
    Q_OBJECT
public:
    // previewChild: the record source (a browse window's data set, outliving the dialog), or
    // nullptr for the sample records.
    TPreviewdialog(QWidget* owner, const QFont& dialogFont, TDataSet* previewChild);

    MaskPreviewBox* ScrollBox1; // draws the record slots through PrintMask
    QWidget* PaintBox1;         // its paint box; a double click closes the window
    platform::BevelPanel* Panel1;
    QPushButton* Button1; // "Erster Datensatz"
    QPushButton* Button2; // "Voriger Datensatz"
    QPushButton* Button3; // "Nächster Datensatz"
    QPushButton* Button4; // "Letzter Datensatz"

    TDataSet* PreviewChild() const { return previewChild_; }

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Moves the source, loads its record into slot 1 and repaints.
    template <class Move> void Step(Move move);

    TDataSet* previewChild_;
};

#pragma once
// TDruckendialog: the print dialog ("Drucken"), the one door to printing. Over the data set of
// the active browse window the user picks a print mask, the active record or all records and one
// of seven targets, sees the current record through the mask, walks through the records (F5, F7),
// sets up the printer and the page margins and starts print jobs (TDrucken) one after the other;
// "S&chließen" or Esc ends it. Targets without a writer in this program are not offered.
//
// Caller protocol: with print masks registered (else the caller says there are none), create it
// over the browse window's shown data set and caption, exec() it, free it. The record slots and
// the print mask keep what the dialog showed last.
#include "printing/printerwriter.h"

#include <QDialog>
#include <QFont>
#include <QString>

#include <cstdint>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QPrinter;
class QPushButton;
class MaskPreviewBox;
class TDataSet;

namespace platform {
class RadioGroup;
}

class TDruckendialog : public QDialog {
    Q_OBJECT
public:
    TDruckendialog(QWidget* owner, const QFont& dialogFont, TDataSet& dataSet, const QString& caption);
    ~TDruckendialog() override;

    QLabel* Label1;
    QComboBox* ComboBox1;
    platform::RadioGroup* RadioGroup1;
    platform::RadioGroup* RadioGroup2;
    QGroupBox* GroupBox1;
    QLabel* Label2;
    QPushButton* BitBtn1; // "Drucke&n!"
    QPushButton* BitBtn3; // "S&chließen"
    QPushButton* BitBtn2; // "Gerät &einrichten"
    QPushButton* BitBtn4; // "&Seitenränder"
    MaskPreviewBox* ScrollBox1;
    QWidget* PaintBox1;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;

    int16_t MarginLeft = 0, MarginRight = 0, MarginTop = 0, MarginBottom = 0;
    QString OutputFileName; // the save dialog's last file name

    // Hooks of the program and of tests.
    // The printer jobs go to (the program's printer by default).
    QPrinter* Printer;
    // Shows a text in the main window's status line.
    std::function<void(const QString&)> StatusLine;
    // The file of targets 2-6 (the save dialog by default; "" gives up).
    std::function<QString(const QString& filter, const QString& extension)> ChooseOutputFile;
    // The printer set-up (Qt's print dialog by default).
    std::function<void(QPrinter&)> SetUpPrinter;
    // Whether the word processor answers (target 1): by default its answer to the reachability
    // command; without it the target is not reachable.
    std::function<bool()> WordReachable;
    // Runs a job window modally (exec by default).
    std::function<void(class TDrucken&)> RunJobWindow;

    void ComboBox1Change();
    void RadioGroup2Click();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn4Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowCurrentRecord();
    void ShowPrinterDescription();

    TDataSet& dataSet_;
    QString caption_;
    QFont dialogFont_;
    uint8_t PreviewReady = 0;
};

// Opens the print dialog over dataSet as the browse window's "&Drucken" and F3 and the editor's F3
// do (the program block installs it as their command, over the window's shown data set and with
// its caption as the job title); without registered print masks it says so and opens nothing.
void RunPrintDialog(QWidget* owner, TDataSet& dataSet, const QString& caption,
                    std::function<void(const QString&)> statusLine);

inline constexpr char kNoPrintMasks[] =
    "Keine Druckmasken verfügbar. Druckfunktion kann nicht gestartet werden.";
inline constexpr char kWordNotReachable[] =
    "Karto kann nicht mit WinWord (bis 6.0) kommunizieren. Überprüfen Sie, ob WinWord geladen ist. Wenn Sie "
    "Win 95 oder OS/2 benutzen, stellen Sie sicher, daß Karto und WinWord im gleichen Adreßraum laufen.";

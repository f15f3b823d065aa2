#pragma once
// Trahmenform: the page-margin dialog of the print dialog ("Seitenrahmen bearbeiten"). Four edits
// of at most four digits (top, bottom, left, right, in millimetres); OK hands the four back to the
// print dialog, "&Speichern" makes them the default in [Rahmen] of KARTO.INI and leaves the dialog
// open, Cancel keeps the print dialog's margins.
//
// Caller protocol: create it, put the margins into the edits with SetMargins, set the printable
// area of the chosen page, exec() it; on Accepted read Margins(). OK and "&Speichern" take the
// four values only when every one is a number and together they leave room on the page; otherwise
// the problem is shown and nothing is taken.
#include "printing/printerwriter.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class Trahmenform : public QDialog {
    Q_OBJECT
public:
    Trahmenform(QWidget* owner, const QFont& dialogFont);

    void SetMargins(const PageMargins& margins);
    // The four edits as margins; nothing (after the message) when one is not a number or the
    // margins leave no room on the page.
    std::optional<PageMargins> Margins();

    // The page the margins are for: its name and printable area in millimetres.
    QString PageName = QStringLiteral("A4");
    int PrintableWidthMm = 210;
    int PrintableHeightMm = 297;
    // Shows a text in the main window's status line at once.
    std::function<void(const QString&)> StatusLine;

    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLineEdit* Edit1; // top
    QLineEdit* Edit2; // bottom
    QLineEdit* Edit3; // left
    QLineEdit* Edit4; // right
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BitBtn1Click();
    void BitBtn2Click();
};

// The texts of the margin dialog.
inline constexpr char kSaveMarginsQuestion[] =
    "Soll Karto diese Seitenrahmeneinstellungen zum Standard machen und in die Karto.ini schreiben?";
inline constexpr char kMarginsSavedStatus[] = "Seitenrahmeneinstellungen gespeichert.";

/*
 * Lets the user pick a mask, a scope and an output target, previews the current record, and starts
 * the print job. The constructor fills the controls, loads the first mask and the current record
 * into the globals PrintMask and RecordSlots, and only then marks the preview as ready. Stepping
 * moves the caller's data set, reloads the slot and refreshes the preview. BitBtn1Click checks the
 * target, obtains a file name where one is needed, and hands the choices to a TDrucken object.
 * RunPrintDialog is the entry point and refuses to open without masks.
 */
#include "printing/printdlg.h"

#include "common/settings.h"
#include "platform/dataset.h"
#include "platform/errorbox.h"
#include "platform/formgeometry.h"
#include "platform/helpviewer.h"
#include "platform/hints.h"
#include "platform/messagebox.h"
#include "platform/radiogroup.h"
#include "platform/waitcursor.h"
#include "printing/innerrec.h"
#include "printing/previewbox.h"
#include "printing/printit.h"
#include "printing/printjob.h"
#include "printing/printmask.h"
#include "printing/rahmen.h"
#include "printing/wordoutput.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>

namespace {

void MakeBold(QWidget* w)
{
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}

// What the save dialog needs for one file target. In the filter, ";;" separates the entries; the
// extension has no dot, as setDefaultSuffix gets it. Both pointers refer to string literals, so
// the struct can be copied freely.
struct FileTarget {
    const char* filter;
    const char* extension;
};
// The number is the button's index in RadioGroup2. Both text targets, 2 and 3, take the default
// branch and so share "txt"; 5, for example, gives "rtf".
FileTarget FileTargetOf(int target)
{
    switch (target) {
    case 4:
        return {"LaTeX - Dateien (*.tex);;Alle Dateien (*.*)", "tex"};
    case 5:
        return {"RTF - Dateien (*.rtf);;Alle Dateien (*.*)", "rtf"};
    case 6:
        return {"HTML - Dateien (*.htm);;Alle Dateien (*.*)", "htm"};
    default:
        return {"Textdateien (*.txt);;Alle Dateien (*.*)", "txt"};
    }
}

} // namespace

// The data set is kept by reference and has to outlive the dialog. The printer is the object
// SystemPrinter() returns, not a copy, so setting it up changes that object.
TDruckendialog::TDruckendialog(QWidget* owner, const QFont& dialogFont, TDataSet& dataSet,
                               const QString& caption)
    : QDialog(owner), Printer(&SystemPrinter()), dataSet_(dataSet), caption_(caption), dialogFont_(dialogFont)
{
    // While this is 0, ComboBox1Change loads the mask without refreshing the preview; the
    // constructor sets it to 1 once everything is in place.
    PreviewReady = 0;
    setWindowTitle(QStringLiteral("Drucken"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    platform::SetHelpContext(this, 25);
    platform::ApplyDialogFont(this, dialogFont);
    platform::SetClientSize(this, 622, 371);

    Label1 = platform::Place<QLabel>(this, {8, 8, 290, 16}, QStringLiteral("Mit Druckmaske:"));
    ComboBox1 = platform::Place<QComboBox>(this, {8, 26, 290, 24});
    Label1->setBuddy(ComboBox1);
    RadioGroup1 =
        platform::Place<platform::RadioGroup>(this, {8, 56, 290, 48}, QStringLiteral("Was drucken:"));
    RadioGroup1->SetColumns(2);
    RadioGroup1->SetItems({QStringLiteral("&aktiven Datensatz"), QStringLiteral("A&lle Datensätze")});
    RadioGroup2 =
        platform::Place<platform::RadioGroup>(this, {8, 110, 290, 104}, QStringLiteral("Drucken an:"));
    RadioGroup2->SetColumns(2);
    // The order of these items is the target number used elsewhere: 0 printer, 1 WinWord, 2 and 3
    // text, 4 LaTeX, 5 RTF, 6 HTML. FileTargetOf, the comparisons in BitBtn1Click and the casts to
    // OutputTarget depend on it, so an item can't be moved or inserted here alone.
    RadioGroup2->SetItems({QStringLiteral("&Drucker"), QStringLiteral("geladenes &WinWord"),
                           QStringLiteral("&Textdatei (Windows)"), QStringLiteral("Textdatei (D&OS)"),
                           QStringLiteral("LaTe&X - Datei"), QStringLiteral("&RTF-Datei"),
                           QStringLiteral("&HTML-Datei")});
    GroupBox1 =
        platform::Place<QGroupBox>(this, {8, 220, 290, 78}, QStringLiteral("Aktuelle Druckerkonfiguration:"));
    Label2 = platform::Place<QLabel>(GroupBox1, {8, 20, 274, 52});
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    BitBtn1 = platform::Place<QPushButton>(this, {8, 306, 141, 27}, QStringLiteral("Drucke&n!"));
    BitBtn3 = platform::Place<QPushButton>(this, {157, 306, 141, 27}, QStringLiteral("S&chließen"));
    BitBtn2 = platform::Place<QPushButton>(this, {8, 338, 141, 27}, QStringLiteral("Gerät &einrichten"));
    BitBtn4 = platform::Place<QPushButton>(this, {157, 338, 141, 27}, QStringLiteral("&Seitenränder"));
    ScrollBox1 = platform::Place<MaskPreviewBox>(this, {308, 8, 306, 290});
    PaintBox1 = ScrollBox1->PaintBox();
    Button1 = platform::Place<QPushButton>(this, {308, 306, 150, 27}, QStringLiteral("&Erster Datensatz"));
    Button2 = platform::Place<QPushButton>(this, {464, 306, 150, 27}, QStringLiteral("&Voriger Datensatz"));
    Button3 = platform::Place<QPushButton>(this, {308, 338, 150, 27}, QStringLiteral("N&ächster Datensatz"));
    Button4 = platform::Place<QPushButton>(this, {464, 338, 150, 27}, QStringLiteral("&Letzter Datensatz"));

    platform::SetHint(BitBtn2, QStringLiteral("Drucker auswählen und konfigurieren"));
    platform::SetHint(BitBtn4, QStringLiteral("Seitenränder für den Drucker verändern"));
    platform::SetHint(PaintBox1,
                      QStringLiteral("Memoinhalte in der Vorschau nur bis 255 Zeichen; Schriftgröße "
                                     "wird hier nicht berücksichtigt."));
    platform::SetHint(Button2, QStringLiteral("Zum vorigen Datensatz springen (F5)"));
    platform::SetHint(Button3, QStringLiteral("Zum nächsten Datensatz springen (F7)"));
    MakeBold(Label1);
    MakeBold(GroupBox1);
    // The label is a child of the group box and would inherit the bold font just set there, so it
    // gets an explicit plain weight.
    QFont plain = Label2->font();
    plain.setBold(false);
    Label2->setFont(plain);
    platform::SetShowHint(this, Settings && Settings->ShowHints);
    // The leading :: selects the free function; inside the class the bare name would mean this
    // member. BitBtn1Click asks through the member, so another check can be put in its place.
    WordReachable = [] { return ::WordReachable(); };

    // Only the targets this program can write to are offered.
    for (int i = 0; i < RadioGroup2->Buttons().size(); ++i)
        RadioGroup2->Buttons()[i]->setEnabled(HasRecordWriter(static_cast<OutputTarget>(i)));

    // The activated signal comes from a choice by the user, not from setCurrentIndex. That is why
    // the constructor calls ComboBox1Change itself further down.
    connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, [this](int) { ComboBox1Change(); });
    for (QRadioButton* b : RadioGroup2->Buttons())
        connect(b, &QRadioButton::clicked, this, &TDruckendialog::RadioGroup2Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TDruckendialog::BitBtn1Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn2, &QPushButton::clicked, this, &TDruckendialog::BitBtn2Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TDruckendialog::BitBtn4Click);
    connect(Button1, &QPushButton::clicked, this, &TDruckendialog::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TDruckendialog::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TDruckendialog::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TDruckendialog::Button4Click);
    // Push buttons in a dialog are auto-default, so Enter could otherwise press one, including the
    // one that starts printing.
    for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3, BitBtn4, Button1, Button2, Button3, Button4})
        b->setAutoDefault(false);

    // Creation.
    if (Settings) {
        // These are working copies. BitBtn4Click changes them without touching Settings, and a
        // printer job receives them from here.
        MarginTop = Settings->TopMargin;
        MarginBottom = Settings->BottomMargin;
        MarginLeft = Settings->LeftMargin;
        MarginRight = Settings->RightMargin;
    }
    if (RecordSlots)
        RecordSlots->LoadRecordSlot(dataSet_);
    RadioGroup1->SetItemIndex(0);
    RadioGroup2->SetItemIndex(0);
    // Mask names count from 1 and combo entries from 0, so entry 0 shows MaskNames[1].
    if (Settings)
        for (int i = 1; i <= Settings->MaskCount; ++i)
            ComboBox1->addItem(Settings->MaskNames[i]);
    ComboBox1->setCurrentIndex(0);
    if (PrintMask)
        PrintMask->LineOverflow = 0;
    ShowPrinterDescription();
    // The dialog therefore opens with all records chosen, not just the active one.
    RadioGroup1->SetItemIndex(1);
    // Brings the two printer buttons in line with the preselected target, as no click has done so
    // yet.
    RadioGroup2Click();
    ComboBox1Change();
    PreviewReady = 1;
    platform::CentreOnScreen(this);
}

TDruckendialog::~TDruckendialog() = default;

void TDruckendialog::ShowPrinterDescription()
{
    Label2->setText(PrinterDescription(*Printer));
}

// Resets the range first, so the new mask does not inherit the scroll height of a longer one. The
// mask number is the combo index plus 1: the third entry, index 2, loads mask 3. An index of -1,
// from an empty list, loads nothing.
void TDruckendialog::ComboBox1Change()
{
    ScrollBox1->ResetRange();
    if (PrintMask && ComboBox1->currentIndex() >= 0)
        PrintMask->LoadPrintMask(static_cast<uint8_t>(ComboBox1->currentIndex() + 1));
    if (PreviewReady == 1)
        ScrollBox1->Refresh();
}

// Printer setup and margins matter only for target 0, since BitBtn1Click passes the printer and
// the margins on for that target alone.
void TDruckendialog::RadioGroup2Click()
{
    const bool printer = RadioGroup2->ItemIndex() == 0;
    BitBtn2->setEnabled(printer);
    BitBtn4->setEnabled(printer);
}

// The setup works directly on *Printer, the object a printer job later receives, so the dialog's
// result needs no evaluation. SetUpPrinter, when set, takes the place of the system dialog. The
// description is renewed in either case.
void TDruckendialog::BitBtn2Click()
{
    if (RadioGroup2->ItemIndex() == 0) {
        if (SetUpPrinter) {
            SetUpPrinter(*Printer);
        } else {
            QPrintDialog setup(Printer, this);
            setup.exec();
        }
    }
    ShowPrinterDescription();
}

// Gives the margin form the present margins and the printable area of the current page layout, so
// it reflects the latest printer setup. Leaving the form without Ok keeps the old margins.
void TDruckendialog::BitBtn4Click()
{
    Trahmenform rahmenform(this, dialogFont_);
    rahmenform.SetMargins({MarginLeft, MarginRight, MarginTop, MarginBottom});
    const QPageLayout layout = Printer->pageLayout();
    const QRectF area = layout.paintRect(QPageLayout::Millimeter);
    rahmenform.PageName = layout.pageSize().name();
    // The conversion cuts off the fraction, so the form never sees more room than there is: 209.9
    // mm is passed on as 209.
    rahmenform.PrintableWidthMm = static_cast<int>(area.width());
    rahmenform.PrintableHeightMm = static_cast<int>(area.height());
    rahmenform.StatusLine = StatusLine;
    if (rahmenform.exec() != QDialog::Accepted)
        return;
    // Margins() was checked by OK: all four are numbers and leave room.
    if (const auto m = rahmenform.Margins()) {
        MarginTop = m->Top;
        MarginBottom = m->Bottom;
        MarginLeft = m->Left;
        MarginRight = m->Right;
    }
}

// The common end of the four step buttons. With an empty data set there is no record to load, so
// the slot keeps its content and only the drawing is renewed.
void TDruckendialog::ShowCurrentRecord()
{
    if (RecordSlots && !dataSet_.IsEmpty())
        RecordSlots->LoadRecordSlot(dataSet_);
    ScrollBox1->Refresh();
}

// The job is given the same data set, so stepping in the preview also moves the position at which
// the job finds it.
void TDruckendialog::Button1Click()
{
    dataSet_.First();
    ShowCurrentRecord();
}

void TDruckendialog::Button2Click()
{
    dataSet_.Prior();
    ShowCurrentRecord();
}

void TDruckendialog::Button3Click()
{
    dataSet_.Next();
    // Eof stands after the last record: the last one stays the current record.
    if (dataSet_.Eof() && !dataSet_.IsEmpty())
        dataSet_.Last();
    ShowCurrentRecord();
}

void TDruckendialog::Button4Click()
{
    dataSet_.Last();
    ShowCurrentRecord();
}

// A key arrives here only after the focused control has left it unhandled. Other keys go on to
// QDialog, which among other things closes the dialog on Esc.
void TDruckendialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F5) {
        Button2Click();
        return;
    }
    if (event->key() == Qt::Key_F7) {
        Button3Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Starts the output in three stages: check the target, get a file name for the file targets, then
// fill and run the job. Each early return leaves the dialog open with no job created.
void TDruckendialog::BitBtn1Click()
{
    WinWordFailed = 0;
    const int target = RadioGroup2->ItemIndex();
    // An index of -1 means that no target is selected; it has to be excluded before the cast.
    if (target < 0 || !HasRecordWriter(static_cast<OutputTarget>(target)))
        return;
    // An unset WordReachable counts as Word not being reachable, and so leads to the same message.
    if (target == 1 && !(WordReachable && WordReachable())) {
        platform::MessageBox(this, QString::fromUtf8(kWordNotReachable), QStringLiteral("Fehler"),
                             platform::MessageButtons::Cancel, platform::MessageIcon::Error);
        return;
    }
    if (target >= 2) {
        const FileTarget f = FileTargetOf(target);
        const QString filter = QString::fromUtf8(f.filter);
        const QString extension = QString::fromLatin1(f.extension);
        QString file;
        // ChooseOutputFile, when set, replaces the file dialog. Both ways leave the name empty
        // when nothing was chosen, and the empty name then ends the method.
        if (ChooseOutputFile) {
            file = ChooseOutputFile(filter, extension);
        } else {
            QFileDialog save(this, QStringLiteral("Windows-Textdatei angeben..."), OutputFileName, filter);
            save.setAcceptMode(QFileDialog::AcceptSave);
            save.setFileMode(QFileDialog::AnyFile);
            // Completes a name typed without an extension: "liste" becomes "liste.tex" for the
            // LaTeX target.
            save.setDefaultSuffix(extension);
            save.setOption(QFileDialog::DontUseNativeDialog, false);
            if (save.exec() == QDialog::Accepted && !save.selectedFiles().isEmpty())
                file = save.selectedFiles().front();
        }
        if (file.isEmpty())
            return;
        // Remembered in the dialog, so the next save dialog starts from the previous file.
        OutputFileName = file.left(255);
    }
    TDrucken drucken(nullptr, dialogFont_, dataSet_, caption_);
    drucken.PrintScope = static_cast<uint8_t>(RadioGroup1->ItemIndex());
    drucken.OutputTarget = static_cast<uint8_t>(target);
    // The job gets the combo index itself, counted from 0, unlike LoadPrintMask, which gets it
    // plus 1. The lower limit matters because -1 would turn into 255 in the cast.
    drucken.MaskNumber = static_cast<uint8_t>(std::max(0, ComboBox1->currentIndex()));
    if (target >= 2)
        drucken.OutputFileName = OutputFileName;
    // Only a printer job needs margins and a printer; for other targets these fields keep the
    // values TDrucken gave them.
    if (target == 0) {
        drucken.MarginRight = MarginRight;
        drucken.MarginLeft = MarginLeft;
        drucken.MarginTop = MarginTop;
        drucken.MarginBottom = MarginBottom;
        drucken.Printer = Printer;
    }
    // The job object lives on this method's stack, so a RunJobWindow function must finish with it
    // before returning.
    if (RunJobWindow)
        RunJobWindow(drucken);
    else
        drucken.exec();
}

// The owner serves only as parent of the error box; the dialog itself is created without a parent
// and is destroyed when this function returns.
void RunPrintDialog(QWidget* owner, TDataSet& dataSet, const QString& caption,
                    std::function<void(const QString&)> statusLine)
{
    // Without masks the combo box would be empty and there would be nothing to print through.
    if (!Settings || Settings->MaskCount == 0) {
        platform::ErrorBox(owner, QString::fromUtf8(kNoPrintMasks));
        return;
    }
    const FontSpec schrift = SettingsFonts().DialogFont();
    // Declared outside the block so that the dialog outlives the wait cursor, which is meant to
    // cover the construction but not the time the dialog is open.
    std::unique_ptr<TDruckendialog> dialog;
    {
        platform::WaitCursor wait;
        dialog =
            std::make_unique<TDruckendialog>(nullptr, QFont(schrift.Name, schrift.Size), dataSet, caption);
    }
    // Has to be set before exec, because BitBtn4Click copies it into the margin form while the
    // dialog runs.
    dialog->StatusLine = std::move(statusLine);
    dialog->exec();
}

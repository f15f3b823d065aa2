/*
 * Loads one row of the manager's grid into the dialog's controls and writes the outcome back when
 * the user confirms. Column 0 of the row holds the file path, column 1 the description, and an
 * empty path is what marks the row as new. The row index is fixed at construction; the first show
 * event runs FormShow, and from then on the file list's signal switches the OK button. The dialog
 * is left through OKBtnClick, which fills the cells and accepts, or through reject, which uses
 * NewEntry to decide whether a row must go.
 */
#include "core/alibearb.h"

#include "common/filelists.h"
#include "common/settings.h"
#include "platform/caret.h"
#include "platform/codepage.h"
#include "platform/entertab.h"
#include "platform/formgeometry.h"
#include "platform/helpviewer.h"
#include "platform/hints.h"
#include "platform/messagebox.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

void ErrorBox(QWidget* owner, const QString& text)
{
    platform::MessageBox(owner, text, QStringLiteral("Fehler"), platform::MessageButtons::Ok,
                         platform::MessageIcon::Error);
}

// A grid cell that was never filled has no item object, so item() returns null; it reads as empty
// text here, and such a row therefore counts as a new entry.
QString Cell(const QTableWidget& grid, int row, int col)
{
    QTableWidgetItem* item = grid.item(row, col);
    return item ? item->text() : QString();
}

// An existing item is reused, so its flags and formatting survive; a newly made item passes into
// the grid's ownership.
void SetCell(QTableWidget& grid, int row, int col, const QString& text)
{
    if (QTableWidgetItem* item = grid.item(row, col))
        item->setText(text);
    else
        grid.setItem(row, col, new QTableWidgetItem(text));
}

} // namespace

TAliasdialog::TAliasdialog(QWidget* owner, QTableWidget& grid, const QFont& dialogFont)
    : QDialog(owner), grid_(grid), row_(grid.currentRow())
{
    // Set before the first show because reject() reads it; FormShow sets it again from the same
    // cell.
    NewEntry = Cell(grid_, row_, 0).isEmpty() ? 1 : 0;
    platform::SetClientSize(this, 525, 287);
    platform::ApplyDialogFont(this, dialogFont);

    Label1 = platform::Place<QLabel>(this, {8, 8, 200, 16}, QStringLiteral("Karto - Datenbanken:"));
    FileListBox1 = platform::Place<TFileListBox>(this, {8, 30, 200, 186});
    Label2 = platform::Place<QLabel>(this, {218, 8, 200, 16}, QStringLiteral("In Verzeichnis:"));
    DirLabel = platform::Place<QLabel>(this, {218, 30, 200, 16});
    DirectoryListBox1 = platform::Place<TDirectoryListBox>(this, {218, 52, 200, 164});
    Label3 = platform::Place<QLabel>(this, {8, 228, 200, 16}, QStringLiteral("Aliasname: "));
    Aliasedit = platform::Place<QLineEdit>(this, {8, 248, 410, 24});
    OKBtn = platform::MakeStdButton(this, platform::StdButton::Ok, {426, 30, 92, 27},
                                    QStringLiteral("Einstellungen speichern und Ende"), false);
    CancelBtn = platform::MakeStdButton(this, platform::StdButton::Cancel, {426, 64, 92, 27},
                                        QStringLiteral("Einstellungen verwerfen und Ende"));
    HelpBtn = platform::MakeStdButton(this, platform::StdButton::Help, {426, 98, 92, 27},
                                      QStringLiteral("Hilfe erhalten"));

    // Each label's own font is copied and only made bold, so the family and size it already has
    // are kept.
    for (QLabel* label : {Label1, Label2, Label3}) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }
    Label3->setBuddy(Aliasedit);
    platform::SetHint(FileListBox1, QStringLiteral("Datenbanken im Dbase-Format"));
    platform::SetHint(DirectoryListBox1, QStringLiteral("Verzeichnisse des aktuellen Laufwerks"));
    platform::SetHint(Aliasedit, QStringLiteral("Geben Sie hier eine Beschreibung an."));
    // Without a settings object the dialog can still be built; its hints are then off.
    platform::SetShowHint(this, Settings && Settings->ShowHints != 0);

    // The limit also cuts text set by the program: a stored description of 45 characters appears
    // as its first 40, and OK writes those 40 back.
    Aliasedit->setMaxLength(kMaxAlias);
    RestrictToCp1252(Aliasedit);
    platform::BlockCaret::Attach(Aliasedit);
    platform::InstallEnterToNextField(this);

    // Connected before the lists are linked, so a FileChanged emitted during the linking already
    // reaches the button.
    connect(FileListBox1, &TFileListBox::FileChanged, this,
            [this](const QString& name) { OKBtn->setEnabled(!name.isEmpty()); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    LinkDirectoryAndFiles(DirectoryListBox1, DirLabel, FileListBox1);

    platform::CentreOnScreen(this);
}

TAliasdialog::~TAliasdialog() = default;

// Show events can come more than once; the guard keeps a later one from overwriting what the user
// has entered. The controls are filled before the base class handles the event.
void TAliasdialog::showEvent(QShowEvent* event)
{
    if (!shown_)
        FormShow();
    QDialog::showEvent(event);
}

void TAliasdialog::FormShow()
{
    shown_ = true;
    const QString path = Cell(grid_, row_, 0);
    if (!path.isEmpty()) {
        setWindowTitle(QStringLiteral("Alias bearbeiten"));
        platform::SetHelpContext(this, 5);
        NewEntry = 0;
        Aliasedit->setText(Cell(grid_, row_, 1));
        const QFileInfo file(path);
        // The file can be selected only after the list shows its directory. If that fails, the
        // dialog stays usable and the grid row keeps its old path until OK.
        if (DirectoryListBox1->SetDirectory(file.absolutePath()))
            FileListBox1->SelectFile(file.fileName());
        else
            ErrorBox(this, QStringLiteral("Datei konnte nicht gefunden werden !"));
    } else {
        setWindowTitle(QStringLiteral("Neues Alias erstellen"));
        platform::SetHelpContext(this, 4);
        FileListBox1->setCurrentRow(-1);
        Aliasedit->setText(QStringLiteral("Bitte eine Beschreibung angeben!"));
        NewEntry = 1;
    }
    // Read from the list itself, so the button is right whichever branch ran and whether or not a
    // signal was emitted.
    OKBtn->setEnabled(!FileListBox1->FileName().isEmpty());
    Aliasedit->setFocus();
    // With everything selected, the first key typed replaces the prompt text of a new entry.
    Aliasedit->selectAll();
}

// Both checks come before the first cell is written, so a refused path leaves the row untouched
// and the dialog open. The empty check repeats the button's condition for callers that come here
// directly.
void TAliasdialog::OKBtnClick()
{
    const QString path = FileListBox1->FileName();
    if (path.isEmpty())
        return;
    if (!platform::FitsCp1252(path.toStdString())) {
        ErrorBox(this, QStringLiteral("Ungültiger Dateiname: >") + path + QStringLiteral("<."));
        return;
    }
    SetCell(grid_, row_, 0, path);
    SetCell(grid_, row_, 1, Aliasedit->text());
    accept();
}

// Escape and closing the window also end here, as QDialog routes both through reject(). Clearing
// NewEntry after the removal keeps a second call from taking away another row.
void TAliasdialog::reject()
{
    if (NewEntry == 1 && grid_.rowCount() > 0)
        grid_.removeRow(grid_.rowCount() - 1);
    NewEntry = 0;
    QDialog::reject();
}

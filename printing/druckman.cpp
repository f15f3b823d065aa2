/*
 * Shows the registered print masks in a grid with a preview below and lets the user add, edit,
 * remove and reorder them. Settings holds the list; the grid is a copy that FillGrid rebuilds
 * after a change, so grid row r stands for mask r + 1. VorschauAn is switched off while rows are
 * being rebuilt so that selection signals do not load masks, and StringGrid1Click then sets the
 * buttons and loads the selected one. OK closes only once the list has been written, while Cancel
 * reads the stored list back and takes out entries whose files were deleted here.
 */
#include "printing/druckman.h"

#include "common/filelists.h"
#include "common/settings.h"
#include "platform/errorbox.h"
#include "platform/formgeometry.h"
#include "platform/helpviewer.h"
#include "platform/hints.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "printing/innerrec.h"
#include "printing/maskeditor.h"
#include "printing/masklist.h"
#include "printing/pmk_save.h"
#include "printing/previewbox.h"
#include "printing/printmask.h"

#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>

#include <memory>

namespace {

constexpr int kRowHeight = 20;

// Shown when adding reports NoFile, and for any result but Done when editing.
QString NoFileMessage()
{
    return QStringLiteral(
        "Es wurde keine Druckmaskendatei in der Dateiliste ausgewählt. Der Eintrag wurde nicht "
        "geändert.");
}

// Compares files rather than spellings: both paths go through the case-blind lookup and then
// cleanPath, so "a/./b.pmk" and "a/b.pmk" count as the same file.
bool SamePath(const QString& a, const QString& b)
{
    const auto clean = [](const QString& p) {
        return QDir::cleanPath(QString::fromStdString(platform::ResolveCaseBlind(p.toStdString())));
    };
    return clean(a) == clean(b);
}

} // namespace

TDruckmaskenmanager1::TDruckmaskenmanager1(QWidget* owner, const QFont& dialogFont)
    : QDialog(owner), dialogFont_(dialogFont)
{
    // The sample records are filled before FillGrid(0) at the end loads the first mask, so that
    // its preview has data to draw.
    VorschauAn = 1;
    if (RecordSlots)
        RecordSlots->FillSampleRecords();

    setWindowTitle(QStringLiteral("Druckmaskenmanager"));
    platform::SetClientSize(this, 680, 450);
    platform::ApplyDialogFont(this, dialogFont);

    Label1 = platform::Place<QLabel>(this, {8, 8, 200, 16}, QStringLiteral("Druckmasken:"));
    StringGrid1 = platform::Place<QTableWidget>(this, {8, 26, 612, 150}, 0, 2);
    BitBtn7 = platform::Place<QPushButton>(this, {630, 56, 40, 32});
    BitBtn8 = platform::Place<QPushButton>(this, {630, 114, 40, 32});
    BitBtn1 = platform::Place<QPushButton>(this, {8, 186, 112, 27}, QStringLiteral("&Neues Alias"));
    BitBtn2 = platform::Place<QPushButton>(this, {126, 186, 112, 27}, QStringLiteral("Alias &bearb."));
    BitBtn3 = platform::Place<QPushButton>(this, {244, 186, 112, 27}, QStringLiteral("Alias &löschen"));
    OKBtn = platform::MakeStdButton(this, platform::StdButton::Ok, {372, 186, 132, 27}, QString(), false);
    OKBtn->setText(QStringLiteral("OK && Speichern"));
    CancelBtn = platform::MakeStdButton(this, platform::StdButton::Cancel, {510, 186, 92, 27}, QString());
    HelpBtn = platform::MakeStdButton(this, platform::StdButton::Help, {608, 186, 64, 27}, QString());
    Label2 = platform::Place<QLabel>(this, {8, 222, 200, 16}, QStringLiteral("Vorschau:"));
    ScrollBox1 = platform::Place<MaskPreviewBox>(this, {8, 240, 664, 202});
    PaintBox1 = ScrollBox1->PaintBox();
    Label12 = platform::Place<QLabel>(this, {0, 0, 0, 0});
    Label12->setVisible(false);

    for (QLabel* label : {Label1, Label2}) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }
    if (PrintMask)
        PrintMask->LineOverflow = 0;
    BitBtn7->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    BitBtn8->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    StringGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("Physikalischer Name"), QStringLiteral("Alias / Beschreibung")});
    StringGrid1->horizontalHeader()->resizeSection(0, 260);
    StringGrid1->horizontalHeader()->resizeSection(1, 330);
    // Dragging a header changes only the visual order. The logical columns stay 0 for the path and
    // 1 for the description, so RowPath and RowName keep working.
    StringGrid1->horizontalHeader()->setSectionsMovable(true);
    StringGrid1->horizontalHeader()->setHighlightSections(false);
    StringGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(kRowHeight);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are not editable in place, because a typed text would stand in the grid without
    // reaching Settings.
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setWordWrap(false);
    StringGrid1->setTextElideMode(Qt::ElideMiddle);
    platform::SetHint(StringGrid1, QStringLiteral("In Karto verfügbare Druckmasken"));
    platform::SetHint(BitBtn1, QStringLiteral("Existierende Druckmaske einbinden"));
    platform::SetHint(BitBtn2, QStringLiteral("Beschreibung einer Druckmaske ändern"));
    platform::SetHint(BitBtn3, QStringLiteral("Druckmaske aus System entfernen (Datei bleibt bestehen)"));
    platform::SetHelpContext(this, kHelpContext);
    platform::SetShowHint(this, Settings && Settings->ShowHints != 0);

    // Moving between columns of the same row is ignored, which spares loading the same mask again.
    connect(StringGrid1, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous) {
        if (row != previous)
            StringGrid1Click();
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn7, &QPushButton::clicked, this, [this] { BitBtn7Click(); });
    connect(BitBtn8, &QPushButton::clicked, this, [this] { BitBtn8Click(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    // Key events go to the widget with the focus, not to the dialog, so the Ctrl state has to be
    // picked up on these children through eventFilter.
    for (QWidget* w :
         std::initializer_list<QWidget*>{StringGrid1, BitBtn1, BitBtn2, BitBtn3, OKBtn, CancelBtn, HelpBtn})
        w->installEventFilter(this);

    // Comes after the widgets are placed and the signals connected, since it ends in
    // StringGrid1Click, which uses the buttons and ScrollBox1. VorschauAn is 1 here, so the first
    // mask is loaded.
    FillGrid(0);
    CtrlGedrueckt = 0;
    platform::CentreOnScreen(this);
}

TDruckmaskenmanager1::~TDruckmaskenmanager1() = default;

int TDruckmaskenmanager1::RowCount() const
{
    return StringGrid1->rowCount();
}

// Reads the grid, not Settings, so it is right only while FillGrid has run since the last change.
// A row without an item gives an empty string.
QString TDruckmaskenmanager1::RowPath(int row) const
{
    QTableWidgetItem* item = StringGrid1->item(row, 0);
    return item ? item->text() : QString();
}

QString TDruckmaskenmanager1::RowName(int row) const
{
    QTableWidgetItem* item = StringGrid1->item(row, 1);
    return item ? item->text() : QString();
}

// Rebuilds the grid from Settings and selects selectRow, clamped to the rows left: after removing
// the last of three masks, row 2 becomes row 1. An empty list selects nothing.
void TDruckmaskenmanager1::FillGrid(int selectRow)
{
    // Resizing and selecting can emit currentCellChanged, so the preview is held off until the
    // rows are complete. The caller's value is restored rather than 1, so a caller that has set 0
    // gets no load from the call below either.
    const uint8_t preview = VorschauAn;
    VorschauAn = 0;
    const int n = Settings ? Settings->MaskCount : 0;
    StringGrid1->setRowCount(n);
    for (int i = 1; i <= n; ++i) {
        StringGrid1->setItem(i - 1, 0, new QTableWidgetItem(Settings->MaskPaths[i]));
        StringGrid1->setItem(i - 1, 1, new QTableWidgetItem(Settings->MaskNames[i]));
    }
    if (n > 0)
        StringGrid1->setCurrentCell(std::clamp(selectRow, 0, n - 1), 0);
    VorschauAn = preview;
    // Called directly because no signal comes when the current row keeps its number, although
    // another mask may now stand in it.
    StringGrid1Click();
}

void TDruckmaskenmanager1::StringGrid1Click()
{
    const int row = StringGrid1->currentRow();
    // With three rows, row 0 can only go down, row 2 only up and row 1 both ways. Without a
    // selection or any masks all four buttons are disabled.
    const bool any = RowCount() > 0 && Settings && Settings->MaskCount > 0 && row >= 0;
    BitBtn2->setEnabled(any);
    BitBtn3->setEnabled(any);
    BitBtn7->setEnabled(any && RowCount() > 1 && row > 0);
    BitBtn8->setEnabled(any && RowCount() > 1 && row < RowCount() - 1);
    if (!any)
        return;
    if (VorschauAn == 1 && PrintMask) {
        // Masks are numbered from 1 and the number is passed as one byte, so the list must not
        // grow beyond 255 entries.
        PrintMask->LoadPrintMask(static_cast<uint8_t>(row + 1));
        ScrollBox1->ResetRange(); // the new mask is drawn from the top
        ScrollBox1->Refresh();
    }
}

void TDruckmaskenmanager1::BitBtn1Click()
{
    // A full list is refused before the dialog opens; the result of AddMaskEntry is still checked
    // for Full afterwards.
    if (!Settings || Settings->MaskCount >= kMaxPrintMasks) {
        platform::ErrorBox(this, MaskListFullMessage());
        return;
    }
    VorschauAn = 0;
    auto dialog = std::make_unique<TPmksavedialog>(this, dialogFont_);
    dialog->setWindowTitle(QStringLiteral("Neues Druckmaskenalias erstellen..."));
    dialog->DirectoryListBox1->SetDirectory(StartDirectory());
    dialog->Aliasedit->clear();
    platform::SetHint(dialog->Aliasedit,
                      QStringLiteral("Leere Beschreibung = Beschreibung aus PMK-Datei laden."));
    if (dialog->exec() == QDialog::Accepted) {
        switch (AddMaskEntry(dialog->SelectedFile(), dialog->Aliasedit->text())) {
        case MaskListChange::Done:
            // MaskCount is read after the addition, so this selects the last row: with five masks,
            // row 4.
            FillGrid(Settings->MaskCount - 1);
            break;
        case MaskListChange::NoFile:
            platform::ErrorBox(this, NoFileMessage());
            break;
        case MaskListChange::Full:
            platform::ErrorBox(this, MaskListFullMessage());
            break;
        }
    }
    dialog.reset();
    // FillGrid ran with the preview off, so the selected mask is loaded here, once. This also
    // happens after a cancelled dialog or an error.
    VorschauAn = 1;
    if (RowCount() > 0)
        StringGrid1Click();
}

void TDruckmaskenmanager1::BitBtn2Click()
{
    const int row = StringGrid1->currentRow();
    if (row < 0 || row >= RowCount())
        return;
    VorschauAn = 0;
    auto dialog = std::make_unique<TPmksavedialog>(this, dialogFont_);
    dialog->setWindowTitle(QStringLiteral("Druckmaskenalias bearbeiten..."));
    dialog->Aliasedit->setText(RowName(row));
    dialog->PreselectFile(RowPath(row));
    if (dialog->exec() == QDialog::Accepted) {
        // On failure the grid is not refilled, and the selection stays on the same row.
        if (EditMaskEntry(row + 1, dialog->SelectedFile(), dialog->Aliasedit->text()) == MaskListChange::Done)
            FillGrid(row);
        else
            platform::ErrorBox(this, NoFileMessage());
    }
    dialog.reset();
    VorschauAn = 1;
    StringGrid1Click();
}

// Removes the selected entry. Deleting the file is an extra step that needs both Ctrl and a Yes;
// the entry goes from the list even if the question is answered No or the deletion fails.
void TDruckmaskenmanager1::BitBtn3Click()
{
    const int row = StringGrid1->currentRow();
    if (row < 0 || row >= RowCount())
        return;
    const QString path = RowPath(row);
    if (CtrlGedrueckt == 1 &&
        platform::MessageBox(this, QStringLiteral("Druckmaske physikalisch wegputzen ?"), windowTitle(),
                             platform::MessageButtons::YesNo,
                             platform::MessageIcon::Question) == platform::MessageResult::Yes) {
        if (DeleteMaskFile(path)) {
            // Remembered only after a successful deletion, so reject can drop this entry again
            // once the stored list has been read back.
            deletedFiles_ << path;
            platform::MessageBox(this, QStringLiteral("Druckmaske gelöscht."), windowTitle(),
                                 platform::MessageButtons::Ok, platform::MessageIcon::Information);
        } else {
            platform::ErrorBox(this, QStringLiteral("Die Druckmaskendatei ") + path +
                                         QStringLiteral(" konnte nicht gelöscht werden."));
        }
    }
    // The message boxes take the focus, so the release of Ctrl may never reach eventFilter.
    // Without this reset the next removal could ask about deleting a file with no key held.
    CtrlGedrueckt = 0;
    RemoveMaskEntry(row + 1);
    FillGrid(row);
}

// Swaps the selected entry with its neighbour and lets the selection follow: row 2 with delta -1
// swaps masks 3 and 2 and selects row 1. A move past either end does nothing. The preview is not
// loaded again, as the same mask stays selected.
void TDruckmaskenmanager1::Move(int delta)
{
    const int row = StringGrid1->currentRow();
    const int other = row + delta;
    if (row < 0 || other < 0 || other >= RowCount())
        return;
    VorschauAn = 0;
    SwapMaskEntries(row + 1, other + 1);
    FillGrid(other);
    VorschauAn = 1;
}

void TDruckmaskenmanager1::BitBtn7Click()
{
    Move(-1);
}

void TDruckmaskenmanager1::BitBtn8Click()
{
    Move(+1);
}

void TDruckmaskenmanager1::OKBtnClick()
{
    // When writing fails the dialog stays open, with the changes still in Settings.
    if (WriteMaskList())
        accept();
}

// Qt also calls this for Esc and for closing the window, so those discard changes just as Cancel
// does.
void TDruckmaskenmanager1::reject()
{
    ReloadMaskList();
    // An entry whose file was deleted here does not come back.
    bool removed = false;
    // Runs from the end because removing an entry moves the later ones down: taking out mask 2 of
    // 3 turns mask 3 into mask 2, which a forward loop would skip. Several entries for the same
    // deleted file are all removed.
    for (int i = Settings ? Settings->MaskCount : 0; i >= 1; --i)
        for (const QString& gone : deletedFiles_)
            if (SamePath(Settings->MaskPaths[i], gone)) {
                RemoveMaskEntry(i);
                removed = true;
                // Entry i is gone, so it must not be compared with the remaining deleted paths.
                break;
            }
    // The stored list still names the deleted files, so it is rewritten, but only when an entry
    // was dropped.
    if (removed)
        WriteMaskList();
    QDialog::reject();
}

// Only watches the keys and passes each event on. The modifiers must be exactly Ctrl, so
// Ctrl+Shift does not set the flag, and the release of any key clears it, not just that of Ctrl.
bool TDruckmaskenmanager1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent*>(event)->modifiers() == Qt::ControlModifier)
            CtrlGedrueckt = 1;
    } else if (event->type() == QEvent::KeyRelease) {
        CtrlGedrueckt = 0;
    }
    return QDialog::eventFilter(watched, event);
}

/*
 * Lets the user edit the field captions in a table filled from Settings and writes them back only
 * on OK. Ok() commits the cell being typed, takes the grid off its data source, stores the
 * captions, restores the field order and reattaches the grid, then starts the window's layout
 * timer. EditCaptions() runs the dialog modally from the browse window and afterwards reminds the
 * user to save.
 */
#include "records/browse/felduber.h"

#include "common/settings.h"
#include "platform/formgeometry.h"
#include "platform/hints.h"
#include "platform/messagebox.h"
#include "platform/waitcursor.h"
#include "records/browse/browselayout.h"
#include "records/browse/childwin.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

Tuberschriftendialog::Tuberschriftendialog(TMDIChild* window, QWidget* parent)
    : QDialog(parent), window_(window)
{
    setWindowTitle(QStringLiteral("Feldüberschriften bearbeiten"));
    FontSpec schrift = SettingsFonts().DialogFont();
    platform::ApplyDialogFont(this, QFont(schrift.Name, schrift.Size));
    platform::SetClientSize(this, 494, 179);
    StringGrid1 = platform::Place<QTableWidget>(this, {6, 6, 482, 132}, kRows, 2);
    platform::SetHint(StringGrid1, QStringLiteral("Mit F2 Zellentext bearbeiten."));
    StringGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("Physikalischer Feldname"), QStringLiteral("Feldüberschrift")});
    StringGrid1->horizontalHeader()->setSectionsMovable(true);
    StringGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StringGrid1->verticalHeader()->setSectionsMovable(true);
    StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    StringGrid1->verticalHeader()->setDefaultSectionSize(24);
    StringGrid1->verticalHeader()->setFixedWidth(14);
    StringGrid1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setWordWrap(false);
    OKBtn = platform::MakeStdButton(this, platform::StdButton::Ok, {226, 146, 82, 27}, QString(), false);
    CancelBtn = platform::MakeStdButton(this, platform::StdButton::Cancel, {314, 146, 82, 27}, QString());
    HelpBtn = platform::MakeStdButton(this, platform::StdButton::Help, {402, 146, 86, 27}, QString());
    // Ok() calls accept() itself, after the captions are stored, so a caller that sees Accepted
    // can rely on Settings being up to date.
    connect(OKBtn, &QPushButton::clicked, this, &Tuberschriftendialog::Ok);
    platform::SetShowHint(this, Settings->ShowHints != 0);
    Fill();
    platform::CentreOnScreen(this);
}

// Cells are addressed by logical row, so row r holds field r even while the headers are moved. The
// name cell gets no editable flag because CaptionOfField() finds its row by that text.
void Tuberschriftendialog::Fill()
{
    StringGrid1->setRowCount(kRows);
    StringGrid1->setColumnWidth(0, 170);
    StringGrid1->setColumnWidth(1, 255);
    for (int r = 0; r < kRows; ++r) {
        auto* name = new QTableWidgetItem(FieldNameByNumber(r));
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        StringGrid1->setItem(r, 0, name);
        StringGrid1->setItem(r, 1, new QTableWidgetItem(Settings->FieldCaptions[r]));
    }
    StringGrid1->setCurrentCell(0, 1);
}

// Refills on showing, so the table starts from the captions now in Settings and not from edits
// left over from an earlier, cancelled showing.
void Tuberschriftendialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Fill();
}

QString Tuberschriftendialog::CaptionAt(int row) const
{
    // The header translates the shown position to the logical row: if row 5 was dragged to the
    // top, position 0 gives 5.
    int logicalRow = StringGrid1->verticalHeader()->logicalIndex(row);
    int logicalColumn = StringGrid1->horizontalHeader()->logicalIndex(1);
    QTableWidgetItem* item = StringGrid1->item(logicalRow, logicalColumn);
    return item ? item->text() : QString();
}

QString Tuberschriftendialog::CaptionOfField(int fieldNumber) const
{
    for (int r = 0; r < StringGrid1->rowCount(); ++r) {
        const QTableWidgetItem* name = StringGrid1->item(r, 0);
        const QTableWidgetItem* caption = StringGrid1->item(r, 1);
        // Dragging a header section changes only visual positions, while item() takes logical
        // ones, so this lookup by name is unaffected by moves. An unknown field number yields an
        // empty caption.
        if (name && name->text() == FieldNameByNumber(fieldNumber))
            return caption ? caption->text() : QString();
    }
    return {};
}

void Tuberschriftendialog::Ok()
{
    // A caption still being typed counts: leaving the cell commits it.
    StringGrid1->setCurrentItem(nullptr);
    TOwnDBGrid* grid = window_ ? window_->Pflegegrid1 : nullptr;
    if (grid) {
        // Detached first, so the grid does not follow the field changes made below. Without a
        // window the captions are still stored and the grid steps are skipped.
        grid->SetDataSource(nullptr);
        window_->LayoutDone = 0;
    }
    // Each caption belongs to the field named in its row, wherever the user moved rows or columns.
    for (int i = 0; i < kRows; ++i)
        Settings->FieldCaptions[i] = CaptionOfField(i).left(kCaptionLength);
    if (grid) {
        if (TDataSet* ds = window_->ShownDataSet(); ds && ds->Active())
            browselayout::RestoreFieldOrder(*ds, false);
        grid->SetDataSource(window_->DataSource1());
        window_->Timer1->start();
    }
    accept();
}

// The browse window's command "Feldüberschriften ändern": this dialog over the window; the
// window lays its grid out again after OK.
void TMDIChild::EditCaptions()
{
    // The inner block ends the wait cursor once the dialog is built; otherwise it would stay on
    // during exec().
    std::unique_ptr<Tuberschriftendialog> dialog;
    {
        platform::WaitCursor wait;
        dialog = std::make_unique<Tuberschriftendialog>(this, this);
    }
    if (dialog->exec() == QDialog::Accepted) {
        LayoutDone = 0;
        platform::MessageBox(
            this, QStringLiteral("Vergessen Sie nicht, die Feldüberschriften abzuspeichern."),
            QStringLiteral("Information"), platform::MessageButtons::Ok, platform::MessageIcon::Information);
    }
}

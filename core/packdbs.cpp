/*
 * Compacts database files and reference tables the user picks in a dialog. Entries travel as
 * display texts: TPackRun builds the list of names from Settings, the dialog moves them between
 * its two lists, and PackEntry turns a name back into a path and tag set, opens the table
 * exclusively and packs it. PackEntry reports a failed open or pack as message lines instead of
 * throwing, so a run continues with the next entry. The lines gather in Memo1, from which the
 * pop-up menu can save them to a file.
 */
#include "core/packdbs.h"

#include "common/literaturetable.h"
#include "common/referencetables.h"
#include "common/settings.h"
#include "engine/error.h"
#include "platform/codepage.h"
#include "platform/formgeometry.h"
#include "platform/helpviewer.h"
#include "platform/hints.h"
#include "platform/messagebox.h"
#include "platform/waitcursor.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>

#include <array>

namespace {

// Slot order of the reference tables.
const std::array<const char*, kReferenceSlots> kReferenceEntries = {
    "Hilfsindex: Autoren",   "Hilfsindex: Titel",   "Hilfsindex: Zeitschrift/Reihe",
    "Hilfsindex: Katalog",   "Hilfsindex: Standort", "Hilfsindex: Schlagwort",
    "Hilfsindex: Thesaurus", "Hilfsindex: Verlag",
};

// Compares the whole text exactly and returns -1 for a name that is no reference entry, which
// callers take to mean a literature database. The slot also indexes Settings->RefTablePaths and
// selects the tags, so the array order must match both.
int ReferenceSlotOf(const QString& entry)
{
    for (int slot = 0; slot < int(kReferenceEntries.size()); ++slot)
        if (entry == QString::fromUtf8(kReferenceEntries[size_t(slot)]))
            return slot;
    return -1;
}

void MakeBoldLabel(QWidget* widget)
{
    QFont f = widget->font();
    f.setBold(true);
    widget->setFont(f);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TPackRun

QString TPackRun::ReferenceEntry(int slot)
{
    // at() throws std::out_of_range for a slot outside the array; a negative slot becomes a huge
    // size_t and is caught the same way.
    return QString::fromUtf8(kReferenceEntries.at(size_t(slot)));
}

QStringList TPackRun::AvailableEntries()
{
    QStringList entries;
    // Databases are numbered from 1 to DbCount, reference slots from 0. With DbCount 2 the list
    // holds two database names followed by the eight reference entries; without Settings only the
    // reference entries remain.
    if (Settings)
        for (int i = 1; i <= Settings->DbCount; ++i)
            entries << Settings->DbNames[i];
    for (const char* text : kReferenceEntries)
        entries << QString::fromUtf8(text);
    return entries;
}

std::optional<QString> TPackRun::TablePathOf(const QString& entry)
{
    if (!Settings)
        return std::nullopt;
    // Reference names are tried first, so a database bearing the same text would resolve to the
    // reference table. Among databases with equal names the lowest number is found.
    const int slot = ReferenceSlotOf(entry);
    if (slot >= 0)
        return QString(Settings->RefTablePaths[slot]);
    for (int i = 1; i <= Settings->DbCount; ++i)
        if (Settings->DbNames[i] == entry)
            return QString(Settings->DbPaths[i]);
    return std::nullopt;
}

QStringList TPackRun::PackEntry(const QString& entry)
{
    // Table1 stays set after this function returns, so the table of the previous call is released
    // here, before the next one is opened.
    Table1.reset();
    const std::optional<QString> path = TablePathOf(entry);
    try {
        // An unknown name or empty path is raised as an engine error so that it takes the same
        // route as a failed open: one message line and no pack.
        if (!path || path->isEmpty())
            throw engine::Error("Tabelle nicht gefunden");
        const int slot = ReferenceSlotOf(entry);
        Table1 =
            session_.Open(path->toStdString(), engine::ShareMode::Exclusive, {},
                          slot >= 0 ? ReferenceTags(static_cast<ReferenceSlot>(slot)) : LiteratureTags());
    } catch (const engine::Error&) {
        Table1.reset();
        if (entry == ReferenceEntry(kAuthorSlot))
            return {entry + QStringLiteral(" kann nicht geöffnet und kann somit ") +
                    QStringLiteral("nicht verkleinert werden. ")};
        return {entry + QStringLiteral(" ist bereits geöffnet und kann somit ") +
                QStringLiteral("nicht verkleinert werden. ")};
    }
    // This line is recorded before packing, so a failed Pack returns two lines, the announcement
    // and then the error.
    QStringList lines{QStringLiteral("Verkleinere ") + entry + QStringLiteral(".")};
    try {
        Table1->Pack();
    } catch (const engine::Error&) {
        lines << QStringLiteral("Fehler beim Verkleinern von ") + entry + QStringLiteral(".");
    }
    return lines;
}

bool WriteMessageLines(const QString& path, const QStringList& lines)
{
    std::string bytes;
    for (const QString& line : lines)
        bytes += platform::Utf8ToCp1252(line.toStdString()) + "\r\n";
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so an
    // existing file keeps its contents if writing fails. An empty list still produces an empty
    // file and returns true.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// ---------------------------------------------------------------------------------------------
// TVerkleinerndialog

TVerkleinerndialog::TVerkleinerndialog(QWidget* owner, engine::Session& session, const QFont& dialogFont)
    : QDialog(owner), run_(session)
{
    setWindowTitle(QStringLiteral("Welche Datenbanken verkleinern?"));
    platform::ApplyDialogFont(this, dialogFont);
    platform::SetClientSize(this, 475, 400);
    SrcLabel = platform::Place<QLabel>(this, {8, 8, 190, 16}, QStringLiteral("Verfügbare Datenbanken:"));
    SrcList = platform::Place<QListWidget>(this, {8, 26, 190, 185});
    Button1 = platform::Place<QPushButton>(this, {212, 48, 51, 26}, QStringLiteral(">"));
    Button2 = platform::Place<QPushButton>(this, {212, 80, 51, 26}, QStringLiteral(">>"));
    Button3 = platform::Place<QPushButton>(this, {212, 124, 51, 26}, QStringLiteral("<"));
    Button4 = platform::Place<QPushButton>(this, {212, 156, 51, 26}, QStringLiteral("<<"));
    DstLabel = platform::Place<QLabel>(this, {277, 8, 190, 16}, QStringLiteral("Zu verkleinernde Datenbanken"));
    DstList = platform::Place<QListWidget>(this, {277, 26, 190, 185});
    Label1 = platform::Place<QLabel>(this, {8, 220, 200, 16}, QStringLiteral("Meldungen:"));
    Memo1 = platform::Place<QPlainTextEdit>(this, {8, 238, 459, 116});
    OKBtn = platform::MakeStdButton(this, platform::StdButton::Ok, {195, 365, 90, 27}, QString(), false);
    HelpBtn = platform::MakeStdButton(this, platform::StdButton::Help, {291, 365, 85, 27}, QString());
    CancelBtn = platform::MakeStdButton(this, platform::StdButton::Close, {382, 365, 85, 27}, QString());
    OKBtn->setText(QStringLiteral("Verkleinern"));

    for (QListWidget* list : {SrcList, DstList})
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QFont arrows = platform::PixelFont(QStringLiteral("Arial"), 13, true);
    for (QPushButton* b : {Button1, Button2, Button3, Button4}) {
        b->setFont(arrows);
        // Otherwise an arrow button with the focus would become the dialog's default button, and
        // Enter would move entries instead of starting the run.
        b->setAutoDefault(false);
    }
    Memo1->setReadOnly(true); // the lines are the run's record; the pop-up saves them
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu1 = new QMenu(this);
    MeldungeninDateischreiben1 = PopupMenu1->addAction(QStringLiteral("Meldungen in Datei schreiben..."));
    // A scroll area reports this position in viewport coordinates, hence the mapping through
    // viewport() and not through Memo1 itself.
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(Memo1->viewport()->mapToGlobal(pos)); });
    connect(MeldungeninDateischreiben1, &QAction::triggered, this,
            &TVerkleinerndialog::MeldungeninDateischreiben1Click);
    SaveDialog1 = [](QWidget* parent) { return QFileDialog::getSaveFileName(parent); };

    connect(Button1, &QPushButton::clicked, this, &TVerkleinerndialog::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TVerkleinerndialog::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TVerkleinerndialog::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TVerkleinerndialog::Button4Click);
    connect(OKBtn, &QPushButton::clicked, this, &TVerkleinerndialog::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    platform::SetHelpContext(this, kHelpContext);
    // Needs all controls to exist and the dialog font to be applied, because the bold labels are
    // derived from their current font.
    FormCreate();
    platform::CentreOnScreen(this);
    OKBtn->setDefault(true);
    OKBtn->setFocus();
}

TVerkleinerndialog::~TVerkleinerndialog() = default;

void TVerkleinerndialog::FormCreate()
{
    MakeBoldLabel(SrcLabel);
    MakeBoldLabel(DstLabel);
    MakeBoldLabel(Label1);
    platform::SetShowHint(this, Settings && Settings->ShowHints);
    SrcList->clear();
    SrcList->addItems(TPackRun::AvailableEntries());
    DstList->clear();
    Memo1->clear();
    SetButtons();
}

int TVerkleinerndialog::GetFirstSelection(QListWidget* list)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            return i;
    return -1;
}

// Only the item counts matter, not the selection. Any code that changes a list without going
// through SetItem must call this itself.
void TVerkleinerndialog::SetButtons()
{
    const bool left = SrcList->count() > 0, right = DstList->count() > 0;
    Button1->setEnabled(left);
    Button2->setEnabled(left);
    Button3->setEnabled(right);
    Button4->setEnabled(right);
}

void TVerkleinerndialog::SetItem(QListWidget* list, int position)
{
    list->setFocus();
    list->clearSelection();
    // Clamps to the existing rows: position 3 in a list of three becomes 2, and -1 becomes 0. In
    // an empty list the upper limit gives -1, so nothing is selected.
    if (position < 0)
        position = 0;
    if (position > list->count() - 1)
        position = list->count() - 1;
    if (position >= 0) {
        list->setCurrentRow(position, QItemSelectionModel::ClearAndSelect);
    }
    SetButtons();
}

void TVerkleinerndialog::MoveSelected(QListWidget* from, QListWidget* to)
{
    const int first = GetFirstSelection(from);
    // Runs from the end so that taking a row does not shift those still to be checked. Moved
    // entries therefore arrive in reverse: from A, B, C, D with B and C selected, the target
    // receives C, then B, and the source selects row 1, now D.
    for (int i = from->count() - 1; i >= 0; --i) {
        if (!from->item(i)->isSelected())
            continue;
        // takeItem gives up ownership; the unique_ptr frees the old item once its text has been
        // copied.
        std::unique_ptr<QListWidgetItem> item(from->takeItem(i));
        to->addItem(item->text());
    }
    SetItem(from, first);
}

void TVerkleinerndialog::MoveAll(QListWidget* from, QListWidget* to)
{
    for (int i = 0; i < from->count(); ++i)
        to->addItem(from->item(i)->text());
    from->clear();
    SetItem(from, 0);
}

void TVerkleinerndialog::Button1Click() { MoveSelected(SrcList, DstList); }
void TVerkleinerndialog::Button2Click() { MoveAll(SrcList, DstList); }
void TVerkleinerndialog::Button3Click() { MoveSelected(DstList, SrcList); }
void TVerkleinerndialog::Button4Click() { MoveAll(DstList, SrcList); }

void TVerkleinerndialog::AddLine(const QString& line)
{
    Memo1->appendPlainText(line);
}

QStringList TVerkleinerndialog::MessageLines() const
{
    const QString text = Memo1->toPlainText();
    // Splitting an empty text would yield one empty line, so that case returns an empty list.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TVerkleinerndialog::OKBtnClick()
{
    {
        // The inner block ends the hourglass before the message box opens.
        platform::WaitCursor wait;
        while (DstList->count() > 0) {
            DstList->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
            // The loop does not return to the event loop, so the highlighted entry is painted
            // explicitly before the pack begins.
            repaint();
            const QString entry = DstList->item(0)->text();
            for (const QString& line : run_.PackEntry(entry))
                AddLine(line);
            // The entry leaves the list whether or not it was packed, which is what ends the loop.
            // It does not go back to SrcList.
            delete DstList->takeItem(0);
        }
        SetButtons();
    }
    platform::MessageBox(this, QStringLiteral("Ausgewählte Datenbanken wurden verkleinert."),
                         QStringLiteral("Information"), platform::MessageButtons::Ok,
                         platform::MessageIcon::Information);
}

void TVerkleinerndialog::MeldungeninDateischreiben1Click()
{
    // An empty path, from a cancelled dialog or an unset SaveDialog1, ends the command silently.
    const QString path = SaveDialog1 ? SaveDialog1(this) : QString();
    if (path.isEmpty())
        return;
    if (!WriteMessageLines(path, MessageLines()))
        platform::MessageBox(this, QStringLiteral("Datei ") + path + QStringLiteral(" kann nicht erstellt werden."),
                             QStringLiteral("Fehler"), platform::MessageButtons::Ok, platform::MessageIcon::Error);
}

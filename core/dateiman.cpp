/*
 * Edits the list of registered databases in a grid that is filled from Settings when the dialog
 * first appears. Adding and editing go through the entry dialog and then a trial open of the
 * table, and a row that fails it is dropped. Moves and plain removals touch the grid alone; saving
 * copies it back, with grid row 0 becoming slot 1. Deleting a table on disk is the exception and
 * changes Settings at once through UnregisterDatabaseFile. A Ctrl flag fed by an event filter
 * chooses between removing and deleting.
 */
#include "core/dateiman.h"

#include "common/literaturetable.h"
#include "common/settings.h"
#include "core/alibearb.h"
#include "engine/error.h"
#include "engine/session.h"
#include "platform/codepage.h"
#include "platform/formgeometry.h"
#include "platform/helpviewer.h"
#include "platform/hints.h"
#include "platform/messagebox.h"
#include "platform/waitcursor.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>

#include <memory>
#include <optional>

namespace {

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

constexpr int kRowHeight = 20;

void ErrorBox(QWidget* owner, const QString& text)
{
    platform::MessageBox(owner, text, QStringLiteral("Fehler"), MessageButtons::Ok, MessageIcon::Error);
}

// Makes the path absolute against the current directory and folds "." and ".." parts, so that
// differently written paths to one file compare equal.
QString CleanPath(const QString& path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

} // namespace

// Closes the gaps in place while walking the slots, which count from 1. kept never runs ahead of
// i, so no slot is overwritten before it has been read. With four entries and a match in slot 2,
// slots 3 and 4 move to 2 and 3, slot 4 is emptied and the count becomes 3. Without Settings, or
// without a match, it returns 0 and writes nothing.
int UnregisterDatabaseFile(const QString& path)
{
    if (!Settings)
        return 0;
    const std::string target = CleanPath(path).toStdString();
    int kept = 0, removed = 0;
    for (int i = 1; i <= Settings->DbCount; ++i) {
        if (platform::EqualsCaseBlind(CleanPath(Settings->DbPaths[i]).toStdString(), target)) {
            ++removed;
            continue;
        }
        ++kept;
        Settings->DbPaths[kept] = QString(Settings->DbPaths[i]);
        Settings->DbNames[kept] = QString(Settings->DbNames[i]);
    }
    if (removed == 0)
        return 0;
    // Needs the old DbCount as its bound, so the count is lowered only afterwards.
    for (int i = kept + 1; i <= Settings->DbCount; ++i) {
        Settings->DbPaths[i] = QString();
        Settings->DbNames[i] = QString();
    }
    Settings->DbCount = uint8_t(kept);
    WriteIniSection(QStringLiteral("Datenbanken"));
    return removed;
}

TDateimanager1::TDateimanager1(QWidget* owner, engine::Session& session, const QFont& dialogFont)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), session_(session),
      dialogFont_(dialogFont)
{
    setWindowTitle(QStringLiteral("Datenbankmanager - Datenbanken in System einbinden"));
    platform::SetClientSize(this, 628, 230);
    platform::ApplyDialogFont(this, dialogFont);

    StringGrid1 = platform::Place<QTableWidget>(this, {8, 8, 572, 178}, 0, 2);
    BitBtn7 = platform::Place<QPushButton>(this, {588, 48, 32, 32});
    BitBtn8 = platform::Place<QPushButton>(this, {588, 112, 32, 32});
    BitBtn2 = platform::Place<QPushButton>(this, {8, 196, 96, 27}, QStringLiteral("&Neues Alias"));
    BitBtn4 = platform::Place<QPushButton>(this, {110, 196, 118, 27}, QStringLiteral("Alias &bearbeiten"));
    BitBtn3 = platform::Place<QPushButton>(this, {234, 196, 106, 27}, QStringLiteral("Alias &löschen"));
    BitBtn1 = platform::MakeStdButton(
        this, platform::StdButton::Ok, {356, 196, 94, 27},
        QStringLiteral("Einstellungen in KARTO.INI speichern und Dateimanager schließen"), false);
    BitBtn6 = platform::MakeStdButton(this, platform::StdButton::Cancel, {456, 196, 94, 27},
                                      QStringLiteral("Änderungen verwerfen und Dateimanager schließen"));
    BitBtn5 = platform::MakeStdButton(this, platform::StdButton::Help, {556, 196, 64, 27},
                                      QStringLiteral("Hilfe über Dateimanager erhalten"));
    BitBtn1->setText(QStringLiteral("Speichern"));
    BitBtn7->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    BitBtn8->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));

    StringGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("Physikalischer Name"), QStringLiteral("Alias / Beschreibung")});
    StringGrid1->horizontalHeader()->resizeSection(0, 180);
    StringGrid1->horizontalHeader()->resizeSection(1, 370);
    StringGrid1->horizontalHeader()->setHighlightSections(false);
    StringGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(kRowHeight);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    StringGrid1->setWordWrap(false);
    StringGrid1->setTextElideMode(Qt::ElideMiddle);
    QPalette white = StringGrid1->palette();
    white.setColor(QPalette::Base, Qt::white);
    StringGrid1->setPalette(white);

    platform::SetHint(StringGrid1, QStringLiteral("In Karto verfügbare Datenbanken"));
    platform::SetHint(BitBtn2, QStringLiteral("Eine vorhandene Karto-Datenbank einbinden"));
    platform::SetHint(BitBtn4, QStringLiteral("Beschreibung der selektierten Datenbank ändern"));
    platform::SetHint(BitBtn3, QStringLiteral("Datenbank aus dem System entfernen; Datei bleibt bestehen."));
    platform::SetHelpContext(this, kHelpContext);
    platform::SetHelpContext(BitBtn2, 4);
    platform::SetHelpContext(BitBtn4, 5);
    platform::SetHelpContext(BitBtn3, 3);
    platform::SetShowHint(this, Settings && Settings->ShowHints != 0);

    connect(StringGrid1, &QTableWidget::currentCellChanged, this, [this] { StringGrid1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn7, &QPushButton::clicked, this, [this] { BitBtn7Click(); });
    connect(BitBtn8, &QPushButton::clicked, this, [this] { BitBtn8Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

    // Key events go to the widget with the focus, so the dialog and all its children are watched.
    // This must stay below the creation of the widgets, since a child made later would not be in
    // the list.
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    platform::CentreOnScreen(this);
}

TDateimanager1::~TDateimanager1() = default;

int TDateimanager1::RowCount() const
{
    return StringGrid1->rowCount();
}

QString TDateimanager1::RowPath(int row) const
{
    QTableWidgetItem* item = StringGrid1->item(row, 0);
    return item ? item->text() : QString();
}

QString TDateimanager1::RowName(int row) const
{
    QTableWidgetItem* item = StringGrid1->item(row, 1);
    return item ? item->text() : QString();
}

void TDateimanager1::showEvent(QShowEvent* event)
{
    // A dialog can get several show events; filling the grid again would discard the unsaved
    // edits.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
    QDialog::showEvent(event);
}

// Records Ctrl for BitBtn3Click and lets the event pass on. A press counts only when Ctrl is the
// sole modifier, so Ctrl+Shift does not set the flag, and releasing whichever key clears it.
bool TDateimanager1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::ControlModifier)
            CtrlDown = 1;
    } else if (event->type() == QEvent::KeyRelease) {
        CtrlDown = 0;
    }
    return QDialog::eventFilter(watched, event);
}

void TDateimanager1::FormShow()
{
    shown_ = true;
    const int n = Settings ? Settings->DbCount : 0;
    StringGrid1->setRowCount(n);
    for (int i = 1; i <= n; ++i) {
        StringGrid1->setItem(i - 1, 0, new QTableWidgetItem(Settings->DbPaths[i]));
        StringGrid1->setItem(i - 1, 1, new QTableWidgetItem(Settings->DbNames[i]));
    }
    if (n > 0)
        StringGrid1->setCurrentCell(0, 0);
    // Called directly because an empty list changes no current cell, and the move buttons must
    // still be disabled.
    StringGrid1Click();
}

// A current row of -1 means no row and disables both buttons. Of three rows, row 0 can only go
// down, row 1 both ways and row 2 only up; a single row cannot move.
void TDateimanager1::StringGrid1Click()
{
    const int row = StringGrid1->currentRow();
    const bool onRow = row >= 0 && row < RowCount();
    BitBtn7->setEnabled(onRow && row > 0);
    BitBtn8->setEnabled(onRow && row < RowCount() - 1);
}

// A table that cannot be opened is reported by an engine::Error, not by false, and TestCurrentRow
// handles the two cases separately. The cursor is closed on return.
bool TDateimanager1::IsLiteratureTable(const QString& path)
{
    std::unique_ptr<engine::Cursor> table = session_.Open(path.toStdString());
    return HasLiteratureLayout(table->layout());
}

void TDateimanager1::TestCurrentRow()
{
    const int row = StringGrid1->currentRow();
    if (row < 0 || row >= RowCount())
        return;
    // Held in an optional so that the hourglass can be ended before a message box waits for the
    // user.
    std::optional<platform::WaitCursor> wait(std::in_place);
    try {
        if (!IsLiteratureTable(RowPath(row))) {
            wait.reset();
            ErrorBox(this,
                     QStringLiteral("Bei dieser Datenbank handelt es sich nicht um eine Karto/Win-Datenbank. "
                                    "Benutzen Sie gegebenenfalls das Importmodul, um diese Daten zu "
                                    "importieren."));
            RemoveRow(row);
        }
    } catch (const engine::Error& e) {
        wait.reset();
        ErrorBox(this, QStringLiteral("Fehler: ") + QString::fromStdString(e.what()) +
                           QStringLiteral(". Datenbank wird aus dem System entfernt."));
        RemoveRow(row);
    }
}

void TDateimanager1::RemoveRow(int row)
{
    StringGrid1->removeRow(row);
    StringGrid1Click();
}

void TDateimanager1::BitBtn2Click()
{
    if (RowCount() >= kMaxDatabases) {
        ErrorBox(this,
                 QStringLiteral("Es sind bereits %1 Datenbanken im System eingebunden. Entfernen Sie zuerst "
                                "eine Datenbank.")
                     .arg(kMaxDatabases));
        return;
    }
    // The blank row must exist and be current before the entry dialog opens, because
    // EditCurrentRow hands over the grid and TestCurrentRow reads the current row.
    const int row = RowCount();
    StringGrid1->insertRow(row);
    StringGrid1->setItem(row, 0, new QTableWidgetItem(QString()));
    StringGrid1->setItem(row, 1, new QTableWidgetItem(QString()));
    StringGrid1->setCurrentCell(row, 0);
    EditCurrentRow();
}

// The inner block ends the hourglass before the dialog runs, and the dialog is destroyed before
// the table is tested. Only an accepted entry is tested; the buttons are refreshed either way.
void TDateimanager1::EditCurrentRow()
{
    std::unique_ptr<TAliasdialog> dialog;
    {
        platform::WaitCursor wait;
        dialog = std::make_unique<TAliasdialog>(this, *StringGrid1, dialogFont_);
    }
    const int result = dialog->exec();
    dialog.reset();
    if (result == QDialog::Accepted)
        TestCurrentRow();
    StringGrid1Click();
}

void TDateimanager1::BitBtn4Click()
{
    const int row = StringGrid1->currentRow();
    if (row < 0 || row >= RowCount())
        return;
    EditCurrentRow();
}

bool TDateimanager1::DeleteTableFile(const QString& path)
{
    const QString inUse =
        QStringLiteral("Die Datenbank wird noch benutzt. Bitte schließen Sie alle Pflege-  und "
                       "Abfragefenster.");
    try {
        // The exclusive open finds out whether the table is still in use, and its cursor is
        // released at once so that it does not block the deletion. Whatever engine::Error arises
        // here, the user gets the same message and the registration stays.
        session_.Open(path.toStdString(), engine::ShareMode::Exclusive).reset();
        session_.DeleteTable(path.toStdString());
    } catch (const engine::Error&) {
        ErrorBox(this, inUse);
        return false;
    }
    platform::MessageBox(this, QStringLiteral("Datenbank weggeputzt."), QStringLiteral("Information"),
                         MessageButtons::Ok, MessageIcon::Information);
    UnregisterDatabaseFile(path);
    return true;
}

void TDateimanager1::BitBtn3Click()
{
    const int row = StringGrid1->currentRow();
    const bool withCtrl = CtrlDown == 1 || QGuiApplication::keyboardModifiers() == Qt::ControlModifier;
    // Cleared before a message box can open: the release of Ctrl may then go to that box, which
    // the filter does not watch, and a stale flag would turn the next plain click into a request
    // to delete the file.
    CtrlDown = 0;
    if (row < 0 || row >= RowCount())
        return;
    if (withCtrl) {
        if (platform::MessageBox(this, QStringLiteral("Datenbank wirklich physikalisch löschen ?"),
                                 QStringLiteral("Bestätigen"), MessageButtons::YesNo,
                                 MessageIcon::Question) != MessageResult::Yes)
            return;
        if (!DeleteTableFile(RowPath(row)))
            return;
    }
    RemoveRow(row);
}

// takeItem gives up the grid's ownership without deleting, so both cells are empty when the items
// are put back crosswise. Row b becomes current, so the selection follows the moved entry: moving
// row 2 up swaps 2 and 1 and leaves row 1 current, ready for another step.
void TDateimanager1::SwapRows(int a, int b)
{
    for (int col = 0; col < 2; ++col) {
        QTableWidgetItem* first = StringGrid1->takeItem(a, col);
        QTableWidgetItem* second = StringGrid1->takeItem(b, col);
        StringGrid1->setItem(a, col, second);
        StringGrid1->setItem(b, col, first);
    }
    StringGrid1->setCurrentCell(b, 0);
    StringGrid1Click();
}

void TDateimanager1::BitBtn7Click()
{
    const int row = StringGrid1->currentRow();
    if (row > 0 && row < RowCount())
        SwapRows(row, row - 1);
}

void TDateimanager1::BitBtn8Click()
{
    const int row = StringGrid1->currentRow();
    if (row >= 0 && row + 1 < RowCount())
        SwapRows(row, row + 1);
}

// Row i - 1 goes to slot i, and the slots above the last row are emptied so that removed entries
// leave nothing behind. Three rows fill slots 1 to 3 and empty the rest up to kMaxDatabases.
// Settings is complete before the section is written.
void TDateimanager1::BitBtn1Click()
{
    const int n = RowCount();
    for (int i = 1; i <= n; ++i) {
        Settings->DbPaths[i] = RowPath(i - 1);
        Settings->DbNames[i] = RowName(i - 1);
    }
    for (int i = n + 1; i <= kMaxDatabases; ++i) {
        Settings->DbPaths[i] = QString();
        Settings->DbNames[i] = QString();
    }
    Settings->DbCount = uint8_t(n);
    WriteIniSection(QStringLiteral("Datenbanken"));
    accept();
}

// Reads the section before closing, so the caller finds the stored list again. A table deleted on
// disk stays unregistered, because that change was already written to the file.
void TDateimanager1::reject()
{
    ReadIniSection(QStringLiteral("Datenbanken"));
    QDialog::reject();
}

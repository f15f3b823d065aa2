#pragma once
// The database manager TDateimanager1: the list of registered literature databases as a working
// copy in a grid. Rows can be added (an existing table, tested for the literature layout), edited
// (path and description, through TAliasdialog), moved and removed (with Ctrl held also deleted on
// disk). "Speichern" writes the list into Settings and KARTO.INI ("Datenbanken"); Cancel (also Esc)
// reads the group back, so Settings is as before.
//
// A table deleted on disk is unregistered at once (Settings and KARTO.INI), whatever happens to
// the rest of the working copy. The list holds at most 20 rows; adding a 21st is refused.
#include <QDialog>
#include <QFont>
#include <QString>

#include <cstdint>

class QPushButton;
class QTableWidget;

namespace engine {
class Session;
}

class TDateimanager1 : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 3;

    // session: where the tables are tested and deleted (outlives the dialog). dialogFont: the
    // main window's `schrift`.
    TDateimanager1(QWidget* owner, engine::Session& session, const QFont& dialogFont);
    ~TDateimanager1() override;

    QTableWidget* StringGrid1; // rows 0..n-1: path | description; the heading is the grid's header
    QPushButton* BitBtn1;      // "Speichern"
    QPushButton* BitBtn6;      // cancel
    QPushButton* BitBtn5;      // help
    QPushButton* BitBtn2;      // "&Neues Alias"
    QPushButton* BitBtn4;      // "Alias &bearbeiten"
    QPushButton* BitBtn3;      // "Alias &löschen"
    QPushButton* BitBtn7;      // move up
    QPushButton* BitBtn8;      // move down
    uint8_t CtrlDown = 0;      // 1 while the Ctrl key alone is held

    // The working copy.
    int RowCount() const;
    QString RowPath(int row) const;
    QString RowName(int row) const;

    void FormShow();         // fills the grid from Settings
    void StringGrid1Click(); // enables the move buttons for the current row
    void BitBtn2Click();     // new entry
    void BitBtn4Click();     // edit the current entry
    void BitBtn3Click();     // remove (with Ctrl: delete the table file)
    void BitBtn7Click();     // move up
    void BitBtn8Click();     // move down
    void BitBtn1Click();     // save and close

    // Whether the table at path opens and has the literature layout.
    bool IsLiteratureTable(const QString& path);

    void reject() override; // cancel: re-reads "Datenbanken"

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The entry dialog for the current row (the hourglass while it is made), then its test.
    void EditCurrentRow();
    // After the entry dialog: the current row is tested and removed when it cannot be opened or
    // is no literature table.
    void TestCurrentRow();
    void RemoveRow(int row);
    void SwapRows(int a, int b);
    bool DeleteTableFile(const QString& path);

    engine::Session& session_;
    QFont dialogFont_;
    bool shown_ = false;
};

// Removes every entry of the registry whose file is `path` (compared as the file system finds
// them) and, when one was removed, writes "Datenbanken". Returns the number removed.
int UnregisterDatabaseFile(const QString& path);

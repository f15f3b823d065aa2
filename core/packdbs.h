#pragma once
// The pack dialog TVerkleinerndialog (unit Packdbs): the user moves registered databases and
// reference tables from the left list to the right one; "Verkleinern" packs each of the right list
// through the engine (deleted records removed, indexes rebuilt) while holding it exclusively, and
// collects what happened in the message memo, which can be saved to a text file. Created, shown
// modally and freed by its menu command. Nothing in Settings or KARTO.INI changes.
//
// The run itself is TPackRun, a class without widgets that the dialog drives.
#include "engine/cursor.h"
#include "engine/session.h"

#include <QDialog>
#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;

// Entry texts and the pack of one entry. Entries are mapped back to tables by their text only.
class TPackRun {
public:
    // The session must outlive the run.
    explicit TPackRun(engine::Session& session) : session_(session) {}

    // The texts of the left list: the descriptions of databases 1..DbCount, then the eight
    // reference tables in slot order ("Hilfsindex: Autoren" .. "Hilfsindex: Verlag").
    static QStringList AvailableEntries();
    // The reference-table entry text of a slot 0..7.
    static QString ReferenceEntry(int slot);
    // The table of an entry: RefTablePaths of a reference entry's slot, else the path of the first
    // database 1..DbCount whose description equals it; nothing when it names none.
    static std::optional<QString> TablePathOf(const QString& entry);

    // Packs one entry: closes the table held from before, opens the entry's table exclusively,
    // packs it with its indexes rebuilt, and returns the message lines for it. A table that cannot
    // be opened (held by anyone else, missing, no such database) gets its refusal line and is not
    // touched; a failing pack gets "Fehler beim Verkleinern von <entry>.". Never throws an
    // engine::Error. The packed table stays open, exclusively, until the next call or Close.
    QStringList PackEntry(const QString& entry);
    // Releases the table held (the dialog does so when it goes).
    void Close() { Table1.reset(); }
    bool HoldsTable() const { return Table1 != nullptr; }

private:
    engine::Session& session_;
    std::unique_ptr<engine::Cursor> Table1;
};

// Writes the lines as cp1252 text, each followed by CR LF, replacing the file at path. False when
// the file cannot be written (an existing file is then left as it was).
bool WriteMessageLines(const QString& path, const QStringList& lines);

class TVerkleinerndialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 67;

    // `dialogFont` is the main window's dialog font; the session must outlive the dialog.
    TVerkleinerndialog(QWidget* owner, engine::Session& session, const QFont& dialogFont);
    ~TVerkleinerndialog() override;

    QLabel* SrcLabel;
    QListWidget* SrcList;
    QPushButton* Button1; // ">"
    QPushButton* Button2; // ">>"
    QPushButton* Button3; // "<"
    QPushButton* Button4; // "<<"
    QLabel* DstLabel;
    QListWidget* DstList;
    QLabel* Label1;
    QPlainTextEdit* Memo1;
    QMenu* PopupMenu1;
    QAction* MeldungeninDateischreiben1;
    QPushButton* OKBtn;
    QPushButton* HelpBtn;
    QPushButton* CancelBtn;

    // The save dialog: returns the chosen file name, or an empty text when the user cancels.
    // Tests replace it.
    std::function<QString(QWidget* parent)> SaveDialog1;

    // Handlers, as the form binds them.
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void OKBtnClick();
    void MeldungeninDateischreiben1Click();
    // The same as Button1Click .. Button4Click; bound to no control.
    void IncludeBtnClick() { Button1Click(); }
    void IncAllBtnClick() { Button2Click(); }
    void ExcludeBtnClick() { Button3Click(); }
    void ExcAllBtnClick() { Button4Click(); }

    // The message lines collected so far.
    QStringList MessageLines() const;
    TPackRun& Run() { return run_; }

private:
    void FormCreate();
    void MoveSelected(QListWidget* from, QListWidget* to);
    void MoveAll(QListWidget* from, QListWidget* to);
    void SetItem(QListWidget* list, int position);
    void SetButtons();
    static int GetFirstSelection(QListWidget* list); // -1 for none
    void AddLine(const QString& line);

    TPackRun run_;
};

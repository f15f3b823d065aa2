#pragma once
// The new-database dialog Tneue_db: creates an empty literature database (common/literaturetable.h)
// in a chosen directory under a file name of DOS form, and registers it with its description in
// the settings ("Datenbanken" of KARTO.INI).
//
// Caller protocol: create it, exec() it, read the result (QDialog::Accepted = OK) and, after OK,
// DbPfad and DbAlias; free it. OK means a new table exists and is registered; any other result
// leaves DbPfad and DbAlias empty and the registry unchanged. What OK refuses (the dialog stays
// open): an invalid name, a file that belongs to a registered database or a reference table
// (never overwritten), an existing file the user does not want replaced. With 20 databases
// registered it refuses with a message and closes; a table that cannot be created is reported
// and closes the dialog, too, both without OK.
//
// The program and Wandler build the same dialog; Wandler passes no dialog font: its dialog keeps
// its own font (Arial 12 pixels), plain labels and the designed hint setting.
#include "common/shortstring.h"

#include <QDialog>
#include <QFont>
#include <QString>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class TDirectoryListBox;
class TFileListBox;
class TLDTable;

namespace engine {
class Session;
}

// The name check on a lower-cased name: no "*" or "?", no "/"; when it has a ".", it holds ".dbf"
// with 1..8 characters before the first "." and at most 3 after it; at most 12 characters; and
// not empty.
bool IsValidDatabaseName(const QString& name);

// The table path for a checked name in dir: ".dbf" appended when the name lacks it, joined
// without doubling a "/" (the root "/" gives "/neu.dbf").
QString NewDatabasePath(const QString& dir, const QString& name);

class Tneue_db : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 66;

    // session: where the table is created (outlives the dialog). dialogFont: the main window's
    // `schrift`; nullptr in the library.
    Tneue_db(QWidget* owner, engine::Session& session, const QFont* dialogFont);
    ~Tneue_db() override;

    QLabel* Label1;
    QLineEdit* Db_Name;
    TFileListBox* FileListBox1;
    QLabel* Label2;
    QLabel* DirLabel;
    TDirectoryListBox* DirectoryListBox1;
    QLabel* Label3;
    QLineEdit* Aliasedit;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;
    std::unique_ptr<TLDTable> LDTable1;

    // Results.
    ShortString<255> DbPfad;
    ShortString<255> DbAlias;

    void OKBtnClick();

private:
    // The registered database or reference table whose file path is, as a message; "" for none.
    QString ProtectedFileMessage(const QString& path) const;
    bool CreateDatabase(const QString& path);

    engine::Session& session_;
};

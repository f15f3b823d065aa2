#pragma once
// The directory list and the file list of the dialogs that choose or create a table (new
// database, database entry), in place of the drive, directory and file list boxes: Linux has one
// tree of directories and no drives.
//
// TDirectoryListBox shows the chain of directories from "/" down to the current one (open
// folders, indented by depth), then the subdirectories of the current one (closed folders, hidden
// ones left out); a double click or Enter on an entry makes it the current directory. A linked
// TFileListBox lists the files of the current directory that match its mask (case-blind), sorted.
//
// Paths are absolute, use "/" and end without one (except "/" itself).
#include <QListWidget>
#include <QString>

class QLabel;
class QLineEdit;

class TDirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    QString Directory() const { return directory_; }
    // Makes dir (made absolute and clean) the current directory and lists it; false, with
    // nothing changed, when it is not a directory that can be listed.
    bool SetDirectory(const QString& dir);
    // A label that shows the current directory (elided in the middle when too long); not owned.
    void SetDirLabel(QLabel* label);
    // The path that the entry at row stands for.
    QString PathAt(int row) const;

signals:
    void DirectoryChanged(const QString& dir);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OpenRow(int row);
    void UpdateLabel();

    QString directory_;
    QLabel* label_ = nullptr;
};

class TFileListBox : public QListWidget {
    Q_OBJECT
public:
    // mask: one wildcard pattern such as "*.dbf", matched without regard to case.
    explicit TFileListBox(QWidget* parent = nullptr, const QString& mask = QStringLiteral("*.dbf"));

    // Lists the matching files of dir; nothing is selected afterwards.
    void SetDirectory(const QString& dir);
    QString Directory() const { return directory_; }
    // Selects the file named name (case-blind); false, with nothing selected, when it is not listed.
    bool SelectFile(const QString& name);
    // The selected file's full path; "" when none is selected.
    QString FileName() const;

signals:
    // The selected file changed; name is its name without directory, "" for none.
    void FileChanged(const QString& name);

private:
    QString directory_;
    QString mask_;
};

// Links a directory list with its label and its file list (the file list follows the directory)
// and goes to StartDirectory().
void LinkDirectoryAndFiles(TDirectoryListBox* dirs, QLabel* dirLabel, TFileListBox* files);

// Makes an edit take only characters that cp1252 can hold (the files Karto writes are cp1252).
void RestrictToCp1252(QLineEdit* edit);
// The directory a table dialog starts in: the program directory when it exists, else the home
// directory.
QString StartDirectory();

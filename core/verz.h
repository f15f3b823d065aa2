#pragma once
// The directory dialog TVerzeichnisdialog ("Verzeichnis festlegen"): choose one directory.
//
// Caller protocol: create it, set DirectoryListBox1's directory to the current text, show it
// modally and, when the result is QDialog::Accepted, take DirectoryListBox1->Directory() as the
// new text; then free it. The library Wandler builds the same dialog for its export wizard, so it
// depends on nothing of the program but the platform.
//
// On this platform the drive box lists the places a directory can be reached from: the file
// system root, the home directory and the mounted volumes; choosing one moves the directory list
// there. The directory list shows, like the original control, the path from its place down to the
// current directory, one line per level, and under it the current directory's subdirectories;
// double-click (or Enter) on a line opens that directory.
#include <QDialog>
#include <QFont>
#include <QListWidget>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;

// The directory list: its current directory and the lines that show it.
class TDirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    QString Directory() const { return directory_; }
    // Opens `path`. A text that is no existing directory opens its nearest existing parent, and
    // when there is none the home directory (the edit box the text comes from may hold anything).
    void SetDirectory(const QString& path);
    // Opens the directory of the list line `row` (an ancestor or a subdirectory).
    void OpenRow(int row);

signals:
    void DirectoryChanged(const QString& directory);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Fill();

    QString directory_;
    QStringList rowPaths_;
};

class TVerzeichnisdialog : public QDialog {
    Q_OBJECT
public:
    // `dialogFont` is the caller's dialog font (the program's `schrift`; Wandler's "Ms Sans Serif"
    // 8 point); the form takes its name and size. With showHints the form shows its hints.
    TVerzeichnisdialog(QWidget* owner, const QFont& dialogFont, bool showHints);

    // The places of the drive box: "/", the home directory and every mounted volume, each once.
    static QStringList Places();

    QLabel* Label1;
    QComboBox* DriveComboBox1;
    QLabel* Label2;
    TDirectoryListBox* DirectoryListBox1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;

private:
    void DriveChanged(int index);
    void SyncDrive(const QString& directory);
};

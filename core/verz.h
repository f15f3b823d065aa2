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
// there. The directory list is the one of the table dialogs (common/filelists.h).
#include "common/filelists.h"

#include <QDialog>
#include <QFont>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;

class TVerzeichnisdialog : public QDialog {
    Q_OBJECT
public:
    // `dialogFont` is the caller's dialog font (the program's `schrift`; Wandler's "Ms Sans Serif"
    // 8 point); the form takes its name and size. With showHints the form shows its hints.
    TVerzeichnisdialog(QWidget* owner, const QFont& dialogFont, bool showHints);

    // The directory to start in for a text of an edit box, which may hold anything: the text when
    // it names a directory, else its nearest existing parent, else the home directory.
    static QString StartDirectoryFor(const QString& text);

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

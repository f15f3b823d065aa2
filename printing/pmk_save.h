#pragma once
// The save dialog TPmksavedialog ("Druckmaske abspeichern..."): a file name for a print mask in a
// directory, and a description. The generator saves a new mask with it; the print-mask manager
// chooses the file of an entry with it (it then takes the file selected in the file list).
//
// OK checks the typed name (CheckMaskFileName, printing/maskeditor.h): it is shown in small
// letters and with ".pmk" when valid and the dialog closes; an invalid name is reported and the
// dialog stays open. Cancel closes with the modal result 2.
#include <QDialog>
#include <QFont>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class TDirectoryListBox;
class TFileListBox;

class TPmksavedialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxDescription = 50;

    TPmksavedialog(QWidget* owner, const QFont& dialogFont);
    ~TPmksavedialog() override;

    QLabel* Label1; // "Karto - Druckmasken:"
    QLineEdit* pmk_name;
    TFileListBox* FileListBox1; // the "*.pmk" files of the directory; a selection fills pmk_name
    QLabel* Label2;             // "In &Verzeichnis:"
    QLabel* DirLabel;
    TDirectoryListBox* DirectoryListBox1;
    QLabel* Label3; // "Beschreibung:"
    QLineEdit* Aliasedit;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;

    void OKBtnClick();
    // The directory shown + "/" + the file name (after OK: as checked).
    QString ChosenPath() const;
    // The full path of the file selected in the file list; "" when none is.
    QString SelectedFile() const;
    // Goes to the directory of path and selects its file in the list.
    void PreselectFile(const QString& path);
};

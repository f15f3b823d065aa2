/*
 * Builds the dialog that asks for a mask file's directory, name and description, and checks the
 * name when Ok is pressed. The directory list drives the label and the file list, and a selection
 * in the file list is copied into the name field. From then on the two can differ: ChosenPath
 * joins the directory with the name field, while SelectedFile asks the file list only.
 */
#include "printing/pmk_save.h"

#include "common/filelists.h"
#include "common/settings.h"
#include "platform/caret.h"
#include "platform/formgeometry.h"
#include "platform/hints.h"
#include "platform/messagebox.h"
#include "printing/maskeditor.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TPmksavedialog::TPmksavedialog(QWidget* owner, const QFont& dialogFont) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Druckmaske abspeichern..."));
    platform::SetClientSize(this, 525, 300);
    platform::ApplyDialogFont(this, dialogFont);

    Label1 = platform::Place<QLabel>(this, {8, 8, 200, 16}, QStringLiteral("Karto - Druckmasken:"));
    pmk_name = platform::Place<QLineEdit>(this, {8, 28, 200, 24});
    FileListBox1 = new TFileListBox(this, QStringLiteral("*.pmk"));
    platform::SetGeometry(FileListBox1, {8, 56, 200, 170});
    Label2 = platform::Place<QLabel>(this, {218, 8, 200, 16}, QStringLiteral("In &Verzeichnis:"));
    DirLabel = platform::Place<QLabel>(this, {218, 32, 200, 16});
    DirectoryListBox1 = platform::Place<TDirectoryListBox>(this, {218, 56, 200, 170});
    Label3 = platform::Place<QLabel>(this, {8, 238, 200, 16}, QStringLiteral("Beschreibung:"));
    Aliasedit = platform::Place<QLineEdit>(this, {8, 258, 410, 24});
    OKBtn = platform::MakeStdButton(this, platform::StdButton::Ok, {426, 28, 92, 27}, QString(), false);
    OKBtn->setText(QStringLiteral("Ok"));
    CancelBtn = platform::MakeStdButton(this, platform::StdButton::Cancel, {426, 62, 92, 27}, QString());
    HelpBtn = platform::MakeStdButton(this, platform::StdButton::Help, {426, 96, 92, 27}, QString());

    for (QLabel* label : {Label1, Label2, Label3}) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }
    Label2->setBuddy(DirectoryListBox1);
    Label3->setBuddy(Aliasedit);
    // Without loaded settings the hints stay off.
    platform::SetShowHint(this, Settings && Settings->ShowHints != 0);

    pmk_name->setText(QStringLiteral("*.pmk"));
    RestrictToCp1252(pmk_name);
    Aliasedit->setMaxLength(kMaxDescription);
    RestrictToCp1252(Aliasedit);
    platform::BlockCaret::Attach(pmk_name);
    platform::BlockCaret::Attach(Aliasedit);

    // An empty name is ignored, so a file list that loses its selection does not wipe what was
    // typed.
    connect(FileListBox1, &TFileListBox::FileChanged, this, [this](const QString& name) {
        if (!name.isEmpty())
            pmk_name->setText(name);
    });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    LinkDirectoryAndFiles(DirectoryListBox1, DirLabel, FileListBox1);
    platform::CentreOnScreen(this);
}

TPmksavedialog::~TPmksavedialog() = default;

void TPmksavedialog::OKBtnClick()
{
    // The small-letter form goes into the field before the check, so a rejected name also stays
    // there in small letters for correction.
    const QString typed = pmk_name->text().toLower();
    pmk_name->setText(typed);
    const std::optional<QString> name = CheckMaskFileName(typed);
    if (!name) {
        platform::MessageBox(this, InvalidMaskFileNameMessage(typed), QStringLiteral("Fehler"),
                             platform::MessageButtons::Ok, platform::MessageIcon::Error);
        return;
    }
    // The checked form has to go back into the field because ChosenPath reads the field, not the
    // result of the check.
    pmk_name->setText(*name);
    accept();
}

QString TPmksavedialog::ChosenPath() const
{
    QString dir = DirectoryListBox1->Directory();
    // A root directory already ends with the slash: "/" gives "/a.pmk", while "/masks" gives
    // "/masks/a.pmk".
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + pmk_name->text();
}

QString TPmksavedialog::SelectedFile() const
{
    return FileListBox1->FileName();
}

void TPmksavedialog::PreselectFile(const QString& path)
{
    const QFileInfo file(path);
    // The file is looked up only after the directory change has succeeded; otherwise the same name
    // could be picked in the wrong directory.
    if (DirectoryListBox1->SetDirectory(file.absolutePath()))
        FileListBox1->SelectFile(file.fileName());
}

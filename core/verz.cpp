/*
 * Joins a drive box and a directory list in one form, and finds a start directory for free text. A
 * choice in the box reaches the list through DriveChanged; the list's DirectoryChanged signal
 * comes back to SyncDrive, which marks the fitting place in the box. Places are compared as plain
 * text, so they pass through Clean first.
 */
#include "core/verz.h"

#include "platform/formgeometry.h"
#include "platform/hints.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStyle>

namespace {

QString Clean(const QString& path)
{
    // A relative path counts from the working directory. "/home/a/../b/" becomes "/home/b": the
    // closing slash goes too, as the text comparisons in Places and SyncDrive need.
    return QDir::cleanPath(QDir(path).absolutePath());
}

} // namespace

TVerzeichnisdialog::TVerzeichnisdialog(QWidget* owner, const QFont& dialogFont, bool showHints)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Verzeichnis festlegen"));
    platform::SetClientSize(this, 343, 275);
    platform::ApplyDialogFont(this, dialogFont);
    platform::SetShowHint(this, showHints);

    Label1 = platform::Place<QLabel>(this, {8, 8, 160, 16}, QStringLiteral("Laufwerk:"));
    DriveComboBox1 = platform::Place<QComboBox>(this, {8, 26, 233, 24});
    Label2 = platform::Place<QLabel>(this, {8, 58, 160, 16}, QStringLiteral("&Verzeichnis"));
    DirectoryListBox1 = platform::Place<TDirectoryListBox>(this, {8, 76, 233, 191});
    Label2->setBuddy(DirectoryListBox1);
    OKBtn = platform::MakeStdButton(this, platform::StdButton::Ok, {254, 26, 81, 27}, {});
    CancelBtn = platform::MakeStdButton(this, platform::StdButton::Cancel, {254, 60, 81, 27}, {});
    HelpBtn = platform::MakeStdButton(this, platform::StdButton::Help, {254, 94, 81, 27}, {});
    for (QLabel* label : {Label1, Label2}) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }

    const QIcon driveIcon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (const QString& place : Places())
        DriveComboBox1->addItem(driveIcon, place, place);
    connect(DriveComboBox1, &QComboBox::activated, this, &TVerzeichnisdialog::DriveChanged);
    connect(DirectoryListBox1, &TDirectoryListBox::DirectoryChanged, this, &TVerzeichnisdialog::SyncDrive);
    // The box is filled and both signals are connected by now, so SyncDrive can mark the place of
    // this first directory.
    DirectoryListBox1->SetDirectory(QDir::currentPath());

    platform::CentreOnScreen(this);
    OKBtn->setFocus();
}

QString TVerzeichnisdialog::StartDirectoryFor(const QString& text)
{
    // QDir takes an empty path for the working directory, so Clean would not lead to the home
    // directory.
    if (text.isEmpty())
        return QDir::homePath();
    QString dir = Clean(text);
    // A file name gives way to its folder as well: if only "/home/a" exists, "/home/a/neu/x.dbf"
    // goes to "/home/a/neu" and then to "/home/a".
    while (!QFileInfo(dir).isDir()) {
        const QString parent = QFileInfo(dir).path();
        // The root is its own parent, so the climb has to stop here.
        if (parent == dir)
            return QDir::homePath();
        dir = parent;
    }
    return dir;
}

QStringList TVerzeichnisdialog::Places()
{
    QStringList places{QStringLiteral("/"), Clean(QDir::homePath())};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QString root = Clean(volume.rootPath());
        // Pseudo file systems (proc, sys, run ...) hold no user directories.
        if (root.startsWith(QStringLiteral("/proc")) || root.startsWith(QStringLiteral("/sys")) ||
            root.startsWith(QStringLiteral("/dev")) || root.startsWith(QStringLiteral("/run/user")))
            continue;
        if (!places.contains(root))
            places.append(root);
    }
    return places;
}

void TVerzeichnisdialog::DriveChanged(int index)
{
    DirectoryListBox1->SetDirectory(DriveComboBox1->itemData(index).toString());
}

void TVerzeichnisdialog::SyncDrive(const QString& directory)
{
    // The drive box shows the longest place the directory lies under.
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < DriveComboBox1->count(); ++i) {
        const QString place = DriveComboBox1->itemData(i).toString();
        // The added slash keeps "/home/ab" from counting as under "/home/a"; "/" needs its own
        // case, since "//" would fit no clean path. For "/home/a/texte" both "/" (length 1) and
        // "/home/a" (length 7) fit, and the second wins.
        const bool under =
            place == QStringLiteral("/") || directory == place || directory.startsWith(place + u'/');
        if (under && place.size() > bestLength) {
            best = i;
            bestLength = place.size();
        }
    }
    const QSignalBlocker block(DriveComboBox1);
    // If no place fits, best is still -1 and the box shows no selection.
    DriveComboBox1->setCurrentIndex(best);
}

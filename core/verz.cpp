#include "core/verz.h"

#include "platform/formgeometry.h"
#include "platform/hints.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStyle>

namespace {

QString Clean(const QString& path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

// The levels of an absolute path: "/", "/home", "/home/anna".
QStringList Ancestors(const QString& directory)
{
    QStringList levels;
    QDir dir(directory);
    while (true) {
        levels.prepend(dir.absolutePath());
        if (dir.isRoot() || !dir.cdUp())
            break;
    }
    return levels;
}

QString LevelName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

} // namespace

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { OpenRow(row(item)); });
}

void TDirectoryListBox::SetDirectory(const QString& path)
{
    QString dir = path.isEmpty() ? QDir::homePath() : Clean(path);
    while (!QFileInfo(dir).isDir()) {
        const QString parent = QFileInfo(dir).path();
        if (parent == dir) {
            dir = QDir::homePath();
            break;
        }
        dir = parent;
    }
    const bool changed = dir != directory_;
    directory_ = dir;
    Fill();
    if (changed)
        emit DirectoryChanged(directory_);
}

void TDirectoryListBox::OpenRow(int row)
{
    if (row >= 0 && row < rowPaths_.size())
        SetDirectory(rowPaths_[row]);
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event)
{
    // Enter opens the line instead of closing the dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OpenRow(currentRow());
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TDirectoryListBox::Fill()
{
    clear();
    rowPaths_.clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const QStringList levels = Ancestors(directory_);
    auto add = [this](const QIcon& icon, const QString& text, const QString& path, int depth) {
        auto* item = new QListWidgetItem(icon, QString(depth * 2, u' ') + text, this);
        item->setToolTip(path);
        rowPaths_.append(path);
    };
    for (int i = 0; i < levels.size(); ++i)
        add(open, LevelName(levels[i]), levels[i], i);
    const int current = int(rowPaths_.size()) - 1;
    const QStringList subdirs =
        QDir(directory_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : subdirs)
        add(closed, name, QDir(directory_).filePath(name), int(levels.size()));
    setCurrentRow(current);
}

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
    DirectoryListBox1->SetDirectory(QDir::currentPath());

    platform::CentreOnScreen(this);
    OKBtn->setFocus();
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
        const bool under =
            place == QStringLiteral("/") || directory == place || directory.startsWith(place + u'/');
        if (under && place.size() > bestLength) {
            best = i;
            bestLength = place.size();
        }
    }
    const QSignalBlocker block(DriveComboBox1);
    DriveComboBox1->setCurrentIndex(best);
}

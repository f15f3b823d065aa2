/*
 * Provides a directory list and a file list that work as a pair, together with the code page check
 * for edit fields. TDirectoryListBox shows the path from the root down to the current directory
 * and the subdirectories below it; opening a row makes that row's directory the current one and
 * rebuilds the list. Each successful change emits DirectoryChanged, which LinkDirectoryAndFiles
 * connects to the file list, and that list reads the directory anew and reports through
 * FileChanged that no file is chosen. Directories are kept as cleaned absolute paths, so they can
 * be compared as strings.
 */
#include "common/filelists.h"

#include "common/settings.h"
#include "platform/codepage.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QValidator>

namespace {

// Each directory row carries its full path and its depth, because the text shown is only the last
// part of the path.
constexpr int kPathRole = Qt::UserRole;
constexpr int kLevelRole = Qt::UserRole + 1;
constexpr int kIndentPerLevel = 10; // pixels per directory level

// Draws an entry, folder and name, indented by its depth in the tree.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem indented = option;
        // Moves only the left edge, so the right edge stays within the row. A row of level 3
        // starts 30 pixels further in.
        indented.rect.setLeft(option.rect.left() + Indent(index));
        QStyledItemDelegate::paint(painter, indented, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The hint grows by the same indent, so that the list allows enough width for deep
        // entries.
        return QStyledItemDelegate::sizeHint(option, index) + QSize(Indent(index), 0);
    }

private:
    static int Indent(const QModelIndex& index) { return index.data(kLevelRole).toInt() * kIndentPerLevel; }
};

QString CleanDirectory(const QString& dir)
{
    // Gives an absolute path without ".." or a closing "/": "/home/a/../b/" becomes "/home/b".
    // Symbolic links are not resolved.
    return QDir::cleanPath(QDir(dir).absolutePath());
}

class Cp1252Validator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        // Invalid makes QLineEdit refuse the change, so a character outside the code page never
        // gets into the field by typing or pasting.
        return platform::FitsCp1252(input.toStdString()) ? Acceptable : Invalid;
    }
};

} // namespace

// --- Directory list ---------------------------------------------------------------------------

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new IndentDelegate(this));
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { OpenRow(row(item)); });
}

bool TDirectoryListBox::SetDirectory(const QString& dir)
{
    QString path = CleanDirectory(dir);
    QDir d(path);
    // Tested before anything is changed: on failure the old list and directory stay and no signal
    // is sent.
    if (!QFileInfo(path).isDir() || !d.isReadable())
        return false;
    QStringList subdirs = d.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    directory_ = path;

    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString chain = QStringLiteral("/");
    auto add = [this](const QIcon& icon, const QString& text, const QString& target, int level) {
        auto* item = new QListWidgetItem(icon, text, this);
        item->setData(kPathRole, target);
        item->setData(kLevelRole, level);
    };
    // For "/home/karto" the rows are "/" at level 0, "home" at 1 and "karto" at 2, and the
    // subdirectories follow at 3. For the root itself there are no parts, and its subdirectories
    // stand at level 1.
    add(open, QStringLiteral("/"), chain, 0);
    for (int i = 0; i < parts.size(); ++i) {
        // The first part is joined without the chain, which is "/" at that point and would give
        // "//home".
        chain = i == 0 ? QLatin1Char('/') + parts[i] : chain + QLatin1Char('/') + parts[i];
        add(open, parts[i], chain, i + 1);
    }
    // Done before the subdirectories are added, while the last row is still the current directory.
    setCurrentRow(count() - 1);
    for (const QString& sub : subdirs) {
        if (!sub.startsWith(QLatin1Char('.')))
            add(closed, sub, QDir(path).filePath(sub), int(parts.size()) + 1);
    }
    UpdateLabel();
    // Sent last, so that receivers find the list, directory_ and the label already up to date.
    emit DirectoryChanged(directory_);
    return true;
}

void TDirectoryListBox::SetDirLabel(QLabel* label)
{
    label_ = label;
    UpdateLabel();
}

QString TDirectoryListBox::PathAt(int row) const
{
    // item() gives null for a row out of range, -1 included, which becomes an empty path.
    QListWidgetItem* it = item(row);
    return it ? it->data(kPathRole).toString() : QString();
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event)
{
    // Enter is used up here and not passed on; otherwise it could also reach the dialog and press
    // its default button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentRow() >= 0) {
        OpenRow(currentRow());
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TDirectoryListBox::OpenRow(int row)
{
    // A copy of the path is needed, because SetDirectory clears the list and deletes the item it
    // came from. The row of the current directory does nothing.
    QString target = PathAt(row);
    if (!target.isEmpty() && target != directory_)
        SetDirectory(target);
}

void TDirectoryListBox::UpdateLabel()
{
    // Shortened in the middle to the label's present width, so that both the start and the end of
    // the path stay readable.
    if (label_)
        label_->setText(label_->fontMetrics().elidedText(directory_, Qt::ElideMiddle, label_->width()));
}

// --- File list ----------------------------------------------------------------------------------

TFileListBox::TFileListBox(QWidget* parent, const QString& mask) : QListWidget(parent), mask_(mask)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(this, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current) { emit FileChanged(current ? current->text() : QString()); });
}

void TFileListBox::SetDirectory(const QString& dir)
{
    directory_ = CleanDirectory(dir);
    // The converted wildcard has to match the whole name, and case is ignored: "*.dbf" finds
    // "LIT.DBF", too.
    QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(mask_),
                               QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    for (const QFileInfo& info : QDir(directory_).entryInfoList(QDir::Files | QDir::Readable, QDir::NoSort)) {
        if (pattern.match(info.fileName()).hasMatch())
            names << info.fileName();
    }
    names.sort(Qt::CaseInsensitive);
    // Without the block, clearing and filling could report passing selections. Listeners get just
    // the one empty name sent at the end.
    blockSignals(true);
    clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const QString& name : names)
        new QListWidgetItem(icon, name, this);
    setCurrentRow(-1);
    blockSignals(false);
    emit FileChanged(QString());
}

bool TFileListBox::SelectFile(const QString& name)
{
    QListWidgetItem* found = nullptr;
    // An exact match goes first, since "Lit.dbf" and "lit.dbf" can lie side by side on a
    // case-sensitive file system. Only when there is none does the second loop ignore case.
    for (int i = 0; i < count() && !found; ++i) {
        if (item(i)->text() == name)
            found = item(i);
    }
    for (int i = 0; i < count() && !found; ++i) {
        if (platform::EqualsCaseBlind(item(i)->text().toStdString(), name.toStdString()))
            found = item(i);
    }
    setCurrentItem(found);
    if (!found)
        setCurrentRow(-1);
    return found != nullptr;
}

QString TFileListBox::FileName() const
{
    QListWidgetItem* current = currentItem();
    // In Qt the current item and the selection are separate, so an item that has only the focus
    // does not count as chosen.
    if (!current || !current->isSelected())
        return QString();
    return QDir(directory_).filePath(current->text());
}

void LinkDirectoryAndFiles(TDirectoryListBox* dirs, QLabel* dirLabel, TFileListBox* files)
{
    dirs->SetDirLabel(dirLabel);
    // Connected before the first SetDirectory, so that the file list is filled by the same signal
    // as on later changes.
    QObject::connect(dirs, &TDirectoryListBox::DirectoryChanged, files, &TFileListBox::SetDirectory);
    dirs->SetDirectory(StartDirectory());
}

// --- Input --------------------------------------------------------------------------------------

void RestrictToCp1252(QLineEdit* edit)
{
    edit->setValidator(new Cp1252Validator(edit));
}

QString StartDirectory()
{
    // The home directory serves when there are no settings yet, or when the program directory is
    // empty or does not exist.
    QString dir = Settings ? QString(Settings->ProgramDir) : QString();
    if (!dir.isEmpty() && QFileInfo(dir).isDir())
        return CleanDirectory(dir);
    return QDir::homePath();
}

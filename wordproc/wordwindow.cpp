/*
 * Keeps the open documents as records in documents_, parallel to the tabs, and changes them on
 * behalf of the menu and of Execute. Execute answers queries and document commands directly; the
 * others go to the current document, where they either alter the record's character format or
 * insert at its own cursor, apart from the user's. Such commands share an edit block that
 * BeginEdit opens and a timer or FinishEdit closes. Saving, printing, closing or switching by
 * command must call FinishEdit first, so that they see a completed document.
 */
#include "wordproc/wordwindow.h"

#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "wordproc/odtreader.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocumentWriter>
#include <QTextEdit>
#include <QTimer>

#include <array>

using platform::WordAnswer;
using platform::WordRequest;
using platform::WordValueType;

namespace {

// The 16 colours of a print mask by Word colour number 1..16.
QColor WordColour(int number)
{
    static const std::array<QColor, 16> kColours = {
        QColor(0x00, 0x00, 0x00), // 1 black
        QColor(0x00, 0x00, 0xFF), // 2 blue
        QColor(0x00, 0xFF, 0xFF), // 3 aqua
        QColor(0x00, 0xFF, 0x00), // 4 lime
        QColor(0xFF, 0x00, 0xFF), // 5 fuchsia
        QColor(0xFF, 0x00, 0x00), // 6 red
        QColor(0xFF, 0xFF, 0x00), // 7 yellow
        QColor(0xFF, 0xFF, 0xFF), // 8 white
        QColor(0x00, 0x00, 0x80), // 9 navy
        QColor(0x00, 0x80, 0x80), // 10 teal
        QColor(0x00, 0x80, 0x00), // 11 green
        QColor(0x80, 0x00, 0x80), // 12 purple
        QColor(0x80, 0x00, 0x00), // 13 maroon
        QColor(0x80, 0x80, 0x00), // 14 olive
        QColor(0x80, 0x80, 0x80), // 15 gray
        QColor(0xC0, 0xC0, 0xC0), // 16 silver
    };
    return kColours[static_cast<size_t>(number - 1)];
}

WordAnswer Code(int16_t code)
{
    WordAnswer a;
    a.Code = code;
    return a;
}

// Checks the count before the type, so a missing argument gives false like a mistyped one. Callers
// need this before they read Args[i].
bool ArgIs(const WordRequest& r, size_t i, WordValueType type)
{
    return r.Args.size() > i && r.Args[i].Type == type;
}

// Text as the record holds it: line ends become paragraphs, other control codes are dropped.
QString InsertableText(const std::string& cp1252)
{
    QString text = QString::fromStdString(platform::Cp1252ToUtf8(cp1252));
    // The pair has to be replaced before the single return, or each pair would give two breaks:
    // "A\r\nB\rC" becomes "A\nB\nC", three paragraphs once insertText turns each \n into a new
    // block.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c >= QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            out.append(c);
    return out;
}

// Only a name without a suffix is extended: "letter" becomes "letter.odt", while "letter.txt"
// stays as it is.
QString WithOdtSuffix(QString path)
{
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".odt");
    return path;
}

} // namespace

QString WordProcessorWindow::OdtFilter()
{
    return QStringLiteral("OpenDocument-Text (*.odt);;Alle Dateien (*)");
}

WordProcessorWindow::WordProcessorWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("wordproc"));
    resize(760, 560);
    tabs_ = new QTabWidget(this);
    tabs_->setTabsClosable(true);
    tabs_->setDocumentMode(true);
    setCentralWidget(tabs_);
    // QTabWidget only reports the click on the close button; the tab stays until CloseDocument
    // removes it.
    connect(tabs_, &QTabWidget::tabCloseRequested, this, [this](int index) {
        if (MayClose(index))
            CloseDocument(index);
    });
    // Covers switches by the user as well as by command, so the window title follows the current
    // tab.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { UpdateTitles(); });

    QMenu* file = menuBar()->addMenu(QStringLiteral("&Datei"));
    file->addAction(QStringLiteral("&Neu"), QKeySequence::New, this, [this] { NewDocument(); });
    file->addAction(QStringLiteral("Ö&ffnen..."), QKeySequence::Open, this, [this] { Open(); });
    file->addAction(QStringLiteral("&Speichern"), QKeySequence::Save, this, [this] {
        if (CurrentDocument() >= 0)
            SaveDocument(CurrentDocument(), false);
    });
    file->addAction(QStringLiteral("Speichern &unter..."), QKeySequence::SaveAs, this, [this] {
        if (CurrentDocument() >= 0)
            SaveDocument(CurrentDocument(), true);
    });
    file->addAction(QStringLiteral("&Drucken..."), QKeySequence::Print, this, [this] { Print(); });
    file->addSeparator();
    file->addAction(QStringLiteral("S&chließen"), QKeySequence::Close, this, [this] {
        const int i = CurrentDocument();
        if (i >= 0 && MayClose(i))
            CloseDocument(i);
    });

    editTimer_ = new QTimer(this);
    // Single shot: BeginEdit starts it once per edit block, and it is idle while no block is open.
    editTimer_->setSingleShot(true);
    editTimer_->setInterval(kEditBlockMs);
    connect(editTimer_, &QTimer::timeout, this, [this] { FinishEdit(); });

    AskSaveName = [](QWidget* parent, const QString& suggestion) {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Dokument speichern unter"), suggestion,
                                            OdtFilter());
    };
}

WordProcessorWindow::~WordProcessorWindow()
{
    FinishEdit();
}

// Opens an edit block on d unless d already has one. The timer is not restarted for later
// commands, so a steady stream cannot hold back the display: commands at 0, 10 and 30 ms share the
// block that ends at about 40 ms, and one at 50 ms opens the next. A block on another document is
// ended first, since editing_ can name just one.
void WordProcessorWindow::BeginEdit(Document& d)
{
    if (editing_ == d.edit)
        return;
    FinishEdit();
    d.insertion.beginEditBlock();
    editing_ = d.edit;
    editTimer_->start();
}

// Ends the open edit block, if there is one, and may be called at any time. The record is found by
// its editor pointer and not by index or address, because both can change when documents_ grows or
// shrinks.
void WordProcessorWindow::FinishEdit()
{
    editTimer_->stop();
    if (!editing_)
        return;
    for (Document& d : documents_)
        if (d.edit == editing_)
            d.insertion.endEditBlock();
    editing_ = nullptr;
}

int WordProcessorWindow::DocumentCount() const
{
    return static_cast<int>(documents_.size());
}

// The index must be valid: at() throws std::out_of_range otherwise, so Execute checks its document
// numbers before it calls this.
QString WordProcessorWindow::DocumentName(int index) const
{
    const Document& d = documents_.at(static_cast<size_t>(index));
    return d.path.isEmpty() ? d.unnamed : d.path;
}

QTextEdit* WordProcessorWindow::DocumentEdit(int index) const
{
    return documents_.at(static_cast<size_t>(index)).edit;
}

// The tab index serves as the index into documents_, which holds as long as tabs and records are
// added and removed together and the tabs are not movable.
int WordProcessorWindow::CurrentDocument() const
{
    return documents_.empty() ? -1 : tabs_->currentIndex();
}

// The pointer leads into the vector, so it must not be kept across adding or closing a document.
WordProcessorWindow::Document* WordProcessorWindow::Current()
{
    const int i = CurrentDocument();
    return i < 0 ? nullptr : &documents_[static_cast<size_t>(i)];
}

// Takes over an editor that has no parent yet; addTab makes the tab widget its owner. The record
// and the tab are both appended at the end, which keeps their indices equal.
int WordProcessorWindow::AddDocument(QTextEdit* edit, const QString& path)
{
    Document d;
    d.edit = edit;
    d.path = path;
    // The counter also advances for documents with a path and is not turned back on closing, so a
    // number is not given out twice: after opening one file, the next new document is Dokument2.
    d.unnamed = QStringLiteral("Dokument%1").arg(++unnamedCounter_);
    d.format.setFont(edit->document()->defaultFont());
    d.insertion = QTextCursor(edit->document());
    // Commands append after loaded text from the start, wherever the user's visible cursor stands.
    d.insertion.movePosition(QTextCursor::End);
    documents_.push_back(d);
    const int index = tabs_->addTab(edit, QString());
    connect(edit->document(), &QTextDocument::modificationChanged, this, [this] { UpdateTitles(); });
    tabs_->setCurrentIndex(index);
    UpdateTitles();
    return index;
}

void WordProcessorWindow::NewDocument()
{
    FinishEdit();
    auto* edit = new QTextEdit;
    edit->setAcceptRichText(false); // pasted text arrives as text
    AddDocument(edit, QString());
}

bool WordProcessorWindow::OpenDocument(const QString& path, QString* why)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    auto* edit = new QTextEdit;
    edit->setAcceptRichText(false);
    if (QFileInfo::exists(absolute)) {
        QString reason;
        if (!ReadOdtDocument(absolute, *edit->document(), &reason)) {
            // The editor has no parent until AddDocument, so it has to be deleted here.
            delete edit;
            if (why)
                *why = reason;
            return false;
        }
        // Filling the document may mark it as changed; without this reset, a file just opened
        // would ask to be saved on closing.
        edit->document()->setModified(false);
    }
    AddDocument(edit, absolute);
    return true;
}

void WordProcessorWindow::Open()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Dokument öffnen"), QString(), OdtFilter());
    if (path.isEmpty())
        return;
    QString why;
    if (!OpenDocument(path, &why))
        platform::MessageBox(this,
                             QStringLiteral("Das Dokument %1 kann nicht geöffnet werden: %2").arg(path, why),
                             windowTitle(), platform::MessageButtons::Ok, platform::MessageIcon::Error);
}

// Returns true only when the file is completely written; on cancel or failure the record keeps its
// old path and its changed mark. Callers rely on this: MayClose keeps the document open on false,
// and command 83 reports failure.
bool WordProcessorWindow::SaveDocument(int index, bool askForName)
{
    FinishEdit();
    Document& d = documents_.at(static_cast<size_t>(index));
    QString path = d.path;
    if (path.isEmpty() || askForName) {
        // An unnamed document is offered as "Dokument1.odt", a named one under its present path.
        path = AskSaveName(this, path.isEmpty() ? d.unnamed + QStringLiteral(".odt") : path);
        if (path.isEmpty())
            return false;
        path = QFileInfo(WithOdtSuffix(path)).absoluteFilePath();
    }
    // Written to a temporary file that replaces the old one only when it is complete.
    // (The writer closes its device itself, so it writes into memory first.)
    QBuffer odf;
    odf.open(QIODevice::WriteOnly);
    QTextDocumentWriter writer(&odf, "odf");
    QSaveFile file(path);
    // The order matters: the target is opened only after the conversion to memory succeeded, and
    // commit replaces the old file only after all bytes were accepted. If a step fails, the rest
    // is skipped and QSaveFile discards its temporary file.
    const bool written = writer.write(d.edit->document()) && file.open(QIODevice::WriteOnly) &&
                         file.write(odf.data()) == odf.data().size() && file.commit();
    if (!written) {
        platform::MessageBox(this,
                             QStringLiteral("Das Dokument kann nicht unter %1 gespeichert werden.").arg(path),
                             windowTitle(), platform::MessageButtons::Ok, platform::MessageIcon::Error);
        return false;
    }
    d.path = path;
    d.edit->document()->setModified(false);
    // Needed besides the modification signal, which is not sent when an unchanged document is
    // saved under a new name.
    UpdateTitles();
    return true;
}

// Asks and possibly saves, but closes nothing. After "Yes" the result is that of the save, so
// cancelling the file name dialog also keeps the document open.
bool WordProcessorWindow::MayClose(int index)
{
    FinishEdit(); // the document counts as changed only once its open edit block has ended
    const Document& d = documents_.at(static_cast<size_t>(index));
    if (!d.edit->document()->isModified())
        return true;
    const platform::MessageResult r = platform::MessageBox(
        this,
        QStringLiteral("Das Dokument %1 wurde geändert. Änderungen speichern?").arg(DocumentName(index)),
        windowTitle(), platform::MessageButtons::YesNoCancel, platform::MessageIcon::Question);
    if (r == platform::MessageResult::Cancel)
        return false;
    return r == platform::MessageResult::No || SaveDocument(index, false);
}

void WordProcessorWindow::CloseDocument(int index)
{
    // Must come before the erase: FinishEdit needs the record to end the block, and editing_ would
    // otherwise keep pointing to a deleted editor.
    FinishEdit();
    QTextEdit* edit = documents_.at(static_cast<size_t>(index)).edit;
    // The record goes before the tab, because removeTab can trigger UpdateTitles through
    // currentChanged, which pairs records and tabs by index.
    documents_.erase(documents_.begin() + index);
    tabs_->removeTab(index);
    // removeTab takes the page out of the tab widget without deleting it.
    delete edit;
    UpdateTitles();
}

void WordProcessorWindow::closeEvent(QCloseEvent* event)
{
    // Documents are only asked about, not closed, so a cancel part way leaves every tab open;
    // those saved before it stay saved.
    for (int i = DocumentCount() - 1; i >= 0; --i) {
        if (!MayClose(i)) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

void WordProcessorWindow::UpdateTitles()
{
    for (int i = 0; i < DocumentCount(); ++i) {
        const Document& d = documents_[static_cast<size_t>(i)];
        QString title = d.path.isEmpty() ? d.unnamed : QFileInfo(d.path).fileName();
        if (d.edit->document()->isModified())
            title += QStringLiteral(" *");
        tabs_->setTabText(i, title);
        tabs_->setTabToolTip(i, DocumentName(i));
    }
    const int current = CurrentDocument();
    // Built from the tab text set just above, so the window title carries the same " *" mark.
    setWindowTitle(current < 0 ? QStringLiteral("wordproc")
                               : QStringLiteral("%1 - wordproc").arg(tabs_->tabText(current)));
}

void WordProcessorWindow::Print()
{
    FinishEdit();
    Document* d = Current();
    if (!d)
        return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Drucken"));
    if (dialog.exec() == QDialog::Accepted)
        d->edit->document()->print(&printer);
}

// Carries out one command and returns its answer. The first switch holds commands that need no
// current document or handle its absence themselves; the second rejects unknown numbers; the third
// changes the current document's record or text.
WordAnswer WordProcessorWindow::Execute(const WordRequest& r)
{
    using namespace platform;
    const int16_t command = r.Command;

    // Command is a signed 16-bit value, so numbers above 32767 arrive negative: 32812 is held as
    // -32724. The cast restores the number for the case labels.
    switch (static_cast<uint16_t>(command)) {
    case 32812: // reachability
        return Code(kWordDone);
    case 32826: { // document count
        WordAnswer a;
        // The count is returned only if the caller asked for a Long; otherwise the result stays as
        // WordAnswer sets it up.
        if (r.ResultType == WordValueType::Long) {
            a.Result.Type = WordValueType::Long;
            a.Result.Integer = DocumentCount();
        }
        return a;
    }
    case 32827: { // document name
        if (!ArgIs(r, 0, WordValueType::Long))
            return Code(kWordBadMessage);
        const int k = r.Args[0].Integer;
        if (k < 1 || k > DocumentCount())
            return Code(kWordCommandFailed);
        WordAnswer a;
        // The text is cut to one byte less than the buffer, after conversion to single-byte
        // characters: a size of 10 gives at most 9. Size 0 is excluded because the unsigned
        // subtraction would wrap and cut nothing.
        if (r.ResultType == WordValueType::Text && r.ResultBufferSize > 0) {
            a.Result.Type = WordValueType::Text;
            a.Result.Text =
                Utf8ToCp1252(DocumentName(k - 1).toStdString()).substr(0, r.ResultBufferSize - 1u);
        }
        return a;
    }
    case 32990: { // choose document
        if (!ArgIs(r, 0, WordValueType::Long))
            return Code(kWordBadMessage);
        const int k = r.Args[0].Integer;
        if (k < 1 || k > DocumentCount())
            return Code(kWordCommandFailed);
        FinishEdit();
        tabs_->setCurrentIndex(k - 1);
        return Code(kWordDone);
    }
    case 301:
        NewDocument();
        return Code(kWordDone);
    case 83: {
        const int i = CurrentDocument();
        return Code(i >= 0 && SaveDocument(i, false) ? kWordDone : kWordCommandFailed);
    }
    default:
        break;
    }

    // The rest work on the chosen document.
    switch (static_cast<uint16_t>(command)) {
    case 32892:
    case 32893:
    case 32833:
    case 32786:
    case 32787:
    case 159:
    case 32839:
    case 32840:
    case 32841:
    case 32842:
    case 32846:
        break;
    default:
        return Code(kWordUnknownCommand);
    }
    Document* d = Current();
    if (!d)
        return Code(kWordCommandFailed);
    // A command that fails its argument check below leaves this block open; the timer ends it.
    BeginEdit(*d);
    // A reference into the record: changes last for later insertions and leave text already
    // inserted as it is.
    QTextCharFormat& f = d->format;
    switch (static_cast<uint16_t>(command)) {
    case 32892: // font name
        if (!ArgIs(r, 0, WordValueType::Text))
            return Code(kWordBadMessage);
        {
            // Both properties: the OpenDocument writer saves the single family.
            const QString family = QString::fromStdString(Cp1252ToUtf8(r.Args[0].Text));
            f.setProperty(QTextFormat::FontFamily, family);
            f.setFontFamilies({family});
        }
        break;
    case 32893: { // font size
        if (!ArgIs(r, 0, WordValueType::Long))
            return Code(kWordBadMessage);
        const int points = r.Args[0].Integer;
        // Checked before the format is touched, so 0 or 1639 fails and the former size stays in
        // force.
        if (points < 1 || points > 1638)
            return Code(kWordCommandFailed);
        f.setFontPointSize(points);
        break;
    }
    case 32833:
        d->insertion.movePosition(QTextCursor::End);
        break;
    case 32786: // insert text
        if (!ArgIs(r, 0, WordValueType::Text))
            return Code(kWordBadMessage);
        // Inserting moves the cursor behind the new text, so successive commands append in order.
        d->insertion.insertText(InsertableText(r.Args[0].Text), f);
        break;
    case 32787: // new paragraph
        // The fresh block format keeps the new paragraph from inheriting the page break of the one
        // before it.
        d->insertion.insertBlock(QTextBlockFormat(), f);
        break;
    case 159: { // page break: the next paragraph begins a page
        QTextBlockFormat block;
        block.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        d->insertion.insertBlock(block, f);
        break;
    }
    case 32839: { // colour
        if (!ArgIs(r, 0, WordValueType::Long))
            return Code(kWordBadMessage);
        const int colour = r.Args[0].Integer;
        // This check keeps the index in WordColour within its array.
        if (colour < 1 || colour > 16)
            return Code(kWordCommandFailed);
        f.setForeground(WordColour(colour));
        break;
    }
    case 32840:
        // Any weight above normal counts as bold, so the switch goes back to normal from there; an
        // unset weight reads as normal and becomes bold.
        f.setFontWeight(f.fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
        break;
    case 32841:
        f.setFontItalic(!f.fontItalic());
        break;
    case 32842:
        f.setFontCapitalization(f.fontCapitalization() == QFont::SmallCaps ? QFont::MixedCase
                                                                           : QFont::SmallCaps);
        break;
    case 32846:
        f.setFontUnderline(!f.fontUnderline());
        break;
    default:
        break;
    }
    return Code(kWordDone);
}

/*
 * Lets the user pick a directory and a file name, creates an empty literature table there and
 * registers it. The constructor builds the widgets and links the two lists, so that a file chosen
 * in the list lands in the name field. OKBtnClick then does the work in a fixed order: it checks
 * the name, refuses files already in use, asks before replacing another one, creates the table and
 * only then changes the settings. The global Settings must exist by the time OK is clicked.
 * Failures while the table is made arrive as engine::Error and are turned into a plain false.
 */
#include "common/dbneu.h"

#include "common/filelists.h"
#include "common/literaturetable.h"
#include "common/settings.h"
#include "engine/error.h"
#include "engine/session.h"
#include "platform/caret.h"
#include "platform/codepage.h"
#include "platform/entertab.h"
#include "platform/formgeometry.h"
#include "platform/helpviewer.h"
#include "platform/hints.h"
#include "platform/ldtable.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "platform/waitcursor.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

namespace {

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

constexpr int kMaxAlias = 50;

std::string Std(const QString& s)
{
    return s.toStdString();
}

// The file a path names on disk (found case-blind), canonical; "" when there is none.
QString ExistingFile(const QString& path)
{
    if (path.isEmpty())
        return QString();
    // The canonical path resolves symbolic links and "..", so two spellings of one file compare
    // equal.
    QFileInfo info(QString::fromStdString(platform::ResolveCaseBlind(Std(path))));
    return info.isFile() ? info.canonicalFilePath() : QString();
}

void ErrorBox(QWidget* owner, const QString& text)
{
    platform::MessageBox(owner, text, QStringLiteral("Fehler"), MessageButtons::Ok, MessageIcon::Error);
}

} // namespace

bool IsValidDatabaseName(const QString& name)
{
    // Twelve is the length of a full DOS name: 8 characters, the dot and 3 more.
    if (name.isEmpty() || name.size() > 12)
        return false;
    if (name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')) || name.contains(QLatin1Char('/')))
        return false;
    // The first dot decides. "neu.dbf" has it at 3 and 7 - 3 - 1 = 3 characters after it, so it
    // passes; "a.b.dbf" has it at 1 and 5 characters after it, so it is refused.
    int dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return true;
    return name.contains(QStringLiteral(".dbf")) && dot >= 1 && dot <= 8 && name.size() - dot - 1 <= 3;
}

QString NewDatabasePath(const QString& dir, const QString& name)
{
    // The test is case-sensitive, so the name must be lower-cased already: "NEU.DBF" would become
    // "NEU.DBF.dbf".
    QString file = name.contains(QStringLiteral(".dbf")) ? name : name + QStringLiteral(".dbf");
    return QString::fromStdString(platform::JoinPath(Std(dir), Std(file)));
}

Tneue_db::Tneue_db(QWidget* owner, engine::Session& session, const QFont* dialogFont)
    : QDialog(owner), LDTable1(std::make_unique<TLDTable>(session)), session_(session)
{
    setWindowTitle(QStringLiteral("Neue Karto - Datenbank anlegen:"));
    platform::SetClientSize(this, 516, 313);
    if (dialogFont)
        platform::ApplyDialogFont(this, *dialogFont);
    else
        setFont(platform::PixelFont(QStringLiteral("Arial"), 12));

    Label1 = platform::Place<QLabel>(this, {8, 8, 190, 16}, QStringLiteral("Karto - &Datenbanken:"));
    Db_Name = platform::Place<QLineEdit>(this, {8, 26, 190, 24});
    FileListBox1 = platform::Place<TFileListBox>(this, {8, 56, 190, 188});
    Label2 = platform::Place<QLabel>(this, {210, 8, 190, 16}, QStringLiteral("In &Verzeichnis:"));
    DirLabel = platform::Place<QLabel>(this, {210, 30, 190, 16});
    DirectoryListBox1 = platform::Place<TDirectoryListBox>(this, {210, 56, 190, 188});
    Label3 = platform::Place<QLabel>(this, {8, 256, 190, 16}, QStringLiteral("Aliasname: "));
    Aliasedit = platform::Place<QLineEdit>(this, {8, 276, 392, 24});
    OKBtn = platform::MakeStdButton(this, platform::StdButton::Ok, {416, 26, 92, 27},
                                    QStringLiteral("Einstellungen speichern und Ende"), false);
    CancelBtn = platform::MakeStdButton(this, platform::StdButton::Cancel, {416, 60, 92, 27},
                                        QStringLiteral("Einstellungen verwerfen und Ende"));
    HelpBtn = platform::MakeStdButton(this, platform::StdButton::Help, {416, 94, 92, 27},
                                      QStringLiteral("Hilfe erhalten"));

    // The "&" letters of Label1 and Label2 move the focus to these buddies: Alt+D to the name
    // field, Alt+V to the directory list.
    Label1->setBuddy(Db_Name);
    Label2->setBuddy(DirectoryListBox1);
    Label3->setBuddy(Aliasedit);
    if (dialogFont) {
        for (QLabel* label : {Label1, Label2, Label3}) {
            // Changing a copy of the label's own font keeps its family and size and alters only
            // the weight.
            QFont bold = label->font();
            bold.setBold(true);
            label->setFont(bold);
        }
        platform::SetShowHint(this, Settings && Settings->ShowHints != 0);
    }
    platform::SetHint(FileListBox1, QStringLiteral("Karto-Datenbanken im Dbase-Format"));
    platform::SetHint(DirectoryListBox1, QStringLiteral("Verzeichnisse des aktuellen Laufwerks"));
    platform::SetHint(Aliasedit, QStringLiteral("Den Aliasnamen bearbeiten Sie hier"));
    platform::SetHelpContext(this, kHelpContext);

    // This is only a pattern to start from. Its "*" fails the name check, so OK refuses it until a
    // real name is entered.
    Db_Name->setText(QStringLiteral("*.dbf"));
    Aliasedit->setMaxLength(kMaxAlias);
    RestrictToCp1252(Db_Name);
    RestrictToCp1252(Aliasedit);
    platform::BlockCaret::AttachAll(this);
    platform::InstallEnterToNextField(this);

    // The file list reports an empty name each time it is refilled. Ignoring that keeps what the
    // user typed when the directory changes.
    connect(FileListBox1, &TFileListBox::FileChanged, this, [this](const QString& name) {
        if (!name.isEmpty())
            Db_Name->setText(name);
    });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    // Fills both lists at once, so the widgets and the FileChanged connection have to be there
    // first.
    LinkDirectoryAndFiles(DirectoryListBox1, DirLabel, FileListBox1);

    platform::CentreOnScreen(this);
}

// Defined here because the header only declares TLDTable, and unique_ptr needs the complete type
// to delete it.
Tneue_db::~Tneue_db() = default;

QString Tneue_db::ProtectedFileMessage(const QString& path) const
{
    // Files are compared, not the text of paths. When nothing exists at the path, nothing can be
    // overwritten and there is nothing to refuse.
    QString target = ExistingFile(path);
    if (target.isEmpty() || !Settings)
        return QString();
    // Databases are numbered from 1 to DbCount, while the reference slots below start at 0. An
    // entry whose file is missing gives an empty string, which can't equal the non-empty target.
    for (int i = 1; i <= Settings->DbCount; ++i) {
        if (ExistingFile(Settings->DbPaths[i]) == target)
            return QStringLiteral("Die Datei ") + path +
                   QStringLiteral(" gehört zur eingebundenen Datenbank \"") + Settings->DbNames[i] +
                   QStringLiteral("\" und wird nicht überschrieben.");
    }
    for (int slot = 0; slot < kReferenceSlots; ++slot) {
        if (ExistingFile(Settings->RefTablePaths[slot]) == target)
            return QStringLiteral("Die Datei ") + path +
                   QStringLiteral(" ist eine Referenztabelle von Karto und wird nicht überschrieben.");
    }
    return QString();
}

bool Tneue_db::CreateDatabase(const QString& path)
{
    // Has to be found out before CreateTable runs; afterwards a file at the path no longer tells
    // whose it is.
    bool existed = !ExistingFile(path).isEmpty();
    LDTable1->Close();
    LDTable1->SetTableName(Std(path));
    SetLiteratureLayout(*LDTable1);
    // Draws the dialog at once, since creating the table keeps the event loop from doing it.
    repaint();
    try {
        LDTable1->CreateTable();
        // Opening the new table tests that it can be used; an engine::Error here counts as a
        // failed creation, too.
        LDTable1->Open();
        LDTable1->Close();
        return true;
    } catch (const engine::Error&) {
        LDTable1->Close();
        // A table half made by this call goes again; a file that was there before is left alone.
        if (!existed && !ExistingFile(path).isEmpty()) {
            // A failure to delete is swallowed, because the caller learns of the failed creation
            // from the false below.
            try {
                session_.DeleteTable(Std(path));
            } catch (const engine::Error&) {
            }
        }
        return false;
    }
}

void Tneue_db::OKBtnClick()
{
    // Cleared first, so that every early return leaves the results empty, even after an earlier
    // attempt.
    DbPfad = QString();
    DbAlias = QString();
    // Held in an optional so that it can be ended before each message box and started again after
    // the question; a return ends it in any case.
    std::optional<platform::WaitCursor> wait(std::in_place);
    if (Settings->DbCount >= kMaxDatabases) {
        wait.reset();
        ErrorBox(this, QStringLiteral("Es sind bereits %1 Datenbanken im System eingebunden. Entfernen Sie "
                                      "zuerst eine Datenbank im Datenbankmanager.")
                           .arg(kMaxDatabases));
        // reject() closes the dialog, since no other name would help here. The refusals below that
        // merely return leave it open for another try.
        reject();
        return;
    }
    // Lower-casing comes before the checks, which look for ".dbf" in small letters only: "NEU.DBF"
    // is taken as "neu.dbf".
    QString name = QString::fromStdString(platform::AnsiLower(Std(Db_Name->text())));
    Db_Name->setText(name);
    if (!IsValidDatabaseName(name)) {
        wait.reset();
        ErrorBox(this, QStringLiteral("Ungültiger Dateiname: >") + name + QStringLiteral("<."));
        return;
    }
    if (!name.contains(QStringLiteral(".dbf"))) {
        name += QStringLiteral(".dbf");
        Db_Name->setText(name);
    }
    QString path = NewDatabasePath(DirectoryListBox1->Directory(), name);
    // The validator covers only what is typed into the field. The chosen directory can still hold
    // characters outside code page 1252, so the whole path is tested.
    if (!platform::FitsCp1252(Std(path))) {
        wait.reset();
        ErrorBox(this, QStringLiteral("Ungültiger Dateiname: >") + path + QStringLiteral("<."));
        return;
    }
    // Comes before the overwrite question, so that a Yes there can't replace a registered database
    // or a reference table.
    if (QString refusal = ProtectedFileMessage(path); !refusal.isEmpty()) {
        wait.reset();
        ErrorBox(this, refusal);
        return;
    }
    if (!ExistingFile(path).isEmpty()) {
        wait.reset();
        MessageResult answer = platform::MessageBox(
            this, QStringLiteral("Die Datei ") + path + QStringLiteral(" existiert bereits. Überschreiben?"),
            QStringLiteral("Bestätigen"), MessageButtons::YesNo, MessageIcon::Question);
        if (answer != MessageResult::Yes)
            return;
        wait.emplace();
    }
    if (!CreateDatabase(path)) {
        wait.reset();
        platform::MessageBox(this, QStringLiteral("Datenbank konnte nicht korrekt angelegt werden !"),
                             QStringLiteral("Information"), MessageButtons::Ok, MessageIcon::Information);
        reject();
        return;
    }
    wait.reset();
    // The registry is touched only now that the table exists. The entry goes into Settings before
    // the section is written.
    Settings->AddDatabase(path, Aliasedit->text());
    WriteIniSection(QStringLiteral("Datenbanken"));
    DbPfad = path;
    // Read back from Settings instead of the edit field, so that the caller gets the name as
    // registered.
    DbAlias = Settings->DbNames[Settings->DbCount];
    accept();
}

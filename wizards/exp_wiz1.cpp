/*
 * Drives a three-page dialog that copies the records of datatable into a new table and, on
 * request, fills two side tables. Next on page 0 checks the typed name, creates and opens LDTable1
 * and prepares page 1; Next on page 1 shows page 2, which runs the whole export before the click
 * returns. The work is done by job_, which exists only once OpenSource has opened the source. The
 * flags running_ and finished_ decide what the buttons, Escape and closing may do. The export runs
 * in the GUI thread, so the display and the stop button live through the hooks handed to job_.
 */
#include "wizards/exp_wiz1.h"

#include "common/filelists.h"
#include "common/settings.h"
#include "platform/errorbox.h"
#include "platform/formgeometry.h"
#include "platform/ldtable.h"
#include "platform/messagebox.h"
#include "platform/waitcursor.h"
#include "wizards/wizardpicture.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

namespace {

using platform::Place;

// Indexed with the page number of Notebook1, so the entries must follow the order in which
// BuildPages adds the pages. The texts are read back with fromUtf8 because of the umlauts
// elsewhere in the source encoding.
const char* const kCaptions[] = {"Exportassistent: Neue Exportdatei festlegen",
                                 "Exportassistent: Optionen einstellen",
                                 "Exportassistent: Exportieren der Daten"};

// The font is changed on a copy and set back, because a widget's own font cannot be edited in
// place.
QLabel* Caption(QWidget* page, platform::Geometry g, const QString& text, bool bold = false)
{
    auto* l = Place<QLabel>(page, g, text);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

QLabel* PageTitle(QWidget* page, const QString& text)
{
    // Caption has already made the font bold, so the copy taken below keeps that and only the size
    // is changed.
    auto* l = Caption(page, {0, 0, 430, 24}, text, true);
    QFont f = l->font();
    f.setPixelSize(16);
    l->setFont(f);
    return l;
}

} // namespace

TExp_wiz_main::TExp_wiz_main(QWidget* owner, engine::Session& session)
    : QDialog(owner), datatable(std::make_unique<TTable>(session)),
      LDTable1(std::make_unique<TLDTable>(session)), session_(session)
{
    platform::WaitCursor wait;
    setObjectName(QStringLiteral("Exp_wiz_main"));
    // CustomizeWindowHint with just the title hint leaves out the close button of the title bar. A
    // close request from the window system can still arrive and is handled in closeEvent.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Karto: Stammdaten exportieren ..."));
    platform::SetClientSize(this, 622, 402);
    setFont(platform::PixelFont(QStringLiteral("Arial"), 12));

    Image1 = PlaceWizardPicture(this, QRect(8, 8, 164, 344), QStringLiteral("Export"));
    Notebook1 = Place<QStackedWidget>(this, {182, 8, 432, 344});

    BitBtn2 = Place<QPushButton>(this, {302, 364, 96, 30}, QStringLiteral("&Zurück"));
    BitBtn1 = Place<QPushButton>(this, {406, 364, 96, 30}, QStringLiteral("&Weiter"));
    // Right to left puts the arrow behind the text; MakeOkButton turns this round again for the OK
    // icon.
    BitBtn1->setLayoutDirection(Qt::RightToLeft);
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    BitBtn1->setDefault(true);
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    // Page 0 has no page before it. ShowPage and BitBtn2Click keep the button hidden there and
    // show it on the others.
    BitBtn2->hide();
    BitBtn3 = Place<QPushButton>(this, {518, 364, 96, 30}, QStringLiteral("&Abbruch"));
    BitBtn3->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    BuildPages();
    connect(BitBtn1, &QPushButton::clicked, this, &TExp_wiz_main::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TExp_wiz_main::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TExp_wiz_main::BitBtn3Click);

    Label3->setText(QStringLiteral("Exportiert in eine Karto-Datenbank ohne Indizes."));
    Notebook1->setCurrentIndex(0);
    // The list boxes and the label are created in BuildPages, so they can be linked only after it
    // has run.
    LinkDirectoryAndFiles(DirectoryListBox1, Label2, FileListBox1);
    platform::CentreOnScreen(this);
}

TExp_wiz_main::~TExp_wiz_main()
{
    // FormClose: the source is closed and the settings buffers released.
    job_.reset();
    LDTable1->Close();
    datatable->Close();
    FreeSettingsBuffers();
}

void TExp_wiz_main::BuildPages()
{
    auto* p0 = new QWidget;
    PageTitle(p0, QStringLiteral("Exportdatei wählen"));
    Caption(p0, {0, 32, 200, 16}, QStringLiteral("Datei:"), true)
        ->setBuddy(Edit1 = Place<QLineEdit>(p0, {0, 50, 200, 24}));
    // A pattern, not a file name: BitBtn1Click refuses a text that starts with '*', so the user
    // has to replace it or pick a file.
    Edit1->setText(QStringLiteral("*.dbf"));
    RestrictToCp1252(Edit1);
    FileListBox1 = Place<TFileListBox>(p0, {0, 80, 200, 150});
    Label2 = Caption(p0, {212, 32, 220, 16}, QString(), true);
    DirectoryListBox1 = Place<TDirectoryListBox>(p0, {212, 50, 220, 180});
    FilterComboBox1 = Place<QComboBox>(p0, {0, 244, 200, 24});
    FilterComboBox1->addItem(QStringLiteral("Karto für Windows"));
    auto* hint = Place<QGroupBox>(p0, {212, 238, 220, 96}, QStringLiteral("Hinweis für Dateiformat:"));
    Label3 = Place<QLabel>(hint, {8, 18, 204, 74});
    Label3->setWordWrap(true);
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // An empty name, as when no file is selected, is ignored so that it does not wipe out what the
    // user has typed.
    connect(FileListBox1, &TFileListBox::FileChanged, this, [this](const QString& name) {
        if (!name.isEmpty())
            Edit1->setText(name);
    });
    Notebook1->addWidget(p0);

    auto* p1 = new QWidget;
    PageTitle(p1, QStringLiteral("Einstellungen zum Export"));
    Label4 = Place<QLabel>(p1, {0, 36, 432, 80});
    Label4->setWordWrap(true);
    Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    CheckBox1 = Place<QCheckBox>(p1, {0, 128, 432, 20}, QString());
    Edit2 = Place<QLineEdit>(p1, {20, 152, 372, 24});
    BitBtn6 = Place<QPushButton>(p1, {400, 150, 32, 28});
    BitBtn6->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    CheckBox2 = Place<QCheckBox>(p1, {0, 200, 432, 20}, QString());
    Edit3 = Place<QLineEdit>(p1, {20, 224, 372, 24});
    BitBtn7 = Place<QPushButton>(p1, {400, 222, 32, 28});
    BitBtn7->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    // The directories can be changed only through the buttons beside them, which put in existing
    // directories.
    for (QLineEdit* e : {Edit2, Edit3})
        e->setReadOnly(true);
    // Connected to clicked, which setChecked does not emit. Code that sets the boxes itself must
    // call the handlers, as BitBtn1Click does.
    connect(CheckBox1, &QCheckBox::clicked, this, &TExp_wiz_main::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::clicked, this, &TExp_wiz_main::CheckBox2Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TExp_wiz_main::BitBtn6Click);
    connect(BitBtn7, &QPushButton::clicked, this, &TExp_wiz_main::BitBtn7Click);
    Notebook1->addWidget(p1);

    auto* p2 = new QWidget;
    PageTitle(p2, QStringLiteral("Stammdatensätze exportieren"));
    Caption(p2, {0, 36, 100, 16}, QStringLiteral("Exportdatei:"), true);
    Label21 = Place<QLabel>(p2, {104, 36, 328, 16});
    Caption(p2, {0, 56, 100, 16}, QStringLiteral("Exportformat"), true);
    Label20 = Place<QLabel>(p2, {104, 56, 328, 16});
    Label25 = Place<QLabel>(p2, {0, 88, 432, 64},
                            QStringLiteral("Karto exportiert jetzt die Daten in das gewünschte Format. "));
    Label25->setWordWrap(true);
    Label25->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Caption(p2, {0, 164, 200, 16}, QStringLiteral("Exportierte Datensätze: "));
    Label24 = Place<QLabel>(p2, {204, 164, 100, 16}, QStringLiteral("0"));
    BitBtn5 = Place<QPushButton>(p2, {0, 200, 432, 40}, QStringLiteral("Export abbrechen"));
    BitBtn5->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
    Gauge1 = Place<QProgressBar>(p2, {0, 256, 432, 24});
    // Matches the whole percentages from 0 to 100 that the Progress hook delivers.
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->setAlignment(Qt::AlignCenter);
    QFont bold = Gauge1->font();
    bold.setBold(true);
    Gauge1->setFont(bold);
    connect(BitBtn5, &QPushButton::clicked, this, &TExp_wiz_main::BitBtn5Click);
    Notebook1->addWidget(p2);
}

// Opens the source and only then builds job_ on it, so a non-null job_ means that the source could
// be opened. After a failure job_ stays null and BitBtn1Click tries again.
bool TExp_wiz_main::OpenSource()
{
    try {
        datatable->Open();
    } catch (const std::exception& e) {
        platform::ErrorBox(this, QStringLiteral("Die Datenbank kann nicht geöffnet werden: ") +
                                     QString::fromUtf8(e.what()));
        return false;
    }
    job_ = std::make_unique<ExportJob>(session_, *datatable, QString::fromStdString(datatable->TableName()));
    return true;
}

void TExp_wiz_main::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once; the flag limits the set-up to the first time, so a
    // directory chosen later is not reset.
    if (!activated_) {
        activated_ = true;
        // The program directory is known only now (the entry sets it after the form's creation).
        DirectoryListBox1->SetDirectory(StartDirectory());
        // If the source cannot be opened, done() is queued and not called here, so the dialog
        // finishes being shown before it is closed from the event loop.
        if (!datatable->Active() && !OpenSource())
            QMetaObject::invokeMethod(
                this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
    }
}

// Refuses to close during an export, since RunExport is still on the stack and uses the widgets.
// Otherwise QDialog::closeEvent goes on to reject(), so the rule there holds for closing as well.
void TExp_wiz_main::closeEvent(QCloseEvent* event)
{
    if (running_)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// Reached by Escape too. BitBtn3 stays disabled once RunExport has started, so after the export
// the dialog can no longer be rejected and ends through the OK button with Accepted.
void TExp_wiz_main::reject()
{
    if (!running_ && BitBtn3->isEnabled())
        QDialog::reject();
}

void TExp_wiz_main::CheckBox1Click()
{
    Edit2->setEnabled(CheckBox1->isChecked());
    BitBtn6->setEnabled(CheckBox1->isChecked());
}

void TExp_wiz_main::CheckBox2Click()
{
    Edit3->setEnabled(CheckBox2->isChecked());
    BitBtn7->setEnabled(CheckBox2->isChecked());
}

void TExp_wiz_main::BitBtn6Click()
{
    const QString dir =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Verzeichnis wählen"), Edit2->text());
    // The result is empty when the user cancels; the directory shown before then stays.
    if (!dir.isEmpty())
        Edit2->setText(dir);
}

void TExp_wiz_main::BitBtn7Click()
{
    const QString dir =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Verzeichnis wählen"), Edit3->text());
    if (!dir.isEmpty())
        Edit3->setText(dir);
}

// Only raises a flag. The loops in ExportJob test it before each record, and the click gets
// through because their ProcessMessages hook runs the event queue. Each run resets the flag at its
// start, so a click ends just the table being written.
void TExp_wiz_main::BitBtn5Click()
{
    if (job_)
        job_->AbortRequested = 1;
}

void TExp_wiz_main::BitBtn3Click()
{
    if (!running_)
        done(QDialog::Rejected);
}

// An absolute path is taken as typed, a plain name goes into the chosen directory: with the
// directory /data, neu.dbf gives /data/neu.dbf, while /tmp/neu.dbf stays as it is. Empty names and
// patterns are sorted out by BitBtn1Click beforehand.
QString TExp_wiz_main::ExportPath() const
{
    const QString typed = Edit1->text().trimmed();
    if (QDir::isAbsolutePath(typed))
        return typed;
    return JoinDirectory(DirectoryListBox1->Directory(), typed);
}

// Two steps: a file that RefusalFor reports as in use is turned down without a choice, any other
// existing file may be replaced if the user says yes. A path with no file passes without a
// question. It uses job_ unchecked, so callers must have one.
bool TExp_wiz_main::MayReplace(const QString& path)
{
    if (const QString refusal = job_->RefusalFor(path); !refusal.isEmpty()) {
        platform::ErrorBox(this, refusal);
        return false;
    }
    if (ExistingTableFile(path).isEmpty())
        return true;
    return platform::MessageBox(this, QStringLiteral("Datei existiert bereits. Überschreiben?"),
                                QStringLiteral("Bestätigen"), platform::MessageButtons::YesNo,
                                platform::MessageIcon::Question) == platform::MessageResult::Yes;
}

// For page 2 this returns only when the export is over, because RunExport is called directly.
void TExp_wiz_main::ShowPage(int page)
{
    Notebook1->setCurrentIndex(page);
    BitBtn2->setVisible(page != 0);
    BitBtn2->setEnabled(page != 0);
    if (page == 2)
        RunExport();
}

void TExp_wiz_main::BitBtn1Click()
{
    const int page = Notebook1->currentIndex();
    setWindowTitle(QString::fromUtf8(kCaptions[page]));
    // Tested before the page number: after the export the same button is the OK button and page 2
    // is still showing.
    if (finished_) {
        done(QDialog::Accepted);
        return;
    }
    if (page == 1) {
        ShowPage(2);
        return;
    }
    // On page 2 the button has no task until finished_ is set.
    if (page != 0)
        return;
    const QString typed = Edit1->text().trimmed();
    if (typed.isEmpty() || typed.startsWith(QLatin1Char('*'))) {
        platform::ErrorBox(this,
                           QStringLiteral("Wie wär`s, wenn Sie erst mal einen Dateinamen angeben würden?"));
        return;
    }
    // MayReplace below needs job_, so the source is opened here if that has not been done yet.
    if (!job_ && !OpenSource())
        return;
    QString path = ExportPath();
    if (!MayReplace(path))
        return;
    // The file asked about is the one replaced, whatever the letter case typed.
    if (const QString existing = ExistingTableFile(path); !existing.isEmpty())
        path = existing;
    // The table is created on leaving page 0, so a bad path or a full disk shows up before any
    // options are set. After going back, the next click asks about the file made here and creates
    // it anew.
    try {
        // Lives only inside the try block, so it is gone before the error box in the handler
        // opens.
        platform::WaitCursor wait;
        CreateExportTable(*LDTable1, path);
        LDTable1->Open();
    } catch (const std::exception&) {
        platform::ErrorBox(this,
                           QStringLiteral("Datenbank konnte nicht erstellt werden: prüfen Sie den freien "
                                          "Plattenspeicher."));
        done(QDialog::Rejected);
        return;
    }
    Label4->setText(QStringLiteral(
        "Karto kann für Exportdateien im eigenen Format auch gleich Datenbanken mit den jeweils benötigten "
        "erweiterten Informationen für die Felder Zeitschrift und Verlag erstellen. Lesen Sie dazu den Text "
        "in der "
        "Hilfe (F1)."));
    CheckBox1->setText(QStringLiteral("Datenbank mit erw. Zeitschrifteninfos erstellen im Verzeichnis:"));
    CheckBox1->setChecked(false);
    CheckBox2->setText(QStringLiteral("Datenbank mit erw. Verlagsinfos erstellen im Verzeichnis:"));
    CheckBox2->setChecked(false);
    // The side tables go beside the export table by default.
    const QString exportDir = QFileInfo(path).absolutePath();
    Edit2->setText(exportDir);
    Edit3->setText(exportDir);
    // Brings the fields and buttons in line with the cleared boxes, as setChecked above does not
    // trigger the handlers.
    CheckBox1Click();
    CheckBox2Click();
    ShowPage(1);
}

// In effect this leads from page 1 to page 0, since on page 2 either running_ or finished_ holds
// it back. LDTable1 stays open meanwhile; CreateExportTable closes it before the next attempt.
void TExp_wiz_main::BitBtn2Click()
{
    const int page = Notebook1->currentIndex();
    if (page == 0 || running_ || finished_)
        return;
    Notebook1->setCurrentIndex(page - 1);
    BitBtn2->setVisible(page - 1 != 0);
    BitBtn2->setEnabled(page - 1 != 0);
}

void TExp_wiz_main::MakeOkButton()
{
    finished_ = true;
    BitBtn1->setEnabled(true);
    BitBtn1->setText(QStringLiteral("OK"));
    BitBtn1->setLayoutDirection(Qt::LeftToRight);
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
}

// Runs the main export and then the ticked side tables in one go. Because the hooks process events
// in between, running_ and the disabled buttons must be set first, or a click could start a second
// run or leave the page.
void TExp_wiz_main::RunExport()
{
    running_ = true;
    BitBtn1->setEnabled(false);
    BitBtn2->setEnabled(false);
    BitBtn3->setEnabled(false);
    Label21->setText(Edit1->text());
    Label20->setText(QStringLiteral("Karto für Windows"));
    // Paints at once; ordinary updates would wait until the event loop gets its turn.
    repaint();
    ExportHooks hooks;
    // Both widgets are repainted directly, so the figures move even between two rounds of event
    // processing.
    hooks.Progress = [this](uint64_t shown, int percent) {
        Label24->setText(QString::number(shown));
        Gauge1->setValue(percent);
        Label24->repaint();
        Gauge1->repaint();
    };
    hooks.ProcessMessages = [] { QApplication::processEvents(); };
    const ExportJob::Result r = job_->Export(*LDTable1, hooks);
    // The result can be lower than the last number shown, because records of a chunk that could
    // not be written are taken off again.
    Label24->setText(QString::number(r.Copied));
    LDTable1->Close();
    Gauge1->setValue(100);
    // Set by the stop button and by a failed record alike. The side tables are then left out, but
    // the dialog still ends with OK.
    if (r.Aborted) {
        running_ = false;
        // Records are counted from 1, so 0 means that the user stopped the export and only the
        // message below appears.
        if (r.FailedRecord)
            platform::ErrorBox(this, QStringLiteral("Fehler beim Schreiben der Exportdatei: Befehl ") +
                                         QString::number(r.FailedRecord));
        platform::MessageBox(this, QStringLiteral("Export wurde abgebrochen."), QStringLiteral("Information"),
                             platform::MessageButtons::Ok, platform::MessageIcon::Information);
        BitBtn5->setEnabled(false);
        MakeOkButton();
        return;
    }
    // Pairs each check box with its directory field and kind, so one loop serves both side tables,
    // journals first.
    const struct {
        QCheckBox* box;
        QLineEdit* dir;
        SideTableKind kind;
    } sides[] = {{CheckBox1, Edit2, SideTableKind::Journals}, {CheckBox2, Edit3, SideTableKind::Publishers}};
    for (const auto& side : sides) {
        if (!side.box->isChecked())
            continue;
        const SideTableLayout& layout = SideTable(side.kind);
        const QString path = ExportJob::SideTablePath(side.kind, side.dir->text());
        running_ = false;
        const bool replace = MayReplace(path);
        running_ = true;
        // A refusal or a No skips this side table only; the other one still gets its turn.
        if (!replace)
            continue;
        Label25->setText(QString::fromUtf8(layout.PageText));
        Gauge1->setValue(0);
        Label24->setText(QStringLiteral("0"));
        repaint();
        // The layout's Slot picks the reference table from the settings that belongs to this kind.
        const ExportJob::SideResult s =
            job_->WriteSideTable(side.kind, side.dir->text(), Settings->RefTablePaths[layout.Slot], hooks);
        if (!s.Created)
            platform::ErrorBox(this, QStringLiteral("Fehler bei der Erstellung von ") +
                                         QString::fromLatin1(layout.FileName));
        Label24->setText(QString::number(s.Written));
        Gauge1->setValue(100);
    }
    running_ = false;
    BitBtn5->setEnabled(false);
    MakeOkButton();
    Label25->setText(QStringLiteral(
        "Datensätze wurden exportiert. Bitte klicken Sie auf OK, um den Export zu schließen."));
    // The export loops move the source's own cursor to the end, so it is put back on the first
    // record.
    datatable->First();
}

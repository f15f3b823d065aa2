/*
 * Shows the import as five stacked pages and drives one ImportWizard object through them.
 * BitBtn1Click decides by the current page what "Weiter" does: it analyses the source, then fixes
 * the databases and options, then moves on. ShowPage calls pagechanged, which runs the import on
 * page 3 and the reference update on page 4 inside the same click. Both runs occupy the GUI thread
 * and let events in through a hook, so running_ blocks closing meanwhile. finished_ finally turns
 * the button into the one that closes the dialog.
 */
#include "wizards/imp_wiz1.h"

#include "common/dbneu.h"
#include "common/filelists.h"
#include "common/settings.h"
#include "platform/errorbox.h"
#include "platform/formgeometry.h"
#include "platform/messagebox.h"
#include "platform/waitcursor.h"
#include "wizards/exportjob.h"
#include "wizards/wizardpicture.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

// Read once, in the constructor, so a value has to be set before the dialog is created.
QString WizardProgramDirectory;

namespace {

using platform::Place;

// The position in this list is the filter number handed to Wizard.Analyse and the index into
// kFilterHints, so both lists must keep the same order and length. The upper bound 2 in
// FilterComboBox1Change belongs to them as well.
const char* const kFilterNames[] = {"Karto (alle Versionen)", "Litu 2.0 (DOS)", "Zarvo's Daten"};
const char* const kFilterHints[] = {
    "Importiert Daten aus Karto/Win und Karto/OAIV. Automatische Formaterkennung.",
    "Importiert Literatur- und Zeitschriftendaten aus Litu 2.0. Zum Import der Zeitschriftenartikel muß die "
    "Litu-Datei Zeit.dat nach Zeit.dbf umbenannt werden. Keine Umwandlung des Zeichensatzes notwendig.",
    "Importiert Daten aus den Datenbanken von Zarvo. Automatische Trennung von Schlagworten.",
};
// One caption per page, indexed by the page number that results from the addWidget order in
// BuildPages.
const char* const kCaptions[] = {"Importassistent: Importdatei wählen",
                                 "Importassistent: Importdatei analysieren",
                                 "Importassistent: Zieldatenbank festlegen", "Importassistent: Importieren. ",
                                 "Importassistent: Referenztabellen aktualisieren"};
// Shown when ChosenSourceFile returns "", which is also the case while Edit1 still holds its
// initial "*.dbf".
const char* const kNoFileText = "Wie wär`s, wenn Sie erst mal einen Dateinamen angeben würden?";

// Returns the label so that BuildPages can attach a buddy field to it. font() yields a copy, so
// the changed font has to be set again to take effect.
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

// A label filled at run time. PlainText matters because file names and messages are shown here;
// with Qt's automatic detection, text that looks like markup would be rendered as rich text.
QLabel* Value(QWidget* page, platform::Geometry g)
{
    auto* l = Place<QLabel>(page, g, QString());
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

// The font is taken from the finished caption, so the bold set there survives the change of size.
QLabel* PageTitle(QWidget* page, const QString& text)
{
    auto* l = Caption(page, {0, 0, 430, 24}, text, true);
    QFont f = l->font();
    f.setPixelSize(16);
    l->setFont(f);
    return l;
}

// The range 0 to 100 lets the progress hooks pass their percentages on unchanged.
QProgressBar* Gauge(QWidget* page, platform::Geometry g)
{
    auto* bar = Place<QProgressBar>(page, g);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setAlignment(Qt::AlignCenter);
    QFont f = bar->font();
    f.setBold(true);
    bar->setFont(f);
    return bar;
}

// Used as the ProcessMessages hook of both runs. Without it a click on the stop button would not
// be delivered before the import had ended. It also lets Esc and close events through, which is
// why reject and closeEvent test running_.
void Process()
{
    QApplication::processEvents();
}

} // namespace

// The order matters: BuildPages creates the widgets that the later lines fill, the settings
// buffers must exist before ProgramDir is set or the section is read, and the database lists and
// the log path are taken from Settings after that.
TImp_wiz_main::TImp_wiz_main(QWidget* owner, engine::Session& session)
    : QDialog(owner), Wizard(session), session_(session)
{
    setObjectName(QStringLiteral("Imp_wiz_main"));
    // CustomizeWindowHint with only the title hint leaves the title bar without a close button, so
    // BitBtn3 and Esc are the visible ways out before the import.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Karto: Stammdaten importieren ..."));
    platform::SetClientSize(this, 622, 393);
    setFont(platform::PixelFont(QStringLiteral("Arial"), 12));

    Image1 = PlaceWizardPicture(this, QRect(8, 8, 164, 336), QStringLiteral("Import"));
    Notebook1 = Place<QStackedWidget>(this, {182, 8, 432, 336});

    BitBtn2 = Place<QPushButton>(this, {302, 356, 96, 30}, QStringLiteral("&Zurück"));
    BitBtn1 = Place<QPushButton>(this, {406, 356, 96, 30}, QStringLiteral("&Weiter"));
    BitBtn1->setLayoutDirection(Qt::RightToLeft); // the glyph right of the text
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    BitBtn1->setDefault(true);
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    // Page 0 is not entered through ShowPage at the start, so the back button has to be hidden
    // here.
    BitBtn2->hide();
    BitBtn3 = Place<QPushButton>(this, {518, 356, 96, 30}, QStringLiteral("&Abbruch"));
    BitBtn3->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));

    BuildPages();
    connect(BitBtn1, &QPushButton::clicked, this, &TImp_wiz_main::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TImp_wiz_main::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TImp_wiz_main::BitBtn3Click);

    // Creation: page 0, the settings of the library, the import record, the hint, the lists.
    Notebook1->setCurrentIndex(0);
    AllocSettingsBuffers();
    if (!WizardProgramDirectory.isEmpty())
        Settings->ProgramDir = WizardProgramDirectory;
    ReadIniSection(QStringLiteral("Datenbanken"));
    // BuildPages adds the filter names before it connects currentIndexChanged, so no signal has
    // filled the hint yet.
    FilterComboBox1Change();
    FillDatabaseLists();
    // Entry 0 stands for a new database and entry i for database i. With three registered
    // databases the first one is preselected; with none, the entry for a new one.
    ComboBox1->setCurrentIndex(Settings->DbCount > 0 ? 1 : 0);
    Wizard.TargetDb = static_cast<uint8_t>(ComboBox1->currentIndex());
    ComboBox2->setCurrentIndex(0);
    Wizard.DuplicatesDb = 0;
    Edit2->setText(JoinDirectory(Settings->ProgramDir, QStringLiteral("Import.log")));
    // The check boxes are connected through clicked, which is not emitted for a state set by code,
    // so the dependent fields get their initial enabled state from these two direct calls.
    CheckBox2Click();
    CheckBox3Click();
    LinkDirectoryAndFiles(DirectoryListBox1, Label2, FileListBox1);
    SetCaption(0);
    platform::CentreOnScreen(this);
}

TImp_wiz_main::~TImp_wiz_main()
{
    // FormClose: the settings buffers go with the form.
    FreeSettingsBuffers();
}

// The pages are created without a parent; addWidget makes the stack their owner and gives them
// their index. The order of the addWidget calls therefore fixes the page numbers tested in
// BitBtn1Click, BitBtn2Click and pagechanged.
void TImp_wiz_main::BuildPages()
{
    // Page 0: the source file and its format.
    auto* p0 = new QWidget;
    PageTitle(p0, QStringLiteral("Importdatei wählen"));
    Caption(p0, {0, 32, 200, 16}, QStringLiteral("Datei:"), true)
        ->setBuddy(Edit1 = Place<QLineEdit>(p0, {0, 50, 200, 24}));
    // Only a pattern: ChosenSourceFile treats text starting with "*" as no file.
    Edit1->setText(QStringLiteral("*.dbf"));
    RestrictToCp1252(Edit1);
    FileListBox1 = Place<TFileListBox>(p0, {0, 80, 200, 150});
    Label2 = Caption(p0, {212, 32, 220, 16}, QString(), true);
    DirectoryListBox1 = Place<TDirectoryListBox>(p0, {212, 50, 220, 180});
    FilterComboBox1 = Place<QComboBox>(p0, {0, 244, 200, 24});
    for (const char* name : kFilterNames)
        FilterComboBox1->addItem(QString::fromUtf8(name));
    auto* hint = Place<QGroupBox>(p0, {212, 238, 220, 96}, QStringLiteral("Hinweis für Dateiformat:"));
    Label3 = Place<QLabel>(hint, {8, 18, 204, 74});
    Label3->setWordWrap(true);
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // An empty name is ignored so that a list without a selection does not wipe out what the user
    // typed.
    connect(FileListBox1, &TFileListBox::FileChanged, this, [this](const QString& name) {
        if (!name.isEmpty())
            Edit1->setText(name);
    });
    // A double click acts like "Weiter". BitBtn1Click takes the name from Edit1, not from the
    // clicked item.
    connect(FileListBox1, &QListWidget::itemDoubleClicked, this, [this] { BitBtn1Click(); });
    connect(FilterComboBox1, &QComboBox::currentIndexChanged, this, &TImp_wiz_main::FilterComboBox1Change);
    Notebook1->addWidget(p0);

    // Page 1: the analysis.
    auto* p1 = new QWidget;
    PageTitle(p1, QStringLiteral("Importdatei analysieren"));
    Caption(p1, {0, 40, 130, 16}, QStringLiteral("Importdatei: "), true);
    Label10 = Value(p1, {136, 40, 296, 32});
    Caption(p1, {0, 78, 130, 16}, QStringLiteral("Importformat:"), true);
    Label11 = Value(p1, {136, 78, 296, 16});
    Label16 = Value(p1, {0, 110, 432, 80});
    Label17 = Value(p1, {0, 196, 432, 40});
    Caption(p1, {0, 250, 260, 16}, QStringLiteral("Anzahl der zu importierenden Datensätze: "), true);
    Label8 = Value(p1, {266, 250, 166, 16});
    Notebook1->addWidget(p1);

    // Page 2: target, duplicates, options.
    auto* p2 = new QWidget;
    PageTitle(p2, QStringLiteral("Letzte Vorbereitung"));
    Caption(p2, {0, 32, 100, 16}, QStringLiteral("Importdatei: "), true);
    Label15 = Value(p2, {104, 32, 328, 16});
    // The label is one line high, so a long name must not wrap out of sight.
    Label15->setWordWrap(false);
    Caption(p2, {0, 52, 100, 16}, QStringLiteral("Importformat:"), true);
    Label14 = Value(p2, {104, 52, 328, 16});
    Caption(p2, {0, 78, 432, 16}, QStringLiteral("Schreibe neue Daten in diese Datenbank:"), true)
        ->setBuddy(ComboBox1 = Place<QComboBox>(p2, {0, 96, 432, 24}));
    CheckBox3 = Place<QCheckBox>(p2, {0, 128, 432, 20}, QStringLiteral("Duplikate importieren ?"));
    Caption(p2, {0, 152, 432, 16}, QStringLiteral("Schreibe Duplikate in diese Datenbank:"), true)
        ->setBuddy(ComboBox2 = Place<QComboBox>(p2, {0, 170, 432, 24}));
    auto* options = Place<QGroupBox>(p2, {0, 204, 432, 128}, QStringLiteral("Optionen"));
    // Needs no slot: BitBtn1Click presets it from the analysis and reads it back when page 2 is
    // left.
    CheckBox1 = Place<QCheckBox>(
        options, {8, 20, 416, 36},
        QStringLiteral("DOS - Zeichensatz (ASCII) nach Windows - Zeichensatz (ANSI) konvertieren"));
    {
        // The option's long text in one line of the box.
        QFont small = CheckBox1->font();
        small.setPixelSize(11);
        CheckBox1->setFont(small);
    }
    CheckBox2 = Place<QCheckBox>(options, {8, 60, 416, 20}, QStringLiteral("Protokolldatei erstellen"));
    Edit2 = Place<QLineEdit>(options, {8, 88, 376, 24});
    // The path cannot be typed; after the constructor's default it changes only through the file
    // dialog of BitBtn6Click.
    Edit2->setReadOnly(true);
    BitBtn6 = Place<QPushButton>(options, {392, 86, 32, 28});
    BitBtn6->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    connect(CheckBox2, &QCheckBox::clicked, this, &TImp_wiz_main::CheckBox2Click);
    connect(CheckBox3, &QCheckBox::clicked, this, &TImp_wiz_main::CheckBox3Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TImp_wiz_main::BitBtn6Click);
    Notebook1->addWidget(p2);

    // Page 3: the import.
    auto* p3 = new QWidget;
    PageTitle(p3, QStringLiteral("Stammdatensätze importieren"));
    Caption(p3, {0, 32, 100, 16}, QStringLiteral("Importdatei: "), true);
    Label21 = Value(p3, {104, 32, 328, 16});
    Label21->setWordWrap(false);
    Caption(p3, {0, 52, 100, 16}, QStringLiteral("Importformat:"), true);
    Label20 = Value(p3, {104, 52, 328, 16});
    Caption(p3, {0, 72, 100, 16}, QStringLiteral("In Datenbank: "), true);
    Label23 = Value(p3, {104, 72, 328, 16});
    Label25 = Value(p3, {0, 98, 432, 78});
    Label25->setText(QStringLiteral(
        "Karto importiert jetzt die Stammdatensätze; gedulden Sie sich bitte einen Augenblick. Wenn Sie den "
        "Importvorgang abbrechen möchten, klicken Sie mit der Maus bitte auf den großen Button \"Import "
        "abbrechen\"."));
    Caption(p3, {0, 184, 280, 16}, QStringLiteral("Importierte Datensätze: "));
    Label24 = Value(p3, {284, 184, 100, 16});
    Caption(p3, {0, 204, 280, 16}, QStringLiteral("Duplikate (nicht importiert):"));
    Label35 = Value(p3, {284, 204, 100, 16});
    Caption(p3, {0, 224, 280, 16}, QStringLiteral("Fehlerhafte Datensätze (nicht importiert):"));
    Label28 = Value(p3, {284, 224, 100, 16});
    for (QLabel* l : {Label24, Label35, Label28})
        l->setText(QStringLiteral("0"));
    BitBtn5 = Place<QPushButton>(p3, {0, 250, 432, 40}, QStringLiteral("Import abbrechen"));
    BitBtn5->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
    Gauge1 = Gauge(p3, {0, 302, 432, 24});
    connect(BitBtn5, &QPushButton::clicked, this, &TImp_wiz_main::BitBtn5Click);
    Notebook1->addWidget(p3);

    // Page 4: the reference tables.
    auto* p4 = new QWidget;
    PageTitle(p4, QStringLiteral("Referenztabellen aktualisieren"));
    Label31 = Value(p4, {0, 36, 432, 64});
    Label31->setText(
        QStringLiteral("Karto übernimmt jetzt die Referenzwerte für die einzelnen Referenzindexe. Dies "
                       "dauert eine Weile und kann nicht abgebrochen werden."));
    Caption(p4, {0, 112, 170, 16}, QStringLiteral("Aktuelle Referenztabelle: "), true);
    Label33 = Value(p4, {176, 112, 256, 16});
    Caption(p4, {0, 148, 432, 16}, QStringLiteral("Fortschritt aktuelle Referenztabelle:"));
    Gauge2 = Gauge(p4, {0, 168, 432, 24});
    Caption(p4, {0, 208, 432, 16}, QStringLiteral("Fortschritt insgesamt:"));
    Gauge3 = Gauge(p4, {0, 228, 432, 24});
    Notebook1->addWidget(p4);
}

// Keeps the list index equal to the database number, with 0 for a new database. clear() drops the
// selection and both lists fall back to entry 0, so a caller that needs another choice must select
// it again afterwards.
void TImp_wiz_main::FillDatabaseLists()
{
    for (QComboBox* box : {ComboBox1, ComboBox2}) {
        box->clear();
        box->addItem(QStringLiteral("Neue Karto - Datenbank"));
        for (int i = 1; i <= Settings->DbCount; ++i)
            box->addItem(Settings->DbNames[i]);
    }
}

void TImp_wiz_main::FilterComboBox1Change()
{
    // currentIndex is -1 when nothing is selected; the clamp turns that into 0 and keeps the
    // access inside kFilterHints.
    const int i = std::clamp(FilterComboBox1->currentIndex(), 0, 2);
    Label3->setText(QString::fromUtf8(kFilterHints[i]));
}

void TImp_wiz_main::CheckBox2Click()
{
    Edit2->setEnabled(CheckBox2->isChecked());
    BitBtn6->setEnabled(CheckBox2->isChecked());
}

// Disabling the list keeps its selection; BitBtn1Click passes 0 instead of that selection while
// the box is off.
void TImp_wiz_main::CheckBox3Click()
{
    ComboBox2->setEnabled(CheckBox3->isChecked());
}

void TImp_wiz_main::BitBtn6Click()
{
    const QString chosen =
        QFileDialog::getSaveFileName(this, QStringLiteral("Protokolldatei erstellen..."), Edit2->text(),
                                     QStringLiteral("Protokolldateien (*.log);;Alle Dateien (*)"));
    Edit2->setText(chosen); // cancelled: no log
}

// Only sets the flag. The click arrives while RunImport is still on the call stack, so the run
// itself has to notice the flag and return; nothing may be closed or deleted here.
void TImp_wiz_main::BitBtn5Click()
{
    Wizard.StopRequested = 1;
}

// Closing during a run would end the dialog under the loop that still updates its labels.
void TImp_wiz_main::BitBtn3Click()
{
    if (!running_)
        done(QDialog::Rejected);
}

// RunImportPage disables BitBtn3 and nothing enables it again, so from the import on Esc has no
// effect, even between the two runs.
void TImp_wiz_main::reject()
{
    // Esc acts like the cancel button: not while a step runs, not after the import.
    if (!running_ && BitBtn3->isEnabled())
        QDialog::reject();
}

// QDialog::closeEvent goes through reject(), so the condition on BitBtn3 holds for closing the
// window too.
void TImp_wiz_main::closeEvent(QCloseEvent* event)
{
    if (running_)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// With the directory "/daten", "a.dbf" gives "/daten/a.dbf", an absolute path comes back
// unchanged, and "" or "*.dbf" gives "". Whether the file exists is not tested here; a file that
// cannot be opened shows up in the outcome of Wizard.Analyse.
QString TImp_wiz_main::ChosenSourceFile() const
{
    const QString typed = Edit1->text().trimmed();
    if (typed.isEmpty() || typed.startsWith(QLatin1Char('*')))
        return {};
    if (QDir::isAbsolutePath(typed))
        return typed;
    return JoinDirectory(DirectoryListBox1->Directory(), typed);
}

// The page indexes kCaptions without a check, so it must be 0 to 4.
void TImp_wiz_main::SetCaption(int page, bool back)
{
    QString text = QString::fromUtf8(kCaptions[page]);
    if (back && page == 3)
        text = text.trimmed();
    setWindowTitle(text);
}

// Copies the wizard's state to the matching labels of pages 1 to 3 in one go. The format text
// depends on ConvertDosText and the target text on the chosen database, so both must be stored in
// Wizard before the call.
void TImp_wiz_main::UpdateSummary()
{
    for (QLabel* l : {Label10, Label15, Label21})
        l->setText(Wizard.SourceFileName);
    Label8->setText(QString::number(Wizard.RecordsToImport));
    const QString format = ImportFormatText(Wizard.FilterIndex, Wizard.ConvertDosText != 0);
    for (QLabel* l : {Label11, Label14, Label20})
        l->setText(format);
    Label23->setText(Wizard.TargetDescription());
}

// For pages 3 and 4 this returns only after the whole run has ended, because pagechanged starts it
// directly. Code after a call therefore sees the state the run left behind.
void TImp_wiz_main::ShowPage(int page)
{
    Notebook1->setCurrentIndex(page);
    BitBtn2->setVisible(page != 0);
    pagechanged();
}

void TImp_wiz_main::pagechanged()
{
    const int page = Notebook1->currentIndex();
    SetCaption(page);
    if (page == 3)
        RunImportPage();
    else if (page == 4)
        RunReferencePage();
}

// Takes the new database to be the last one registered: if two existed before, number becomes 3.
// When the dialog is cancelled, number keeps its value and the caller stays on its page.
bool TImp_wiz_main::CreateDatabase(const QString& caption, int& number)
{
    Tneue_db dialog(this, session_, nullptr);
    dialog.setWindowTitle(caption);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    number = Settings->DbCount;
    return true;
}

// finished_ is tested first because the wizard is still on page 4 when the button has become "OK".
// Each early return leaves the user on the current page, so the step can be repeated.
void TImp_wiz_main::BitBtn1Click()
{
    if (finished_) {
        done(QDialog::Accepted);
        return;
    }
    const int page = Notebook1->currentIndex();
    if (page == 0) {
        const QString path = ChosenSourceFile();
        if (path.isEmpty()) {
            platform::ErrorBox(this, QString::fromUtf8(kNoFileText));
            return;
        }
        const int filter = FilterComboBox1->currentIndex();
        // Declared outside the inner block, which ends the wait cursor before one of the message
        // boxes below can open.
        AnalysisOutcome a;
        {
            platform::WaitCursor wait;
            a = Wizard.Analyse(path, filter);
        }
        if (!a.Opened) {
            platform::MessageBox(this, a.OpenErrorText, QStringLiteral("Fehler"),
                                 platform::MessageButtons::Cancel, platform::MessageIcon::Error);
            return;
        }
        // The analysis proposes the character set conversion; the user may change it on page 2.
        CheckBox1->setChecked(Wizard.ConvertDosText != 0);
        if (!a.Usable()) {
            platform::MessageBox(this, a.ErrorText, QStringLiteral("Fehler"),
                                 platform::MessageButtons::Cancel, platform::MessageIcon::Error);
            return;
        }
        // For a usable file this text does not stop the wizard; it is shown on page 1 above the
        // information text.
        Label16->setText(a.ErrorText);
        Label17->setText(a.InfoText);
        UpdateSummary();
        ShowPage(1);
        return;
    }
    if (page == 2) {
        int target = ComboBox1->currentIndex();
        // 0 has two meanings here: duplicates are not wanted, or they go to a new database. The
        // test further down therefore looks at CheckBox3 as well.
        int duplicates = CheckBox3->isChecked() ? ComboBox2->currentIndex() : 0;
        // Checked before a database is created, so a refused combination leaves no new database
        // behind.
        if (const QString refusal = Wizard.CheckDatabases(target, CheckBox3->isChecked() ? duplicates : 0);
            !refusal.isEmpty()) {
            platform::ErrorBox(this, refusal);
            return;
        }
        Wizard.ConvertDosText = CheckBox1->isChecked() ? 1 : 0;
        // Also empty when the box is checked but the file dialog was cancelled, since that clears
        // Edit2.
        Wizard.LogFileName = CheckBox2->isChecked() ? Edit2->text() : QString();
        if (target == 0) {
            platform::MessageBox(this, QStringLiteral("Erstellen Sie nun eine neue Zieldatenbank."),
                                 QStringLiteral("Information"), platform::MessageButtons::Ok,
                                 platform::MessageIcon::Information);
            // Cancelling stays on page 2. The options stored above do no harm, as the next click
            // stores them again.
            if (!CreateDatabase(QStringLiteral("Neue Zieldatenbank erstellen"), target))
                return;
            // Rebuilding the lists also resets ComboBox2. The choice for the duplicates is not
            // lost, because it was read into the local variable before.
            FillDatabaseLists();
            ComboBox1->setCurrentIndex(target);
        }
        Wizard.TargetDb = static_cast<uint8_t>(target);
        // By now a new target is already registered and selected in ComboBox1, so cancelling this
        // dialog and clicking again does not ask for a second target.
        if (CheckBox3->isChecked() && duplicates == 0) {
            platform::MessageBox(this, QStringLiteral("Erstellen Sie nun eine neue Duplikatdatenbank."),
                                 QStringLiteral("Information"), platform::MessageButtons::Ok,
                                 platform::MessageIcon::Information);
            if (!CreateDatabase(QStringLiteral("Neue Duplikatdatenbank erstellen"), duplicates))
                return;
            // The rebuild resets both lists, so the target selection is saved and set again with
            // the new duplicates database.
            const int chosenTarget = ComboBox1->currentIndex();
            FillDatabaseLists();
            ComboBox1->setCurrentIndex(chosenTarget);
            ComboBox2->setCurrentIndex(duplicates);
        }
        Wizard.DuplicatesDb = static_cast<uint8_t>(duplicates);
        UpdateSummary();
        // Runs the complete import before the next line is reached, so TargetDb, DuplicatesDb and
        // the options must all be stored by now.
        ShowPage(3);
        BitBtn1->setText(QStringLiteral("&Weiter"));
    } else if (page == 1 || page == 3) {
        // From page 1 this only shows the next page; from page 3 it runs the reference update.
        ShowPage(page + 1);
    }
    // ShowPage may have run the reference update just now and set finished_; the labels then stay
    // as they are.
    if (!finished_)
        UpdateSummary();
}

// Going back is possible from pages 1 and 2 only, since an import that has run cannot be taken
// back. The page is switched without ShowPage, so pagechanged starts no run.
void TImp_wiz_main::BitBtn2Click()
{
    const int page = Notebook1->currentIndex();
    if (page == 0 || running_ || page >= 3)
        return;
    Notebook1->setCurrentIndex(page - 1);
    BitBtn2->setVisible(page - 1 != 0);
    SetCaption(page - 1, true);
}

// running_ and the disabled buttons come before the run because its ProcessMessages hook lets
// clicks in; an enabled "Weiter" could start another step inside this one.
void TImp_wiz_main::RunImportPage()
{
    running_ = true;
    BitBtn1->setEnabled(false);
    BitBtn2->setEnabled(false);
    BitBtn3->setEnabled(false);
    for (QLabel* l : {Label24, Label35, Label28})
        l->setText(QStringLiteral("0"));
    Label23->setText(Wizard.TargetDescription());
    // The normal event loop does not turn before the run begins, so the page has to be painted
    // now.
    repaint();
    ImportRunHooks hooks;
    // repaint() draws at once; a plain update would wait for events to be processed and the
    // counters would lag behind.
    hooks.Progress = [this](const ImportCounters& c, int percent) {
        Label24->setText(QString::number(c.ImportedCount));
        Label28->setText(QString::number(c.FaultyCount));
        Label35->setText(QString::number(c.DuplicateCount));
        Gauge1->setValue(percent);
        Label24->repaint();
        Label28->repaint();
        Label35->repaint();
        Gauge1->repaint();
    };
    hooks.ProcessMessages = Process;
    // From here on the run must not be interrupted, so the stop button is hidden and disabled. The
    // wait cursor set at the end is taken back after RunImport returns.
    hooks.Reindexing = [this](int64_t minutes) {
        BitBtn5->hide();
        BitBtn5->setEnabled(false);
        Label25->setText(
            QStringLiteral("Karto reindiziert jetzt Ihre Daten. Dieser Prozess kann und darf nicht "
                           "abgebrochen werden. Bitte warten Sie ca. ") +
            QString::number(minutes) + QStringLiteral(" Minute(n)."));
        Label25->repaint();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    };
    const ImportRunOutcome outcome = Wizard.RunImport(hooks);
    // An override cursor exists only if the reindexing hook was called; a run that ends earlier
    // has none to restore.
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    running_ = false;
    // The only outcome that closes the wizard. done() is called directly because reject() would
    // refuse while BitBtn3 is disabled.
    if (outcome == ImportRunOutcome::TargetInUse) {
        platform::MessageBox(this, Wizard.ErrorText(), QStringLiteral("Fehler"), platform::MessageButtons::Ok,
                             platform::MessageIcon::Error);
        done(QDialog::Rejected);
        return;
    }
    if (outcome == ImportRunOutcome::Failed)
        platform::ErrorBox(this, Wizard.ErrorText());
    else if (!Wizard.Counters().SaveError.isEmpty())
        platform::ErrorBox(this,
                           QStringLiteral("Nicht alle Datensätze konnten in die Zieldatenbank geschrieben "
                                          "werden (sie sind als fehlerhaft gezählt): ") +
                               Wizard.Counters().SaveError);
    BitBtn5->hide();
    // BitBtn2 and BitBtn3 stay disabled, so the only way on leads to the reference tables on page
    // 4. This holds after a failed run too.
    BitBtn1->setEnabled(true);
    Label25->setText(
        QStringLiteral("Die Stammdatensätze wurden importiert. Jetzt müssen die Referenztabellen auf "
                       "den neuesten Stand gebracht werden. Bitte klicken Sie auf \"Weiter\"."));
    repaint();
}

// This page has no stop button, and running_ keeps Esc and closing without effect until the update
// returns.
void TImp_wiz_main::RunReferencePage()
{
    running_ = true;
    repaint();
    BitBtn1->setEnabled(false);
    ReferenceRunHooks hooks;
    hooks.TableStarted = [this](const QString& label) {
        Label33->setText(label);
        Label33->repaint();
    };
    // Gauge2 starts over with each table's own percentage, while Gauge3 follows the whole update.
    hooks.Progress = [this](int current, int overall) {
        Gauge2->setValue(current);
        Gauge3->setValue(overall);
        Gauge2->repaint();
        Gauge3->repaint();
    };
    hooks.ProcessMessages = Process;
    const bool ok = Wizard.RunReferenceUpdate(hooks);
    running_ = false;
    if (!ok)
        platform::ErrorBox(this, Wizard.ErrorText());
    Label31->setText(
        QStringLiteral("Der Import der Stammdatensätze ist nun komplett abgeschlossen. Klicken Sie auf "
                       "\"Ok\", um den Importassistenten zu schließen."));
    // Set whatever the result was: the next click on BitBtn1 closes the dialog with Accepted and
    // does not run the update again.
    finished_ = true;
    BitBtn1->setEnabled(true);
    BitBtn1->setText(QStringLiteral("OK"));
    // Puts the icon back to the left of the text; the constructor had mirrored the button for the
    // arrow.
    BitBtn1->setLayoutDirection(Qt::LeftToRight);
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    BitBtn2->hide();
}

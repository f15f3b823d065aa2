/*
 * Completes a new installation: a handler registered with the main window shows notices, runs a
 * modal window that advances by itself, calls two optional hooks and ends with the settings
 * dialog. Inside the window a single-shot timer starts each step, step_ selects the work, and the
 * last step closes the dialog, which returns control to the sequence. Settings and SettingsFonts()
 * are the state shared by all parts; values are first set there in memory and then written group
 * by group with WriteIniSection. The hooks are read at the moment of use, so they must be
 * installed before the sequence reaches them.
 */
#include "core/allneu.h"

#include "common/referencetables.h"
#include "common/settings.h"
#include "core/einstell.h"
#include "core/mainform.h"
#include "core/startup.h"
#include "engine/error.h"
#include "platform/bevelpanel.h"
#include "platform/codepage.h"
#include "platform/formgeometry.h"
#include "platform/helpviewer.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "platform/waitcursor.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

namespace {

const QString kGroup = QStringLiteral("Karto");

// Indexed by the slot number, 0 to 7. Each text ends with a space because TableFailedMessage
// appends "konnte nicht ..." directly.
const char* const kTablePrefixes[8] = {
    "Autoren-Hilfsindex ",  "Titel-Hilfsindex ",      "Zeitschriften-Hilfsindex ", "Katalog-Hilfsindex ",
    "Standort-Hilfsindex ", "Schlagwort-Hilfsindex ", "Schlagwort-Thesaurus ",     "Verlag - Hilfsindex ",
};

// The gauge after each of the eight tables.
constexpr int kTableGauge[8] = {9, 14, 19, 25, 30, 37, 45, 50};

// The special-character palette of a new installation, by ANSI code.
constexpr uint8_t kSpecialChars[32] = {
    0xC1, 0xE1, 0xC2, 0xE2, 0xC3, 0xE3, 0xC5, 0xE5, 0xC6, 0xE6, 0xC7, 0xE7, 0xCA, 0xEA, 0xCB, 0xEB,
    0xC8, 0xE8, 0xCE, 0xEE, 0xCF, 0xEF, 0xD0, 0xF0, 0xD8, 0xF8, 0xD4, 0xF4, 0xD8, 0xF8, 0x9F, 0xFF,
};

// The position is the record field's index, shared with kFieldWidths, so both tables must be
// changed together. The ten equal "Schlagwort" entries are fields 15 to 24.
const char* const kFieldCaptions[kRecordFields] = {
    "Bearbeitungsstand",
    "Status",
    "Autor(en)",
    "weitere Autoren",
    "Titel",
    "Titel {Forts.}",
    "Zeitschrift / Reihe",
    "Seite / Umfang",
    "Verlag",
    "Band",
    "Jahrgang",
    "Erscheinungsjahr",
    "Erscheinungsort",
    "Katalog",
    "Standort",
    "Schlagwort",
    "Schlagwort",
    "Schlagwort",
    "Schlagwort",
    "Schlagwort",
    "Schlagwort",
    "Schlagwort",
    "Schlagwort",
    "Schlagwort",
    "Schlagwort",
    "ISBN",
    "ISSN",
    "Karto-intern",
    "Erstellt am",
    "Erstellt von",
    "Memotext",
    "Auflage",
};

// Same index as kFieldCaptions: entry 2 gives "Autor(en)" 220, and the last entry, 31, gives
// "Auflage" 10.
constexpr int16_t kFieldWidths[kRecordFields] = {
    0, 0, 220, 0, 220, 0, 110, 110, 90, 60, 40, 60, 70, 80, 80, 0,
    0, 0, 0,   0, 0,   0, 0,   0,   0,  0,  0,  0,  0,  0,  0,  10,
};

// Counted from 0 here but from 1 in the settings: entry 0 goes to KeepContents[1], and the three
// zeros land in KeepContents[2], [13] and [16].
constexpr uint8_t kKeepContents[17] = {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 1};

// The function-local static is built on first use, so a handler can be installed even during
// static initialisation. It starts empty, which means the step is skipped.
FirstStartRebuild& RebuildHandler()
{
    static FirstStartRebuild handler;
    return handler;
}

FirstStartExtrasImport& ExtrasImportHandler()
{
    static FirstStartExtrasImport handler;
    return handler;
}

void Notice(QWidget* parent, const QString& text,
            platform::MessageIcon icon = platform::MessageIcon::Information)
{
    platform::MessageBox(parent, text, QApplication::applicationName(), platform::MessageButtons::Ok, icon);
}

QString Join(const QString& dir, const char* name)
{
    return QString::fromStdString(platform::JoinPath(dir.toStdString(), name));
}

} // namespace

Tinstallwind::Tinstallwind(QWidget* owner, engine::Session& session)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      LDTable1(std::make_unique<TLDTable>(session))
{
    // Must come before the ":/images" path is loaded below, since a resource that is not
    // registered yields a null pixmap.
    InitKartoResources();
    setWindowTitle(QStringLiteral("Karto"));
    platform::SetClientSize(this, 444, 203);
    const FontSpec dialogFont = SettingsFonts().DialogFont();
    platform::ApplyDialogFont(this, platform::ScreenFont(dialogFont.Name, dialogFont.Size));

    Panel1 = platform::Place<platform::BevelPanel>(this, {0, 0, 444, 168});
    Panel1->SetBevelInner(platform::BevelPanel::Bevel::Lowered);
    Panel1->SetBevelWidth(2);
    Panel1->SetSingleBorder(true);
    Image1 = platform::Place<QLabel>(Panel1, {16, 14, 32, 32});
    Image1->setPixmap(QPixmap(QStringLiteral(":/images/karto32.png")));
    const QString title = QStringLiteral("Komplettierung der Installation...");
    const QFont titleFont = platform::ScreenFont(QStringLiteral("Times New Roman"), 20);
    // The white copy is created first because later siblings lie above earlier ones. Two pixels to
    // the right and one down, with transparent backgrounds, it shows as a shadow behind the black
    // title.
    Label2 = platform::Place<QLabel>(Panel1, {66, 13, 370, 34}, title);
    Label2->setFont(titleFont);
    Label2->setStyleSheet(QStringLiteral("color: white; background: transparent"));
    Label1 = platform::Place<QLabel>(Panel1, {64, 12, 370, 34}, title);
    Label1->setFont(titleFont);
    Label1->setStyleSheet(QStringLiteral("color: black; background: transparent"));
    Label3 = platform::Place<QLabel>(
        Panel1, {64, 56, 360, 100},
        QStringLiteral(
            "Karto komplettiert jetzt die Installation, indem es -> die Referenztabellen erstellt, -> "
            "die Beispieldatenbank importiert, -> die INI-Datei erweitert und -> Ihnen die Möglichkeit "
            "gibt, Karto an Ihr System anzupassen. "));
    Label3->setFont(platform::ScreenFont(QStringLiteral("Arial"), 9));
    Label3->setWordWrap(true);
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Never shown; ChooseFonts uses it only to look up whether a font is installed.
    FontComboBox1 = platform::Place<TFontComboBox>(Panel1, {300, 140, 130, 20});
    FontComboBox1->hide();

    Panel2 = platform::Place<platform::BevelPanel>(this, {0, 168, 444, 35});
    Gauge1 = platform::Place<QProgressBar>(Panel2, {12, 7, 420, 21});
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->setAlignment(Qt::AlignCenter);
    QFont gaugeFont = Gauge1->font();
    gaugeFont.setBold(true);
    Gauge1->setFont(gaugeFont);

    Timer1 = new QTimer(this);
    // Single-shot, so no further tick can arrive while a step is still working or waiting in a
    // message box; Timer1Timer restarts it when the step is done.
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &Tinstallwind::Timer1Timer);
    DDEAuto1 = new TDDEAuto(this);

    ProgramFile = QCoreApplication::applicationFilePath();
    HelpFile = platform::HelpContentsFile();
    if (HelpFile.isEmpty())
        HelpFile = Join(platform::HelpDirectory(), "index.html");

    platform::CentreOnScreen(this);
}

Tinstallwind::~Tinstallwind() = default;

// The order matters: step n of Timer1Timer sends the item at index n - 1.
std::vector<ProgmanItem> Tinstallwind::GroupItems(const QString& programDir, const QString& programFile,
                                                  const QString& helpFile)
{
    return {
        {QStringLiteral("Hilfedatei"), helpFile, programDir, programFile, 2},
        {QStringLiteral("Karto Tutorial"), Join(programDir, "Tutorial.doc"), programDir, programFile, 2},
        {QStringLiteral("Karto Literaturdatenbank"), programFile, programDir, programFile, 0},
    };
}

// The slot is used as an index without a check and must be 0 to 7.
QString Tinstallwind::TableFailedMessage(int slot)
{
    return QString::fromUtf8(kTablePrefixes[slot]) +
           QStringLiteral("konnte nicht angelegt werden. Überprüfen Sie die Festplatte auf Fehler und freien "
                          "Speicher.");
}

// Only the first show event starts the steps; showing the window again must not restart a running
// installation.
void Tinstallwind::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!activated_) {
        activated_ = true;
        FormActivate();
    }
}

// Starts the timer instead of working at once, so the event loop can paint the window before the
// first step. The wait cursor lasts until the tables are done.
void Tinstallwind::FormActivate()
{
    wait_ = std::make_unique<platform::WaitCursor>();
    SetGauge(0);
    step_ = 0;
    Timer1->start(StepInterval);
}

// repaint() draws at once. The last step runs through without returning to the event loop, so a
// merely scheduled update would not show the values in between.
void Tinstallwind::SetGauge(int percent)
{
    Gauge1->setValue(percent);
    Gauge1->repaint();
}

void Tinstallwind::Timer1Timer()
{
    Timer1->stop();
    // Built anew on each tick, so the ProgramFile and HelpFile set before showing are the ones
    // used.
    const std::vector<ProgmanItem> items = GroupItems(Settings->ProgramDir, ProgramFile, HelpFile);
    switch (step_) {
    case 0:
        DDEAuto1->DDECreateGroup(kGroup);
        DDEAuto1->DDEShowGroup(kGroup, QStringLiteral("7"));
        SetGauge(1);
        break;
    case 1:
    case 2:
    case 3:
        DDEAuto1->DDEAddItem(kGroup, items[size_t(step_ - 1)]);
        // Steps 1 and 2 move the gauge to 2 and 3; step 3 leaves it there, and the final step sets
        // 4 as it begins.
        if (step_ < 3)
            SetGauge(step_ + 1);
        break;
    default:
        SetGauge(4);
        repaint();
        raise();
        CreateReferenceTables();
        // Released before ChooseFonts, which may put up a message the user has to answer.
        wait_.reset();
        // The flag is saved here, before fonts and defaults, so it depends on the tables alone.
        if (AllTablesCreated()) {
            Settings->FirstStart = 0;
            WriteIniSection(QStringLiteral("Ersterstart"));
        }
        SetGauge(51);
        ChooseFonts();
        SetGauge(58);
        SetDefaults();
        SetGauge(100);
        // Ends exec(). The return skips the restart of the timer below, so no further step
        // follows; the caller does not use the dialog result.
        reject();
        return;
    }
    ++step_;
    Timer1->start(StepInterval);
}

void Tinstallwind::CreateReferenceTables()
{
    // The tables go where the settings say the program finds them.
    QString dir = Settings->ReferenceDir;
    // Without a reference directory in the settings, the tables go to the program directory.
    if (dir.isEmpty())
        dir = Settings->ProgramDir;
    failedTables_ = 0;
    // Each table has its own try block, so one failure is counted and reported and the remaining
    // tables are still created. Exceptions other than engine::Error leave the method.
    for (ReferenceSlot slot : kAllReferenceSlots) {
        try {
            CreateReferenceTable(*LDTable1, slot, dir, ReferenceCreation::FirstStart);
            // The presorting by author is saved only once the author table exists.
            if (slot == kAuthorSlot) {
                Settings->DefaultSort = QStringLiteral("AUTOR");
                WriteIniSection(QStringLiteral("Vorsortierung"));
            }
        } catch (const engine::Error&) {
            ++failedTables_;
            Notice(this, TableFailedMessage(slot));
        }
        // Moves on for a failed table too. The value is looked up by slot: 9 after slot 0, 50
        // after slot 7.
        SetGauge(kTableGauge[slot]);
    }
}

// With Arial installed, both fonts are replaced as a whole and the method ends. Otherwise the user
// is told, and only name and size of the present fonts change.
void Tinstallwind::ChooseFonts()
{
    FontHolder& fonts = SettingsFonts();
    if (FontComboBox1->IndexOfFont(QStringLiteral("ARIAL")) >= 0) {
        fonts.SetEditorFont({QStringLiteral("Arial"), 11, true});
        fonts.SetDialogFont({QStringLiteral("Arial"), 9});
        return;
    }
    Notice(this,
           QStringLiteral(
               "Karto benutzt als Bildschirmmschrift die Schriftart ARIAL, die zu Windows gehört; diese ist "
               "aber auf Ihrem System nicht installiert. Installieren Sie diese Schriftart bitte oder wählen "
               "Sie gleich eine andere aus."),
           platform::MessageIcon::Error);
    // Read, changed and written back, so the editor font keeps its other attributes.
    FontSpec editor = fonts.EditorFont();
    editor.Name = QStringLiteral("SYSTEM");
    editor.Size = 8;
    fonts.SetEditorFont(editor);
    FontSpec dialog = fonts.DialogFont();
    dialog.Name = QStringLiteral("SYSTEM");
    dialog.Size = 8;
    fonts.SetDialogFont(dialog);
}

// Fills the settings in memory first and writes the groups at the very end. The gauge calls inside
// the loops only show progress, for example 90 once field 7 is set.
void Tinstallwind::SetDefaults()
{
    Tdatenbank1& s = *Settings;
    s.SmallMask = 0;
    s.BlackWhite = 0;
    // SpecialChars counts from 1, the table from 0. The codes go through the code page because
    // 0x80 to 0x9F mean different characters in Windows-1252 and in Unicode.
    for (int k = 1; k <= 32; ++k)
        s.SpecialChars[k] = QString(QChar(char16_t(platform::Cp1252ToUnicode(kSpecialChars[k - 1]))));
    s.ShowSpecialChars = 0;
    SetGauge(81);
    s.DefaultSort = QStringLiteral("AUTOR");
    for (int i = 0; i < kRecordFields; ++i)
        s.FieldCaptions[i] = QString::fromUtf8(kFieldCaptions[i]);
    for (int i = 0; i < kRecordFields; ++i) {
        s.FieldWidths[i] = kFieldWidths[i];
        if (i == 7)
            SetGauge(90);
    }
    for (int i = 1; i <= 17; ++i) {
        s.KeepContents[i] = kKeepContents[i - 1];
        if (i == 9)
            SetGauge(98);
    }
    s.ShowHints = 1;
    s.HintPause = 2000;
    // Everything set above exists only in memory until this loop writes the four groups.
    for (const char* group : {"esdts", "Feldbeschreibung", "Datenbanken", "Sonderzeichen"})
        WriteIniSection(QString::fromLatin1(group));
}

// The former handler is moved out before the new one takes its place, so a caller can keep it and
// put it back later.
FirstStartRebuild SetFirstStartRebuildHandler(FirstStartRebuild handler)
{
    FirstStartRebuild previous = std::move(RebuildHandler());
    RebuildHandler() = std::move(handler);
    return previous;
}

FirstStartExtrasImport SetFirstStartExtrasImportHandler(FirstStartExtrasImport handler)
{
    FirstStartExtrasImport previous = std::move(ExtrasImportHandler());
    ExtrasImportHandler() = std::move(handler);
    return previous;
}

// Must follow Tinstallwind, whose SetDefaults sets SmallMask to 0. A width of 640 gives 1, while
// 798 and 800 give 0. Nothing is written to the INI file here.
void ApplyFirstStartSmallMask(int screenWidth)
{
    Settings->SmallMask = screenWidth < 798 ? 1 : 0;
    if (Settings->SmallMask) {
        FontSpec editor = SettingsFonts().EditorFont();
        editor.Size = 8;
        SettingsFonts().SetEditorFont(editor);
    }
}

void RunFirstStartCompletion(QWidget* mainWindow, engine::Session& session,
                             const std::function<void()>& closeProgram)
{
    Notice(mainWindow,
           QStringLiteral("Karto hat festgestellt, daß es gerade installiert wurde. Es wird nun die "
                          "Installation komplettieren, indem es alle benötigten Datenbanken und INI- "
                          "Einstellungen erstellt."));
    {
        // The inner block destroys the window, and with it its table object and timer, before the
        // rebuild starts. The sequence goes on even if some tables could not be created.
        Tinstallwind installwind(mainWindow, session);
        installwind.exec();
    }
    if (RebuildHandler())
        RebuildHandler()(mainWindow);
    // Runs after the rebuild, once for kind 0 and once for kind 1, each with its own source file
    // from the program directory.
    if (ExtrasImportHandler()) {
        ExtrasImportHandler()(mainWindow, 0, Join(Settings->ProgramDir, "_zeitsch.dbf"));
        ExtrasImportHandler()(mainWindow, 1, Join(Settings->ProgramDir, "_verlag.dbf"));
    }
    Notice(mainWindow,
           QStringLiteral("Die Installation ist komplett. Sie können Karto nun Ihren Wünschen anpassen."));
    // Takes the main window's screen, else the primary one. With no screen at all, 640 is assumed,
    // which selects the small mask.
    QScreen* screen =
        mainWindow && mainWindow->screen() ? mainWindow->screen() : QGuiApplication::primaryScreen();
    ApplyFirstStartSmallMask(screen ? screen->geometry().width() : 640);
    {
        // Opened after the small-mask choice, so the values chosen automatically are already in
        // the settings when the user gets to adjust them.
        TEinstellungendialog settings(mainWindow);
        settings.exec();
    }
    Notice(mainWindow,
           QStringLiteral("Karto wird jetzt beendet, da diese Einstellungen erst beim nächsten Start "
                          "übernommen werden"));
    if (closeProgram)
        closeProgram();
}

// Capturing the form by reference is enough, since the callback is called before this function
// returns.
void RunFirstStartCompletion(TMainForm& mainForm)
{
    RunFirstStartCompletion(&mainForm, mainForm.DbSession(), [&mainForm] { mainForm.Closetimer->start(); });
}

// Only installs the handler; the sequence starts when that handler is called with the main form.
void RegisterFirstStartCompletion()
{
    SetFirstStartHandler([](TMainForm& mainForm) { RunFirstStartCompletion(mainForm); });
}

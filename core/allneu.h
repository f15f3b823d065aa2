#pragma once
// The first start: the window Tinstallwind, which completes the installation in timed steps, and
// the whole first-start sequence that the main window runs when KARTO.INI says
// [Karto] Ersterstart=1 (the installer's template does).
//
// Tinstallwind (borderless, on top, 444 x 203): shown modally, it runs five steps, StepInterval
// ms apart (3 s: Program Manager takes one request at a time):
//   0  creates the Program Manager group "Karto" (and asks to show it, which Program Manager
//      refuses while the creation is in flight);
//   1-3  adds the items "Hilfedatei", "Karto Tutorial" and "Karto Literaturdatenbank";
//   4  creates the eight reference tables in ReferenceDir (where every later start looks for
//      them: [Karto] Hilfsindexverzeichnis, by default the program directory), each with its one
//      empty-key record; clears the first-start flag; chooses the fonts (Arial, or SYSTEM with a
//      message when Arial is missing); sets and writes the first settings (groups "Vorsortierung",
//      "Ersterstart", "esdts", "Feldbeschreibung", "Datenbanken", "Sonderzeichen"); closes itself.
// A table that cannot be created is reported with its own message and gets no path; then the
// first-start flag is NOT cleared ([Karto] Ersterstart stays 1), so the next start runs the first
// start again and creates the tables anew. Program Manager failures are reported by TDDEAuto
// ("CreateGroup Failed") or not at all, and the steps go on.
#include "core/ddeauto.h"
#include "core/fontcomb.h"
#include "platform/ldtable.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class TMainForm;
class QProgressBar;
class QTimer;
namespace platform {
class BevelPanel;
class WaitCursor;
} // namespace platform

class Tinstallwind : public QDialog {
    Q_OBJECT
public:
    static constexpr int kStepIntervalMs = 3000;

    // The reference tables are created through `session`, which must outlive the window.
    Tinstallwind(QWidget* owner, engine::Session& session);
    ~Tinstallwind() override;

    platform::BevelPanel* Panel1;
    QLabel* Image1;
    QLabel* Label2; // the white copy of the title, behind Label1
    QLabel* Label1;
    QLabel* Label3;
    TFontComboBox* FontComboBox1; // hidden: the installed screen fonts
    platform::BevelPanel* Panel2;
    QProgressBar* Gauge1;
    std::unique_ptr<TLDTable> LDTable1;
    QTimer* Timer1;
    TDDEAuto* DDEAuto1;

    // Set before showing. Time between the steps.
    int StepInterval = kStepIntervalMs;
    // What the items start: the program file and the help's contents page (defaults: this
    // program and the help directory's index page).
    QString ProgramFile;
    QString HelpFile;

    // The group's three items for a program directory.
    static std::vector<ProgmanItem> GroupItems(const QString& programDir, const QString& programFile,
                                               const QString& helpFile);
    // The message for a reference table that could not be created.
    static QString TableFailedMessage(int slot);

    // After the window: whether all eight tables were created.
    bool AllTablesCreated() const { return failedTables_ == 0; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormActivate();
    void Timer1Timer();
    void CreateReferenceTables();
    void ChooseFonts();
    void SetDefaults();
    void SetGauge(int percent);

    int step_ = 0;
    int failedTables_ = 0;
    bool activated_ = false;
    std::unique_ptr<platform::WaitCursor> wait_;
};

// The hand-overs of the first-start sequence to dialogs of other units. Each is installed by its
// unit (or the program block) and returns the previous one; an empty function removes it, and the
// sequence then skips that step.
//   rebuild: the reference rebuild TRefneugo with all seven table selectors and NurAnfuegen set;
//   extras import: TImp_erw_g with ImportKind (0 journals, 1 publishers) and SourceFile, and
//     ConvertDosText 0, ImportAll 1, AutoClose 1.
using FirstStartRebuild = std::function<void(QWidget* owner)>;
using FirstStartExtrasImport = std::function<void(QWidget* owner, int importKind, const QString& sourceFile)>;
FirstStartRebuild SetFirstStartRebuildHandler(FirstStartRebuild handler);
FirstStartExtrasImport SetFirstStartExtrasImportHandler(FirstStartExtrasImport handler);

// The 640 x 480 choice of the first start: SmallMask := 1 on a screen narrower than 798 pixels,
// with the record-editor font at 8 point; else 0 (font unchanged).
void ApplyFirstStartSmallMask(int screenWidth);

// The first-start sequence, run by the main window after it is shown when FirstStart is 1:
// notice, Tinstallwind, the rebuild, the two extended-information imports from ProgramDir
// ("_zeitsch.dbf", "_verlag.dbf"), notice, the 640 x 480 choice for the main window's screen,
// the settings dialog, notice, and finally closeProgram (the main window's Closetimer, whose tick
// closes the program once the message loop runs). Every form is created, shown modally and freed
// here, with `mainWindow` as the owner.
void RunFirstStartCompletion(QWidget* mainWindow, engine::Session& session,
                             const std::function<void()>& closeProgram);
// The same for the main window: its session, and its Closetimer enabled at the end.
void RunFirstStartCompletion(TMainForm& mainForm);
// Makes RunFirstStartCompletion the main window's first-start handler (SetFirstStartHandler).
void RegisterFirstStartCompletion();

#pragma once
// The main window TMainForm (unit Main; the program block is app/main.cpp): the MDI frame with the menu from
// which every function is reached, the status line, the clock, the two hidden labels that carry the
// configured fonts, and the two routines other units call: open a browse window and refresh the record counts
// of all browse windows. One instance, the global MainForm, exists while the program runs.
//
// Creating the window allocates the settings buffers and reads KARTO.INI into Settings (a missing
// file ends the program through the settings unit's handler), makes the window the settings'
// FontHolder, checks that both configured fonts are installed and routes the program's hints to
// the status line. Closing it first closes every browse window (a window that refuses stops the
// close), then frees the query windows, the settings buffers and Settings and quits the help.
//
// Units that live in other folders plug in through registries, so this unit depends on none of
// them: the browse window's factory, the first-start completion, the query windows' closer, and
// menu commands (SetCommand). The program block registers them before the window is created.
#include "common/settings.h"
#include "core/browserequest.h"
#include "core/mdichildbase.h"

#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QTimer;
class TBalloonHint;
class TFontComboBox;

namespace engine {
class Session;
}
namespace platform {
class BevelPanel;
}

class TMainForm;

// Makes the browse window for OpenChildWindow from what it is to show (its creation does all its
// own work; it may throw engine::Error). Registered by the record-maintenance unit.
using ChildWindowFactory =
    std::function<std::unique_ptr<TMDIChildBase>(TMainForm& owner, const BrowseRequest& request)>;
void SetChildWindowFactory(ChildWindowFactory factory);

// The first-start completion, run by the program block after the splash when [Karto] Ersterstart
// is 1. Without a handler the step is skipped.
using FirstStartHandler = std::function<void(TMainForm& mainForm)>;
void SetFirstStartHandler(FirstStartHandler handler);
// Runs the registered handler when Settings->FirstStart is 1; returns whether it ran.
bool RunFirstStartIfDue(TMainForm& mainForm);

// Closes and frees the three query windows (their unit clears QueryWindowsOpen itself).
void SetQueryWindowCloser(std::function<void()> closer);

// Step 6 of the start: unless SmallMask or FirstStart is 1, on a screen narrower than 800 pixels
// the user is offered the 640x480 record editor; Yes sets SmallMask := 1 for this run only.
void OfferSmallMask(int screenWidth);

class TMainForm : public QMainWindow, public FontHolder {
    Q_OBJECT
public:
    static constexpr const char* kVersionLine = "Karto / Win 1.01 vom 19.02.1997.";

    // session: the program's engine session; it outlives the window.
    explicit TMainForm(engine::Session& session, QWidget* parent = nullptr);
    ~TMainForm() override;

    // --- Components ---
    QMdiArea* ClientArea;         // the MDI client; its sub-windows own the browse windows
    platform::BevelPanel* Panel3; // background, shown exactly while no MDI child exists
    platform::BevelPanel* Panel4;
    QLabel* bsschrift;                // hidden; its font is the record-editor font (point size)
    QLabel* schrift;                  // hidden; its font is the dialog font (point size)
    TFontComboBox* FontComboBox1;     // hidden list of the installed fonts
    platform::BevelPanel* Panel1;     // bottom bar
    platform::BevelPanel* Statusline; // every progress and state text: SetCaption, then repaint()
    platform::BevelPanel* Panel2;     // clock
    QTimer* Timer1;                   // clock, 1000 ms
    QTimer* Timer2;                   // 200 ms, disabled: frees the query windows on its tick
    QTimer* Closetimer;               // disabled: closes the window on its tick
    TBalloonHint* BalloonHint1;
    uint8_t QueryWindowsOpen = 0; // 1 while the three query windows exist

    // --- Menu items (the action of a submenu is its menuAction) ---
    QAction* Karto1;
    QAction* Datenbankmanager1;
    QAction* Druckmaskenmanager1;
    QAction* Systemeinstellungen1;
    QAction* Systeminformationen1;
    QAction* Literaturdatenimportieren1;
    QAction* Stammdatensaetzeimportieren1;
    QAction* Zeitschrifteninformationen1;
    QAction* Verlagsinformationen1;
    QAction* Thesaurusimportieren1;
    QAction* Beenden1;
    QAction* Abfrage1;
    QAction* Pflege1;
    QAction* Hilfsprogramme1;
    QAction* Referenztabellenbearbeiten1;
    QAction* Autorenindex1;
    QAction* Titelindex1;
    QAction* Zeitschriftenindex1;
    QAction* Verlagindex1;
    QAction* Standortindex1;
    QAction* Katalogindex1;
    QAction* Schlagwortindex1;
    QAction* Thesaurusbearbeiten1;
    QAction* Referenztabellenneuaufbauen1;
    QAction* NeueDatenbankerstellen1;
    QAction* Datenbankenverkleinern1;
    QAction* Druckmaskengenerator1;
    QAction* Fenster1;
    QAction* Ueberlappend1;
    QAction* Nebeneinander1;
    QAction* Symboleanordnen1;
    QAction* Alleverkleinern1;
    QAction* Hilfe1;
    QAction* Inhalt1;
    QAction* Info1;
    QMenu* WindowMenu; // "&Fenster"; the list of open windows follows its items

    engine::Session& DbSession() const { return session_; }

    // Creates a browse window through the registered factory, gives it the caption, hides Panel3
    // and shows it as an MDI child. Returns it (owned by its sub-window), or nullptr when no
    // factory is registered or its creation failed (the engine's message was shown).
    TMDIChildBase* OpenChildWindow(const QString& Caption, const BrowseRequest& request);
    // Under the hourglass, RefreshCount of every MDI child; an engine error stops the loop with
    // the engine's message, and the cursor comes back in every case.
    void RefreshChildCounts();
    // The status line shows text.
    void ShowStatusHint(const QString& text);
    // Enables the four window commands exactly while an MDI child exists; shows Panel3 when none.
    void UpdateMenuItems();
    // Makes item run command and enables it (a later unit's dialog).
    void SetCommand(QAction* item, std::function<void()> command);

    // The number of MDI children.
    int MDIChildCount() const;

    // FontHolder over schrift and bsschrift.
    FontSpec DialogFont() const override { return dialogFont_; }
    void SetDialogFont(const FontSpec& font) override;
    FontSpec EditorFont() const override { return editorFont_; }
    void SetEditorFont(const FontSpec& font) override;

    // The menu commands of this unit.
    void DatenbankmanagerClick();
    void NeueDatenbankClick();
    void InfoClick();
    void AlleverkleinernClick();
    void SymboleanordnenClick();

protected:
    void closeEvent(QCloseEvent* event) override; // FormCloseQuery
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildMenu();
    void BuildWindowList();
    void CheckFonts();
    void Timer1Timer();
    void Timer2Timer();
    void LayoutClient();

    engine::Session& session_;
    FontSpec dialogFont_;
    FontSpec editorFont_;
    std::vector<QAction*> windowList_;
    class ClientWidget;
    friend class ClientWidget;
};

// The main window while it exists (not owned here: the program block owns it).
extern TMainForm* MainForm;

#pragma once
// TMDIChild: the browse window. It shows one registered literature database (browse mode,
// caption "Pflege: " + description) or the answer table of a query (answer mode) in a read-only
// grid, with the record commands, the quick search, sorting, the duplicate-title search, the grid
// layout from KARTO.INI with its save commands, and drag-and-drop copy between browse windows.
//
// The window is a view over its BrowseData, which it opens from the BrowseRequest it is made
// with. When that fails the window has told the user, CreationFailed() is true (an answer table
// is deleted), and the window closes itself from the event loop: the creator must not show it.
//
// Commands whose dialogs live elsewhere (record editor, print, replace, copy and move, export,
// the field settings page) run through BrowseCommands; a command without a handler is disabled.
#include "common/shortstring.h"
#include "core/browserequest.h"
#include "core/mdichildbase.h"
#include "platform/bevelpanel.h"
#include "platform/datasource.h"
#include "platform/ldtable.h"
#include "platform/ttable.h"
#include "records/browse/browsedata.h"
#include "records/browse/browselayout.h"
#include "records/browse/owndbgr.h"
#include "records/currentrecord.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class TMDIChild;

// Handlers of the commands whose forms belong to other units; installed by them (or the program)
// before browse windows are made.
struct BrowseCommands {
    std::function<void(TMDIChild&, EditorMode)> ShowEditor;
    std::function<void(TMDIChild&)> Print;
    std::function<void(TMDIChild&)> Replace;
    std::function<void(TMDIChild&, bool move)> CopyOrMove;
    std::function<void(TMDIChild&)> Export;
    // Opens the settings dialog on its page of shown fields (it stores FieldWidths).
    std::function<void(TMDIChild&)> FieldSettings;
};
BrowseCommands& BrowseCommandHandlers();

// Registers the browse window as the main window's child-window factory (the program block calls
// it before the main window exists). A window whose creation failed is not handed over.
void RegisterBrowseWindow();

class TMDIChild : public TMDIChildBase {
    Q_OBJECT
public:
    static constexpr int kTopBarHeight = 35;
    static constexpr int kBottomBarHeight = 34;
    static constexpr int kQuickSearchLength = 35;

    // Opens what the request names; the tables are opened in `session`, which must outlive the
    // window. Deleting the window without closing it cleans up as closing does.
    explicit TMDIChild(const BrowseRequest& request, engine::Session& session = platform::DefaultSession(),
                       QWidget* parent = nullptr);
    ~TMDIChild() override;

    // Components (owned by the window).
    platform::BevelPanel* Panel1;
    QPushButton* BitBtn1; // "&Transfer"
    QPushButton* BitBtn4; // "&Ersetzen"
    QPushButton* BitBtn2; // "S&ortieren"
    QPushButton* BitBtn3; // "&Drucken"
    QPushButton* BitBtn5; // "S&chließen"
    platform::BevelPanel* Panel2;
    QPushButton* BitBtn6; // "&Neu"
    QPushButton* BitBtn7; // "&Ansehen"
    QPushButton* BitBtn8; // "&Bearbeiten"
    QLabel* Label1;
    QLineEdit* Schnellsuche1;
    platform::BevelPanel* Panel3; // count panel
    TOwnDBGrid* Pflegegrid1;
    QMenu* PopupMenu1; // "&Transfer"
    QMenu* PopupMenu2; // grid menu
    QTimer* Timer1;    // runs the layout once after creation (and after LayoutDone := 0)

    // The window's data: its tables, locks and counts.
    BrowseData& Data() { return *data_; }
    TTable* Table1() const { return data_->Table1(); }
    TLDTable* Querytable() const { return data_->Querytable(); }
    TDataSource* DataSource1() const { return data_->DataSource1(); }

    uint8_t LayoutDone = 0;
    ShortString<80> DbDescription;
    uint8_t AbortRequested = 0;

    bool CreationFailed() const { return failed_; }
    // Closes the window (with its MDI frame when it has one); refused while the duplicate search
    // runs, which then stops and closes the window when it has returned.
    void CloseWindow();
    bool IsAnswerWindow() const { return data_->IsAnswerWindow(); }
    // The data set the window shows: Table1, or Querytable in answer mode.
    TDataSet* ShownDataSet() const { return data_->ShownDataSet(); }
    TTable* ShownTable() const { return data_->ShownTable(); }
    bool Searching() const { return searching_; }
    // The shown data set's current record, checked after a refresh (CurrentRecordChecked): empty,
    // after an error box, when another user deleted it meanwhile or an engine error came up; empty
    // without a box when the data set shows no record. Every command on "the current record"
    // asks this first.
    std::optional<CheckedRecord> CheckedCurrentRecord();

    // The count panel := the shown data set's record count + " Datensätze". RefreshCount first
    // refreshes Table1 (and the shown data set) from the table: RefreshChildCounts' part.
    void ShowCount();
    void RefreshCount() override;

    // Record commands (buttons, keys, menus).
    void NewRecord();
    void ViewRecord();
    void EditRecord();
    void DeleteRecord(); // asks first
    void PrintRecords();
    void ReplaceValues();
    void CopyOrMoveRecords(bool move);
    void ExportRecords();
    void SortWindow();
    void SortDefault();
    void RunQuickSearch();
    // Walks the TITEL order from the current record to the next record whose TITEL and TITEL1
    // equal those of an earlier record of the same title; Esc (AbortRequested) ends it.
    void SearchDuplicates();

    // Layout (first Timer1 tick) and the grid menu's commands.
    void RunLayout();
    void ChooseTitleFont();
    void ChooseDataFont();
    void EditCaptions(); // with its dialog, in felduber.cpp
    void ChooseShownFields();
    void SaveFonts();
    void SaveCaptions();
    void SaveSizes();
    void SaveAll();
    // The pixel width of "0" in the window's font (widths in KARTO.INI are pixels of it).
    int ZeroWidth() const;

    // Drag-and-drop copy: whether this window's grid takes a record dragged from `source`, and
    // the drop (copies the source window's current record into this window's database).
    bool AcceptsDropFrom(TOwnDBGrid* source) const;
    void DropFrom(TOwnDBGrid* source);
    // The window that shows a grid, or nullptr.
    static TMDIChild* WindowOf(TOwnDBGrid* grid);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildForm();
    void BuildMenus();
    void OpenData(const BrowseRequest& request);
    void FailCreation(const QString& message);
    void UpdateCommands();
    bool HandleKey(QKeyEvent* event);
    void ShowEditor(EditorMode mode);
    void SaveFontsTo(platform::ProfileFile& ini) const;
    void SaveSizesThenFonts(bool withDefaultSort);
    void ResetDragModes();
    void CloseTables();
    void ShowError(const std::exception& e);
    void WriteIni(const std::function<void(platform::ProfileFile&)>& change);

    std::unique_ptr<BrowseData> data_;
    QAction* newAction_ = nullptr;
    QAction* copyAction_ = nullptr;
    QAction* moveAction_ = nullptr;
    QAction* exportAction_ = nullptr;
    QAction* duplicateAction_ = nullptr;
    QAction* shownFieldsAction_ = nullptr;
    bool failed_ = false;
    bool searching_ = false;
    bool closeAfterSearch_ = false;
    bool shownOnce_ = false;
};

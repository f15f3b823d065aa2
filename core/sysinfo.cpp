/*
 * Gathers figures about the registered databases, the reference tables, the format library and the
 * database engine, and shows them on four tabbed pages. Free functions do the reading and return
 * plain values or rows, which the dialog's methods place in grids and labels. The constructor
 * builds the widgets and fills the library page; the other three pages are filled later, by
 * showEvent and TabSetChange, and count records through the session passed in. Names and paths
 * come from the global Settings, which may be null: the database page then shows only its header.
 */
#include "core/sysinfo.h"

#include "common/referencetables.h"
#include "common/settings.h"
#include "engine/error.h"
#include "engine/sysinfo.h"
#include "platform/codepage.h"
#include "platform/formgeometry.h"
#include "platform/helpviewer.h"
#include "platform/hints.h"
#include "platform/library.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "platform/waitcursor.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>

// The order here is the order on the page, not the slot order, so a row's table must be looked up
// through its slot and never through its position. The dialog's label arrays hold eight entries
// and are filled by the same index as this table.
const std::array<ReferenceRow, 8> kReferenceRows = {{
    {"Autoren", kAuthorSlot},
    {"Titel", kTitleSlot},
    {"Zeitschrift / Reihe", kJournalSlot},
    {"Verlag", kPublisherSlot},
    {"Schlagworte", kKeywordSlot},
    {"Standort", kLocationSlot},
    {"Katalog", kCatalogSlot},
    {"Thesaurus", kThesaurusSlot},
}};

std::string WandlerLibraryPath()
{
    return platform::JoinPath(platform::ProgramFileDirectory(), "libwandler.so");
}

// Each export is looked up separately and skipped when absent, so the result keeps its defaults
// for whatever could not be read. Everything returned is converted or copied into info's own
// storage, because the library goes away with lib at the end of this function.
WandlerInfo ReadWandlerInfo(const std::string& path)
{
    WandlerInfo info;
    platform::Library lib(path);
    info.Loaded = lib.Loaded();
    if (auto* version = lib.Function<GetDllVersionFn>("GETDLLVERSION")) {
        std::array<uint8_t, platform::kShortTextBuffer> buffer{};
        version(buffer.data());
        info.Version = QString::fromStdString(
            platform::Cp1252ToUtf8(platform::ReadShortText(buffer.data(), buffer.size())));
    }
    // A negative count becomes 0, which also skips the capacities call below; the later conversion
    // to size_t therefore never sees a negative number.
    if (auto* count = lib.Function<GetFilterCountFn>("GETFILTERCOUNT"))
        info.FilterCount = std::max<int>(0, count());
    if (info.FilterCount > 0) {
        if (auto* capacities = lib.Function<GetFilterCapacitiesFn>("GETFILTERCAPACITIES")) {
            // Room for every entry the library said it writes, never less than the 30 of old.
            std::vector<FilterInfo> room(size_t(std::max(info.FilterCount, int(TSysinfodlg::kFilterRoom))));
            // The library writes straight into the vector and is told no size, so the room must be
            // there before the call. With 12 filters reported, 30 entries are allocated and the
            // vector is cut back to 12 afterwards; with 45 reported, 45 are allocated and all are
            // kept.
            capacities(room.data());
            room.resize(size_t(info.FilterCount));
            info.Filters = std::move(room);
            info.HasCapacities = true;
        }
    }
    return info;
}

// Unlike Yes below, this keeps a third outcome: a flag byte other than 0 or 1 gives an empty cell
// instead of being taken for a yes.
QString FlagText(uint8_t flag)
{
    if (flag == 1)
        return QStringLiteral("Ja");
    if (flag == 0)
        return QStringLiteral("Nein");
    return QString();
}

// The cursor lives only for this call, so the table is held no longer than the count takes. An
// engine::Error from opening passes through to the caller, and both filling methods catch it.
uint64_t CountRecords(engine::Session& session, const QString& path)
{
    auto cursor = session.Open(path.toStdString(), engine::ShareMode::Shared);
    return cursor->RecordCount();
}

// Numbers are not padded: hour 9 and minute 5 give "9:5".
QString VersionTimeText(int hour, int minute)
{
    return QString::number(hour) + QLatin1Char(':') + QString::number(minute);
}

namespace {

// The table files this process has open: (distinct files, opens).
std::pair<int, int> OpenTableFiles()
{
    // Reads the process's own descriptor links, so it counts what is really open, whichever part
    // of the program opened it. Two descriptors on one table and one on another give {2, 3}: the
    // set drops the repeated target while opens counts each descriptor.
    std::set<std::string> files;
    int opens = 0;
    std::error_code ec;
    // With the error code passed in, a directory that cannot be opened yields an end iterator, the
    // loop does not run and the result is {0, 0}.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        const std::string target = std::filesystem::read_symlink(fd.path(), linkError).string();
        // A descriptor may be closed between listing and reading its link, hence the separate
        // error code. The length test keeps size() - 4 below from wrapping round on a short
        // target.
        if (linkError || target.size() < 4)
            continue;
        if (!platform::EqualsCaseBlind(target.substr(target.size() - 4), ".dbf"))
            continue;
        files.insert(target);
        ++opens;
    }
    return {int(files.size()), opens};
}

QString Yes(bool on)
{
    return on ? QStringLiteral("Ja") : QStringLiteral("Nein");
}

QString Cut(const QString& text, int length)
{
    return text.left(length);
}

QString UserName()
{
    // USER wins over LOGNAME; a variable that is set but empty counts as missing, so the search
    // goes on to the next one.
    for (const char* name : {"USER", "LOGNAME"})
        if (const char* value = std::getenv(name); value && *value)
            return QString::fromLocal8Bit(value);
    return QString();
}

} // namespace

// Builds the rows as plain text pairs: rows without indentation are section headings, those
// starting with sub belong to the heading above them. FillEngineInfo relies on row 0 being the
// column header.
std::vector<std::pair<QString, QString>> EngineInfoRows()
{
    // Read one report after the other, as the page lists them.
    const engine::SystemInfo engineInfo = engine::GetSystemInfo();
    // Taken once, before the rows are built, so the open files and cursors listed under the system
    // and again under the session show the same numbers.
    const auto [openFiles, opens] = OpenTableFiles();
    const QString sub = QStringLiteral("     ");
    std::vector<std::pair<QString, QString>> rows = {
        {QStringLiteral("Eigenschaft"), QStringLiteral("Wert")},
        {QStringLiteral("Systemversion"), QString::fromStdString(engineInfo.name)},
        {sub + QStringLiteral("EngineVersion"), QString::number(engineInfo.version)},
        {sub + QStringLiteral("Client Interface Level"), QString::number(engineInfo.interface_level)},
        {sub + QStringLiteral("Versionsdatum"),
         QDate(engineInfo.year, engineInfo.month, engineInfo.day).toString(QStringLiteral("dd.MM.yyyy"))},
        {sub + QStringLiteral("Versionszeit"), VersionTimeText(engineInfo.hour, engineInfo.minute)},
        {QStringLiteral("Systemkonfiguration"), QString()},
        {sub + QStringLiteral("LocalShare"), Yes(engineInfo.local_share)},
        // Shared folders are reached as files; the engine has no network layer of its own.
        {sub + QStringLiteral("Verbunden mit Netzwerk"), Yes(false)},
        {sub + QStringLiteral("Netzwerkname"), QString()},
        {sub + QStringLiteral("Netzprotokoll"), QString::number(0)},
        {sub + QStringLiteral("Ihr Name im Netzwerk"), Cut(UserName(), 15)},
        {sub + QStringLiteral("Konfigurationsdatei"), QString()}, // the engine reads none
        {sub + QStringLiteral("Sprachtreiber"), Cut(QString::fromStdString(engineInfo.language_driver), 32)},
        {QStringLiteral("Systeminfo"), QString()},
        // The engine keeps no buffer or heap pools of its own: no sizes to show.
        {sub + QStringLiteral("Puffergröße"), QString()},
        {sub + QStringLiteral("Heapgröße"), QString()},
        {sub + QStringLiteral("Anzahl geladener Treiber"), QString::number(engineInfo.drivers)},
        {sub + QStringLiteral("Anzahl aktiver Clients"), QString::number(1)},
        {sub + QStringLiteral("Anzahl der Sessions (alle Clients)"), QString::number(1)},
        {sub + QStringLiteral("Anzahl offener Datenbanken"), QString::number(openFiles)},
        {sub + QStringLiteral("Anzahl Datensatzzeiger"), QString::number(opens)},
        {QStringLiteral("Clientinformationen"), QString()},
        {sub + QStringLiteral("Clientname"), Cut(QCoreApplication::applicationName(), 32)},
        {sub + QStringLiteral("Anzahl der Sessions dieses Clients"), QString::number(1)},
        {sub + QStringLiteral("Arbeitsverzeichnis dieses Clients"), Cut(QDir::currentPath(), 82)},
        {sub + QStringLiteral("Sprachtreiber dieses Clients"),
         Cut(QString::fromStdString(engineInfo.language_driver), 32)},
        {QStringLiteral("Sessioninformationen"), QString()},
        {sub + QStringLiteral("Session - ID"), QString::number(1)},
        {sub + QStringLiteral("Session - Name"), QString()}, // sessions carry no names
        {sub + QStringLiteral("Anzahl offener Datenbanken"), QString::number(openFiles)},
        {sub + QStringLiteral("Anzahl Datensatzzeiger"), QString::number(opens)},
        {sub + QStringLiteral("Wartezeit gesperrter Datensatz"),
         QString::number(engineInfo.lock_wait_seconds) + QStringLiteral(" sek")},
        {sub + QStringLiteral("Netzverzeichnis"), QString()},     // locks live in the table files
        {sub + QStringLiteral("Lokales Verzeichnis"), QString()}, // answer tables go where the program says
    };
    return rows;
}

// ---------------------------------------------------------------------------------------------
// TSysinfodlg

namespace {

// Sets up a read-only grid without Qt's own headers; the callers put their column titles into row
// 0 through SetCell instead. Row and column counts are left to the caller and must be set before
// cells are written.
QTableWidget* MakeGrid(QWidget* parent, platform::Geometry g)
{
    auto* grid = platform::Place<QTableWidget>(parent, g);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return grid;
}

// A cell of a grid; fixed cells (the header row, a fixed column) look like buttons and cannot be
// selected, as in a string grid.
void SetCell(QTableWidget* grid, int row, int column, const QString& text, bool fixed = false)
{
    auto* item = new QTableWidgetItem(text);
    if (fixed) {
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(grid->palette().button());
    }
    // The grid takes ownership of the item and deletes the one that was in this cell before, so
    // refilling a page does not pile up items.
    grid->setItem(row, column, item);
}

void MakeBoldLabel(QWidget* widget)
{
    QFont f = widget->font();
    f.setBold(true);
    widget->setFont(f);
}

} // namespace

// Builds all four pages at fixed pixel positions, then reads the library and fills its page. No
// table is opened here; that waits until the dialog is shown or a tab is selected.
TSysinfodlg::TSysinfodlg(QWidget* owner, engine::Session& session, const QFont& dialogFont,
                         const std::string& libraryPath)
    : QDialog(owner), session_(session)
{
    // Held in an optional so that the wait cursor can be ended right after the library has been
    // read, before the constructor is finished.
    std::optional<platform::WaitCursor> wait(std::in_place);
    setWindowTitle(QStringLiteral("Karto - Systeminformationen"));
    platform::ApplyDialogFont(this, dialogFont);
    platform::SetClientSize(this, 523, 403);
    Notebook = platform::Place<QStackedWidget>(this, {0, 0, 433, 379});
    TabSet = platform::Place<QTabBar>(this, {0, 379, 433, 24});
    Panel1 = platform::Place<QWidget>(this, {433, 0, 90, 403});
    OKBtn = platform::MakeStdButton(Panel1, platform::StdButton::Ok, {6, 8, 78, 27}, QString());
    CancelBtn = platform::MakeStdButton(Panel1, platform::StdButton::Cancel, {6, 41, 78, 27}, QString());
    HelpBtn = platform::MakeStdButton(Panel1, platform::StdButton::Help, {6, 74, 78, 27}, QString());

    auto* page0 = new QWidget;
    GroupBox1 =
        platform::Place<QGroupBox>(page0, {8, 6, 417, 367}, QStringLiteral("Installierte Datenbanken"));
    StringGrid1 = MakeGrid(GroupBox1, {8, 20, 401, 339});

    auto* page1 = new QWidget;
    GroupBox2 = platform::Place<QGroupBox>(page1, {8, 6, 417, 367}, QStringLiteral("Referenztabellen"));
    Label1 = platform::Place<QLabel>(GroupBox2, {24, 28, 200, 16}, QStringLiteral("Referenztabelle:"));
    Label2 = platform::Place<QLabel>(GroupBox2, {273, 28, 120, 16}, QStringLiteral("Datensätze"));
    auto* line = platform::Place<QFrame>(GroupBox2, {16, 48, 385, 2});
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    for (size_t i = 0; i < kReferenceRows.size(); ++i) {
        // Rows are 26 pixels apart: the first starts at 60 and the eighth at 60 + 7 * 26 = 242.
        // Name and count of a row share y and the index i, which is how FillReferenceTables finds
        // the right label.
        const int y = 60 + int(i) * 26;
        RefNameLabels[i] =
            platform::Place<QLabel>(GroupBox2, {24, y, 220, 18}, QString::fromUtf8(kReferenceRows[i].name));
        RefCountLabels[i] = platform::Place<QLabel>(GroupBox2, {273, y, 120, 18});
        RefCountLabels[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* page2 = new QWidget;
    GroupBox3 =
        platform::Place<QGroupBox>(page2, {8, 6, 417, 367}, QStringLiteral("Import- und Export - DLL"));
    platform::Place<QLabel>(GroupBox3, {16, 26, 96, 16}, QStringLiteral("Version der DLL:"));
    VersionLabel = platform::Place<QLabel>(GroupBox3, {105, 26, 304, 58});
    VersionLabel->setWordWrap(true);
    VersionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    platform::Place<QLabel>(GroupBox3, {16, 92, 200, 16}, QStringLiteral("Unterstützte Formate:"));
    StringGrid2 = MakeGrid(GroupBox3, {16, 112, 385, 247});
    // This grid takes back the scroll bar that MakeGrid turns off, since its columns add up to 200
    // + 108 + 95 = 403 pixels in a grid 385 wide.
    StringGrid2->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* page3 = new QWidget;
    GroupBox4 = platform::Place<QGroupBox>(page3, {8, 6, 417, 367}, QStringLiteral("BDE - Informationen"));
    StringGrid3 = MakeGrid(GroupBox4, {8, 20, 401, 339});

    // The pages were created without a parent; adding them hands them to the Notebook. Their order
    // must match the tab captions below, because TabSetChange uses one index for both.
    for (QWidget* page : {page0, page1, page2, page3})
        Notebook->addWidget(page);
    TabSet->setShape(QTabBar::RoundedSouth);
    TabSet->setFont(platform::ScreenFont(QStringLiteral("MS Sans Serif"), 8));
    TabSet->setExpanding(false);
    TabSet->setDrawBase(false);
    // The four captions must fit the row of 433 pixels, as the tab set's narrow tabs did.
    TabSet->setUsesScrollButtons(false);
    TabSet->setStyleSheet(
        QStringLiteral("QTabBar::tab { padding: 3px 6px; border: 1px solid palette(dark); border-top: none;"
                       " background: palette(button); margin-right: -1px; }"
                       " QTabBar::tab:selected { background: palette(window); padding-bottom: 5px; }"));
    // A single ampersand marks the letter for the Alt shortcut, a doubled one shows as a plain
    // ampersand.
    for (const char* caption : {"Datenbanken", "Referenztabellen", "&Import && Export - DLL", "&BDE - Infos"})
        TabSet->addTab(QString::fromUtf8(caption));
    TabSet->setCurrentIndex(0);
    Notebook->setCurrentIndex(0);
    // Connected only after the tabs exist: adding the first tab already emits currentChanged,
    // which would otherwise count the databases during construction. The first fill comes from
    // showEvent instead.
    connect(TabSet, &QTabBar::currentChanged, this, &TSysinfodlg::TabSetChange);

    MakeBoldLabel(Label1);
    MakeBoldLabel(Label2);
    platform::SetShowHint(this, Settings && Settings->ShowHints);

    const WandlerInfo wandler = ReadWandlerInfo(libraryPath);
    wait.reset();
    VersionLabel->setText(wandler.Version);
    StringGrid2->setColumnCount(3);
    StringGrid2->setRowCount(1);
    for (int c = 0; c < 3; ++c)
        StringGrid2->setColumnWidth(c, std::array{200, 108, 95}[size_t(c)]);
    SetCell(StringGrid2, 0, 0, QStringLiteral("Filtername"), true);
    SetCell(StringGrid2, 0, 1, QStringLiteral("Für Import"), true);
    SetCell(StringGrid2, 0, 2, QStringLiteral("Für Export"), true);
    // Without capacities the grid keeps the single header row set above. Otherwise filter i goes
    // to row i + 1, below the header.
    if (wandler.HasCapacities) {
        StringGrid2->setRowCount(int(wandler.Filters.size()) + 1);
        for (size_t i = 0; i < wandler.Filters.size(); ++i) {
            const FilterInfo& f = wandler.Filters[i];
            const int row = int(i) + 1;
            SetCell(StringGrid2, row, 0,
                    QString::fromStdString(
                        platform::Cp1252ToUtf8(platform::ReadShortText(f.FilterName, sizeof f.FilterName))));
            SetCell(StringGrid2, row, 1, FlagText(f.CanImport));
            SetCell(StringGrid2, row, 2, FlagText(f.CanExport));
        }
    }

    platform::SetHelpContext(this, kHelpContext);
    platform::CentreOnScreen(this);
}

TSysinfodlg::~TSysinfodlg() = default;

// Tab 0 is current from the start, so no tab change announces it and its page has to be filled
// here. On any other tab the page is left as TabSetChange filled it.
void TSysinfodlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (TabSet->currentIndex() == 0)
        FillDatabases();
}

void TSysinfodlg::ShowError(const std::exception& error)
{
    platform::MessageBox(this, QString::fromUtf8(error.what()), QApplication::applicationName(),
                         platform::MessageButtons::Ok, platform::MessageIcon::Error);
}

// Turns the page first and reads afterwards, so that the new page is already the current one while
// its tables are being counted.
void TSysinfodlg::TabSetChange(int index)
{
    Notebook->setCurrentIndex(index);
    switch (index) {
    case 0:
        FillDatabases();
        break;
    case 1:
        FillReferenceTables();
        break;
    case 3:
        FillEngineInfo();
        break;
    default:
        break; // the library's page keeps what was read at creation
    }
}

// Databases are numbered from 1 and grid row 0 is the header, so i serves as both database number
// and row. The first table that cannot be counted ends the run after its message: its row shows
// the description without a count, and the rows below stay blank.
void TSysinfodlg::FillDatabases()
{
    platform::WaitCursor wait;
    const int count = Settings ? Settings->DbCount : 0;
    StringGrid1->clearContents();
    StringGrid1->setColumnCount(2);
    StringGrid1->setRowCount(count + 1);
    const int width = StringGrid1->width();
    // Two thirds go to the description and one third less 5 pixels to the count: a width of 401
    // gives 267 and 129, leaving 5 pixels over.
    StringGrid1->setColumnWidth(0, int(std::lround(width / 3.0 * 2)));
    StringGrid1->setColumnWidth(1, int(std::lround(width / 3.0 - 5)));
    SetCell(StringGrid1, 0, 0, QStringLiteral("Beschreibung"), true);
    SetCell(StringGrid1, 0, 1, QStringLiteral("Datensätze"), true);
    for (int i = 1; i <= count; ++i) {
        SetCell(StringGrid1, i, 0, Settings->DbNames[i]);
        try {
            SetCell(StringGrid1, i, 1, QString::number(CountRecords(session_, Settings->DbPaths[i])));
        } catch (const engine::Error& e) {
            ShowError(e);
            return;
        }
        // Paints at once, because the event loop does not run again until the last table has been
        // counted; each count thus appears as soon as it is known.
        repaint();
    }
}

// Opens the tables one by one in page order, and the first engine error ends the run after its
// message. Each count is written to the label beside the name with the same index.
void TSysinfodlg::FillReferenceTables()
{
    platform::WaitCursor wait;
    for (size_t i = 0; i < kReferenceRows.size(); ++i) {
        try {
            const QString path =
                Settings ? QString(Settings->RefTablePaths[kReferenceRows[i].slot]) : QString();
            RefCountLabels[i]->setText(QString::number(CountRecords(session_, path)));
        } catch (const engine::Error& e) {
            ShowError(e);
            return;
        }
    }
}

// Needs neither Settings nor the session: the rows come ready made from EngineInfoRows, so nothing
// here opens a table.
void TSysinfodlg::FillEngineInfo()
{
    platform::WaitCursor wait;
    const auto rows = EngineInfoRows();
    StringGrid3->clearContents();
    StringGrid3->setRowCount(int(rows.size()));
    StringGrid3->setColumnCount(2);
    const int width = StringGrid3->width() - 7;
    // Splits the remaining width 9 to 7: a grid of 401 pixels leaves 394, which gives columns of
    // 222 and 172.
    StringGrid3->setColumnWidth(0, int(std::lround(width / 16.0 * 9)));
    StringGrid3->setColumnWidth(1, int(std::lround(width / 16.0 * 7)));
    for (size_t r = 0; r < rows.size(); ++r) {
        SetCell(StringGrid3, int(r), 0, rows[r].first, true);
        // The whole first column is fixed, and in the value column only the header row is.
        SetCell(StringGrid3, int(r), 1, rows[r].second, r == 0);
    }
}

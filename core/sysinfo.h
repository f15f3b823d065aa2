#pragma once
// The system information TSysinfodlg (unit Sysinfo): four pages under a tab row at the bottom:
// the registered databases with their record counts, the counts of the eight reference tables,
// the version and filter list of the library Wandler, and what the database engine reports about
// itself, the program and its session. It changes nothing. Created, shown modally and freed by
// its menu command.
//
// Wandler is loaded once, while the dialog is created, from the program file's directory
// (libwandler.so), and freed again at once; a missing library or export leaves its part empty.
// Pages 0, 1 and 3 are read again each time their tab is selected; every table is opened shared
// only for its count. The reading lives in the functions below, without widgets.
#include "common/filterinfo.h"
#include "engine/session.h"

#include <QDialog>
#include <QFont>
#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class QGroupBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTableWidget;

// What the library reported. Empty version and no filters when it or the exports are missing.
struct WandlerInfo {
    bool Loaded = false;
    QString Version;                 // empty when GETDLLVERSION is missing
    int FilterCount = 0;             // GETFILTERCOUNT; 0 when missing (negative counts as 0)
    bool HasCapacities = false;      // GETFILTERCAPACITIES was found and called
    std::vector<FilterInfo> Filters; // FilterCount entries when HasCapacities
};

// The library at the program file's directory: ProgramFileDirectory() + "libwandler.so".
std::string WandlerLibraryPath();
// Loads the library at path, reads version, count and filters (room for at least 30 entries,
// and for as many as the library reports), frees it. Never throws.
WandlerInfo ReadWandlerInfo(const std::string& path);

// "Ja" for 1, "Nein" for 0, nothing for any other value of a filter's flag.
QString FlagText(uint8_t flag);

// The record count of the table at path, opened shared and closed again. Throws engine::Error
// when it cannot be opened (held exclusively elsewhere, missing).
uint64_t CountRecords(engine::Session& session, const QString& path);

// The rows of the reference-table page, top to bottom: (name label, slot).
struct ReferenceRow {
    const char* name;
    int slot;
};
extern const std::array<ReferenceRow, 8> kReferenceRows;

// The engine page: 35 rows of (property, value), the first the header ("Eigenschaft", "Wert").
// Open databases and cursors are the table files this program has open (distinct files, opens).
std::vector<std::pair<QString, QString>> EngineInfoRows();
// The engine's version time as the page shows it: hour ":" minute, decimal, no leading zeros.
QString VersionTimeText(int hour, int minute);

class TSysinfodlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 14;
    static constexpr int kFilterRoom = 30;

    // `dialogFont` is the main window's dialog font; the session must outlive the dialog.
    // `libraryPath` is where Wandler is loaded from.
    TSysinfodlg(QWidget* owner, engine::Session& session, const QFont& dialogFont,
                const std::string& libraryPath = WandlerLibraryPath());
    ~TSysinfodlg() override;

    QWidget* Panel1; // the button panel at the right
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;
    QTabBar* TabSet;
    QStackedWidget* Notebook;
    QGroupBox* GroupBox1;
    QTableWidget* StringGrid1;
    QGroupBox* GroupBox2;
    QLabel* Label1; // "Referenztabelle:"
    QLabel* Label2; // "Datensätze"
    std::array<QLabel*, 8> RefNameLabels{};
    std::array<QLabel*, 8> RefCountLabels{};
    QGroupBox* GroupBox3;
    QLabel* VersionLabel;
    QTableWidget* StringGrid2;
    QGroupBox* GroupBox4;
    QTableWidget* StringGrid3;

    // Selecting a tab: refills pages 0, 1 and 3; page 2 keeps what was read at creation.
    void TabSetChange(int index);
    void FillDatabases();
    void FillReferenceTables();
    void FillEngineInfo();

protected:
    void showEvent(QShowEvent* event) override; // FormActivate

private:
    void ShowError(const std::exception& error);

    engine::Session& session_;
};

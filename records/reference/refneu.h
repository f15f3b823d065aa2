#pragma once
// TRefneugo: the progress dialog of the reference-table rebuild (ReferenceRebuild). It runs the
// job when it is shown and closes itself within 300 ms after it; the job cannot be cancelled and
// the dialog cannot be closed while it runs.
//
// Caller protocol: create, set the eight bytes (1 = yes), show modally (exec), free. The job
// works on the global Settings (ReferenceDir, RefTablePaths, DbCount, DbPaths) and updates the
// RefTablePaths slots of the tables it re-creates. In re-create mode it reads the kept extended
// information back through TImp_erw_g. Its messages (a table that could not be re-created, tables
// open elsewhere, a copy that keeps extended information) are information boxes; an engine error
// that ends the job is shown in an error box, and the dialog closes all the same.
#include "engine/session.h"
#include "records/jobdialog.h"
#include "records/reference/refrebuild.h"

#include <QFont>

#include <cstdint>

class QLabel;
class QProgressBar;
class QTimer;

namespace platform {
class BevelPanel;
}

class TRefneugo : public JobDialog, private ReferenceRebuildProgress {
    Q_OBJECT
public:
    static constexpr int kTimerIntervalMs = 300;

    // `dialogFont` is the main window's dialog font; the session must outlive the dialog.
    TRefneugo(QWidget* owner, engine::Session& session, const QFont& dialogFont);
    ~TRefneugo() override;

    // Set by the caller before the dialog is shown.
    uint8_t MitAutor = 0;       // authors (slot 0)
    uint8_t MitTitel = 0;       // titles (slot 1)
    uint8_t MitZeitschrift = 0; // journals (slot 2)
    uint8_t MitVerlag = 0;      // publishers (slot 7)
    uint8_t MitStandort = 0;    // locations (slot 4)
    uint8_t MitKatalog = 0;     // catalogue numbers (slot 3)
    uint8_t MitSchlagwort = 0;  // keywords (slot 5)
    uint8_t NurAnfuegen = 0;    // 1: append only; 0: re-create the chosen tables first

    // Set by the dialog when the job starts, and while it runs.
    uint8_t TableCount = 0;
    uint8_t DatabaseCount = 0;
    uint8_t TableNumber = 0;

    QLabel* Label1;
    platform::BevelPanel* Panel1;
    QProgressBar* Gauge1;
    QLabel* Label2;
    platform::BevelPanel* Panel2;
    QProgressBar* Gauge2;
    QLabel* Label3;
    QTimer* Timer1;

protected:
    void RunJob() override;

private:
    void StepText(const QString& text) override;
    void TableCaption(const QString& text) override;
    void Gauges(int table, int total) override;
    void Notice(const QString& text) override;
    bool RestoreExtras(engine::Session& session, const ExtrasImportOptions& options) override;

    engine::Session& session_;
    QFont dialogFont_;
    const ReferenceRebuild* job_ = nullptr;
};

// The first start's rebuild (its hand-over FirstStartRebuild): TRefneugo over all seven tables,
// append only, shown modally over `owner`.
void RunFirstStartRebuild(QWidget* owner, engine::Session& session, const QFont& dialogFont);

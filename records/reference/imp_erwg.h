#pragma once
// TImp_erw_g: the progress dialog of the extended-information import. It merges a side table into
// the journal or publisher reference table or into the thesaurus (ExtrasImport) when it is shown.
//
// Caller protocol: create, set the five public fields, show modally (exec), free. The target
// tables are the slots of Settings->RefTablePaths (2, 7, or 6 with the keyword table 5). While
// the merge runs, BitBtn1 is a cancel button that ends the merge after the row being worked on,
// and the dialog cannot be closed. Afterwards BitBtn1 is an OK button; with AutoClose the dialog
// closes itself within 500 ms, else it waits for OK. An engine error is shown in a message box;
// the merge ends there (rows merged before stay merged) and the dialog closes itself within
// 500 ms whatever AutoClose says. MergeComplete tells the caller whether the whole source was read.
#include "common/shortstring.h"
#include "engine/session.h"
#include "records/jobdialog.h"
#include "records/reference/extrasimport.h"

#include <QFont>

#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace platform {
class BevelPanel;
}

class TImp_erw_g : public JobDialog, private ExtrasImportProgress {
    Q_OBJECT
public:
    static constexpr int kTimerIntervalMs = 500;

    // `dialogFont` is the main window's dialog font; the session must outlive the dialog.
    TImp_erw_g(QWidget* owner, engine::Session& session, const QFont& dialogFont);
    ~TImp_erw_g() override;

    // Set by the caller before the dialog is shown.
    uint8_t ConvertDosText = 0; // 1: convert every source text from DOS to Windows
    uint8_t ImportKind = 0;     // 0 journals, 1 publishers, 2 thesaurus links (ExtrasKind)
    uint8_t ImportAll = 0;      // 1: also add keys or links the merge rule would skip
    ShortString<255> SourceFile;
    uint8_t AutoClose = 0; // 1: close after the merge; 0: wait for OK

    // Read by the caller afterwards: the merge read the source to its end without error.
    bool MergeComplete = false;
    const ExtrasImportResult& Result() const { return result_; }

    QLabel* Label1;
    platform::BevelPanel* Panel1;
    QProgressBar* Gauge1;
    QPushButton* BitBtn1;
    QTimer* Timer1;

protected:
    void RunJob() override;

private:
    bool CancelRequested() override { return cancelRequested_; }
    void RowDone(int percent) override;
    void BitBtn1Click();
    void TurnIntoOkButton();

    engine::Session& session_;
    bool cancelRequested_ = false;
    bool okButton_ = false;
    ExtrasImportResult result_;
};

// The first start's import of a shipped side table (its hand-over FirstStartExtrasImport):
// TImp_erw_g with the kind and source given, every key taken (ImportAll 1), no conversion,
// closing itself; shown modally over `owner`.
void RunFirstStartExtrasImport(QWidget* owner, engine::Session& session, const QFont& dialogFont,
                               int importKind, const QString& sourceFile);

#pragma once
// TThesaurusdialog: the thesaurus editor ("Schlagwort - Thesaurus"). The left grid lists the
// thesaurus rows by keyword, the right one the keyword reference table; "Hinzufügen" (BitBtn1) adds
// a row for the keyword chosen on the right, "Entfernen" (BitBtn2) removes the current row, and the
// edits below show and change the current row's broader (DBEdit1) and narrower term (DBEdit3),
// each checked against the keyword reference table when it is left, on Enter and on F4.
//
// Caller protocol (the main menu's thesaurus command): create, exec, free. The tables are opened
// when the dialog is first shown (Settings RefTablePaths slots 5 and 6) and closed with it.
// "OK" posts a pending change of the current row, the abort button cancels it; rows added or
// changed here whose terms are both empty are removed when the dialog closes. Engine errors are shown in an
// error box and end the command where they occurred.
#include "engine/session.h"
#include "platform/datasource.h"
#include "platform/ttable.h"

#include <QDialog>
#include <QFont>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TOwnDBGrid;

// What the term check asks of the reference list pop-up: offer the keyword table at `nearest`
// below the edit (`place`, screen coordinates: left, top, width), `typed` as the typed text.
// The result is the chosen value, or nothing when the pop-up was cancelled (modal result 2).
struct ThesaurusTermLookup {
    QString typed;
    QString nearest;
    QString keyField; // "OBER" or "UNTER"
    QRect place;
};
using ThesaurusPickList =
    std::function<std::optional<QString>(QWidget* owner, const ThesaurusTermLookup& lookup)>;
// The pop-up registered by the reference list's unit; without one the typed text is kept.
void SetThesaurusPickList(ThesaurusPickList pickList);

class TThesaurusdialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 64;
    static constexpr int kPageHelpContext = 52;
    static constexpr int kTermLength = 40;

    TThesaurusdialog(QWidget* owner, engine::Session& session, const QFont& dialogFont);
    ~TThesaurusdialog() override;

    QTabWidget* Notebook1;
    QGroupBox* GroupBox1;
    QLabel* Label1;
    TOwnDBGrid* DBGrid1;
    QLabel* Label2;
    TOwnDBGrid* DBGrid2;
    QLabel* Label3;
    QLineEdit* Schnellsuche1;
    QLabel* Label4;
    QLineEdit* Schnellsuche2;
    QPushButton* BitBtn1; // add a row
    QPushButton* BitBtn2; // remove the current row
    QLabel* Image1;
    QLabel* Label5;
    QLineEdit* DBEdit1; // OBER
    QLabel* Label6;
    QLineEdit* DBEdit2; // SCHLAGW, read only
    QLabel* Label7;
    QLineEdit* DBEdit3;   // UNTER
    QPushButton* BitBtn3; // OK
    QPushButton* BitBtn4; // abort
    QPushButton* BitBtn5; // help
    TTable* Table1;       // the thesaurus
    TTable* Table2;       // the keyword reference table, shown on the right
    TTable* Table3;       // a second cursor on the keyword reference table, for the term checks
    TDataSource* DataSource1;
    TDataSource* DataSource2;

    // Unit state of the term check.
    uint8_t ForceLookup = 0;
    QString TypedTerm;
    QString NearestTerm;

    void AddClick();
    void RemoveClick();
    // The term check of DBEdit1 or DBEdit3.
    void CheckTerm(QLineEdit* edit);

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetUp();
    void ShowRow();
    void TermEdited(QLineEdit* edit, const char* field);
    void Guard(const std::function<void()>& action);

    bool setUp_ = false;
    bool showing_ = false;          // filling the edits from the row
    bool checking_ = false;         // a term check runs (its pop-up takes the focus)
    std::vector<uint32_t> touched_; // rows added or changed here
};

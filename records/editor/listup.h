#pragma once
// Tliste: the reference list, a small borderless stay-on-top list that pops up under an input
// field with the values of one reference table. The user takes a value, makes a new one or edits
// the current one through the reference value dialog (Tref_form); F4 lists every value that
// contains the typed text; in keyword lists grey + and - list the narrower and broader terms of
// the current keyword from the thesaurus and grey / returns to the table. One global instance,
// liste, for the whole run.
//
// Caller protocol:
//  1. place and size `liste` below the field (the buttons' widths are the caller's);
//  2. close Table2, set its table name (a RefTablePaths entry) and index name, KeyFieldName,
//     open Table2; set TypedText; nearest search in Table2; DataSource2 shows Table2;
//  3. Bitbtn2 and Bitbtn1 visible; Button1 and Button2 visible where new values and renaming are
//     allowed;
//  4. exec(). Result 2: cancelled, the caller keeps its text; otherwise it takes ChosenValue.
//
// The searches are typed engine calls (engine/refselect.h); their results are small dBase tables
// in the temp directory that the grid shows: Query1 the substring search (removed when the list
// closes), Table1 the related terms in <TempDir>/THES_TMP (one field SCHLAGW, made anew by each
// search that finds terms, never removed).
//
// Editing a value renames it in every database through the system-wide rename; until that unit
// installs its handler (SetSystemWideRename), "&Bearbeiten..." and F6 stay disabled.
#include "common/shortstring.h"
#include "platform/datasource.h"
#include "platform/ttable.h"

#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;
class TOwnDBGrid;

namespace platform {
class BevelPanel;
}

// What the system-wide rename gets: the old and the new value and the field renamed.
struct RenameRequest {
    QString OldValue;
    QString NewValue;
    QString UpdateField;
};
using SystemWideRename = std::function<void(const RenameRequest&)>;
// Installs the rename (nullptr: none, the edit command is disabled); returns the one before.
SystemWideRename SetSystemWideRename(SystemWideRename rename);

class Tliste : public QDialog {
    Q_OBJECT
public:
    static constexpr int kButtonBarHeight = 26;
    static constexpr int kLongCaptionWidth = 97;

    explicit Tliste(QWidget* parent = nullptr);
    ~Tliste() override;

    TTable* Table2; // the reference table
    TTable* Query1; // the substring search's result
    TTable* Table1; // THES_TMP, the related terms
    TDataSource* DataSource2;
    TOwnDBGrid* Dbgrid1;
    platform::BevelPanel* Panel1;
    QPushButton* Bitbtn2; // "&Übernehmen"
    QPushButton* Button1; // "&Neu..."
    QPushButton* Button2; // "&Bearbeiten..."
    QPushButton* Bitbtn1; // "&Abbruch"
    QLineEdit* Edit1;     // invisible; holds TypedText while shown

    ShortString<255> KeyFieldName;
    ShortString<255> ValueFieldName;
    ShortString<255> TypedText;
    ShortString<72> ChosenValue;

    // The commands of the keys and buttons.
    void TakeValue();
    void NewValue();
    void EditValue();
    void SubstringSearch();
    void RelatedTerms(bool narrower);
    void BackToTable();
    // Esc and every other way of closing without taking a value: modal result 2.
    void reject() override { done(2); }

    // The data set the grid shows.
    TDataSet* Shown() const;
    // The path of THES_TMP, in the user's own folder of the temp directory (made when missing;
    // throws engine::Error when it cannot be).
    static QString ThesTmpPath();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowDataSet(TDataSet* ds);
    void ShowTable2At(const QString& key);
    void DropResults();
    // An engine error of a command: Table2's edit or insert is cancelled, the message shown.
    void Failed(const std::exception& error);
    bool HandleKey(QKeyEvent* key, bool onButton);
    bool KeywordList() const;

    std::unique_ptr<TTable> table2_, query1_, table1_;
    std::unique_ptr<TDataSource> source2_;
    std::string resultPath_; // the substring search's table, removed with the list
};

// The list while it exists (owned by this unit): CreateListe makes it (freeing a previous one)
// at start-up and when the settings dialog is confirmed; FreeListe must run before the
// application object goes (it also runs when the application's loop ends).
extern Tliste* liste;
void CreateListe();
void FreeListe();

#pragma once
// The class library's data set over one engine cursor: TField, TDataSet and TTable.
//
// A data set is closed (dsInactive) or open on one table in one of the states dsBrowse, dsEdit
// and dsInsert. It has a current record and an order (an index tag, or record order); its fields
// carry the display properties that grids use (caption, width, visibility, position, alignment).
// Text crosses this boundary as Unicode (QString) and is stored as cp1252: a text with a character
// that cp1252 cannot hold is refused with engine::Error before anything changes.
//
// Events: the owner's handlers (BeforePost, AfterPost, AfterScroll, OnStateChange, BeforeClose)
// are the class library's event properties; BeforePost may throw to refuse the post. Data-aware
// parts (TDataSource, grid models) listen to the Qt signals instead, which are held back while the
// controls are disabled (DisableControls) and given once when they are enabled again.
//
// Rows: grids read records by position in the current order without moving the current record
// (RowCount, RowAt, RowAfter, RowBefore, RowOf, RowTexts). Generation() moves whenever what the
// rows show may have changed (a post, a delete, a refresh, another order, open or close), so a
// cache of rows can tell that it is stale.
//
// Errors are engine::Error; a failed operation leaves the state it had (a failed Post stays in
// dsEdit/dsInsert with its values, a failed Edit in dsBrowse).
#include "engine/cursor.h"
#include "engine/layout.h"
#include "engine/session.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
// The program's one engine session (the class library's global Session): production indexes
// included. Lives for the whole run.
engine::Session& DefaultSession();
} // namespace platform

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

class TDataSet;

// One field of an open data set: its value in the current record and how grids show it.
// Owned by its data set; valid until the data set closes.
class TField {
public:
    TField(TDataSet& dataSet, size_t fieldNo, const engine::FieldDef& def);

    TDataSet& DataSet() const { return dataSet_; }
    // The name as the table spells it, and the field's number in the table (0-based).
    const QString& FieldName() const { return name_; }
    size_t FieldNo() const { return fieldNo_; }
    engine::FieldType DataType() const { return def_.type; }
    int Size() const { return def_.width; }
    bool IsMemo() const { return def_.type == engine::FieldType::Memo; }

    // Display properties. DisplayLabel is the field name until set; DisplayWidth counts
    // characters (default: the field's width, 10 for dates, 6 for memos).
    QString DisplayLabel() const { return label_.isEmpty() ? name_ : label_; }
    void SetDisplayLabel(const QString& label);
    int DisplayWidth() const { return displayWidth_; }
    void SetDisplayWidth(int width);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    Qt::Alignment Alignment() const { return alignment_; }
    void SetAlignment(Qt::Alignment alignment);
    // The field's position among the data set's fields. Setting it moves the field there (the
    // others close up; a position past the end means the last one).
    int Index() const;
    void SetIndex(int index);

    // The current record's value (in dsEdit/dsInsert: the value being edited).
    bool IsNull() const;
    // Text: as stored; numbers as decimal text; dates "dd.MM.yyyy"; memos their text; null "".
    QString AsString() const;
    int64_t AsInteger() const; // 0 for null; throws for a text that is no number
    QDate AsDate() const;      // invalid for null
    // What a grid cell shows: AsString, but "(Memo)" / "(MEMO)" for an empty / filled memo.
    QString DisplayText() const;

    // Only in dsEdit/dsInsert. SetAsString refuses text that cp1252 cannot hold and text that
    // the field's type cannot take ("abc" into a number, a date that is none); text longer than
    // a text field is cut to its width. An empty text makes the field null.
    void SetAsString(const QString& text);
    void SetAsInteger(int64_t value);
    void SetAsDate(const QDate& date);
    void Clear();

    // A memo's raw bytes to / from a file (MemoTransferFile).
    void SaveToFile(const QString& path) const;
    void LoadFromFile(const QString& path);

private:
    TDataSet& dataSet_;
    size_t fieldNo_;
    engine::FieldDef def_;
    QString name_;
    QString label_;
    int displayWidth_;
    bool visible_ = true;
    Qt::Alignment alignment_ = Qt::AlignLeft;
};

// Texts of the table boundary: cp1252 bytes <-> Unicode; Encode refuses (engine::Error) a text
// with a character that cp1252 has not.
QString DecodeCp1252(const std::string& bytes);
std::string EncodeCp1252(const QString& text);
// Dates as the program writes them: "dd.MM.yyyy"; reading also takes "d.M.yy" (two-digit years
// 00..29 are 20xx, 30..99 are 19xx). Invalid (or empty) text gives an invalid date.
QString FormatShortDate(const QDate& date);
QDate ParseShortDate(const QString& text);
// The value a field of type `def` takes from text, as TField::SetAsString sets it: empty or blank
// text is null, a date field reads the short date format ("'...' ist kein gültiges Datum"), text
// that cp1252 cannot hold is refused. For writers that fill records without a cursor.
engine::Value FieldValueFromText(const engine::FieldDef& def, const QString& text);

class TDataSet : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(TDataSet&)>;

    explicit TDataSet(engine::Session& session, QObject* parent = nullptr);
    ~TDataSet() override;
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    engine::Session& Session() const { return session_; }
    // The component's name ("Table1", "QUERYTABLE"); the object name.
    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }

    // Opening makes the cursor (OpenCursor) and the fields and goes to the first record; a failed
    // open leaves the data set closed. Close cancels a pending edit or insert and drops the
    // fields (their pointers die with them).
    void Open();
    void Close();
    bool Active() const { return cursor_ != nullptr; }
    TDataSetState State() const;
    // The engine cursor; throws "Datenmenge ist geschlossen" while closed.
    engine::Cursor& Cursor();

    // Navigation (posting a pending edit first, as the cursor does).
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const;
    bool Bof() const;
    bool IsEmpty();
    // The current record's number (1-based), 0 for none; GotoRecord moves to a record by number
    // (the class library's bookmark) and returns false when it is gone.
    uint32_t RecNo() const;
    bool GotoRecord(uint32_t recno);
    // Records in the current order (approximate, as the engine counts).
    uint64_t RecordCount();
    // Looks at the table again for other users' changes; stays on the current record even when
    // another user deleted it (RecordGone). True when the table changed since the last look.
    bool Refresh();
    // The current record was deleted by another user (seen by the last refresh): Edit and
    // Delete refuse it, navigation goes on from it.
    bool RecordGone() const;
    // The refresh of a reader that only shows rows (a grid): only in dsBrowse while the controls
    // are enabled, and signals only when another user changed the table. True when it changed.
    bool LookForChanges();

    // Editing. Edit in dsEdit does nothing (and succeeds); it fails with the engine's "Datensatz
    // gesperrt" when another cursor or user holds the record.
    void Edit();
    void Append();
    void Insert();
    void Post();
    void Cancel();
    void Delete();
    // Hands the table's pending changes to the file at once (the engine's "save changes").
    void SaveChanges();

    // Fields in their current order (Index); FieldByName throws "Feld nicht gefunden: NAME".
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField* Fields(int index) const;
    TField* FindField(const QString& name) const;
    TField* FieldByName(const QString& name) const;
    // The field of a table field number.
    TField* FieldOfNo(size_t fieldNo) const;

    // Controls: while disabled (nested), no signal reaches data sources; enabling the last level
    // signals that everything may have changed.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // Rows for grids, read without moving the current record: how many, the first record, the
    // record at a position (or the next one after it; 0 for none), the neighbours of a record in
    // the current order (0 for none), the position of a record, and the display texts of a record
    // by field number.
    uint64_t RowCount();
    // An upper bound of RowCount that costs nothing: the records in the table file, deleted ones
    // included.
    uint64_t RowCountEstimate() const;
    uint32_t RowFirst();
    uint32_t RowAt(uint64_t position);
    uint32_t RowAfter(uint32_t recno);
    uint32_t RowBefore(uint32_t recno);
    uint64_t RowOf(uint32_t recno);
    // A bounded slice (about `pages` index pages) of the work the first RowAt or RowOf in a tag
    // order does at once (counting the tag's entries); true when none is left.
    bool PrepareRows(uint64_t pages);
    std::vector<QString> RowTexts(uint32_t recno);
    uint64_t Generation() const { return generation_; }

    Handler BeforePost;
    Handler AfterPost;
    Handler AfterScroll;
    Handler OnStateChange;
    Handler BeforeClose;

signals:
    // The state changed (open, close, edit, insert, post, cancel).
    void stateChanged();
    // The current record moved, or its values changed.
    void recordChanged();
    // The rows changed in place (post, delete, refresh): same order, maybe another count.
    void rowsChanged();
    // The rows are new: open, close, another order.
    void orderChanged();
    // Field display properties or positions changed.
    void fieldsChanged();

protected:
    // Makes the cursor for Open (TTable: the table with its share mode and index tag).
    virtual std::unique_ptr<engine::Cursor> OpenCursor() = 0;
    // A second order equal to the cursor's, for reading rows without moving the cursor.
    virtual std::unique_ptr<engine::Order> MakeRowOrder();
    // A new order of the cursor (TTable's index change): rows and position signals follow.
    void OrderReplaced();
    void RequireInactive(const char* what) const;
    // Runs a move of the cursor with the class library's events: a pending edit is posted
    // (BeforePost, AfterPost) and AfterScroll follows when the record changed.
    template <class F> void Navigate(F move);

private:
    friend class TField;
    void StateChanged();
    void Scrolled();
    void RowsChanged(bool reordered);
    void FieldsChanged();
    void MoveField(TField* field, int index);
    engine::Order& RowOrder();

    engine::Session& session_;
    std::unique_ptr<engine::Cursor> cursor_;
    std::unique_ptr<engine::Order> rowOrder_;
    std::vector<std::unique_ptr<TField>> fields_; // in Index order
    int disableCount_ = 0;
    bool pendingRows_ = false;
    bool pendingOrder_ = false;
    bool pendingRecord_ = false;
    bool pendingFields_ = false;
    uint64_t generation_ = 0;
};

template <class F> void TDataSet::Navigate(F move)
{
    engine::Cursor& c = Cursor();
    bool wasEditing = c.State() != engine::CursorState::Browse;
    uint32_t before = c.RecNo();
    if (wasEditing && BeforePost)
        BeforePost(*this);
    move(c);
    if (wasEditing) {
        StateChanged();
        RowsChanged(false);
        if (AfterPost)
            AfterPost(*this);
    }
    if (c.RecNo() != before || wasEditing) {
        Scrolled();
        if (AfterScroll)
            AfterScroll(*this);
    }
}

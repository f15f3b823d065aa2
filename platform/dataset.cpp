/*
 * Presents an engine cursor as a list of TField objects with editing, navigation and change
 * signals. A TField holds no value: it reads and writes through its data set's Cursor(), which
 * throws while the set is closed. Operations act on the cursor and then report through
 * StateChanged, RowsChanged, FieldsChanged and Scrolled. While controls are disabled these hold
 * their signals back, and EnableControls sends what is due. Rows by position come from rowOrder_,
 * a separate order made on first use and dropped when the set closes or its order is replaced.
 */
#include "platform/dataset.h"

#include "engine/error.h"
#include "engine/value.h"
#include "platform/codepage.h"

#include <algorithm>

using engine::FieldType;
using engine::Value;

QString DecodeCp1252(const std::string& bytes)
{
    return QString::fromStdString(platform::Cp1252ToUtf8(bytes));
}

std::string EncodeCp1252(const QString& text)
{
    std::string utf8 = text.toStdString();
    // Utf8ToCp1252 would quietly write '?' for such characters, so they are refused before it runs
    // and the error lists them.
    if (!platform::FitsCp1252(utf8)) {
        QString bad;
        // UCS-4 keeps a character that takes two QChars in one piece for the test.
        for (char32_t ch : text.toUcs4())
            if (!platform::IsCp1252Char(ch))
                bad += QString::fromUcs4(&ch, 1);
        throw engine::Error("Zeichen nicht im Zeichensatz der Datenbank: " + bad.toStdString());
    }
    return platform::Utf8ToCp1252(utf8);
}

QString FormatShortDate(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QDate ParseShortDate(const QString& text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 3)
        return {};
    int v[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok || parts[i].isEmpty() || parts[i].size() > (i == 2 ? 4 : 2))
            return {};
    }
    int year = v[2];
    // Years of one or two digits fall into 1930..2029: "29" gives 2029, "30" gives 1930. Longer
    // ones are taken as written.
    if (parts[2].size() <= 2)
        year += year < 30 ? 2000 : 1900;
    // A day that does not exist, such as 31.02.2020, gives an invalid QDate, so callers must test
    // isValid().
    return QDate(year, v[1], v[0]);
}

Value FieldValueFromText(const engine::FieldDef& def, const QString& text)
{
    std::string bytes = EncodeCp1252(text);
    // Blank input becomes null for every field type, before the date check could reject it. Other
    // text keeps its leading and trailing spaces.
    if (bytes.empty() || text.trimmed().isEmpty())
        return Value::Null();
    if (def.type == FieldType::Date) {
        QDate d = ParseShortDate(text);
        if (!d.isValid())
            throw engine::Error("'" + text.toStdString() + "' ist kein gültiges Datum");
        return Value::OfDate({d.year(), d.month(), d.day()});
    }
    return Value::Text(std::move(bytes));
}

// --- TField ---------------------------------------------------------------------------------

namespace {

// The fixed widths fit the texts shown for these types: "dd.MM.yyyy" has 10 characters, "(MEMO)" 6
// and "False" 5.
int DefaultDisplayWidth(const engine::FieldDef& def)
{
    switch (def.type) {
    case FieldType::Date:
        return 10;
    case FieldType::Memo:
        return 6;
    case FieldType::Logical:
        return 5;
    default:
        return def.width;
    }
}

QString ValueText(const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::Null:
        return {};
    case Value::Kind::Text:
        return DecodeCp1252(v.AsText());
    case Value::Kind::Integer:
        return QString::number(v.AsInteger());
    case Value::Kind::Float:
        // Fifteen significant digits hide the binary rounding of a double: 0.1 shows as "0.1", not
        // as 0.10000000000000001.
        return QString::number(v.AsFloat(), 'g', 15);
    case Value::Kind::Date: {
        engine::Date d = v.AsDate();
        return FormatShortDate(QDate(d.year, d.month, d.day));
    }
    case Value::Kind::Logical:
        return v.AsLogical() ? QStringLiteral("True") : QStringLiteral("False");
    }
    return {};
}

} // namespace

TField::TField(TDataSet& dataSet, size_t fieldNo, const engine::FieldDef& def)
    : dataSet_(dataSet), fieldNo_(fieldNo), def_(def), name_(QString::fromStdString(def.name)),
      displayWidth_(DefaultDisplayWidth(def))
{
    if (def.type == FieldType::Numeric || def.type == FieldType::Float)
        alignment_ = Qt::AlignRight;
}

void TField::SetDisplayLabel(const QString& label)
{
    // An unchanged label sends no signal, so a handler of fieldsChanged can set it again without
    // looping. The other setters below do the same.
    if (label == label_)
        return;
    label_ = label;
    dataSet_.FieldsChanged();
}

void TField::SetDisplayWidth(int width)
{
    // Clamped before the comparison, so -5 on a field of width 0 counts as no change.
    width = std::max(width, 0);
    if (width == displayWidth_)
        return;
    displayWidth_ = width;
    dataSet_.FieldsChanged();
}

void TField::SetVisible(bool visible)
{
    if (visible == visible_)
        return;
    visible_ = visible;
    dataSet_.FieldsChanged();
}

void TField::SetAlignment(Qt::Alignment alignment)
{
    if (alignment == alignment_)
        return;
    alignment_ = alignment;
    dataSet_.FieldsChanged();
}

// The place in the field list, which MoveField changes; fieldNo_ is the column in the record
// layout and stays the same. Returns -1 when the field is not in the list.
int TField::Index() const
{
    for (int i = 0; i < dataSet_.FieldCount(); ++i)
        if (dataSet_.Fields(i) == this)
            return i;
    return -1;
}

void TField::SetIndex(int index)
{
    dataSet_.MoveField(this, index);
}

bool TField::IsNull() const
{
    return dataSet_.Cursor().Field(fieldNo_).IsNull();
}

QString TField::AsString() const
{
    return ValueText(dataSet_.Cursor().Field(fieldNo_));
}

// Null reads as 0, a float loses its fraction (-2.7 gives -2) and text is trimmed and must be a
// whole number. Dates and logicals throw.
int64_t TField::AsInteger() const
{
    Value v = dataSet_.Cursor().Field(fieldNo_);
    switch (v.kind()) {
    case Value::Kind::Null:
        return 0;
    case Value::Kind::Integer:
        return v.AsInteger();
    case Value::Kind::Float:
        return static_cast<int64_t>(v.AsFloat());
    case Value::Kind::Text: {
        bool ok = false;
        qlonglong n = DecodeCp1252(v.AsText()).trimmed().toLongLong(&ok);
        if (!ok)
            throw engine::Error("'" + v.AsText() + "' ist kein gültiger Integerwert");
        return n;
    }
    default:
        throw engine::Error("Feld " + def_.name + " ist kein Zahlenfeld");
    }
}

QDate TField::AsDate() const
{
    Value v = dataSet_.Cursor().Field(fieldNo_);
    if (v.kind() == Value::Kind::Date) {
        engine::Date d = v.AsDate();
        return QDate(d.year, d.month, d.day);
    }
    // A text field may hold a date in written form. Null and the remaining kinds fall through to
    // an invalid QDate.
    if (v.kind() == Value::Kind::Text)
        return ParseShortDate(DecodeCp1252(v.AsText()));
    return {};
}

QString TField::DisplayText() const
{
    // The capitals carry the information: "(MEMO)" has content, "(Memo)" is empty. RowTexts uses
    // the same two marks.
    if (IsMemo())
        return IsNull() ? QStringLiteral("(Memo)") : QStringLiteral("(MEMO)");
    return AsString();
}

void TField::SetAsString(const QString& text)
{
    // The text is converted before SetField is called, so input that is refused with an error
    // leaves the field as it was and sends no signal.
    dataSet_.Cursor().SetField(fieldNo_, FieldValueFromText(def_, text));
    dataSet_.Scrolled();
}

void TField::SetAsInteger(int64_t value)
{
    dataSet_.Cursor().SetField(fieldNo_, Value::Integer(value));
    dataSet_.Scrolled();
}

void TField::SetAsDate(const QDate& date)
{
    // An invalid date clears the field instead of raising an error.
    dataSet_.Cursor().SetField(
        fieldNo_, date.isValid() ? Value::OfDate({date.year(), date.month(), date.day()}) : Value::Null());
    dataSet_.Scrolled();
}

void TField::Clear()
{
    dataSet_.Cursor().SetField(fieldNo_, Value::Null());
    dataSet_.Scrolled();
}

void TField::SaveToFile(const QString& path) const
{
    dataSet_.Cursor().MemoToFile(def_.name, path.toStdString());
}

void TField::LoadFromFile(const QString& path)
{
    dataSet_.Cursor().MemoFromFile(def_.name, path.toStdString());
    dataSet_.Scrolled();
}

// --- TDataSet -------------------------------------------------------------------------------

TDataSet::TDataSet(engine::Session& session, QObject* parent) : QObject(parent), session_(session) {}

TDataSet::~TDataSet()
{
    // The handlers belong to an owner that may already be gone.
    BeforeClose = nullptr;
    OnStateChange = nullptr;
    cursor_.reset();
}

engine::Cursor& TDataSet::Cursor()
{
    if (!cursor_)
        throw engine::Error("Datenmenge ist geschlossen");
    return *cursor_;
}

TDataSetState TDataSet::State() const
{
    if (!cursor_)
        return TDataSetState::dsInactive;
    switch (cursor_->State()) {
    case engine::CursorState::Browse:
        return TDataSetState::dsBrowse;
    case engine::CursorState::Edit:
        return TDataSetState::dsEdit;
    case engine::CursorState::Insert:
        return TDataSetState::dsInsert;
    }
    return TDataSetState::dsBrowse;
}

void TDataSet::RequireInactive(const char* what) const
{
    if (cursor_)
        throw engine::Error(std::string("Operation bei geöffneter Datenmenge nicht möglich: ") + what);
}

void TDataSet::Open()
{
    if (cursor_)
        return;
    // Cursor and fields are built in locals first. If opening throws, the members are untouched
    // and the set stays closed. The notifications come last, when handlers can already use the
    // open set.
    std::unique_ptr<engine::Cursor> cursor = OpenCursor();
    std::vector<std::unique_ptr<TField>> fields;
    for (size_t i = 0; i < cursor->FieldCount(); ++i)
        fields.push_back(std::make_unique<TField>(*this, i, cursor->layout().field(i)));
    cursor_ = std::move(cursor);
    fields_ = std::move(fields);
    rowOrder_.reset();
    StateChanged();
    FieldsChanged();
    RowsChanged(true);
    Scrolled();
}

void TDataSet::Close()
{
    if (!cursor_)
        return;
    // The handler runs while the cursor and fields can still be used.
    if (BeforeClose)
        BeforeClose(*this);
    // An edit not yet posted is dropped, not saved. The row order goes before the cursor because
    // MakeRowOrder builds it on the cursor's table. Clearing fields_ ends the life of the TField
    // objects, so pointers to them must not be kept past Close.
    cursor_->Cancel();
    rowOrder_.reset();
    cursor_.reset();
    fields_.clear();
    StateChanged();
    FieldsChanged();
    RowsChanged(true);
}

void TDataSet::StateChanged()
{
    // The handler is called even while controls are disabled; only the signal waits. No pending
    // flag is needed, since EnableControls emits stateChanged each time it takes effect.
    if (OnStateChange)
        OnStateChange(*this);
    if (!ControlsDisabled())
        emit stateChanged();
}

void TDataSet::Scrolled()
{
    if (ControlsDisabled()) {
        pendingRecord_ = true;
        return;
    }
    emit recordChanged();
}

void TDataSet::RowsChanged(bool reordered)
{
    // The counter and the row order are updated before the check for disabled controls, so code
    // that reads rows meanwhile does not work from old positions.
    ++generation_;
    if (rowOrder_)
        rowOrder_->Invalidate();
    if (ControlsDisabled()) {
        (reordered ? pendingOrder_ : pendingRows_) = true;
        return;
    }
    if (reordered)
        emit orderChanged();
    else
        emit rowsChanged();
}

void TDataSet::FieldsChanged()
{
    if (ControlsDisabled()) {
        pendingFields_ = true;
        return;
    }
    emit fieldsChanged();
}

void TDataSet::OrderReplaced()
{
    // RowsChanged would only invalidate the existing order object. Dropping it makes the next
    // RowOrder() call MakeRowOrder again.
    rowOrder_.reset();
    RowsChanged(true);
    Scrolled();
}

void TDataSet::First()
{
    Navigate([](engine::Cursor& c) { c.First(); });
}

void TDataSet::Last()
{
    Navigate([](engine::Cursor& c) { c.Last(); });
}

void TDataSet::Next()
{
    Navigate([](engine::Cursor& c) { c.Next(); });
}

void TDataSet::Prior()
{
    Navigate([](engine::Cursor& c) { c.Prior(); });
}

bool TDataSet::Eof() const
{
    return !cursor_ || cursor_->Eof();
}

bool TDataSet::Bof() const
{
    return !cursor_ || cursor_->Bof();
}

bool TDataSet::IsEmpty()
{
    // Record number 0 means that the cursor stands on no record. A record being inserted still
    // counts as content, although it may have no number yet.
    return !cursor_ || (cursor_->RecNo() == 0 && cursor_->State() != engine::CursorState::Insert);
}

uint32_t TDataSet::RecNo() const
{
    return cursor_ ? cursor_->RecNo() : 0;
}

bool TDataSet::GotoRecord(uint32_t recno)
{
    bool found = false;
    Navigate([&](engine::Cursor& c) { found = c.GotoRecord(recno); });
    return found;
}

uint64_t TDataSet::RecordCount()
{
    return Cursor().RecordCount();
}

bool TDataSet::Refresh()
{
    bool changed = false;
    Navigate([&](engine::Cursor& c) { changed = c.Refresh(); });
    // Sent whether or not the cursor found a change, unlike in LookForChanges.
    RowsChanged(false);
    Scrolled();
    return changed;
}

bool TDataSet::RecordGone() const
{
    return cursor_ && cursor_->RecordGone();
}

bool TDataSet::LookForChanges()
{
    // A set being edited is left alone, so the look cannot disturb values not yet posted.
    if (!cursor_ || ControlsDisabled() || cursor_->State() != engine::CursorState::Browse)
        return false;
    // The change counter first: a look that finds nothing keeps every cache.
    if (!cursor_->table().ChangedElsewhere() || !cursor_->Refresh())
        return false;
    RowsChanged(false);
    Scrolled();
    return true;
}

void TDataSet::Edit()
{
    engine::Cursor& c = Cursor();
    if (c.State() != engine::CursorState::Browse)
        return;
    c.Edit();
    StateChanged();
    Scrolled();
}

void TDataSet::Append()
{
    engine::Cursor& c = Cursor();
    // The record in progress is saved first. If that Post throws, no new record is begun.
    if (c.State() != engine::CursorState::Browse)
        Post();
    c.Append();
    StateChanged();
    Scrolled();
}

void TDataSet::Insert()
{
    Append();
}

void TDataSet::Post()
{
    engine::Cursor& c = Cursor();
    if (c.State() == engine::CursorState::Browse)
        return;
    // The handler runs before the cursor posts, so it can still fill in fields, or throw to keep
    // the record from being saved.
    if (BeforePost)
        BeforePost(*this);
    c.Post();
    StateChanged();
    RowsChanged(false);
    // Runs after the row signal but before Scrolled, so controls told of the record change read
    // what the handler left behind.
    if (AfterPost)
        AfterPost(*this);
    Scrolled();
}

void TDataSet::Cancel()
{
    engine::Cursor& c = Cursor();
    if (c.State() == engine::CursorState::Browse)
        return;
    // Unlike Post and Delete, this sends no RowsChanged, and the row order keeps its positions.
    c.Cancel();
    StateChanged();
    Scrolled();
}

void TDataSet::Delete()
{
    engine::Cursor& c = Cursor();
    c.Delete();
    StateChanged();
    RowsChanged(false);
    Scrolled();
    // The deletion does not go through Navigate, so the handler is called here directly.
    if (AfterScroll)
        AfterScroll(*this);
}

void TDataSet::SaveChanges()
{
    Cursor().FlushTable();
}

TField* TDataSet::Fields(int index) const
{
    if (index < 0 || index >= FieldCount())
        throw engine::Error("Feldindex außerhalb des gültigen Bereichs: " + std::to_string(index));
    return fields_[static_cast<size_t>(index)].get();
}

TField* TDataSet::FindField(const QString& name) const
{
    // Field names are ASCII (dBase); compared without regard to case and without copying them.
    for (const auto& f : fields_)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

// For callers that cannot go on without the field: a missing name throws, where FindField returns
// nullptr.
TField* TDataSet::FieldByName(const QString& name) const
{
    TField* f = FindField(name);
    if (!f)
        throw engine::Error("Feld nicht gefunden: " + name.toStdString());
    return f;
}

TField* TDataSet::FieldOfNo(size_t fieldNo) const
{
    // A search is needed because MoveField can put a field at an index other than its layout
    // number.
    for (const auto& f : fields_)
        if (f->FieldNo() == fieldNo)
            return f.get();
    return nullptr;
}

void TDataSet::MoveField(TField* field, int index)
{
    auto it = std::find_if(fields_.begin(), fields_.end(), [&](const auto& f) { return f.get() == field; });
    if (it == fields_.end())
        return;
    int from = static_cast<int>(it - fields_.begin());
    // `index` is the final place: in A B C D, moving A to 2 leaves B C D after the erase, and
    // inserting at 2 gives B C A D.
    int to = std::clamp(index, 0, FieldCount() - 1);
    if (from == to)
        return;
    // Taken out of the list before the erase, which would otherwise delete the field. The object
    // itself stays put, so pointers to it remain valid.
    std::unique_ptr<TField> moved = std::move(*it);
    fields_.erase(it);
    fields_.insert(fields_.begin() + to, std::move(moved));
    FieldsChanged();
}

void TDataSet::DisableControls()
{
    ++disableCount_;
}

void TDataSet::EnableControls()
{
    // Calls nest, and only the one that brings the count back to 0 goes on. A call without a
    // matching DisableControls is ignored.
    if (disableCount_ == 0 || --disableCount_ > 0)
        return;
    // All flags are read and cleared before the first signal, so a handler that disables and
    // enables controls again does not send the same changes twice. However many changes were held
    // back, each kind is reported once.
    bool fields = std::exchange(pendingFields_, false);
    bool order = std::exchange(pendingOrder_, false);
    bool rows = std::exchange(pendingRows_, false);
    bool record = std::exchange(pendingRecord_, false);
    emit stateChanged();
    if (fields)
        emit fieldsChanged();
    // orderChanged stands in for rowsChanged when both are pending. Either one also brings
    // recordChanged.
    if (order)
        emit orderChanged();
    else if (rows)
        emit rowsChanged();
    if (record || order || rows)
        emit recordChanged();
}

std::unique_ptr<engine::Order> TDataSet::MakeRowOrder()
{
    return std::make_unique<engine::RecordOrder>(Cursor().table());
}

engine::Order& TDataSet::RowOrder()
{
    // The reference handed out lasts until Open, Close or OrderReplaced resets the order, so it
    // should be fetched again for each use.
    if (!rowOrder_)
        rowOrder_ = MakeRowOrder();
    return *rowOrder_;
}

uint64_t TDataSet::RowCount()
{
    return cursor_ ? RowOrder().Count() : 0;
}

uint64_t TDataSet::RowCountEstimate() const
{
    // Asks the table and does not make a row order, so the number can differ from RowCount when
    // the order leaves records out.
    return cursor_ ? cursor_->table().RecordCount() : 0;
}

uint32_t TDataSet::RowFirst()
{
    return cursor_ ? RowOrder().First() : 0;
}

uint32_t TDataSet::RowAt(uint64_t position)
{
    return cursor_ ? RowOrder().AtPosition(position) : 0;
}

uint32_t TDataSet::RowAfter(uint32_t recno)
{
    return cursor_ ? RowOrder().Next(recno) : 0;
}

uint32_t TDataSet::RowBefore(uint32_t recno)
{
    return cursor_ ? RowOrder().Prior(recno) : 0;
}

uint64_t TDataSet::RowOf(uint32_t recno)
{
    // Record number 0 stands for no record and is answered with 0 without asking the order.
    return cursor_ && recno ? RowOrder().PositionOf(recno) : 0;
}

bool TDataSet::PrepareRows(uint64_t pages)
{
    // A closed set has no positions to prepare and counts as ready.
    return cursor_ ? RowOrder().PreparePositions(pages) : true;
}

std::vector<QString> TDataSet::RowTexts(uint32_t recno)
{
    engine::Table& table = Cursor().table();
    // Read from the table by number, so the cursor stays where it is. The texts are indexed by
    // layout column, which is a field's FieldNo() and not its Index().
    engine::Record record = table.ReadRecord(recno);
    const engine::Layout& layout = record.layout();
    std::vector<QString> texts(layout.size());
    for (size_t i = 0; i < layout.size(); ++i) {
        if (layout.field(i).type == FieldType::Memo) {
            texts[i] = record.MemoBlock(i) ? QStringLiteral("(MEMO)") : QStringLiteral("(Memo)");
            continue;
        }
        // A field that cannot be read shows "#" and the rest of the row still appears. An error
        // from ReadRecord above is not caught and reaches the caller.
        try {
            texts[i] = ValueText(record.Get(i));
        } catch (const engine::Error&) {
            texts[i] = QStringLiteral("#");
        }
    }
    return texts;
}

namespace platform {

engine::Session& DefaultSession()
{
    // Made on the first call and shared by all callers until the program ends.
    static engine::Session session;
    return session;
}

} // namespace platform

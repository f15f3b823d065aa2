/*
 * Settles what an input holds after its text is checked against a reference table.
 * ReferenceBindingOf turns an input into a slot and an index key; Run takes that binding with the
 * table's path, searches the table and, where a list is needed, leaves the display to the `choose`
 * callback. Run only returns the outcome, and putting the text into the input is the caller's
 * work.
 */
#include "records/editor/reflookup.h"

#include "records/editor/recordeditor.h"

#include <algorithm>

std::optional<ReferenceBinding> ReferenceBindingOf(EditorInput input)
{
    auto bind = [](ReferenceSlot slot, const char* key) {
        return ReferenceBinding{slot, QString::fromLatin1(key), slot == kKeywordSlot};
    };
    switch (input) {
    case EditorInput::editautor:
        return bind(kAuthorSlot, "AUTOR");
    case EditorInput::edittitel:
        return bind(kTitleSlot, "TITEL");
    case EditorInput::editzeitschrift:
        return bind(kJournalSlot, "ZEITSCHR");
    case EditorInput::Editkatalog:
        return bind(kCatalogSlot, "KATALOG");
    case EditorInput::editstandort:
        return bind(kLocationSlot, "STANDORT");
    case EditorInput::Editverlag:
        return bind(kPublisherSlot, "VERLAG");
    default:
        if (IsKeywordInput(input))
            return bind(kKeywordSlot, "SCHLAGW");
        return std::nullopt;
    }
}

bool LooksUpOnExit(EditorInput input, const ReferenceAdditions& additions)
{
    // Title and catalogue have bindings too, so both must be handled before the general test at
    // the end, which would return true for them whatever the additions say.
    if (input == EditorInput::edittitel)
        return !additions.titles;
    if (input == EditorInput::Editkatalog)
        return !additions.catalogue;
    return ReferenceBindingOf(input).has_value();
}

ReferenceLookup::ReferenceLookup() : table_(std::make_unique<TTable>()) {}

ReferenceLookup::~ReferenceLookup() = default;

void ReferenceLookup::Close()
{
    table_->Close();
}

LookupOutcome ReferenceLookup::Run(const ReferenceBinding& binding, const QString& tablePath,
                                   const QString& text, bool forceList, bool suppressList, int maxLength,
                                   const ListChooser& choose)
{
    LookupOutcome out{text};
    // Kept open between look-ups of the same table; refreshed so that other users' values count.
    const std::string path = tablePath.toStdString();
    // The index is compared as well as the path, since the search and nearestKey both depend on
    // binding.key.
    if (table_->Active() && table_->TableName() == path && table_->IndexName() == binding.key) {
        table_->Refresh();
    } else {
        table_->Close();
        table_->SetTableName(path);
        table_->IndexDefs() = ReferenceTags(binding.slot);
        table_->SetIndexName(binding.key);
        table_->Open();
    }
    bool exact = table_->Cursor().FindNearestExact(EncodeCp1252(text));
    if (!exact && !text.trimmed().isEmpty())
        forceList = true;
    // Runs after a failed match has set forceList, so for inputs other than keywords suppression
    // wins over both causes, F4 included.
    if (suppressList && !binding.keyword)
        forceList = false;
    if (!forceList)
        return out;
    ListRequest request{binding, tablePath, text, {}};
    if (table_->RecNo() != 0)
        request.nearestKey = table_->FieldByName(binding.key)->AsString();
    out.listShown = true;
    std::optional<QString> chosen = choose(request);
    if (!chosen)
        return out;
    if (maxLength > 0 && chosen->size() > maxLength) {
        out.tooLong = true;
        return out;
    }
    out.text = *chosen;
    return out;
}

QRect ListPlacement(const QRect& field, int columnWidth, const QRect& screen, bool keyword)
{
    QRect r(field.left(), field.bottom() + 1, std::max(columnWidth + 18, field.width()), kListHeight);
    // right() is the last pixel inside, hence the + 1. Screen 0 to 1279, field left 1100, width
    // 268: the edge 1368 exceeds 1280, so the width becomes 1280 - 1100 - 4 = 176.
    if (!keyword && r.right() + 1 > screen.right() + 1)
        r.setWidth(screen.right() + 1 - r.left() - 4);
    if (keyword && r.bottom() + 1 > screen.bottom() + 1)
        r.setHeight(screen.bottom() + 1 - r.top());
    return r;
}

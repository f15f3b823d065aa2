#pragma once
// The reference look-up rule of the record editor: which inputs draw their values from which
// reference table, and what leaving such an input (or F4 in it) does with the typed text.
//
// Rule: the typed text is accepted when the record that the nearest search on the reference
// table's index reaches holds exactly that text (whole text, letter case counts; trailing blanks
// do not, as the tables do not keep them). An empty text needs no reference value. Otherwise, or
// on F4, the reference list pops up at the nearest key; cancelling it keeps the typed text, any
// other result takes the value chosen.
#include "common/referencetables.h"
#include "platform/ttable.h"
#include "records/editor/editorfields.h"

#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct ReferenceAdditions;

// The reference table of an input: its slot and key (= index tag) name, and whether it is a
// keyword input (the keyword variant of the look-up).
struct ReferenceBinding {
    ReferenceSlot slot = kAuthorSlot;
    QString key;
    bool keyword = false;
};
std::optional<ReferenceBinding> ReferenceBindingOf(EditorInput input);

// Whether leaving the input runs the look-up: every bound input, the title and the catalogue
// number only while their additions on saving are off. (F4 runs it on every bound input.)
bool LooksUpOnExit(EditorInput input, const ReferenceAdditions& additions);

// What the pop-up is shown with.
struct ListRequest {
    ReferenceBinding binding;
    QString tablePath;  // the reference table
    QString typedText;  // the input's text
    QString nearestKey; // the key the nearest search reached ("" when none)
    // "&Neu..." and "&Bearbeiten..." offered: only the record editor's list creates and renames
    // values; the replace dialog and the query tree offer just "&Übernehmen" and "&Abbruch".
    bool editButtons = true;
};
// Shows the pop-up; the value chosen, or nothing when it was cancelled (modal result 2).
using ListChooser = std::function<std::optional<QString>(const ListRequest&)>;

struct LookupOutcome {
    QString text; // what the input holds afterwards
    bool listShown = false;
    bool tooLong = false; // the value chosen did not fit the input: the typed text was kept
};

// The editor's reference table component (`referenztable`) and the rule over it.
class ReferenceLookup {
public:
    ReferenceLookup();
    ~ReferenceLookup();

    // Looks `text` up in `tablePath` by the binding's key. `forceList` (F4 or a failed match)
    // opens the list whatever the table holds; `suppressList` (a special character was just
    // inserted) keeps a failed match from opening it; keyword inputs ignore it. A chosen value
    // longer than `maxLength` (0: no limit) is not taken. Engine errors (a missing table)
    // throw engine::Error and leave the input's text to the caller.
    LookupOutcome Run(const ReferenceBinding& binding, const QString& tablePath, const QString& text,
                      bool forceList, bool suppressList, int maxLength, const ListChooser& choose);

    // The component; open only between the search and the end of a look-up.
    TTable& Table() { return *table_; }
    void Close();

private:
    std::unique_ptr<TTable> table_;
};

// Where the pop-up goes: directly below the field (global rectangle), left edges aligned,
// `columnWidth` + 18 pixels wide but at least as wide as the field, 210 high. Reference lists
// are narrowed to end 4 pixels before the right screen edge; keyword lists are shortened to end
// at the bottom of the screen instead.
QRect ListPlacement(const QRect& field, int columnWidth, const QRect& screen, bool keyword);
inline constexpr int kListHeight = 210;

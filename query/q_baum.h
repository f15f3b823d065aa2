#pragma once
// The query tree window "Abfrage - Baum" (TQ_Astwerk, form object Q_Astwerk): the list of the
// registered databases and 3 columns of up to 4 condition boxes (boxes 1..4, 6..9, 11..14). Field
// tiles and operators are dropped onto the boxes, values typed into them, looked up with F4; F12
// starts the query. The box state is kept by TQueryBoxes; the window shows it.
#include "common/querytreeentry.h"
#include "query/q_util.h"
#include "query/rollups.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>

class QComboBox;
class QFrame;
class QLabel;
class QTimer;
class TMainForm;
class TQEdit;
namespace platform {
class BevelPanel;
}

// The caption of a record field in box headers ("" for numbers without one).
QString QueryFieldCaption(int field);

// The twelve boxes, numbered 5 (column - 1) + row; a box with an empty caption is a free place.
class TQueryBoxes {
public:
    struct Box {
        QueryTreeEntry entry; // caption = header text (cp1252)
        bool visible = false; // the box shows its edit
    };

    static constexpr int BoxNumber(int column, int row) { return 5 * (column - 1) + row; }
    static constexpr bool IsBox(int n) { return n >= 1 && n <= 14 && n % 5 != 0; }
    static constexpr int ColumnOf(int n) { return (n - 1) / 5 + 1; }
    static constexpr int LastOfColumn(int n) { return 5 * ColumnOf(n) - 1; }

    Box& operator[](int n) { return boxes_[static_cast<size_t>(n)]; }
    const Box& operator[](int n) const { return boxes_[static_cast<size_t>(n)]; }
    bool Used(int n) const { return !boxes_[static_cast<size_t>(n)].entry.caption.empty(); }

    // A field tile dropped on box n: visible, the tile's colours, header = tile text + " gleich",
    // field and mode from the tile; the typed text stays.
    void DropTile(int n, const std::string& tileText, const std::string& field, TQuerymode mode,
                  uint32_t colour, uint32_t fontColour);
    // Box `from` dragged onto box n: n becomes a copy of it.
    void CopyBox(int from, int n);
    // An operator button (its hint, its caption) dropped on box n: mode := hint - 1 for a hint
    // 1..5 (other hints leave the mode); header := field caption + " " + button caption.
    void DropOperator(int n, const QString& hint, const QString& buttonCaption);
    // "Einz. lösch" on box n: moves columns left when n heads a column that would leave a gap,
    // otherwise closes the gap below n in its column.
    void DeleteBox(int n);
    // "Baum löschen": every edit hidden, every header "".
    void Clear();

    // Which places and "und" labels are shown once a second: place k + 1 and the label under k
    // follow box k's header (k = first three of a column); the first places of columns 2 and 3
    // follow boxes 1 and 6. Index = box number; place 1 is always shown.
    struct Shown {
        std::array<bool, 15> place{};
        std::array<bool, 15> labelUnder{};
    };
    Shown ShownPlaces() const;

    // The boxes as the query model reads them, and back (visible exactly when the caption is set).
    QueryTree ToTree() const;
    void FromTree(const QueryTree& tree);

private:
    void CopyInto(int from, int to);
    void Free(int n);
    void ShiftColumnsLeft(int toColumn);
    void CloseColumnGap(int n);

    std::array<Box, 15> boxes_{}; // index = box number; 0, 5 and 10 unused
};

// F4 in a box whose field has a reference table: the look-up shows the reference list under the
// edit (the reference list unit registers it). It returns the chosen value, or nothing when the
// list was cancelled; the box text stays as it was then. Without a registered look-up F4 does
// nothing in those boxes.
struct ReferenceLookupRequest {
    int field;            // 2, 4, 6, 8, 13, 14 or 15
    int refSlot;          // RefTablePaths slot of the field's reference table
    QString indexName;    // index (and key field) of that table
    bool hideExtraFields; // journal and publisher: TITELEI1..4 / VERLAG1..4 stay hidden
    QString typedText;    // the box text
    TQEdit* edit;         // the box's edit, for placing the list
    QWidget* window;      // the tree window
};
using QueryReferenceLookup = std::function<std::optional<QString>(const ReferenceLookupRequest& request)>;
void SetQueryReferenceLookup(QueryReferenceLookup lookup);

class TQ_Astwerk : public TRollupForm {
    Q_OBJECT
public:
    // Creation as a whole: database list, size and place by the main window, widening on a wide
    // main window, the field palette's size (`palette` must exist, and the operator palette's
    // width is paletteWidth), then the saved tree from Settings.
    TQ_Astwerk(TMainForm& mainForm, class TQ_felder& palette, int operatorPaletteWidth);
    ~TQ_Astwerk() override;

    QComboBox* ComboBox1;
    QFrame* Bevel1;
    QLabel* labe1;
    QLabel* Label2;
    QTimer* Timer1;

    TQueryBoxes& Boxes() { return boxes_; }
    const TQueryBoxes& Boxes() const { return boxes_; }
    TQEdit* Edit(int n) const { return edits_[static_cast<size_t>(n)]; }
    platform::BevelPanel* OuterPanel(int n) const { return outer_[static_cast<size_t>(n)]; }
    platform::BevelPanel* HeaderPanel(int n) const { return header_[static_cast<size_t>(n)]; }
    QLabel* LabelUnder(int n) const { return under_[static_cast<size_t>(n)]; }

    // The drop rules, as the drag-over and drop events use them: `source` is the dragging widget
    // (a field tile, a box's edit, an operator button or "Einz. lösch").
    bool AcceptsDrop(const QWidget* source, int n) const;
    void DropOn(QWidget* source, int n);
    // The box a component of the window belongs to (0 for others).
    int BoxOf(const QObject* component) const;

    // Shows the box state in the widgets (after the model changed from outside).
    void ShowBoxes();
    // Timer1's tick: the next free place of each column and the "und" labels.
    void ShowNextPlaces();
    // The saved QueryTree and QueryDbChoice of Settings into the window.
    void RestoreQueryTree();
    // The F4 look-up (or today's date in an "Aufgenommen am" box) for box n.
    void PickReferenceValue(int n);

    // F12 runs this (the operator palette's "Start!").
    std::function<void()> OnStart;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildBoxes();
    void Widen(int d);
    void ShowBox(int n);

    TMainForm& main_;
    TQueryBoxes boxes_;
    std::array<platform::BevelPanel*, 15> outer_{}, header_{}, client_{};
    std::array<TQEdit*, 15> edits_{};
    std::array<QLabel*, 15> under_{};
};

extern TQ_Astwerk* Q_Astwerk;

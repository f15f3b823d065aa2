#pragma once
// The field palette "Feldauswahl" (TQ_felder, form object Q_felder): a roll-up window with 22
// coloured, read-only field tiles (TQEdit) that the user drags into the query tree. It starts with
// the height of its caption bar and hidden tiles; the tree window's creation sizes and shows it
// (ShowTiles, and Enlarge on a large main window).
#include "query/rollups.h"

#include <array>

class TMainForm;
class TQEdit;

// One field tile: its name, row, text, field number, colours ($00BBGGRR) and the field's maximum
// length (0: none; the read-only tiles show their text whole, so it only documents the field).
struct FieldTileDef {
    const char* name;
    int row;
    const char* text;
    const char* field;
    uint32_t colour, fontColour;
    int maxLength;
};

class TQ_felder : public TRollupForm {
    Q_OBJECT
public:
    static constexpr int kTiles = 22;
    static constexpr int kWidth = 341;
    static constexpr int kDesignHeight = 231; // until the tree window gives the palette its height

    // Width 341, height 20, at the main window's right edge and top + 2; the dialog font's name
    // and size; hints off; tiles hidden, with the field-palette drag cursors.
    explicit TQ_felder(TMainForm& mainForm);
    ~TQ_felder() override;

    static const std::array<FieldTileDef, kTiles>& TileDefs();
    TQEdit* Tile(int i) const { return tiles_[static_cast<size_t>(i)]; } // 0..21 = m1..m22 by row
    TQEdit* TileNamed(const QString& name) const;
    TQEdit* MemoTile() const { return tiles_[kTiles - 1]; }
    int MemoTileBottom() const;

    // Makes every tile visible.
    void ShowTiles();
    // Widens and heightens the palette by the room the main window leaves below the tree
    // (treeBottom = bottom of the tree's last box + 10): s = min(90, mainHeight - treeBottom -
    // (memo bottom + 6) - 12); nothing happens when s <= 10. Returns s (or 0 when nothing changed).
    int Enlarge(int mainLeft, int mainWidth, int mainHeight, int treeBottom);

private:
    std::array<TQEdit*, kTiles> tiles_{};
};

// The form object while the query windows exist (not owned here).
extern TQ_felder* Q_felder;

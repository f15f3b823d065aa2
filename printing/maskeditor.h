#pragma once
// The working logic of the print-mask generator, without widgets: the element list of the shared
// print mask (insert, delete, move), the state of the element's controls and how it is stored into
// the element (options, style, print condition), the interplay of the condition boxes, the check
// of a file name for a mask, and saving a mask over its registered file or as a new registered
// file.
//
// Saving is checked before anything is committed: the mask is first written into a scratch copy
// and read back, and only a mask that comes back exactly as it is held in memory is written to its
// file; a new file is registered only after it was written and read back.
#include "printing/printmask.h"

#include <QString>

#include <cstdint>
#include <optional>

// What the generator's controls show of one element.
struct ElementControls {
    bool Opt1 = false, Opt2 = false, Opt3 = false, Opt4 = false, Opt5 = false;
    bool Fett = false, Kursiv = false, Unter = false;
    bool Immer = true;       // "... immer !"
    bool WennInhalt = false; // "... wenn es nicht leer ist, und ..."
    bool Prefix = false;     // "...wenn "
    int Feld = 0;            // field box entry: 0 "dieses Feld", k = type k + 2
    int Bed = 0;             // mode box entry 0..3
    QString Wert;
    bool Oder = false; // "oder wenn"
    bool Und = false;  // "und wenn"
    int Feld2 = 0;
    int Bed2 = 0;
    QString Wert2;
    QString Text; // fixed text or separator (types 2 and 16)

    bool operator==(const ElementControls&) const = default;
};

// The controls for an element (an empty separator shows as ";").
ElementControls ControlsOf(const MaskField& field);
// Stores the controls into the element: options, style, the print condition (DruckPrefix2 1 for
// "oder wenn", 2 for "und wenn", else 0) and, for types 2 and 16, the text.
void StoreControls(const ElementControls& controls, MaskField& field);

// The condition boxes' interplay after the user clicked one of them.
void ImmerClicked(ElementControls& c);
void PrefixClicked(ElementControls& c);
void WennInhaltClicked(ElementControls& c);
void OderClicked(ElementControls& c);
void UndClicked(ElementControls& c);

// A new element of type: its caption as text (";" for the keyword combination), colour 1 (black),
// printed always, no options, no condition.
MaskField NewMaskField(int type, int listPosition);

// The generator's entries of the condition field box: "dieses Feld", then types 3..33 (keywords as
// "Schlagwort1".."Schlagwort10", the counter as "[Datensatzzähler]").
QStringList ConditionFieldEntries();
QStringList ConditionModeEntries();

// The element list of a mask and the editing of it. Lines count from 0; element k is line k - 1.
class MaskEditor {
public:
    explicit MaskEditor(tprintmask& mask) : mask_(mask) {}

    int Count() const { return mask_.MaskFieldCount; }
    // The selected line, -1 when the mask is empty.
    int Selected() const { return Count() == 0 ? -1 : selected_; }
    void Select(int line);
    // The text of a line: the fixed text of a fixed-text element, else its type's caption.
    QString LineText(int line) const;
    MaskField& Element(int line) { return mask_.MaskFields[line + 1]; }
    const MaskField& Element(int line) const { return mask_.MaskFields[line + 1]; }

    // Inserts an element of type after the selected one (as element 1 into an empty mask) and
    // selects it; false, with nothing changed, when the mask already holds 120 elements.
    bool Insert(int type);
    // Deletes the selected element; the one before it is selected (the new first one when the
    // first went).
    void Delete();
    // Exchanges the selected element with the one before / after it; it stays selected. Both mark
    // the mask changed, also when nothing could move.
    void MoveUp();
    void MoveDown();
    // Stores the controls into the selected element (refreshmem); marks the mask changed.
    void Store(const ElementControls& controls);
    void SetColour(uint8_t farbe);
    void SetFont(const QString& family, int pointSize);

    // Starts over on the mask as it is now (after a load or for an empty mask): first line
    // selected, unchanged.
    void Reset();

    bool Changed = false;

private:
    tprintmask& mask_;
    int selected_ = 0;
};

// The save dialog's check of a typed file name: small letters; no "*" or "?"; with a dot it must
// contain ".pmk", have 1..8 characters before the first dot and at most 3 after it; at most 12
// characters in all; no "/" or backslash, so the file stays in the chosen directory. The accepted name, with
// ".pmk" appended when missing; nothing when invalid.
std::optional<QString> CheckMaskFileName(const QString& typed);

// The message for an invalid file name.
QString InvalidMaskFileNameMessage(const QString& name);
// The message when the mask list is full.
QString MaskListFullMessage();

// Writes mask into path in mode with description, but only when the mask reads back from the
// written file as it is in memory (texts, options, styles, colours, the print conditions of
// elements not printed always, font). Throws engine::Error with a German message when it would not
// or when the file cannot be written; the file is then unchanged.
void WriteCheckedMask(const tprintmask& mask, const QString& path, MaskSaveMode mode,
                      const QString& description);

// "S&peichern": writes mask over the file of the registered mask index (1-based) with its
// registered description. Throws engine::Error as WriteCheckedMask.
void SaveRegisteredMask(const tprintmask& mask, int index);

// "Speic&h. unter": writes mask into the new file path and registers it under description
// (Settings and [Druckmasken] of KARTO.INI). Returns the new index. Throws engine::Error, with the
// list unchanged, when the list is full, the file cannot be written or does not read back, or
// KARTO.INI cannot be written (the registration is then taken back).
int SaveMaskAsNew(const tprintmask& mask, const QString& path, const QString& description);

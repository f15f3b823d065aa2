#pragma once
// The print-mask generator TTextpmkdialog ("Druckmaskengenerator"): the editor of print masks. The
// user picks a registered mask or "Leere Druckmaske", builds its element list from the 34 element
// types, sets each element's options, style, colour and print condition and the mask font,
// previews the mask, and saves it over its file or as a new registered file.
//
// The form edits the shared PrintMask in place through a MaskEditor (printing/maskeditor.h);
// refreshdialog shows the selected element in the controls, refreshmem stores them into it.
// Leaving a changed mask (choosing another, "Neu", closing) asks whether to save it; a save that
// is cancelled or fails keeps the editor where it was, with the edits.
#include "printing/maskeditor.h"

#include <QDialog>
#include <QFont>

#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TColourSwatch;

class TTextpmkdialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 56;
    static constexpr int kMaxFixedText = 100;
    static constexpr int kMaxSeparator = 5;

    // dialogFont: the main window's `schrift`; editorFont: its `bsschrift`, the font of an empty
    // mask (point-sized).
    TTextpmkdialog(QWidget* owner, const QFont& dialogFont, const QFont& editorFont);
    ~TTextpmkdialog() override;

    // --- Components, by area ---
    QLabel* Label1;        // "Verfügbare Felder"
    QListWidget* ListBox1; // the 34 element types
    QLabel* Label2;        // "Felder in Druckmaske"
    QListWidget* ListBox2; // one line per element
    QPushButton* BitBtn1;  // "&Einfügen"
    QPushButton* BitBtn2;  // "&Löschen"
    QPushButton* BitBtn3;  // "Nach &oben"
    QPushButton* BitBtn4;  // "Nach &unten"
    QGroupBox* GroupProps; // "Feld - Eigenschaften"
    QCheckBox* CheckBox7;  // Opt1
    QCheckBox* CheckBox8;  // Opt2
    QCheckBox* CheckBox9;  // Opt3
    QCheckBox* CheckBox10; // Opt4
    QCheckBox* Checkbox11; // Opt5
    QLabel* Label10;       // "Text:" / "Trenner:"
    QLineEdit* Edit2;      // fixed text or separator
    QGroupBox* GroupCond;  // "Drucke Feld ..."
    QCheckBox* CheckBox1;  // "... immer !"
    QCheckBox* CheckBox6;  // "... wenn es nicht leer ist, und ..."
    QCheckBox* CheckBox5;  // "...wenn "
    QComboBox* ComboBox1;  // field of the first condition
    QComboBox* ComboBox2;  // its mode
    QLineEdit* Edit1;      // its value
    QLabel* Label7;        // "ist."
    QCheckBox* CheckBox12; // "oder wenn"
    QCheckBox* CheckBox13; // "und wenn"
    QComboBox* ComboBox5;  // field of the second condition
    QComboBox* ComboBox4;  // its mode
    QLineEdit* Edit3;      // its value
    QLabel* Label11;       // "ist."
    QGroupBox* GroupStyle; // "Feld - Schriftattribute"
    QCheckBox* CheckBox2;  // "&Fett"
    QCheckBox* CheckBox3;  // "&Kursiv"
    QCheckBox* CheckBox4;  // "Un&terstrichen"
    QLabel* Label4;        // "Farbe:"
    TColourSwatch* Shape1; // the element's colour; a click opens the colour picker
    QGroupBox* GroupMask;  // "Maskeneinstellungen..."
    QLabel* Label3;        // "&Maske: "
    QComboBox* ComboBox3;  // "Leere Druckmaske" and the registered masks
    QLabel* Label12;       // font sample
    QPushButton* BitBtn8;  // font choice
    QPushButton* BitBtn9;  // "&Vorschau"
    QPushButton* BitBtn6;  // "S&peichern"
    QPushButton* BitBtn7;  // "Speic&h. unter"
    QPushButton* BitBtn10; // "Neu"
    QPushButton* BitBtn5;  // "&Schließen"

    uint8_t DialogReady = 0;     // 1 while changes of the controls may be stored
    uint8_t LoadedMaskIndex = 0; // 0 "Leere Druckmaske", k the registered mask k

    MaskEditor& Editor() { return *editor_; }
    bool MaskChanged() const { return editor_->Changed; }

    // --- Handlers ---
    void ComboBox3Click(); // a mask was chosen in ComboBox3
    void ListBox2Click();  // an element was selected
    void BitBtn1Click();   // insert the type selected in ListBox1
    void BitBtn2Click();   // delete
    void BitBtn3Click();   // up
    void BitBtn4Click();   // down
    void CheckBox1Click();
    void CheckBox5Click();
    void CheckBox6Click();
    void CheckBox12Click();
    void CheckBox13Click();
    void Edit2Exit();
    // The colour picker for the selected element; number 1..16 is the one chosen there.
    void ChooseColour(uint8_t number);
    void Shape1MouseDown();
    void BitBtn8Click(); // font dialog
    // The mask font := family, size (also what BitBtn8Click does after the font dialog).
    void ChooseFont(const QString& family, int pointSize);
    void BitBtn9Click(); // preview
    // "S&peichern" / "Speic&h. unter"; true when the mask was saved.
    bool BitBtn6Click();
    bool BitBtn7Click();
    void BitBtn10Click(); // "Neu"

    void refreshdialog();
    void refreshmem();

    // What the controls show now.
    ElementControls Controls() const;

    // Closing asks about a changed mask (FormCloseQuery); true when the window may close.
    bool FormCloseQuery();
    void reject() override;

private:
    void SetControls(const ElementControls& c);
    void FillMaskChoice();
    void FillElementList();
    void ShowFontSample();
    void EnableConditionControls();
    // Asks about unsaved changes before the mask is left; false when the user stays.
    bool AskToSaveBeforeLeaving();

    QFont dialogFont_;
    QFont editorFont_;
    std::unique_ptr<MaskEditor> editor_;
    bool creating_ = false;
};

#pragma once
// The settings dialog TEinstellungendialog ("Karto : Einstellungen"): fonts, hints, the temp and
// reference-table directories, the special-character palette, the browse columns, the record
// editor's look and its reference-table behaviour, and the field groups kept for a new record.
//
// Caller protocol: create it (the main menu, the first start, or the browse window, which sets
// TabbedNotebook1's page to 2, "&Datenauflistung"), exec(), free it; nothing is read back.
// Showing fills the controls from Settings. OK stores them into Settings, writes the groups
// "Feldbeschreibung", "Datenbanken" (with both fonts) and "Sonderzeichen" of KARTO.INI, and calls
// the recreate-global-forms handler (the record editor and the reference list lay themselves out
// from the settings). Cancel or the system menu store and write nothing.
//
// Some things take effect while the dialog is open and stay after a cancel: a font chosen with
// the font buttons or resized by the 640 x 480 question (the font holders of SettingsFonts()),
// and the application's hint pause set with the spin box.
#include "common/settings.h"
#include "core/tabnotbk.h"

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QFontDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace platform {
class BevelPanel;
}

// Re-creates the global record editor and reference list after the settings dialog's OK. Those
// forms are installed by their own units; until then nothing is registered and OK re-creates
// nothing. Returns the previous handler; an empty function removes it.
using RecreateGlobalFormsHandler = std::function<void()>;
RecreateGlobalFormsHandler SetRecreateGlobalFormsHandler(RecreateGlobalFormsHandler handler);

// Opens the dialog the way its callers do: the hourglass while it is created, `page` shown first
// (the menu: 0, the browse window's column command: 2), modal, freed afterwards.
void ShowSettingsDialog(QWidget* owner, int page = 0);

// The column choice of the browse windows: width i stays when column i is still visible and had
// a width, becomes 80 when it is newly made visible, 0 when it is hidden (i = 0..14, 25, 26,
// 28..31). visible[15] stands for the ten keyword columns 15..24 (100 each when newly shown).
// Width 27 and the entries visible[16..24], visible[27] are not used.
void ApplyVisibleColumns(NumberedArray<int16_t, 0, kRecordFields>& widths,
                         const std::array<bool, kRecordFields>& visible);

// The field numbers that have a column box on the "&Datenauflistung" page.
bool HasColumnBox(int fieldNumber);

class TEinstellungendialog : public QDialog {
    Q_OBJECT
public:
    explicit TEinstellungendialog(QWidget* owner = nullptr);
    ~TEinstellungendialog() override;

    TTabbedNotebook* TabbedNotebook1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;
    QFontDialog* FontDialog1;

    // Page 1, "S&tarteinstellungen"
    QLabel* Label16;
    QLabel* Label17;
    QPushButton* BitBtn1;
    QCheckBox* CheckBox7;
    QLabel* Label20;
    QSpinBox* SpinEdit1;
    QLabel* Label24;
    QLabel* Label4;
    platform::BevelPanel* Panel2;
    QLabel* Label5;
    QLabel* Label13;
    QLineEdit* tempedit;
    QPushButton* BitBtn2;
    QLabel* Label3;
    QLineEdit* Edit3;
    QPushButton* BitBtn3;

    // Page 2, "&Sonderzeichen": Button[k - 1] is Button<k>, k = 1..32.
    std::array<QPushButton*, 32> Button{};
    QWidget* Bevel5;
    QListWidget* ListBox1;

    // Page 3, "&Datenauflistung": f[i] is the box of FieldNumber i (null where there is none).
    QLabel* Label27;
    std::array<QCheckBox*, kRecordFields> f{};
    QLabel* Label1;
    QLabel* Label7;

    // Page 4, "&Bildschirmmaske"
    QLabel* Label8;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QCheckBox* CheckBox1;
    QLabel* Label6;
    QLabel* Label25;
    QComboBox* ComboBox1;
    QLabel* Label26;
    QComboBox* ComboBox2;
    QLabel* Label11;
    QLabel* Label9;
    QLabel* Label10;
    QPushButton* BitBtn4;
    QLabel* Label2;
    QLabel* Label12;

    // Page 5, "B&ildschirmmaske II": Ncheck[i] is Ncheck<i>, i = 1..17 (index 0 unused).
    QLabel* Label21;
    std::array<QCheckBox*, 18> Ncheck{};
    QLabel* Label22;
    QLabel* Label23;

    // The entries of ListBox1: a space, "{", "|", an empty entry, "}", "~", then the characters of
    // the codes 0x7F, 0x80..0x9F and 0xA1..0xFF of the ANSI character set (134 in all).
    static QStringList SpecialCharList();

    // The palette's drag and drop: only ListBox1 may be dropped on a palette button; a drop puts
    // the list's current entry (the one the drag started on) on button k (1..32).
    bool Button1DragOver(const QObject* source) const;
    void Button1DragDrop(int k);
    // The character palette button k shows ("" for none).
    QString PaletteChar(int k) const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPage1(QWidget* page);
    void BuildPage2(QWidget* page);
    void BuildPage3(QWidget* page);
    void BuildPage4(QWidget* page);
    void BuildPage5(QWidget* page);

    void FormActivate();
    void OKBtnClick();
    void SpeedButton8Click();
    void SpeedButton3Click();
    void ChooseDirectory(QLineEdit* edit);
    void CheckBox2MouseUp();
    void CheckBox7Click();
    void SetPaletteChar(int k, const QString& ch);
    void ShowEditorFont();

    bool hintsOnAtCreation_ = false;
    bool mouseOnSmallMask_ = false;
};

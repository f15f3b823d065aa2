#pragma once
// Tds_aktdlg: asks for a field, a search value and a replacement value for the replace job of a
// browse window. For the seven fields with a reference table both values are checked against it
// (exactly, letter case counts); a value not there opens the reference list below its edit box
// (F4 opens it always). A replacement value ticked as new ("Noch nicht in der Referenztabelle
// vorhanden") needs no check and is added to the reference table once before the job runs.
//
// Caller protocol: create it with the progress dialog (which the caller made first and frees
// after it), exec() it, free it. OK runs the job in the progress dialog and closes with Accepted;
// OK keeps the dialog open while the replacement value still needed the list.
//
// The reference list is reached through ReferenceList (a hook the list's unit installs); without
// it a value that is not in the table keeps its typed text and counts as not accepted.
#include "common/referencetables.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TTable;
class Tdsgodlg1;
class Tds_aktdlg;

namespace engine {
class Session;
}

// One choice of the field list: caption, field name handed to the job and its reference table.
struct ReplaceFieldChoice {
    const char* caption;
    const char* field;
    std::optional<ReferenceSlot> slot;
};
extern const ReplaceFieldChoice kReplaceFields[15];

// The reference-list pop-up for an edit box: shown modally below `edit` over the reference table
// of `slot` (its key field `key`), at the nearest key to `typed`. Returns the chosen value, or
// nullopt when the list's modal result was 2 (the typed text stays).
using ReferenceListPopup = std::function<std::optional<QString>(
    Tds_aktdlg& dialog, QLineEdit& edit, ReferenceSlot slot, const QString& key, const QString& typed)>;
ReferenceListPopup& ReferenceList();

class Tds_aktdlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 24;

    Tds_aktdlg(QWidget* owner, engine::Session& session, Tdsgodlg1& job, const QFont& dialogFont);
    ~Tds_aktdlg() override;

    uint8_t ForceList = 0;     // the next look-up opens the list
    uint8_t ValueAccepted = 0; // the last look-up found its value or needed none

    QLabel* Label1;
    QComboBox* ComboBox1;
    QLabel* Label2;
    QLineEdit* Edit1;
    QLabel* Label3;
    QLineEdit* Edit2;
    QCheckBox* CheckBox1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;
    std::unique_ptr<TTable> Table1;

    // The chosen field's row of kReplaceFields.
    const ReplaceFieldChoice& ChosenField() const;
    void FieldChosen();
    // The look-up of Edit1 or Edit2.
    void LookUp(QLineEdit* edit);
    void OKBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Activate();
    void OpenReferenceTable(ReferenceSlot slot);

    Tdsgodlg1& job_;
    bool activated_ = false;
    bool lookingUp_ = false;
};

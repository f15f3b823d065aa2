#pragma once
// Tref_form: the reference value dialog, in which one row of a reference table is created or
// edited: the key value and, for journals and publishers, four lines of extended information. A
// counter shows how many characters the key field still takes; a panel offers the 32 special
// characters of the settings.
//
// Caller protocol (the reference list's "Neu..." and "Bearbeiten...", the reference index
// editor): create it, set IndexEditorMode (0 list, 1 index editor); put the row into insert or
// edit state and let DataSource1 show its table; Prepare for the key field; show modally; free.
// Modal result 1: the row is posted and the table stands on it (nearest search for the key).
// Modal result 2: the row's changes are cancelled (a new row is dropped). An engine error while
// posting (a locked row) is shown and the dialog stays open.
#include "platform/datasource.h"
#include "platform/ttable.h"

#include <QDialog>
#include <QLineEdit>
#include <QList>
#include <QPointer>

#include <cstdint>
#include <memory>

class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

namespace platform {
class BevelPanel;
}

// A data-aware edit box: shows one field of the data source's current record and writes its text
// back into that field (UpdateRecord) while the data set is in edit or insert state. Its maximum
// length is the field's width; characters outside cp1252 are refused.
class TDBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget* parent = nullptr);

    // Binds to a field ("" unbinds and empties the box); the field's text is shown at once.
    void Bind(TDataSource* source, const QString& field);
    const QString& DataField() const { return field_; }
    TField* Field() const;
    // The text into the field; nothing when unbound.
    void UpdateRecord();

private:
    QPointer<TDataSource> source_;
    QString field_;
};

// The refusals of an empty reference value: as a new or changed key, and as the row to edit (the
// empty-key row stands for "no value" in every record and is never renamed).
QString EmptyReferenceValueMessage();
QString EmptyReferenceRowMessage();

class Tref_form : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 559;
    // Client heights of the two layouts: key only, and key with extended information.
    static constexpr int kKeyOnlyHeight = 99;
    static constexpr int kExtendedHeight = 241;

    explicit Tref_form(QWidget* parent = nullptr);
    ~Tref_form() override;

    uint8_t IndexEditorMode = 0;

    TDBEdit* dDBEdit1; // the key
    TDBEdit* dDBEdit2; // extended information, lines 1..4
    TDBEdit* dDBEdit3;
    TDBEdit* dDBEdit4;
    TDBEdit* dDBEdit5;
    QLabel* Label1;       // key label
    QLabel* Label2;       // group text of the extended lines
    QLabel* Label3;       // length counter
    QPushButton* BitBtn1; // OK
    QPushButton* BitBtn2; // cancel
    QToolButton* SpeedButton1;
    platform::BevelPanel* Panel1;
    QList<QPushButton*> Buttons; // Button1..Button32
    QTimer* Timer1;
    TDataSource* DataSource1;

    // Prepares for the key field `keyField` (AUTOR, TITEL, ZEITSCHR, VERLAG, STANDORT, KATALOG,
    // SCHLAGW): caption, label, bindings, layout and counter. newValue: "Neue Referenz
    // erstellen: ", else "Referenz bearbeiten: ".
    void Prepare(const QString& keyField, bool newValue);

    // The counter's text for an edit box: "Feldlänge 72 Zeichen, davon 32 verfügbar.".
    static QString CounterText(int maxLength, int used);
    // The edit box that special characters go into.
    TDBEdit* TargetEdit() const { return target_; }

    void Ok();
    void CancelEdit();
    void TogglePanel(bool open);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TTable* EditedTable() const;
    void Unbind();
    void Entered(TDBEdit* edit);
    void InsertSpecial(const QString& text);

    std::unique_ptr<TDataSource> source_;
    QList<TDBEdit*> edits_;
    TDBEdit* target_ = nullptr;
    bool extended_ = false;
    bool finished_ = false;
};

// The dialog while one exists (the caller creates and frees it; not owned here).
extern Tref_form* ref_form;

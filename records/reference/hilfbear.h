#pragma once
// Thilfbearb: the reference index editor ("Hilfsindex bearbeiten"), a modal dialog over one
// reference table: a grid of its keys with a quick search; "&Löschen" deletes a value no literature
// record uses; "&Bearbeiten" renames a value in the table through the reference value dialog and,
// on request, in every record of every registered database (TSyswideakt); "Dubletten löschen"
// removes duplicate keys.
//
// Caller protocol (the seven reference-editor menu commands): create; set Table1's table name to
// the slot's RefTablePaths entry and its index to the slot's tag, open it; for journals and
// publishers make the four extended-information fields invisible; set the caption; exec; free.
// When the dialog is shown, a table that has rows but no row with an empty key gets one.
//
// Status texts go to the main window's status line (when it exists) and are kept in StatusText.
// Engine errors of a command are shown in an error box and end that command where they occurred.
#include "engine/session.h"
#include "platform/datasource.h"
#include "platform/ttable.h"

#include <QDialog>
#include <QFont>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class TOwnDBGrid;

// What the reference value dialog is asked to do for "&Bearbeiten": edit the key field of the
// table's current row, which is in edit state. OK posts the row and leaves the table on it;
// Cancel cancels the edit.
struct ReferenceValueEdit {
    QString caption;   // "Referenz bearbeiten: Autor"
    QString label;     // "Autor:"
    QString keyField;  // "AUTOR"
    bool extendedInfo; // journals and publishers: the four lines of extended information
};
using ReferenceValueDialog =
    std::function<void(QWidget* owner, TTable& table, const ReferenceValueEdit& edit)>;
// The reference value dialog (Tref_form in index-editor mode) registered by its unit; without one a
// plain text input edits the key.
void SetReferenceValueDialog(ReferenceValueDialog dialog);

class Thilfbearb : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 51;

    // `dialogFont` and `editorFont` are the main window's fonts (point-sized); the session must
    // outlive the dialog.
    Thilfbearb(QWidget* owner, engine::Session& session, const QFont& dialogFont, const QFont& editorFont);
    ~Thilfbearb() override;

    TOwnDBGrid* DBGrid1;
    QLabel* Label1;
    QLineEdit* Edit1;
    QPushButton* BitBtn1; // "&Löschen"
    QPushButton* BitBtn2; // "S&chließen"
    QPushButton* BitBtn3; // "&Bearbeiten"
    QPushButton* BitBtn4; // "Dubletten löschen"
    TTable* Table1;       // the reference table, set up by the caller
    TDataSource* DataSource1;

    // The commands.
    void LoeschenClick();
    void BearbeitenClick();
    void DublettenClick();

    const QString& StatusText() const { return status_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Status(const QString& text);
    void RefreshCounts();
    void Rename(const QString& oldValue, const QString& newValue, const QString& keyField);

    engine::Session& session_;
    QFont dialogFont_;
    QString status_;
    bool shown_ = false;
};

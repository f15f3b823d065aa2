#pragma once
// Tdsmovedlg: chooses the target database for copying (MoveRecords 0) or moving (1) the records
// of a browse window: "Neue Datenbank..." (the new-database dialog) or one of the registered
// databases, and whether all records of the window or its current one go. OK asks
// "Wollen Sie wirklich starten?"; Yes hands the choice to the progress dialog and shows it.
//
// Caller protocol: create it with the progress dialog (which the caller made first and frees
// after it), set MoveRecords and Label2's caption (the source's caption), exec() it, free it.
// The dialog closes after the job with Accepted; No, Cancel and a cancelled new-database dialog
// (no target) close it with Rejected and start nothing.
#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class Tdsgodlg1;

namespace engine {
class Session;
}
namespace platform {
class BevelPanel;
}

// A new database chosen in the new-database dialog: its description and table path.
struct NewDatabaseChoice {
    QString alias;
    QString path;
};

class Tdsmovedlg : public QDialog {
    Q_OBJECT
public:
    // `session` creates a new database (outlives the dialog); `job` is the progress dialog.
    Tdsmovedlg(QWidget* owner, engine::Session& session, Tdsgodlg1& job, const QFont& dialogFont);
    ~Tdsmovedlg() override;

    uint8_t MoveRecords = 0; // 0 copy, 1 move

    // The new-database dialog; replaceable (tests). nullopt: cancelled.
    std::function<std::optional<NewDatabaseChoice>()> NewDatabase;

    platform::BevelPanel* Bevel1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QComboBox* ComboBox1;
    QCheckBox* CheckBox1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;

    void OKBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Activate();

    engine::Session& session_;
    Tdsgodlg1& job_;
    QFont dialogFont_;
    bool activated_ = false;
};

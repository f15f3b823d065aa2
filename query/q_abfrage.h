#pragma once
// The operator palette "Abfragemodi" (TQ_Abfrage, form object Q_Abfrage): the five operators and
// "Einz. lösch" that the user drags onto the tree's boxes, "Baum löschen", "Start!" and "Abbr.".
// It owns the QBE data set QBE1 that runs the query; the query model is query/q_util.h.
//
// The three query windows are made by OpenQueryWindows (the main window's "Ab&frage") and freed by
// CloseQueryWindows, which the main window's Timer2 runs after a successful Start or a Cancel.
#include "query/rollups.h"

#include <QPushButton>

#include <memory>

class TMainForm;
class TQBE;
class TQ_Astwerk;
namespace platform {
class BevelPanel;
}

// A palette button that drags when pressed and moved; it never clicks.
class TDragButton : public QPushButton {
    Q_OBJECT
public:
    TDragButton(const QString& caption, const QString& dragCursor, QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString dragCursor_;
    QPoint pressPos_;
    bool armed_ = false;
};

class TQ_Abfrage : public TRollupForm {
    Q_OBJECT
public:
    static constexpr int kWidth = 102;

    // At the main window's left + 4, top + 4; clears Settings' NextIsQueryWindow. QBE1 is made on
    // the main window's session (answer type dBase, not live, no helper tables).
    explicit TQ_Abfrage(TMainForm& mainForm);
    ~TQ_Abfrage() override;

    TDragButton* BitBtn1; // "gleich"
    TDragButton* BitBtn3; // "kleiner als"
    TDragButton* BitBtn2; // " größer als"
    TDragButton* BitBtn5; // " beg. mit"
    TDragButton* BitBtn4; // "enthält"
    platform::BevelPanel* Panel1;
    TDragButton* BitBtn6; // "Einz. lösch"
    QPushButton* BitBtn;  // "Baum löschen"
    platform::BevelPanel* Panel2;
    QPushButton* BitBtn9;  // "Start!"
    QPushButton* BitBtn10; // "Abbr."

    std::unique_ptr<TQBE> QBE1;

    // The tree window the palette reads; set by OpenQueryWindows.
    void SetTree(TQ_Astwerk* tree) { tree_ = tree; }

    // "Baum löschen": every box of the tree emptied (the saved tree stays).
    void BitBtnClick();
    // "Start!": runs the query of the tree on the chosen database and hands the answer to a new
    // browse window; on success the windows are closed by Timer2, on failure they stay.
    void BitBtn9Click();
    // "Abbr.": saves the tree and lets Timer2 close the windows.
    void BitBtn10Click();
    // The tree's boxes and database choice into Settings' QueryTree and QueryDbChoice.
    void SaveQueryTree();

private:
    TMainForm& main_;
    TQ_Astwerk* tree_ = nullptr;
};

extern TQ_Abfrage* Q_Abfrage;

// "Ab&frage": when QueryWindowsOpen is 0, under the hourglass, creates the operator palette, the
// field palette and the tree window (in this order), shows them and sets QueryWindowsOpen.
void OpenQueryWindows(TMainForm& mainForm);
// Closes and frees the field palette, the operator palette and the tree window, in this order
// (nothing when they do not exist); clears QueryWindowsOpen.
void CloseQueryWindows();

#pragma once
// Tsortschirm: the sort dialog. It chooses the index tag by which a browse window orders its
// records (SortTarget kWindow: the window's shown table, nothing stored) or the default sort tag
// of new browse windows (kDefaultSort: Settings->DefaultSort, written to KARTO.INI only by the
// browse window's "&Alle Eigenschaften speichern").
//
// Caller protocol: create with the browse window, set SortTarget (window mode also sets the
// caption "Sortiere"), show modally, free. OK with no button selected changes nothing; an engine
// error while switching the tag is shown and the dialog closes.
#include "platform/radiogroup.h"

#include <QDialog>

#include <cstdint>

class QPushButton;
class BrowseWindow;

class Tsortschirm : public QDialog {
    Q_OBJECT
public:
    static constexpr uint8_t kWindow = 0;
    static constexpr uint8_t kDefaultSort = 255;
    static constexpr int kButtons = 11;

    // The tag of button i ("" for "&Unsortiert"), and the button of a tag (-1: none).
    static QString TagOfButton(int index);
    static int ButtonOfTag(const QString& tag);

    Tsortschirm(BrowseWindow* window, QWidget* parent = nullptr);

    platform::RadioGroup* RadioGroup1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    uint8_t SortTarget = kWindow;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Ok();

    BrowseWindow* window_;
};

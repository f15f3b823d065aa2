#pragma once
// A radio group as the forms use it: a framed box with a caption and one radio button per item,
// in columns filled from top to bottom, at most one button chosen (ItemIndex, -1 for none).
// A double click on a button chooses it and reports itemDoubleClicked (dialogs treat it as OK).
#include <QGroupBox>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

namespace platform {

class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    static constexpr int kMaxRowHeight = 30;

    explicit RadioGroup(const QString& caption, QWidget* parent = nullptr);

    // Replaces the buttons (none chosen afterwards).
    void SetItems(const QStringList& items);
    void SetColumns(int columns);
    const QList<QRadioButton*>& Buttons() const { return buttons_; }

    int ItemIndex() const;
    // -1 (or any index outside) chooses none.
    void SetItemIndex(int index);

signals:
    void itemDoubleClicked(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Arrange();

    QButtonGroup* group_;
    QList<QRadioButton*> buttons_;
    int columns_ = 1;
};

} // namespace platform

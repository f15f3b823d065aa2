#pragma once
// TTabbedNotebook: pages under tabs that stand in rows of TabsPerRow (3), as the settings dialog's
// notebook has them: five pages need two rows on a 479-pixel form. Each row's tabs share its
// width; the row of the current page stands next to the pages, the other rows above it, as
// multi-row tabs have always behaved. Alt with a tab's marked letter, Ctrl+Tab and Ctrl+Shift+Tab
// change the page; so does a click on a tab.
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class TTabbedNotebook : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabHeight = 22;

    explicit TTabbedNotebook(QWidget* parent = nullptr, int tabsPerRow = 3);

    // Adds a page (the notebook owns it) under a tab with `caption` ("&" marks the letter).
    int addTab(QWidget* page, const QString& caption);
    int count() const { return int(captions_.size()); }
    QWidget* widget(int index) const { return stack_->widget(index); }
    QString tabText(int index) const { return captions_.value(index); }
    int currentIndex() const { return stack_->currentIndex(); }
    void setCurrentIndex(int index);

    // The tab's rectangle in the notebook's coordinates, and the tab at a point (-1 for none).
    QRect TabRect(int index) const;
    int TabAt(const QPoint& pos) const;
    // The area the pages fill.
    QRect PageRect() const;

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int Rows() const;
    int RowOf(int index) const { return index / tabsPerRow_; }
    void Relayout();

    int tabsPerRow_;
    QStringList captions_;
    QStackedWidget* stack_;
};

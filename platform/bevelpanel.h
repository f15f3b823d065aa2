#pragma once
// A panel with the three-dimensional frame of the original forms: an outer bevel, a band of the
// panel's colour (border width), an inner bevel, optionally a one-pixel single border around all,
// and a caption drawn inside. Used for background panels, status bars and picture frames.
#include <QString>
#include <QWidget>

namespace platform {

class BevelPanel : public QWidget {
    Q_OBJECT
public:
    enum class Bevel { None, Lowered, Raised };

    // Defaults: raised outer bevel of width 1, no inner bevel, no border band, no single border,
    // empty caption centred.
    explicit BevelPanel(QWidget* parent = nullptr);

    void SetBevelOuter(Bevel b);
    void SetBevelInner(Bevel b);
    void SetBevelWidth(int width);
    void SetBorderWidth(int width);
    void SetSingleBorder(bool on);
    void SetCaption(const QString& caption);
    void SetAlignment(Qt::Alignment alignment);

    Bevel BevelOuter() const { return outer_; }
    Bevel BevelInner() const { return inner_; }
    int BevelWidth() const { return bevelWidth_; }
    int BorderWidth() const { return borderWidth_; }
    bool SingleBorder() const { return single_; }
    QString Caption() const { return caption_; }

    // Width of the single border (children are placed inside it).
    int ClientInset() const { return single_ ? 1 : 0; }
    // The area inside all bevels and bands, in widget coordinates: what a filling child covers.
    QRect InnerRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Bevel outer_ = Bevel::Raised;
    Bevel inner_ = Bevel::None;
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
    bool single_ = false;
    QString caption_;
    Qt::Alignment alignment_ = Qt::AlignCenter;
};

} // namespace platform

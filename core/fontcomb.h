#pragma once
// TFontComboBox: a drop-down list of the installed screen fonts, sorted, each entry drawn with a
// small "TT" mark before scalable (TrueType-like) fonts in the open list; the selection field shows
// the bare name. The program uses hidden instances as the list of installed fonts.
//
// The list holds the font families of the system and, beside them, the names of the common Windows
// fonts that fontconfig maps onto an installed metric-compatible face (Arial on Liberation Sans,
// Times New Roman on Liberation Serif, ...), written as Windows writes them, so that settings naming
// those fonts find them. Callers compare names in upper case (IndexOfFont does that).
#include <QComboBox>
#include <QImage>
#include <QStringList>

class TFontComboBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kItemHeight = 16;

    explicit TFontComboBox(QWidget* owner = nullptr);

    // Fills the list anew from the fonts installed now; the first item is selected.
    void Reload();
    // Index of the font `name` compared without regard to case, or -1.
    int IndexOfFont(const QString& name) const;
    // Whether the item's font is scalable (shown with the "TT" mark).
    bool IsTrueTypeFont(int index) const;

    // The fonts this control lists, sorted without regard to case.
    static QStringList InstalledFonts();

    // The 12 x 12 mark drawn on `background`: a grey letter T at (0, 0) under a black one at (4, 3).
    static QImage TrueTypeGlyph(const QColor& background);
};

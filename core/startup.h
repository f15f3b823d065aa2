#pragma once
// The splash window TStartupwindow, shown while the program starts: borderless, on top of the other
// windows, centred, 296 x 297 client pixels, a lowered panel holding the 250 x 250 start picture.
// It is visible from its creation on; the program block paints it at once, and closes and frees it
// when the main window is up.
#include <QWidget>

class QLabel;

namespace platform {
class BevelPanel;
}

// Registers the program's compiled-in pictures (":/images/..."); safe to call more than once.
void InitKartoResources();

class TStartupwindow : public QWidget {
    Q_OBJECT
public:
    explicit TStartupwindow(QWidget* owner = nullptr);

    platform::BevelPanel* Panel1;
    QLabel* Image1;
};

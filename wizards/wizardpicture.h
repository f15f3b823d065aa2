#pragma once
// The picture on the left of the two wizards: the program's icon over a blue gradient with the
// wizard's word below it.
#include <QPixmap>
#include <QRect>
#include <QString>

class QLabel;
class QWidget;

QPixmap WizardPicture(const QSize& size, const QString& word);

// The sunken panel at `frame` on `parent` that shows the picture, 4 pixels smaller than the panel.
QLabel* PlaceWizardPicture(QWidget* parent, const QRect& frame, const QString& word);

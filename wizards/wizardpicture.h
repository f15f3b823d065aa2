#pragma once
// The picture on the left of the two wizards: the program's icon over a blue gradient with the
// wizard's word below it.
#include <QPixmap>
#include <QString>

QPixmap WizardPicture(const QSize& size, const QString& word);

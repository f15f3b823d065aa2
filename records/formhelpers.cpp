/*
 * Gives the record forms one way to set bold text and one way to report an engine exception, whose
 * message is read as UTF-8.
 */
#include "records/formhelpers.h"

#include "platform/messagebox.h"

#include <QApplication>
#include <QFont>
#include <QWidget>

void MakeBold(QWidget* widget)
{
    QFont bold;
    bold.setBold(true);
    widget->setFont(bold);
}

void ShowEngineError(QWidget* parent, const std::exception& error)
{
    platform::MessageBox(parent, QString::fromUtf8(error.what()), QApplication::applicationName(),
                         platform::MessageButtons::Ok, platform::MessageIcon::Error);
}

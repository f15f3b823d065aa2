/*
 * Both functions end in the same message box; an exception's what() text is read as UTF-8.
 */
#include "platform/errorbox.h"

#include "platform/messagebox.h"

namespace platform {

void ErrorBox(QWidget* parent, const QString& text)
{
    MessageBox(parent, text, QStringLiteral("Fehler"), MessageButtons::Ok, MessageIcon::Error);
}

void ShowException(QWidget* parent, const std::exception& e)
{
    ErrorBox(parent, QString::fromStdString(e.what()));
}

} // namespace platform

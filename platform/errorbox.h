#pragma once
// The error box of the forms ("Fehler", OK, error icon), and the class library's display of an
// exception that reaches a form: its message in the same box.
#include <QString>

#include <exception>

class QWidget;

namespace platform {

void ErrorBox(QWidget* parent, const QString& text);
void ShowException(QWidget* parent, const std::exception& e);

} // namespace platform

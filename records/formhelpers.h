#pragma once
// Small pieces the record-maintenance forms share.
#include <QString>

#include <exception>

class QWidget;

// Bold labels and gauges: only the weight is set, so the widget keeps following the dialog
// font's family and size.
void MakeBold(QWidget* widget);

// An error that reaches a form from the engine, shown the way the class library showed
// exceptions: its message in an error box with OK, the program's name as the caption.
void ShowEngineError(QWidget* parent, const std::exception& error);

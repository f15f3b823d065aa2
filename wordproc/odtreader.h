#pragma once
// Reading an OpenDocument text (.odt) into a QTextDocument, as far as wordproc writes and shows
// documents: paragraphs and headings with their page breaks, and runs of text with font, size,
// bold, italic, underline, small capitals and colour. Lists become plain paragraphs; pictures,
// tables' layout and other content are left out.
#include <QString>

class QTextDocument;

// Replaces the document's content with the file's. False with the reason in *why when the file is
// no readable OpenDocument text.
bool ReadOdtDocument(const QString& path, QTextDocument& document, QString* why = nullptr);

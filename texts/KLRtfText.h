#pragma once
// Rich-text modules in the module editor: the RTF text read into a text document (paragraphs, line
// breaks, tabs, bold, italic, underline, font size) and written back as RTF. Fonts, colours and
// pictures of the source are not kept.

#include <QString>

class QTextDocument;

void RtfToDocument(const QString& ARtf, QTextDocument& ADocument);
QString DocumentToRtf(const QTextDocument& ADocument);

#pragma once

#include <QString>

namespace window {

// A piece of a text field's text as AT-SPI's GetTextAtOffset, GetTextBeforeOffset and
// GetTextAfterOffset answer it, in Qt's offsets (UTF-16 units).
struct TextPiece
{
    QString text;
    int start = -1;
    int end = -1;
};

// AT-SPI's boundaries, as they come over the bus.
enum class AtSpiBoundary : unsigned {
    character = 0,
    wordStart,
    wordEnd,
    sentenceStart,
    sentenceEnd,
    lineStart,
    lineEnd,
};

// The piece at `offset` of a one-line `text` (step 0), or the one before (-1) or after (+1) it,
// for `boundary`, as a GTK 3 entry answers them: a word-start piece runs from a word's start to
// the next word's start, a word-end piece from a word's end to the next word's end, and so for
// sentences; an empty piece where there is none. -1 is the end of the text; another offset
// outside it gives ("", -1, -1).
TextPiece atSpiPiece(const QString &text, int offset, AtSpiBoundary boundary, int step);

} // namespace window

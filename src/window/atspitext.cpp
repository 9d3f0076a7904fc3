#include "window/atspitext.h"

#include <QTextBoundaryFinder>

#include <vector>

namespace window {

namespace {

// Where each kind of piece may start or end, at every offset from 0 to the text's length, as
// Pango marks them for a GTK entry: a character is a grapheme; a word is a run of letters,
// digits, marks and joiners (the zero-width non-joiner inside a Persian word), so that an
// apostrophe, a hyphen or a dot splits it; a sentence runs from its first non-blank character
// to the end of its closing `!`, `?`, `؟` or `۔`, or of a `.` that a blank or the end of the text
// follows (so that "12.5" and "a.b" end nothing), or to its last non-blank character; an ellipsis
// ends none, as in Unicode's sentence rules.
struct Marks
{
    int n = 0;
    std::vector<bool> cursor, wordStart, wordEnd, sentenceStart, sentenceEnd;
};

bool inWord(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c.category() == QChar::Other_Format ||
           c.isSurrogate();
}

// Ends a sentence whatever follows; a full stop only before a blank.
bool endsSentenceAlways(QChar c)
{
    return c == u'!' || c == u'?' || c == u'\u061f' || c == u'\u06d4';
}

bool endsSentence(QChar c)
{
    return c == u'.' || endsSentenceAlways(c);
}

Marks marksOf(const QString &text)
{
    Marks m;
    m.n = int(text.size());
    const auto size = std::size_t(m.n) + 1;
    m.cursor.assign(size, false);
    m.wordStart.assign(size, false);
    m.wordEnd.assign(size, false);
    m.sentenceStart.assign(size, false);
    m.sentenceEnd.assign(size, false);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    for (int at = 0; at >= 0 && at <= m.n; at = int(graphemes.toNextBoundary()))
        m.cursor[std::size_t(at)] = true;
    m.cursor[0] = m.cursor[std::size_t(m.n)] = true;
    for (int i = 0; i <= m.n; ++i) {
        const bool before = i > 0 && inWord(text[i - 1]);
        const bool after = i < m.n && inWord(text[i]);
        m.wordStart[std::size_t(i)] = after && !before;
        m.wordEnd[std::size_t(i)] = before && !after;
    }
    for (int from = 0; from < m.n;) {
        int to = from;
        while (to < m.n) {
            if (endsSentence(text[to])) {
                int past = to;
                bool always = false;
                for (; past < m.n && endsSentence(text[past]); ++past)
                    always = always || endsSentenceAlways(text[past]);
                if (always || past == m.n || text[past].isSpace()) {
                    to = past;
                    break;
                }
                to = past;
                continue;
            }
            ++to;
        }
        int first = from;
        while (first < to && text[first].isSpace())
            ++first;
        int last = to;
        while (last > first && text[last - 1].isSpace())
            --last;
        if (first < last) {
            m.sentenceStart[std::size_t(first)] = true;
            m.sentenceEnd[std::size_t(last)] = true;
        }
        from = to;
    }
    return m;
}

// The walks a GTK entry makes over those marks.
class Walk
{
public:
    explicit Walk(const Marks &m) : m_(m) {}

    int chars(int o, int count) const { return move(o, count, m_.cursor, m_.cursor); }
    int words(int o, int count) const { return move(o, count, m_.wordEnd, m_.wordStart); }
    int sentences(int o, int count) const
    {
        return move(o, count, m_.sentenceEnd, m_.sentenceStart);
    }
    // Inside a word (or sentence): the nearest mark at or before `o` is a start.
    static bool inside(int o, const std::vector<bool> &starts, const std::vector<bool> &ends)
    {
        while (o >= 0 && !starts[std::size_t(o)] && !ends[std::size_t(o)])
            --o;
        return o >= 0 && starts[std::size_t(o)];
    }

    // A piece for a start boundary (word or sentence start).
    TextPiece startPiece(int o, int step, const std::vector<bool> &starts,
                         const std::vector<bool> &ends, int (Walk::*by)(int, int) const) const
    {
        const int n = m_.n;
        auto toStart = [&](int at) {
            if (inside(at, starts, ends))
                at = (this->*by)(at, 1);
            while (!starts[std::size_t(at)] && at < n)
                at = chars(at, 1);
            return at;
        };
        int start = o;
        int end = o;
        if (step == 0) {
            if (!starts[std::size_t(start)])
                start = (this->*by)(start, -1);
            end = toStart(o);
        } else if (step < 0) {
            if (!starts[std::size_t(start)])
                start = (this->*by)(start, -1);
            end = start;
            start = (this->*by)(start, -1);
        } else {
            end = toStart(o);
            start = end;
            if (end < n) {
                end = (this->*by)(end, 1);
                while (!starts[std::size_t(end)] && end < n)
                    end = chars(end, 1);
            }
        }
        return {QString(), start, end};
    }

    // A piece for an end boundary (word or sentence end).
    TextPiece endPiece(int o, int step, const std::vector<bool> &starts,
                       const std::vector<bool> &ends, int (Walk::*by)(int, int) const) const
    {
        const int n = m_.n;
        auto backToEnd = [&](int at) {
            while (!ends[std::size_t(at)] && at > 0)
                at = chars(at, -1);
            return at;
        };
        int start = o;
        int end = o;
        if (step == 0 || step < 0) {
            if (inside(start, starts, ends) && !starts[std::size_t(start)])
                start = (this->*by)(start, -1);
            start = backToEnd(start);
            if (step == 0) {
                end = (this->*by)(o, 1);
            } else {
                end = start;
                start = backToEnd((this->*by)(start, -1));
            }
        } else {
            end = (this->*by)(o, 1);
            start = end;
            if (end < n)
                end = (this->*by)(end, 1);
        }
        return {QString(), start, end};
    }

private:
    int move(int o, int count, const std::vector<bool> &forward,
             const std::vector<bool> &backward) const
    {
        const int n = m_.n;
        for (; count > 0 && o < n; --count) {
            do
                ++o;
            while (o < n && !forward[std::size_t(o)]);
        }
        for (; count < 0 && o > 0; ++count) {
            do
                --o;
            while (o > 0 && !backward[std::size_t(o)]);
        }
        return o;
    }

    const Marks &m_;
};

} // namespace

TextPiece atSpiPiece(const QString &text, int offset, AtSpiBoundary boundary, int step)
{
    const int n = int(text.size());
    if (offset == -1)
        offset = n;
    if (offset < 0 || offset > n)
        return {};
    if (n == 0)
        return {QString(), 0, 0};
    const Marks m = marksOf(text);
    const Walk walk(m);
    TextPiece piece;
    switch (boundary) {
    case AtSpiBoundary::character:
        if (step == 0)
            piece = {QString(), offset, walk.chars(offset, 1)};
        else if (step < 0)
            piece = {QString(), walk.chars(offset, -1), offset};
        else {
            const int start = walk.chars(offset, 1);
            piece = {QString(), start, walk.chars(start, 1)};
        }
        break;
    case AtSpiBoundary::wordStart:
        piece = walk.startPiece(offset, step, m.wordStart, m.wordEnd, &Walk::words);
        break;
    case AtSpiBoundary::wordEnd:
        piece = walk.endPiece(offset, step, m.wordStart, m.wordEnd, &Walk::words);
        break;
    case AtSpiBoundary::sentenceStart:
        piece = walk.startPiece(offset, step, m.sentenceStart, m.sentenceEnd, &Walk::sentences);
        break;
    case AtSpiBoundary::sentenceEnd:
        piece = walk.endPiece(offset, step, m.sentenceStart, m.sentenceEnd, &Walk::sentences);
        break;
    case AtSpiBoundary::lineStart:
    case AtSpiBoundary::lineEnd:
        // One line: the whole text; nothing before it, nothing after.
        piece = step == 0  ? TextPiece{QString(), 0, n}
                : step < 0 ? TextPiece{QString(), 0, 0}
                           : TextPiece{QString(), n, n};
        break;
    }
    piece.text = text.mid(piece.start, piece.end - piece.start);
    return piece;
}

} // namespace window

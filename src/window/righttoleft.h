#pragma once

#include <QFont>
#include <QObject>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class QLabel;
class QPainter;
class QPaintDevice;
class QTextLayout;

namespace window {

// The stretch of a text that came from the player, their name: `length` code units from `from`.
struct Span
{
    qsizetype from = 0;
    qsizetype length = 0;
    bool operator==(const Span &) const = default;
};

// `text` with every line break (CR LF, CR, LF, VT, FF, NEL, U+2028, U+2029) as one space.
QString onOneLine(const QString &text);

// A text laid out as the game shows its paragraphs: each right to left whatever script begins
// it, and flush right. The direction is the layout's: no character is added to the text.
//
// - A paragraph with no right-to-left letter but some left-to-right ones (a file path, a
//   system's English error reason) is laid out left to right, still flush right, so that its
//   punctuation stays where it was written.
// - The name is laid out on its own, in the direction of its first strong letter, and set into
//   its paragraph as one unit: what stands before it is to its right, what follows to its left.
//   It is one line, its line breaks shown as spaces; when its line would be wider than `widest`
//   the name is shortened at its end with an ellipsis so that the line fits. The rest of its
//   paragraph is drawn in full.
// - With oneLine the whole text is one line, line breaks shown as spaces. Otherwise every other
//   paragraph wraps at `widest` (at a word boundary, or inside a word too long for a line), so
//   that it too is drawn in full. widest <= 0 sets no limit.
class Paragraphs
{
public:
    // One run of text as it is drawn: one line of a paragraph, or one piece of the name's line.
    struct Piece
    {
        QString text; // as drawn: line breaks as spaces, a long name shortened
        Qt::LayoutDirection direction;
        QRectF rect; // in the text's box, whose top-left corner is (0, 0)
        bool isName = false;
    };

    Paragraphs();
    // `device` gives the font its resolution; none: the screen's.
    Paragraphs(const QString &text, Span name, const QFont &font, qreal widest, bool oneLine,
               QPaintDevice *device = nullptr);
    Paragraphs(Paragraphs &&) noexcept;
    Paragraphs &operator=(Paragraphs &&) noexcept;
    ~Paragraphs();

    // The text's box.
    QSizeF size() const { return size_; }
    // In drawing order: paragraphs top to bottom, the pieces of a line right to left.
    std::vector<Piece> pieces() const;
    // Draws the text in the painter's pen, its box's top-left corner at `topLeft`.
    void draw(QPainter &painter, QPointF topLeft) const;

private:
    struct Laid;
    std::vector<Laid> laid_;
    QSizeF size_;
};

// Draws a QLabel's text as Paragraphs instead of as QLabel would, flush right and aligned
// vertically as the label says. The label keeps its text exactly as it was set: that is what it
// reads to a screen reader and what it copies. Only the drawing differs, and the size it needs,
// which sizeHint() gives; whoever places the label sizes it by that.
class RightToLeftText : public QObject
{
public:
    // Owned by `label`; `widest` in the label's pixels.
    RightToLeftText(QLabel &label, qreal widest, bool oneLine);
    // The one attached to `label`, or null: for the tests, which read what a label draws.
    static RightToLeftText *of(const QLabel &label);

    void setName(Span name);

    // The label's text as it is drawn now.
    const Paragraphs &paragraphs();
    // The drawn text's box with the label's margins, in whole pixels.
    QSize sizeHint();
    // Where the text's box has its top-left corner in the label: flush right in the label's
    // contents, placed vertically as its alignment says.
    QPointF origin();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel &label_;
    Span name_;
    qreal widest_;
    bool oneLine_;
    // What paragraphs_ was laid out from.
    bool laid_ = false;
    QString laidText_;
    QFont laidFont_;
    Paragraphs paragraphs_;
};

} // namespace window

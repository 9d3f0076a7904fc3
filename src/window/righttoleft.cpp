#include "window/righttoleft.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace window {

namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case 0x000B:
    case 0x000C:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// Split at line breaks, a CR LF being one.
QStringList paragraphsOf(const QString &text)
{
    QStringList all;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i]))
            continue;
        all << text.mid(start, i - start);
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    all << text.mid(start);
    return all;
}

// Right to left, unless the paragraph holds left-to-right letters and no right-to-left ones.
Qt::LayoutDirection directionOf(const QString &paragraph)
{
    bool leftToRight = false;
    for (const char32_t c : QStringView(paragraph).toUcs4()) {
        const QChar::Direction d = QChar::direction(c);
        if (d == QChar::DirR || d == QChar::DirAL)
            return Qt::RightToLeft;
        leftToRight |= d == QChar::DirL;
    }
    return leftToRight ? Qt::LeftToRight : Qt::RightToLeft;
}

// Wide enough for any one line; QTextLayout's fixed point reaches far further.
constexpr qreal unlimited = 1e6;

std::shared_ptr<QTextLayout> layOut(const QString &text, const QFont &font, QPaintDevice *device,
                                    Qt::LayoutDirection direction, qreal wrapAt)
{
    auto layout = std::make_shared<QTextLayout>(text, font, device);
    // Flush right is done by placing each line; inside its line a run starts at 0, trailing
    // spaces included, so that a space that ends a piece still parts it from the next.
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(direction);
    option.setWrapMode(wrapAt > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                  : QTextOption::NoWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine())
        line.setLineWidth(wrapAt > 0 ? wrapAt : unlimited);
    layout->endLayout();
    return layout;
}

qreal widthOf(const QTextLayout &layout)
{
    return layout.lineCount() ? layout.lineAt(0).naturalTextWidth() : 0;
}

} // namespace

QString onOneLine(const QString &text)
{
    QString one;
    one.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i])) {
            one += text[i];
            continue;
        }
        one += u' ';
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
    }
    return one;
}

struct Paragraphs::Laid
{
    std::shared_ptr<QTextLayout> layout;
    int line = 0;
    Piece piece;
};

Paragraphs::Paragraphs() = default;
Paragraphs::Paragraphs(Paragraphs &&) noexcept = default;
Paragraphs &Paragraphs::operator=(Paragraphs &&) noexcept = default;
Paragraphs::~Paragraphs() = default;

namespace {

// A text's paragraphs, and which one holds the name: that one stays in its three parts, what
// stands before the name and what follows it.
struct Split
{
    QStringList paragraphs;
    qsizetype nameParagraph = -1; // none
    QString beforeName;
    QString afterName;
};

Split splitParagraphs(const QString &text, Span name, bool oneLine)
{
    Split split;
    const QString before = text.left(name.from);
    const QString after = text.mid(name.from + name.length);
    if (name.length == 0) {
        split.paragraphs = oneLine ? QStringList{onOneLine(text)} : paragraphsOf(text);
    } else if (oneLine) {
        split.nameParagraph = 0;
        split.beforeName = onOneLine(before);
        split.afterName = onOneLine(after);
        split.paragraphs << QString();
    } else {
        split.paragraphs = paragraphsOf(before);
        split.beforeName = split.paragraphs.takeLast();
        split.nameParagraph = split.paragraphs.size();
        QStringList rest = paragraphsOf(after);
        split.afterName = rest.takeFirst();
        split.paragraphs << QString() << rest;
    }
    return split;
}

// The name's line as drawn: the name in full, or shortened at its end with an ellipsis so that
// it fits `room`. Shaping at the cut can make the shortened name a little wider than measured,
// so each try aims lower by what the last one overshot; a few tries always do.
struct FittedName
{
    QString text;
    std::shared_ptr<QTextLayout> layout;
};

FittedName fitName(const QString &whole, Qt::LayoutDirection direction, const QFont &font,
                   QPaintDevice *device, qreal room)
{
    constexpr int tries = 16;
    FittedName fitted{whole, layOut(whole, font, device, direction, 0)};
    if (widthOf(*fitted.layout) <= room)
        return fitted;
    const QFontMetricsF metrics(font, device);
    qreal aim = room;
    for (int i = 0; widthOf(*fitted.layout) > room && i < tries; ++i) {
        fitted.text = metrics.elidedText(whole, Qt::ElideRight, std::max<qreal>(aim, 0));
        if (fitted.text.isEmpty())
            fitted.text = QString(QChar(0x2026));
        fitted.layout = layOut(fitted.text, font, device, direction, 0);
        aim -= std::max<qreal>(1, widthOf(*fitted.layout) - room);
    }
    return fitted;
}

// One piece on its line, and its distance from the box's right edge: the pieces are stacked top
// to bottom first and placed flush right once the box's width is known.
struct Stacked
{
    std::shared_ptr<QTextLayout> layout;
    int line;
    Paragraphs::Piece piece;
    qreal rightInset;
};

class Stack
{
public:
    Stack(const QFont &font, QPaintDevice *device) : font_(font), device_(device) {}

    // A paragraph on lines of its own, wrapped at `wrapAt` (0: not wrapped).
    void addParagraph(const QString &paragraph, qreal wrapAt)
    {
        const Qt::LayoutDirection direction = directionOf(paragraph);
        auto layout = layOut(paragraph, font_, device_, direction, wrapAt);
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const QString shown = paragraph.mid(line.textStart(), line.textLength());
            const QRectF rect(0, top_, line.naturalTextWidth(), line.height());
            pieces_.push_back({layout, i, {shown, direction, rect}, 0});
            width_ = std::max(width_, rect.width());
            top_ += line.height();
        }
    }

    // The name's line: what stands before the name, the name, what follows it, right to left,
    // on one baseline whatever fonts the pieces fall back to. The name is shortened so that the
    // line fits `widest` (<= 0: any width).
    void addNameLine(const QString &before, const QString &name, const QString &after, qreal widest)
    {
        auto first = layOut(before, font_, device_, Qt::RightToLeft, 0);
        auto last = layOut(after, font_, device_, Qt::RightToLeft, 0);
        const Qt::LayoutDirection own = name.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        const qreal room = widest > 0 ? widest - widthOf(*first) - widthOf(*last)
                                      : std::numeric_limits<qreal>::infinity();
        FittedName middle = fitName(name, own, font_, device_, room);

        struct Part
        {
            std::shared_ptr<QTextLayout> layout;
            QString text;
            Qt::LayoutDirection direction;
            bool isName;
        };
        const Part parts[3] = {{first, before, Qt::RightToLeft, false},
                               {middle.layout, middle.text, own, true},
                               {last, after, Qt::RightToLeft, false}};
        qreal ascent = 0;
        qreal descent = 0;
        for (const Part &part : parts) {
            const QTextLine line = part.layout->lineAt(0);
            ascent = std::max(ascent, line.ascent());
            descent = std::max(descent, line.descent());
        }
        qreal inset = 0;
        for (const Part &part : parts) {
            const QTextLine line = part.layout->lineAt(0);
            const qreal w = line.naturalTextWidth();
            if (part.text.isEmpty())
                continue;
            const QRectF rect(0, top_ + ascent - line.ascent(), w, line.height());
            pieces_.push_back(
                {part.layout, 0, {part.text, part.direction, rect, part.isName}, inset});
            inset += w;
        }
        width_ = std::max(width_, inset);
        top_ += ascent + descent;
    }

    QSizeF size() const { return QSizeF(width_, top_); }

    // Every piece moved flush right in the box.
    std::vector<Stacked> flushRight()
    {
        for (Stacked &p : pieces_) {
            QRectF &rect = p.piece.rect;
            rect.moveLeft(width_ - p.rightInset - rect.width());
        }
        return std::move(pieces_);
    }

private:
    const QFont &font_;
    QPaintDevice *device_;
    std::vector<Stacked> pieces_;
    qreal top_ = 0;
    qreal width_ = 0;
};

} // namespace

Paragraphs::Paragraphs(const QString &text, Span name, const QFont &font, qreal widest,
                       bool oneLine, QPaintDevice *device)
{
    name.from = std::clamp<qsizetype>(name.from, 0, text.size());
    name.length = std::clamp<qsizetype>(name.length, 0, text.size() - name.from);
    const Split split = splitParagraphs(text, name, oneLine);

    Stack stack(font, device);
    for (qsizetype p = 0; p < split.paragraphs.size(); ++p) {
        if (p == split.nameParagraph)
            stack.addNameLine(split.beforeName, onOneLine(text.mid(name.from, name.length)),
                              split.afterName, widest);
        else
            stack.addParagraph(split.paragraphs[p], oneLine ? 0 : widest);
    }

    size_ = stack.size();
    std::vector<Stacked> pieces = stack.flushRight();
    laid_.reserve(pieces.size());
    for (Stacked &p : pieces)
        laid_.push_back({std::move(p.layout), p.line, std::move(p.piece)});
}

std::vector<Paragraphs::Piece> Paragraphs::pieces() const
{
    std::vector<Piece> all;
    all.reserve(laid_.size());
    for (const Laid &l : laid_)
        all.push_back(l.piece);
    return all;
}

void Paragraphs::draw(QPainter &painter, QPointF topLeft) const
{
    for (const Laid &l : laid_)
        l.layout->lineAt(l.line).draw(&painter, topLeft + l.piece.rect.topLeft());
}

RightToLeftText::RightToLeftText(QLabel &label, qreal widest, bool oneLine)
    : QObject(&label), label_(label), widest_(widest), oneLine_(oneLine)
{
    setObjectName(QStringLiteral("varnok_righttoleft"));
    label.installEventFilter(this);
    label.update();
}

RightToLeftText *RightToLeftText::of(const QLabel &label)
{
    // Not findChild: that needs Q_OBJECT in the class from Qt 6.5 on, and this one has no
    // signals, slots or properties to need it.
    for (QObject *child : label.children())
        if (auto *text = dynamic_cast<RightToLeftText *>(child))
            return text;
    return nullptr;
}

void RightToLeftText::setName(Span name)
{
    if (name == name_)
        return;
    name_ = name;
    laid_ = false;
    label_.update();
}

const Paragraphs &RightToLeftText::paragraphs()
{
    // The label says nothing when its text changes; comparing is cheap beside laying out.
    if (!laid_ || laidText_ != label_.text() || laidFont_ != label_.font()) {
        laidText_ = label_.text();
        laidFont_ = label_.font();
        paragraphs_ = Paragraphs(laidText_, name_, laidFont_, widest_, oneLine_, &label_);
        laid_ = true;
    }
    return paragraphs_;
}

QSize RightToLeftText::sizeHint()
{
    const QSizeF text = paragraphs().size();
    const QMargins m = label_.contentsMargins();
    const int margin = 2 * label_.margin();
    return QSize(int(std::ceil(text.width())) + m.left() + m.right() + margin,
                 int(std::ceil(text.height())) + m.top() + m.bottom() + margin);
}

QPointF RightToLeftText::origin()
{
    const QSizeF size = paragraphs().size();
    const int margin = label_.margin();
    const QRect area = label_.contentsRect().adjusted(margin, margin, -margin, -margin);
    qreal y = area.top();
    const Qt::Alignment align = label_.alignment();
    if (align & Qt::AlignVCenter)
        y += (area.height() - size.height()) / 2;
    else if (align & Qt::AlignBottom)
        y += area.height() - size.height();
    return QPointF(area.left() + area.width() - size.width(), y);
}

bool RightToLeftText::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &label_ && event->type() == QEvent::Paint) {
        QPainter painter(&label_);
        const QPalette::ColorGroup group =
            label_.isEnabled() ? QPalette::Active : QPalette::Disabled;
        painter.setPen(label_.palette().color(group, label_.foregroundRole()));
        paragraphs().draw(painter, origin());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace window

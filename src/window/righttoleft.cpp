#include "window/righttoleft.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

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

Paragraphs::Paragraphs(const QString &text, Span name, const QFont &font, qreal widest,
                       bool oneLine, QPaintDevice *device)
{
    name.from = std::clamp<qsizetype>(name.from, 0, text.size());
    name.length = std::clamp<qsizetype>(name.length, 0, text.size() - name.from);
    const bool hasName = name.length > 0;
    const QString before = text.left(name.from);
    const QString after = text.mid(name.from + name.length);

    // The paragraphs, and which one holds the name; the name's paragraph stays in three parts.
    QStringList paragraphs;
    qsizetype nameParagraph = -1;
    QString nameBefore, nameAfter;
    if (oneLine) {
        if (hasName) {
            nameParagraph = 0;
            nameBefore = onOneLine(before);
            nameAfter = onOneLine(after);
            paragraphs << QString();
        } else {
            paragraphs << onOneLine(text);
        }
    } else if (hasName) {
        paragraphs = paragraphsOf(before);
        nameBefore = paragraphs.takeLast();
        nameParagraph = paragraphs.size();
        QStringList rest = paragraphsOf(after);
        nameAfter = rest.takeFirst();
        paragraphs << QString() << rest;
    } else {
        paragraphs = paragraphsOf(text);
    }

    // Each line's pieces, with their distance from the box's right edge, placed once the box's
    // width is known.
    struct Placed
    {
        Laid laid;
        qreal rightInset;
    };
    std::vector<Placed> placed;
    qreal top = 0;
    qreal width = 0;
    const qreal wrapAt = oneLine ? 0 : widest;

    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        if (p != nameParagraph) {
            const QString &paragraph = paragraphs[p];
            const Qt::LayoutDirection direction = directionOf(paragraph);
            auto layout = layOut(paragraph, font, device, direction, wrapAt);
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const QString shown = paragraph.mid(line.textStart(), line.textLength());
                const QRectF rect(0, top, line.naturalTextWidth(), line.height());
                placed.push_back({{layout, i, {shown, direction, rect}}, 0});
                width = std::max(width, rect.width());
                top += line.height();
            }
            continue;
        }

        // The name's line: before it, the name, after it, right to left.
        auto first = layOut(nameBefore, font, device, Qt::RightToLeft, 0);
        auto last = layOut(nameAfter, font, device, Qt::RightToLeft, 0);
        const QString whole = onOneLine(text.mid(name.from, name.length));
        const Qt::LayoutDirection own = whole.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        QString shown = whole;
        auto middle = layOut(shown, font, device, own, 0);
        if (widest > 0) {
            const qreal room = widest - widthOf(*first) - widthOf(*last);
            const QFontMetricsF metrics(font, device);
            // Shaping at the cut can make the shortened name a little wider than measured.
            qreal aim = room;
            for (int tries = 0; widthOf(*middle) > room && tries < 16; ++tries) {
                shown = metrics.elidedText(whole, Qt::ElideRight, std::max<qreal>(aim, 0));
                if (shown.isEmpty())
                    shown = QString(QChar(0x2026));
                middle = layOut(shown, font, device, own, 0);
                aim -= std::max<qreal>(1, widthOf(*middle) - room);
            }
        }

        struct Part
        {
            std::shared_ptr<QTextLayout> layout;
            QString text;
            Qt::LayoutDirection direction;
            bool isName;
        };
        const Part parts[3] = {{first, nameBefore, Qt::RightToLeft, false},
                               {middle, shown, own, true},
                               {last, nameAfter, Qt::RightToLeft, false}};
        // On one baseline, whatever fonts the pieces fall back to.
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
            const QRectF rect(0, top + ascent - line.ascent(), w, line.height());
            placed.push_back(
                {{part.layout, 0, {part.text, part.direction, rect, part.isName}}, inset});
            inset += w;
        }
        width = std::max(width, inset);
        top += ascent + descent;
    }

    size_ = QSizeF(width, top);
    laid_.reserve(placed.size());
    for (Placed &p : placed) {
        QRectF &rect = p.laid.piece.rect;
        rect.moveLeft(width - p.rightInset - rect.width());
        laid_.push_back(std::move(p.laid));
    }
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

void RightToLeftText::setWidest(qreal widest)
{
    if (widest == widest_)
        return;
    widest_ = widest;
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

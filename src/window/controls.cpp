/*
 * Holds a line edit to one code point by rewriting its text during validation, and paints the
 * design's lines as filled widgets placed by rounding twips to pixels.
 */
#include "window/controls.h"

#include "game/game.h"

#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace window {

OneCharacter::OneCharacter(QLineEdit *box) : QValidator(box), box_(box)
{
    connect(box, &QLineEdit::textChanged, this, [this](const QString &t) { accepted_ = t; });
}

QValidator::State OneCharacter::validate(QString &input, int &pos) const
{
    input = game::latinDigits(input);
    if (game::characterCount(input) <= 1)
        return Acceptable;
    // Compares with the text last accepted: with 5 in the box, typing 7 gives 57 or 75, refused so
    // that the 5 stays.
    if (!accepted_.isEmpty() && (input.startsWith(accepted_) || input.endsWith(accepted_)) &&
        !box_->hasSelectedText())
        return Invalid;
    // A surrogate pair is two UTF-16 units; cutting after one would leave half a character.
    const int first = input[0].isHighSurrogate() && input.size() > 1 ? 2 : 1;
    input.truncate(first);
    pos = first;
    return Acceptable;
}

namespace {

int px(int twips)
{
    return int(std::lround(double(twips) / design::twipsPerPixel));
}

} // namespace

LineControl::LineControl(const design::Line &design, QWidget *parent)
    : QWidget(parent), design_(design)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const int left = std::min(design.x1, design.x2);
    const int top = std::min(design.y1, design.y2);
    // Both end pixels count: Line3, 0 twips wide and 1200 high, becomes 1 by 81 pixels.
    setGeometry(px(left), px(top), std::max(1, px(std::abs(design.x2 - design.x1)) + 1),
                std::max(1, px(std::abs(design.y2 - design.y1)) + 1));
    setVisible(design.visible);
}

void LineControl::setColour(const QColor &colour)
{
    colour_ = colour;
    update();
}

void LineControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), colour_);
}

} // namespace window

#pragma once

#include "window/design.h"

#include <QColor>
#include <QString>
#include <QValidator>
#include <QWidget>

class QLineEdit;

namespace window {

// Keeps a box to at most one character, counted in code points so that a character beyond
// the Basic Multilingual Plane fits. Typing into a full box changes nothing; a paste into an
// empty one, or over a selection, keeps its first character. A Persian or Arabic-Indic digit
// becomes the Latin digit as it comes in (the box shows 5 for ۵), so that the board, the record
// and the reading of the guess all have the digit the player typed.
class OneCharacter : public QValidator
{
public:
    explicit OneCharacter(QLineEdit *box);
    State validate(QString &input, int &pos) const override;

private:
    QLineEdit *box_;
    QString accepted_;
};

// A line of the design: drawn one pixel wide when visible; the hidden ones only hold Y1.
class LineControl : public QWidget
{
public:
    LineControl(const design::Line &design, QWidget *parent);
    int y1() const { return design_.y1; }
    void setColour(const QColor &colour);
    QColor colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    design::Line design_;
    QColor colour_;
};

} // namespace window

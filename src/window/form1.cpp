#include "window/form1.h"

#include "game/addedtexts.h"
#include "game/texts.h"
#include "window/accessibility.h"
#include "window/controls.h"
#include "window/design.h"
#include "window/dialogs.h"
#include "window/righttoleft.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace window {

namespace {

constexpr QSize windowSize{design::windowWidth, design::windowHeight};

using design::pixels;

QRect pxRect(int left, int top, int width, int height)
{
    return {pixels(left), pixels(top), pixels(width), pixels(height)};
}
QRect pxRect(const design::Rect &r)
{
    return pxRect(r.left, r.top, r.width, r.height);
}

} // namespace

Form1::Form1(Dialogs &dialogs, game::Surroundings surroundings, const game::FolderPath &folder,
             values::Locale locale, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), dialogs_(dialogs), board_(*this)
{
    // First, although it drives the controls made below: it claims its scratch folder while
    // they are built, and it touches none of them before start().
    game_ = std::make_unique<game::Game>(*this, std::move(surroundings), folder, locale);
    installAccessibility();
    accessibility_ = std::make_unique<Accessibility>(*this, board_, game_->board());
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Varnok"));
    setFixedSize(windowSize);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_OpaquePaintEvent);

    const QFont boxFont = fontOf(design::boxFont);
    const QColor highlight = palette().color(QPalette::Highlight);
    for (int i = 0; i < game::boxCount; ++i) {
        auto *box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("Text%1").arg(i + 1));
        box->setGeometry(
            pxRect(design::boxLeft(i), design::boxTop, design::boxWidth, design::boxHeight));
        box->setValidator(new OneCharacter(box));
        box->setAlignment(Qt::AlignCenter);
        box->setFont(boxFont);
        QPalette p = box->palette();
        p.setColor(QPalette::Base, highlight);
        p.setColor(QPalette::Text, Qt::black);
        box->setPalette(p);
        box->setAccessibleName(game::added::boxName().arg(game::added::boxOrdinals()[i]));
        box->setAccessibleDescription(game::added::boxDescription().arg(i + 1));
        connect(box, &QLineEdit::textChanged, this, [this, i] { game_->boxChanged(i); });
        connect(box, &QLineEdit::returnPressed, this, [this] { command1_->click(); });
        boxes_[i] = box;
    }

    command1_ = new QPushButton(game::texts::guessButton(), this);
    command1_->setObjectName(QStringLiteral("Command1"));
    command1_->setGeometry(pxRect(design::command1));
    command1_->setFont(boxFont);
    // A plain window has no default button: Enter on the button is routed here, in the boxes
    // by their returnPressed.
    command1_->setDefault(true);
    command1_->setAutoDefault(true);
    command1_->setAccessibleName(game::texts::guessButton());
    command1_->setAccessibleDescription(game::added::buttonDescription());
    connect(command1_, &QPushButton::clicked, this, [this] { game_->guessTurn(); });

    const QString captions[3] = {game::texts::playerNameDesign(), game::texts::guessCountDesign(),
                                 game::texts::timeLeftDesign()};
    const QFont labelFont = fontOf(design::labelFont);
    for (int i = 0; i < 3; ++i) {
        auto *label = new QLabel(captions[i], this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->setFont(labelFont);
        label->setLayoutDirection(Qt::RightToLeft);
        label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        label->setTextFormat(Qt::PlainText);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(p);
        // The labels take their own mouse events, which the game leaves alone.
        label->setAttribute(Qt::WA_NoMousePropagation);
        // Sized to their captions in start(): measuring Persian text loads its font, which
        // the first prompt should not wait for.
        label->setGeometry(pxRect(design::labels[i]));
        const design::Rect &d = design::labels[i];
        captions_[i] = new RightToLeftText(
            *label, pixels(d.left + d.width) - pixels(design::captionsLeftmost), true);
        labels_[i] = label;
    }

    for (int i = 0; i < 3; ++i) {
        lines_[i] = new LineControl(design::lines[i], this);
        lines_[i]->setObjectName(QStringLiteral("Line%1").arg(i + 1));
    }
    lines_[2]->setColour(colourOf(game::activeTitle, palette()));

    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(design::timerInterval);
    timer1_->setTimerType(Qt::PreciseTimer);
    connect(timer1_, &QTimer::timeout, this, [this] { game_->countdownStep(); });

    for (int i = 0; i + 1 < game::boxCount; ++i)
        setTabOrder(boxes_[i], boxes_[i + 1]);
    setTabOrder(boxes_[game::boxCount - 1], command1_);
}

Form1::~Form1() = default;

bool Form1::start()
{
    game_->load();
    if (game_->ended())
        return false;
    // After the prompts, so that nothing delays the first one.
    for (int i = 0; i < int(labels_.size()); ++i)
        placeLabel(i);
    keepRepaintedAreas();
    setWindowIcon(QIcon::fromTheme(QStringLiteral("io.github.varnok.Varnok"),
                                   QIcon(QStringLiteral(":/varnok/io.github.varnok.Varnok.png"))));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    activateWindow();
    boxes_[0]->setFocus(Qt::OtherFocusReason);
    return true;
}

void Form1::keepRepaintedAreas()
{
    // What is repainted while the game runs, over the picture: the controls, whose frames and
    // captions are not opaque, the captions that change as wide as they may grow, and the
    // board's cells with a digit in them (another character's print is kept when printed).
    QRegion area;
    for (const QLineEdit *box : boxes_)
        area |= box->geometry();
    area |= command1_->geometry();
    for (const LineControl *line : lines_)
        if (!line->isHidden())
            area |= line->geometry();
    // Label1, the player's name, is set once, before the first paint.
    for (const game::Label which : {game::Label::Label2, game::Label::Label3}) {
        const QRect shown = label(which)->geometry();
        area |= QRect(QPoint(pixels(design::captionsLeftmost), shown.top()), shown.bottomRight());
    }
    const game::BoardGeometry &g = game_->board().geometry;
    for (int row = 1; row <= game::boardRows; ++row)
        for (int box = 0; box < game::boxCount; ++box) {
            QRect cell;
            for (char16_t digit = u'0'; digit <= u'9'; ++digit)
                cell |= board_.areaOf({{g.printLeft(box), g.rowTop(row)}, game::highlight,
                                       QString(QChar(digit))});
            area |= cell;
        }
    board_.keep(area);
}

void Form1::requestClose()
{
    dialogs_.dismiss();
    close();
}

QLabel *Form1::label(game::Label which) const
{
    return labels_.at(std::size_t(which));
}

void Form1::placeLabel(int index)
{
    // Sized to the caption as drawn and right-aligned: the right edge stays where the design
    // puts it, so the captions grow leftwards, as Persian text does, up to captionsLeftmost.
    QLabel *l = labels_[index];
    const design::Rect &d = design::labels[index];
    const QSize size = captions_[index]->sizeHint();
    const int right = pixels(d.left + d.width);
    l->setGeometry(right - size.width(), pixels(d.top), size.width(),
                   std::max(size.height(), pixels(d.height)));
}

void Form1::setCaption(game::Label which, const QString &caption, game::NamePart name)
{
    const int index = int(which);
    QLabel *label = labels_.at(index);
    label->setText(caption);
    if (which == game::Label::Label1) {
        // The name is what gets shortened, and then the whole caption stays readable in the
        // tooltip. Only then: Qt reads a tooltip to a screen reader as the description, which
        // would say an unshortened caption twice.
        captions_[index]->setName(name.length > 0 ? Span{name.from, name.length} : Span{});
        const QString player = onOneLine(caption.mid(name.from, name.length));
        bool shortened = false;
        if (name.length > 0) {
            for (const Paragraphs::Piece &piece : captions_[index]->paragraphs().pieces())
                shortened = shortened || (piece.isName && piece.text != player);
        }
        label->setToolTip(shortened ? caption : QString());
    }
    placeLabel(index);
}

QString Form1::boxText(int box) const
{
    return boxes_.at(box)->text();
}

void Form1::setBoxText(int box, const QString &text)
{
    boxes_.at(box)->setText(text);
}

int Form1::boxLeft(int box) const
{
    return design::boxLeft(box);
}

void Form1::focusBox(int box)
{
    boxes_.at(box)->setFocus(Qt::OtherFocusReason);
}

int Form1::lineY1(game::Line line) const
{
    return lines_.at(std::size_t(line))->y1();
}

void Form1::setLineColour(game::Line line, game::Colour colour)
{
    lines_.at(std::size_t(line))->setColour(colourOf(colour, palette()));
}

void Form1::setTimerEnabled(bool enabled)
{
    if (enabled)
        timer1_->start();
    else
        timer1_->stop();
}

void Form1::setForeColour(game::Colour colour)
{
    board_.setForeColour(colour);
}
void Form1::setCurrentX(double x)
{
    board_.setCurrentX(x);
}
void Form1::setCurrentY(double y)
{
    board_.setCurrentY(y);
}
void Form1::print(const QString &text)
{
    board_.print(text);
}
void Form1::cls()
{
    board_.cls();
}

void Form1::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    board_.paint(painter, event->region());
    if (!warmedUp_) {
        warmedUp_ = true;
        // Once the first pixels are out, while the player reads and types: what the first turn
        // would otherwise pay once.
        QTimer::singleShot(0, this, [this] {
            board_.warmUp();
        });
    }
}

QString Form1::inputBox(const QString &prompt, const QString &title, const QString &defaultText)
{
    return dialogs_.inputBox(isVisible() ? this : nullptr, prompt, title, defaultText);
}

void Form1::messageBox(const QString &text, game::Icon icon, const QString &title,
                       game::NamePart name)
{
    dialogs_.messageBox(this, text, name.length > 0 ? Span{name.from, name.length} : Span{}, icon,
                        title);
}

void Form1::turnPlayed(const game::TurnResult &turn)
{
    accessibility_->turnPlayed(turn);
}

void Form1::fewSecondsLeft(int seconds)
{
    accessibility_->fewSecondsLeft(seconds);
}

void Form1::unload()
{
    close();
}

void Form1::fail(const QString &report)
{
    failed_ = true;
    timer1_->stop();
    dialogs_.errorBox(isVisible() ? this : nullptr, report, game::texts::title());
    close();
    QCoreApplication::exit(1);
}

void Form1::mousePressEvent(QMouseEvent *event)
{
    xx1_ = event->position().x() * twipsPerPixel;
    yy1_ = event->position().y() * twipsPerPixel;
    // The window system moves the window wherever it will: a compositor or window manager may
    // ignore a shown window that places itself (Weston's XWayland does). Only where it
    // refuses (an X server with no window manager, the offscreen platform) does the window
    // follow the pointer itself.
    systemMove_ = event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton &&
                  windowHandle() && windowHandle()->startSystemMove();
}

void Form1::mouseMoveEvent(QMouseEvent *event)
{
    // A move the window system is making is not fought with a move of our own.
    if (systemMove_ || event->buttons() != Qt::LeftButton)
        return;
    const double x = event->position().x() * twipsPerPixel;
    const double y = event->position().y() * twipsPerPixel;
    const double left = pos().x() * twipsPerPixel - (xx1_ - x);
    const double top = pos().y() * twipsPerPixel - (yy1_ - y);
    move(pixels(left), pixels(top));
}

void Form1::mouseDoubleClickEvent(QMouseEvent *)
{
    close();
}

void Form1::closeEvent(QCloseEvent *event)
{
    if (!closed_) {
        closed_ = true;
        timer1_->stop();
        game_->shutdown();
    }
    event->accept();
}

void Form1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Ready before the first paint, so that showing the window waits for nothing.
    board_.prepare();
}

} // namespace window

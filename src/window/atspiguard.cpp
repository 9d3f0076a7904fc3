#include "window/atspiguard.h"

#include "window/atspitext.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QHash>
#include <QPointer>

#include <algorithm>

// ==== Workaround: the AT-SPI guard, for Qt's AT-SPI bridge =====================================
// Why: Qt's bridge (qtbase src/gui/accessible/linux/atspiadaptor.cpp) trusts what a client sends.
// In Qt 6.4 (Debian 12), where each was seen over the bus:
// - Table.GetRowExtentAt, GetColumnExtentAt, IsSelected, GetRowHeader and
//   GetRowColumnExtentsAtIndex use cellAt()'s answer without looking: an index with no cell
//   crashes the game (SIGSEGV);
// - Text.GetRangeExtents asks for every offset's box from start to end, whatever they are:
//   (0, INT_MAX) never ends;
// - EditableText.InsertText resizes the text to the length given before anything else: near
//   2^31 it allocates gigabytes and aborts;
// - Text.GetCharacterAtOffset answers the first byte of the character's 8-bit form, sign
//   extended; GetBoundedRanges sends a type it never registered, so no reply ever goes out;
//   GetStringAtOffset is not there at all ("UnknownObject");
// - a call with missing arguments is read past their end (GetText with none, Properties.GetAll:
//   SIGSEGV).
// Serves: Qt 6.4 (Debian 12), where all of it was seen; a later qtbase (one with the AT-SPI
// Selection interface) checks the cells, but its text and editable-text code reads as above, so
// the guard stays on for Qt 6.8 (Debian 13) too (Guard: none): each answer it gives is what Qt
// means to give, and a Qt that is right is not harmed. Qt's bug: none found in Qt's tracker.
// What: the guard sits in front of Qt's adaptor on the bus and answers these calls itself, from
// the same accessible interfaces, with the arguments clamped; everything else goes on to Qt
// unchanged. Test: tests/a11y/hostiletable_on_bus.py and hostiletext_on_bus.py (ctest
// a11y_hostiletable_on_bus, a11y_hostiletext_on_bus) ask each of these over the bus.
// Until when: until the oldest Qt the game supports answers each of these itself; then remove the
// rows that Qt answers (tests/a11y/hostile*_on_bus.py keep checking the answers).
// ================================================================================================

namespace window {

namespace atspi {

// One range of GetBoundedRanges, as AT-SPI has it: (iisv).
struct TextRange
{
    int start = 0;
    int end = 0;
    QString text;
    QDBusVariant value;
};

QDBusArgument &operator<<(QDBusArgument &argument, const TextRange &range)
{
    argument.beginStructure();
    argument << range.start << range.end << range.text << range.value;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, TextRange &range)
{
    argument.beginStructure();
    argument >> range.start >> range.end >> range.text >> range.value;
    argument.endStructure();
    return argument;
}

// An object reference, (so).
struct ObjectReference
{
    QString service;
    QDBusObjectPath path;
};

QDBusArgument &operator<<(QDBusArgument &argument, const ObjectReference &ref)
{
    argument.beginStructure();
    argument << ref.service << ref.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ObjectReference &ref)
{
    argument.beginStructure();
    argument >> ref.service >> ref.path;
    argument.endStructure();
    return argument;
}

} // namespace atspi

namespace {

using atspi::ObjectReference;
using atspi::TextRange;

const QLatin1StringView accessiblePath("/org/a11y/atspi/accessible");
const QLatin1StringView tableName("org.a11y.atspi.Table");
const QLatin1StringView textName("org.a11y.atspi.Text");
const QLatin1StringView editableName("org.a11y.atspi.EditableText");
const QLatin1StringView propertiesName("org.freedesktop.DBus.Properties");

// The arguments of each method Qt reads arguments of, by interface and name.
const QHash<QString, QString> &signatures()
{
    static const QHash<QString, QString> all = [] {
        QHash<QString, QString> s;
        auto add = [&s](QLatin1StringView interface,
                        std::initializer_list<std::pair<const char *, const char *>> methods) {
            for (const auto &[name, signature] : methods)
                s.insert(interface + u'.' + QLatin1StringView(name), QLatin1StringView(signature));
        };
        add(tableName, {{"GetAccessibleAt", "ii"},
                        {"GetIndexAt", "ii"},
                        {"GetRowAtIndex", "i"},
                        {"GetColumnAtIndex", "i"},
                        {"GetRowDescription", "i"},
                        {"GetColumnDescription", "i"},
                        {"GetRowExtentAt", "ii"},
                        {"GetColumnExtentAt", "ii"},
                        {"GetRowHeader", "i"},
                        {"GetColumnHeader", "i"},
                        {"IsRowSelected", "i"},
                        {"IsColumnSelected", "i"},
                        {"IsSelected", "ii"},
                        {"AddRowSelection", "i"},
                        {"AddColumnSelection", "i"},
                        {"RemoveRowSelection", "i"},
                        {"RemoveColumnSelection", "i"},
                        {"GetRowColumnExtentsAtIndex", "i"}});
        add(textName, {{"AddSelection", "ii"},
                       {"GetAttributeRun", "ib"},
                       {"GetAttributeValue", "is"},
                       {"GetAttributes", "i"},
                       {"GetBoundedRanges", "iiiiuuu"},
                       {"GetCharacterAtOffset", "i"},
                       {"GetCharacterExtents", "iu"},
                       {"GetOffsetAtPoint", "iiu"},
                       {"GetRangeExtents", "iiu"},
                       {"GetSelection", "i"},
                       {"GetText", "ii"},
                       {"GetTextAfterOffset", "iu"},
                       {"GetTextAtOffset", "iu"},
                       {"GetTextBeforeOffset", "iu"},
                       {"RemoveSelection", "i"},
                       {"SetCaretOffset", "i"},
                       {"SetSelection", "iii"},
                       {"GetStringAtOffset", "iu"},
                       {"ScrollSubstringTo", "iiu"},
                       {"ScrollSubstringToPoint", "iiuii"}});
        add(editableName, {{"SetTextContents", "s"},
                           {"InsertText", "isi"},
                           {"CopyText", "ii"},
                           {"CutText", "ii"},
                           {"DeleteText", "ii"},
                           {"PasteText", "i"}});
        add(propertiesName, {{"Get", "ss"}, {"Set", "ssv"}});
        return s;
    }();
    return all;
}

// What Qt's getWindow() takes for "window" coordinates: the nearest ancestor that is a window.
QAccessibleInterface *windowOf(QAccessibleInterface *iface)
{
    if (iface->role() == QAccessible::Window)
        return iface;
    QAccessibleInterface *parent = iface->parent();
    while (parent && parent->role() != QAccessible::Window)
        parent = parent->parent();
    return parent;
}

// The origin of AT-SPI's coordinate type on the screen: 0 the screen, 1 the window, 2 the parent.
bool originOf(QAccessibleInterface *iface, uint coordType, QPoint *origin)
{
    *origin = QPoint();
    QAccessibleInterface *upper = nullptr;
    if (coordType == 1)
        upper = windowOf(iface);
    else if (coordType == 2)
        upper = iface->parent();
    else if (coordType != 0)
        return false;
    if (upper)
        *origin = upper->rect().topLeft();
    return true;
}

std::vector<QRect> boxesOf(QAccessibleInterface *iface, int from, int to)
{
    if (const auto *ours = dynamic_cast<const CharacterBoxes *>(iface))
        return ours->characterBoxes(from, to);
    std::vector<QRect> boxes;
    for (int i = from; i < to; ++i)
        boxes.push_back(iface->textInterface()->characterRect(i));
    return boxes;
}

// The first `count` characters (code points) of `text`, clamped to it.
QString leading(const QString &text, int count)
{
    qsizetype end = 0;
    for (int taken = 0; taken < count && end < text.size(); ++taken)
        end +=
            text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate()
                ? 2
                : 1;
    return text.left(end);
}

class Guard : public QDBusVirtualObject
{
public:
    Guard(QDBusVirtualObject *qt, QObject *parent) : QDBusVirtualObject(parent), qt_(qt) {}

    QString introspect(const QString &path) const override
    {
        return qt_ ? qt_->introspect(path) : QString();
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (answer(message, connection))
            return true;
        return qt_ && qt_->handleMessage(message, connection);
    }

private:
    static QAccessibleInterface *interfaceAt(const QString &path)
    {
        if (!path.startsWith(accessiblePath + u'/'))
            return nullptr;
        bool ok = false;
        const QAccessible::Id id = path.mid(accessiblePath.size() + 1).toUInt(&ok);
        QAccessibleInterface *iface = ok ? QAccessible::accessibleInterface(id) : nullptr;
        return iface && iface->isValid() ? iface : nullptr;
    }

    static bool refuse(const QDBusMessage &message, const QDBusConnection &connection,
                       QDBusError::ErrorType type, const QString &why)
    {
        connection.send(message.createErrorReply(type, why));
        return true;
    }

    static bool reply(const QDBusMessage &message, const QDBusConnection &connection,
                      const QVariantList &values)
    {
        connection.send(message.createReply(values));
        return true;
    }

    bool answer(const QDBusMessage &message, const QDBusConnection &connection) const
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        // Qt reads two arguments of any Properties call: GetAll, which has one, is read past it.
        if (message.interface() == propertiesName && message.member() != u"Get" &&
            message.member() != u"Set")
            return refuse(message, connection, QDBusError::NotSupported,
                          QStringLiteral("only Get and Set"));
        const QString method = message.interface() + u'.' + message.member();
        const auto expected = signatures().constFind(method);
        if (expected != signatures().constEnd() && message.signature() != *expected)
            return refuse(message, connection, QDBusError::InvalidArgs,
                          QStringLiteral("%1 takes (%2)").arg(message.member(), *expected));
        QAccessibleInterface *iface = interfaceAt(message.path());
        if (!iface)
            return false;
        if (message.interface() == tableName)
            return table(iface, message, connection);
        if (message.interface() == textName)
            return text(iface, message, connection);
        if (message.interface() == editableName)
            return editable(iface, message, connection);
        return false;
    }

    // The questions about a cell that Qt 6.4 asks cellAt() and then uses without looking: where
    // there is no cell, the answers of a later Qt (no extent, not selected, no header).
    static bool table(QAccessibleInterface *iface, const QDBusMessage &message,
                      const QDBusConnection &connection)
    {
        QAccessibleTableInterface *table = iface->tableInterface();
        if (!table)
            return false;
        const QVariantList args = message.arguments();
        const QString member = message.member();
        auto noCell = [table](int row, int column) {
            QAccessibleInterface *cell = table->cellAt(row, column);
            return !cell || !cell->tableCellInterface();
        };
        if (member == u"GetRowExtentAt" || member == u"GetColumnExtentAt") {
            if (noCell(args[0].toInt(), args[1].toInt()))
                return reply(message, connection, {0});
        } else if (member == u"IsSelected") {
            if (noCell(args[0].toInt(), args[1].toInt()))
                return reply(message, connection, {false});
        } else if (member == u"GetRowHeader") {
            if (noCell(args[0].toInt(), 0))
                return reply(message, connection,
                             {QVariant::fromValue(ObjectReference{
                                 connection.baseService(),
                                 QDBusObjectPath(QStringLiteral("/org/a11y/atspi/null"))})});
        } else if (member == u"GetRowColumnExtentsAtIndex") {
            const int index = args[0].toInt();
            const int columns = table->columnCount();
            if (columns > 0 && noCell(index / columns, index % columns))
                return reply(message, connection,
                             {false, index / columns, index % columns, -1, -1, false});
        }
        return false;
    }

    static bool text(QAccessibleInterface *iface, const QDBusMessage &message,
                     const QDBusConnection &connection)
    {
        QAccessibleTextInterface *text = iface->textInterface();
        if (!text)
            return false;
        const bool ours = dynamic_cast<const CharacterBoxes *>(iface) != nullptr;
        const QVariantList args = message.arguments();
        const QString member = message.member();
        const int count = text->characterCount();
        auto clamped = [count](int offset) { return std::clamp(offset, 0, count); };

        if (member == u"GetRangeExtents") {
            const int start = clamped(args[0].toInt());
            const int end = clamped(args[1].toInt() == -1 ? count : args[1].toInt());
            QPoint origin;
            if (!originOf(iface, args[2].toUInt(), &origin))
                return refuse(message, connection, QDBusError::InvalidArgs,
                              QStringLiteral("unknown coordinate type"));
            if (end <= start)
                return reply(message, connection, {-1, -1, 0, 0});
            QRect all;
            for (const QRect &box : boxesOf(iface, start, end))
                all |= box;
            all.translate(-origin);
            return reply(message, connection, {all.x(), all.y(), all.width(), all.height()});
        }
        if (member == u"GetCharacterAtOffset") {
            int start = 0;
            int end = 0;
            const QList<uint> character =
                text->textAtOffset(args[0].toInt(), QAccessible::CharBoundary, &start, &end)
                    .toUcs4();
            return reply(message, connection, {int(character.value(0, 0))});
        }
        if (member == u"GetBoundedRanges") {
            QList<TextRange> ranges;
            if (ours)
                ranges = bounded(iface, args);
            if (ranges.size() == 1 && ranges.front().start < 0)
                return refuse(message, connection, QDBusError::InvalidArgs,
                              QStringLiteral("unknown coordinate or clip type"));
            return reply(message, connection, {QVariant::fromValue(ranges)});
        }
        if (!ours)
            return false;
        if (member == u"GetTextAtOffset" || member == u"GetTextBeforeOffset" ||
            member == u"GetTextAfterOffset") {
            // Qt's bridge gives the field one word boundary for AT-SPI's word start and word
            // end (and so for sentences and lines), and a word-start piece is not Qt's word.
            const uint boundary = args[1].toUInt();
            if (boundary > uint(AtSpiBoundary::lineEnd))
                return false;
            const int offset = args[0].toInt() == -2 ? text->cursorPosition() : args[0].toInt();
            const int step = member == u"GetTextAtOffset"       ? 0
                             : member == u"GetTextBeforeOffset" ? -1
                                                                : 1;
            const TextPiece piece =
                atSpiPiece(text->text(0, count), offset, AtSpiBoundary(boundary), step);
            return reply(message, connection, {piece.text, piece.start, piece.end});
        }
        if (member == u"GetStringAtOffset") {
            // AT-SPI's granularities: a word (or sentence, or line) from its start to the next
            // one's, as its word-start boundary has it; the paragraph is the one line.
            static const AtSpiBoundary boundaries[] = {
                AtSpiBoundary::character, AtSpiBoundary::wordStart, AtSpiBoundary::sentenceStart,
                AtSpiBoundary::lineStart, AtSpiBoundary::lineStart};
            const uint granularity = args[1].toUInt();
            if (granularity >= std::size(boundaries))
                return refuse(message, connection, QDBusError::InvalidArgs,
                              QStringLiteral("unknown granularity"));
            const TextPiece piece =
                atSpiPiece(text->text(0, count), args[0].toInt(), boundaries[granularity], 0);
            return reply(message, connection, {piece.text, piece.start, piece.end});
        }
        if (member == u"ScrollSubstringTo") {
            text->scrollToSubstring(clamped(args[0].toInt()), clamped(args[1].toInt()));
            return reply(message, connection, {true});
        }
        if (member == u"ScrollSubstringToPoint")
            return reply(message, connection, {false});
        return false;
    }

    // The runs of characters inside the bounds, as AT-SPI's clip types say: 0 keeps a character
    // the bounds cut, 1 drops one cut by the low edge, 2 by the high edge, 3 by either. One range
    // of start -1 for arguments out of range.
    static QList<TextRange> bounded(QAccessibleInterface *iface, const QVariantList &args)
    {
        const qint64 x = args[0].toInt();
        const qint64 y = args[1].toInt();
        const qint64 width = args[2].toInt();
        const qint64 height = args[3].toInt();
        const uint xClip = args[5].toUInt();
        const uint yClip = args[6].toUInt();
        QPoint origin;
        if (!originOf(iface, args[4].toUInt(), &origin) || xClip > 3 || yClip > 3)
            return {TextRange{-1, -1, {}, {}}};
        QList<TextRange> ranges;
        if (width <= 0 || height <= 0)
            return ranges;
        const qint64 left = x + origin.x();
        const qint64 top = y + origin.y();
        auto inside = [](qint64 low, qint64 high, qint64 from, qint64 to, uint clip) {
            if (to <= low || from >= high)
                return false;
            return !((clip & 1) && from < low) && !((clip & 2) && to > high);
        };
        QAccessibleTextInterface *text = iface->textInterface();
        const int count = text->characterCount();
        const std::vector<QRect> boxes = boxesOf(iface, 0, count);
        const QString all = text->text(0, count);
        int start = -1;
        auto close = [&](int end) {
            if (start >= 0)
                ranges.push_back({start, end, text->text(start, end), QDBusVariant(QString())});
            start = -1;
        };
        for (int i = 0; i < count; ++i) {
            // The second half of a pair goes with the first.
            if (i > 0 && all.size() == count && all[i].isLowSurrogate() &&
                all[i - 1].isHighSurrogate())
                continue;
            const QRect &b = boxes[std::size_t(i)];
            const bool in = inside(left, left + width, b.left(), qint64(b.right()) + 1, xClip) &&
                            inside(top, top + height, b.top(), qint64(b.bottom()) + 1, yClip);
            if (in && start < 0)
                start = i;
            else if (!in)
                close(i);
        }
        close(count);
        return ranges;
    }

    static bool editable(QAccessibleInterface *iface, const QDBusMessage &message,
                         const QDBusConnection &connection)
    {
        if (message.member() != u"InsertText")
            return false;
        const QVariantList args = message.arguments();
        const QString given = args[1].toString();
        const QString inserted = leading(given, std::max(0, args[2].toInt()));
        const int size = iface->textInterface() ? iface->textInterface()->characterCount()
                                                : int(iface->text(QAccessible::Value).size());
        const int position = std::clamp(args[0].toInt(), 0, size);
        if (QAccessibleEditableTextInterface *edit = iface->editableTextInterface())
            edit->insertText(position, inserted);
        else
            iface->setText(QAccessible::Value,
                           iface->text(QAccessible::Value).insert(position, inserted));
        return reply(message, connection, {true});
    }

    QPointer<QDBusVirtualObject> qt_;
};

} // namespace

void guardAtSpiBridge()
{
    QDBusConnection bus(QStringLiteral("a11y"));
    if (!bus.isConnected())
        return;
    QObject *registered = bus.objectRegisteredAt(accessiblePath);
    auto *qt = qobject_cast<QDBusVirtualObject *>(registered);
    if (!qt || dynamic_cast<Guard *>(qt))
        return;
    qDBusRegisterMetaType<TextRange>();
    qDBusRegisterMetaType<QList<TextRange>>();
    qDBusRegisterMetaType<ObjectReference>();
    auto *guard = new Guard(qt, QCoreApplication::instance());
    bus.unregisterObject(accessiblePath);
    if (!bus.registerVirtualObject(accessiblePath, guard, QDBusConnection::SubPath)) {
        // Qt's adaptor back as it was, unguarded rather than off the bus.
        bus.registerVirtualObject(accessiblePath, qt, QDBusConnection::SubPath);
        delete guard;
    }
}

} // namespace window

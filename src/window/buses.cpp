#include "window/buses.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// The workaround of Qt's unbounded waits on the D-Bus buses (Qt 6.4 and 6.8; see buses.h). It
// speaks just enough of the D-Bus wire protocol to ask a bus for a hello, its a11y status
// properties and its GetAddress, on a non-blocking socket of its own that is closed again.

namespace window {

namespace {

using Clock = std::chrono::steady_clock;

// libdbus refuses it at once ("Unknown address type"), without a socket or a launched daemon:
// an unset address would send libdbus on to $XDG_RUNTIME_DIR/bus and to autolaunch.
constexpr char refusedAddress[] = "disabled:";

const char a11yService[] = "org.a11y.Bus";
const char a11yPath[] = "/org/a11y/bus";
const char a11yStatus[] = "org.a11y.Status";

// One D-Bus message, little-endian, as the wire format has it.
class Message
{
public:
    Message(quint32 serial, const char *destination, const char *path, const char *interface,
            const char *member)
    {
        // A method call; the flag: a service that is not running is not started for it (Qt only
        // calls on the launcher once it has seen it registered).
        const bool toBus = std::strcmp(destination, "org.freedesktop.DBus") == 0;
        bytes_.append("l\x01", 2);
        bytes_.append(toBus ? '\0' : '\x02');
        bytes_.append('\x01');
        putU32(0); // the body's length, set by finish()
        putU32(serial);
        putU32(0); // the header fields' length, set by finish()
        field(1, 'o', path);
        field(6, 's', destination);
        field(2, 's', interface);
        field(3, 's', member);
    }

    // A body of strings only.
    Message &withStrings(std::initializer_list<const char *> strings)
    {
        strings_ = strings;
        QByteArray signature(qsizetype(strings_.size()), 's');
        field(8, 'g', signature.constData());
        return *this;
    }

    QByteArray finish()
    {
        const quint32 fields = quint32(bytes_.size() - 16);
        align(8);
        const qsizetype body = bytes_.size();
        for (const char *text : strings_)
            putString(text);
        setU32(12, fields);
        setU32(4, quint32(bytes_.size() - body));
        return bytes_;
    }

private:
    void align(int to)
    {
        while (bytes_.size() % to)
            bytes_.append('\0');
    }
    void putU32(quint32 value)
    {
        align(4);
        for (int i = 0; i < 4; ++i)
            bytes_.append(char((value >> (8 * i)) & 0xff));
    }
    void setU32(qsizetype at, quint32 value)
    {
        for (int i = 0; i < 4; ++i)
            bytes_[at + i] = char((value >> (8 * i)) & 0xff);
    }
    void putString(const char *text)
    {
        putU32(quint32(std::strlen(text)));
        bytes_.append(text, qsizetype(std::strlen(text)) + 1);
    }
    void field(char code, char type, const char *value)
    {
        align(8);
        bytes_.append(code);
        bytes_.append('\x01');
        bytes_.append(type);
        bytes_.append('\0');
        if (type == 'g') {
            bytes_.append(char(std::strlen(value)));
            bytes_.append(value, qsizetype(std::strlen(value)) + 1);
        } else {
            putString(value);
        }
    }

    QByteArray bytes_;
    std::vector<const char *> strings_;
};

// A reply: to which call, whether it is an error, and its body.
struct Reply
{
    quint32 to = 0;
    bool error = false;
    QByteArray body;
    bool bigEndian = false;

    quint32 u32At(qsizetype at) const
    {
        if (at + 4 > body.size())
            return 0;
        quint32 value = 0;
        for (int i = 0; i < 4; ++i) {
            const quint32 byte = quint8(body[at + i]);
            value |= bigEndian ? byte << (8 * (3 - i)) : byte << (8 * i);
        }
        return value;
    }
    // A body that starts with a string.
    QByteArray firstString() const
    {
        const quint32 length = u32At(0);
        return 4 + qsizetype(length) <= body.size() ? body.mid(4, length) : QByteArray();
    }
    // A body that is a variant holding a boolean, as a property's Get answers.
    bool variantBoolean() const
    {
        return body.startsWith(QByteArray("\x01"
                                          "b\0",
                                          3)) &&
               u32At(4);
    }
};

// One connection to a bus, made and used without blocking, closed when it goes.
class Probe
{
public:
    enum class State { Answered, Silent, Refused };

    // Connects to a unix-socket address (the first of its alternatives) and sends the
    // authentication, the hello and `calls` in one go. Refused when the address is none this
    // knows (Qt is left to it) or the socket is refused.
    Probe(const QByteArray &address, const QByteArray &calls)
    {
        sockaddr_un to = {};
        socklen_t length = 0;
        if (!socketOf(address, to, length))
            return;
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0)
            return;
        if (::connect(fd_, reinterpret_cast<sockaddr *>(&to), length) != 0) {
            // No room in its queue of connections: a daemon that takes none, which libdbus's
            // blocking connect would wait for.
            noRoom_ = errno == EAGAIN;
            if (!noRoom_) {
                close();
                return;
            }
        }
        const QByteArray uid = QByteArray::number(qulonglong(::getuid())).toHex();
        out_ = QByteArray("\0AUTH EXTERNAL ", 15) + uid + "\r\nBEGIN\r\n" +
               Message(1, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                       "Hello")
                   .finish() +
               calls;
    }
    ~Probe() { close(); }
    Probe(const Probe &) = delete;
    Probe &operator=(const Probe &) = delete;

    bool open() const { return fd_ >= 0; }

    // Sends more calls once the bus has answered.
    void send(const QByteArray &calls) { out_ += calls; }

    // Waits, until `deadline`, for the reply to call `serial` (1 is the hello). Silent when it
    // has not come by then; Refused when the bus closed the connection or turned the
    // authentication down, which is an answer too, and Qt's to deal with.
    State await(quint32 serial, Clock::time_point deadline, Reply *reply = nullptr)
    {
        if (noRoom_)
            return State::Silent;
        while (fd_ >= 0) {
            if (std::optional<Reply> found = take(serial)) {
                if (reply)
                    *reply = *found;
                return State::Answered;
            }
            if (rejected_)
                break;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return State::Silent;
            pollfd ask = {fd_, short(POLLIN | (out_.isEmpty() ? 0 : POLLOUT)), 0};
            const int ready = ::poll(&ask, 1, int(left.count()) + 1);
            if (ready < 0 && errno != EINTR)
                break;
            if (ready <= 0)
                continue;
            if ((ask.revents & POLLOUT) && !out_.isEmpty()) {
                const ssize_t sent =
                    ::send(fd_, out_.constData(), size_t(out_.size()), MSG_NOSIGNAL);
                if (sent < 0 && errno != EAGAIN && errno != EINTR)
                    break;
                if (sent > 0)
                    out_.remove(0, sent);
            }
            if (ask.revents & (POLLIN | POLLHUP | POLLERR)) {
                char buffer[4096];
                const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
                    break;
                if (got > 0)
                    in_.append(buffer, got);
            }
        }
        close();
        return State::Refused;
    }

private:
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    static QByteArray unescaped(const QByteArray &value)
    {
        return QByteArray::fromPercentEncoding(value);
    }

    // The socket of a `unix:path=` or `unix:abstract=` address; false for any other.
    static bool socketOf(const QByteArray &address, sockaddr_un &to, socklen_t &length)
    {
        const QByteArray first = address.split(';').value(0);
        if (!first.startsWith("unix:"))
            return false;
        for (const QByteArray &pair : first.mid(5).split(',')) {
            const bool path = pair.startsWith("path=");
            if (!path && !pair.startsWith("abstract="))
                continue;
            const QByteArray name = unescaped(pair.mid(pair.indexOf('=') + 1));
            const qsizetype at = path ? 0 : 1;
            if (name.isEmpty() || at + name.size() >= qsizetype(sizeof to.sun_path))
                return false;
            to.sun_family = AF_UNIX;
            std::memcpy(to.sun_path + at, name.constData(), size_t(name.size()));
            length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(at + name.size()) +
                               (path ? 1 : 0));
            return true;
        }
        return false;
    }

    // The reply to `serial` once it is all in, with what came before it dropped.
    std::optional<Reply> take(quint32 serial)
    {
        if (!authenticated_) {
            const qsizetype end = in_.indexOf("\r\n");
            if (end < 0)
                return std::nullopt;
            authenticated_ = in_.startsWith("OK ");
            rejected_ = !authenticated_;
            in_.remove(0, end + 2);
            if (rejected_)
                return std::nullopt;
        }
        for (;;) {
            if (in_.size() < 16)
                return std::nullopt;
            Reply reply;
            reply.bigEndian = in_[0] == 'B';
            auto u32 = [&](qsizetype at) {
                quint32 value = 0;
                for (int i = 0; i < 4; ++i) {
                    const quint32 byte = quint8(in_[at + i]);
                    value |= reply.bigEndian ? byte << (8 * (3 - i)) : byte << (8 * i);
                }
                return value;
            };
            const quint32 bodyLength = u32(4);
            const quint32 fieldsLength = u32(12);
            if (bodyLength > (1u << 27) || fieldsLength > (1u << 26)) {
                rejected_ = true; // not a bus this understands: Qt's to deal with
                return std::nullopt;
            }
            const qsizetype fieldsEnd = 16 + qsizetype(fieldsLength);
            const qsizetype bodyStart = (fieldsEnd + 7) / 8 * 8;
            const qsizetype total = bodyStart + qsizetype(bodyLength);
            if (in_.size() < total)
                return std::nullopt;
            const char type = in_[1];
            // The header fields: (code, signature, value); only REPLY_SERIAL (5, u) is read.
            qsizetype at = 16;
            while (at < fieldsEnd) {
                at = (at + 7) / 8 * 8;
                if (at + 3 > fieldsEnd)
                    break;
                const char code = in_[at];
                const qsizetype signatureLength = quint8(in_[at + 1]);
                const char kind = signatureLength == 1 ? in_[at + 2] : '\0';
                at += 2 + signatureLength + 1;
                if (kind == 'y') {
                    at += 1;
                } else if (kind == 'g') {
                    at += 1 + quint8(in_[at]) + 1;
                } else if (kind == 'u' || kind == 's' || kind == 'o') {
                    at = (at + 3) / 4 * 4;
                    if (at + 4 > fieldsEnd)
                        break;
                    const quint32 value = u32(at);
                    if (kind == 'u' && code == 5)
                        reply.to = value;
                    at += 4 + (kind == 'u' ? 0 : qsizetype(value) + 1);
                } else {
                    break; // no field of another type comes from a bus
                }
            }
            reply.error = type == 3;
            reply.body = in_.mid(bodyStart, bodyLength);
            in_.remove(0, total);
            if ((type == 2 || type == 3) && reply.to == serial)
                return reply;
        }
    }

    int fd_ = -1;
    QByteArray out_;
    QByteArray in_;
    bool authenticated_ = false;
    bool rejected_ = false;
    bool noRoom_ = false;
};

Clock::time_point bound()
{
    return Clock::now() + std::chrono::milliseconds(answerBoundMs);
}

// The session bus as libdbus finds it: its variable, else the user's bus socket.
QByteArray sessionAddress()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st = {};
    if (!runtime.startsWith('/') || ::stat((runtime + "/bus").constData(), &st) != 0 ||
        !S_ISSOCK(st.st_mode))
        return {};
    return "unix:path=" + runtime + "/bus";
}

// Asks the accessibility bus at `address` for a hello; false when it has not answered.
bool a11yBusAnswers(const QByteArray &address)
{
    Probe bus(address, {});
    return !bus.open() || bus.await(1, bound()) != Probe::State::Silent;
}

// The session bus's probe, kept from the first step to the second while its launcher answers.
std::unique_ptr<Probe> session;
bool askedForAddress = false;

QByteArray getAddress()
{
    return Message(4, a11yService, a11yPath, a11yService, "GetAddress").finish();
}

QByteArray status(quint32 serial, const char *property)
{
    return Message(serial, a11yService, a11yPath, "org.freedesktop.DBus.Properties", "Get")
        .withStrings({a11yStatus, property})
        .finish();
}

} // namespace

void giveUpSilentSessionBus()
{
    const QByteArray address = sessionAddress();
    if (address.isEmpty())
        return;
    // What Qt asks the launcher before it looks for the accessibility bus, sent now so that it
    // is answered while QApplication is made: nothing when AT_SPI_BUS_ADDRESS names the bus;
    // the address when told to be accessible always; else whether a screen reader is on, or
    // accessibility.
    QByteArray calls;
    if (qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS")) {
        askedForAddress = qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
        calls = askedForAddress ? getAddress()
                                : status(2, "ScreenReaderEnabled") + status(3, "IsEnabled");
    }
    auto probe = std::make_unique<Probe>(address, calls);
    if (!probe->open())
        return;
    switch (probe->await(1, bound())) {
    case Probe::State::Silent:
        // Qt's a11y bridge, finding no session bus, leaves the accessibility bus alone too
        // unless AT_SPI_BUS_ADDRESS names it, which the second step asks.
        qputenv("DBUS_SESSION_BUS_ADDRESS", refusedAddress);
        return;
    case Probe::State::Refused:
        return;
    case Probe::State::Answered:
        break;
    }
    if (!calls.isEmpty())
        session = std::move(probe);
}

void giveUpSilentAccessibilityBus()
{
    const QByteArray named = qgetenv("AT_SPI_BUS_ADDRESS");
    if (!named.isEmpty()) {
        // Qt then goes to that bus straight, without the session bus's launcher.
        if (!a11yBusAnswers(named))
            qputenv("AT_SPI_BUS_ADDRESS", refusedAddress);
        return;
    }
    const std::unique_ptr<Probe> probe = std::move(session);
    if (!probe)
        return;
    Reply reply;
    if (!askedForAddress) {
        Reply screenReader;
        if (probe->await(2, bound(), &screenReader) != Probe::State::Answered ||
            probe->await(3, bound(), &reply) != Probe::State::Answered) {
            // The launcher holds its name but does not answer: Qt would wait 25 s for each of
            // the two.
            qputenv("AT_SPI_BUS_ADDRESS", refusedAddress);
            return;
        }
        // An error (no launcher running) is no accessibility, for Qt as here.
        if (!(!screenReader.error && screenReader.variantBoolean()) &&
            !(!reply.error && reply.variantBoolean()))
            return;
        probe->send(getAddress());
    }
    // The launcher may start the accessibility bus's daemon for this first request.
    const Probe::State got = probe->await(4, bound(), &reply);
    if (got == Probe::State::Silent) {
        qputenv("AT_SPI_BUS_ADDRESS", refusedAddress);
        return;
    }
    if (got == Probe::State::Refused || reply.error)
        return;
    if (!a11yBusAnswers(reply.firstString()))
        qputenv("AT_SPI_BUS_ADDRESS", refusedAddress);
}

} // namespace window

#pragma once

#include <QString>

#include <cstdint>
#include <cstring>

namespace fuzz {

inline QString fromUtf8(const std::uint8_t *data, std::size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The bytes taken as UTF-16 units, which reaches lone surrogates that UTF-8 decoding never makes.
inline QString fromUtf16(const std::uint8_t *data, std::size_t size)
{
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    if (!text.isEmpty())
        std::memcpy(text.data(), data, (size / 2) * sizeof(char16_t));
    return text;
}

inline QString swappedSeparators(QString text)
{
    for (QChar &c : text) {
        if (c == u'.')
            c = u',';
        else if (c == u',')
            c = u'.';
    }
    return text;
}

} // namespace fuzz

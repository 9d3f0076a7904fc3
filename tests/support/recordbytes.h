#pragma once

#include "history/historyfile.h"

#include <QByteArray>
#include <QString>

// A history record's bytes, written out by hand rather than by the code under test: each
// field in double quotes, commas between, CR LF at the end, UTF-8.
inline QByteArray recordBytes(const history::Record &fields)
{
    QByteArray line;
    for (std::size_t i = 0; i < fields.size(); ++i)
        line += '"' + fields[i].toUtf8() + '"' + (i + 1 < fields.size() ? "," : "\r\n");
    return line;
}

// The record of a guess typed one character a box (characters of the Basic Multilingual Plane).
inline history::Record recordOf(const QString &guess)
{
    history::Record r;
    for (qsizetype i = 0; i < guess.size() && i < qsizetype(r.size()); ++i)
        r[std::size_t(i)] = guess.mid(i, 1);
    return r;
}

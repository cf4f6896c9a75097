#pragma once

// Whether a shared library whose file name contains `part` is mapped into
// this process (read from /proc/self/maps).

#include <QFile>
#include <QString>

namespace kivo::test {

inline bool libraryLoaded(const QString &part) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = maps.readAll();
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype slash = line.lastIndexOf('/');
        if (slash >= 0 && QString::fromLocal8Bit(line.mid(slash + 1)).contains(part))
            return true;
    }
    return false;
}

} // namespace kivo::test

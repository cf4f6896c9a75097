#pragma once

// Shared pieces of the fuzz targets: the input as bytes, quiet Qt logging and
// a check that stops the run when a reader breaks one of its own promises.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace kivo::fuzz {

inline QByteArray bytesOf(const uint8_t *data, size_t size) {
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Readers log what they drop; at millions of inputs that is only noise.
inline void quietLogging() {
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "fatal: %s\n", qPrintable(message));
            std::abort();
        }
    });
}

// A broken promise (a round trip that changes the value, a result outside its
// documented range) is a finding like a crash.
#define KIVO_FUZZ_CHECK(condition)                                                                                     \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);                        \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

// Splits the input at the first occurrence of `separator`: the part before it
// and the rest (empty when there is none).
inline std::pair<QByteArray, QByteArray> splitAt(const QByteArray &input, char separator) {
    const qsizetype at = input.indexOf(separator);
    if (at < 0)
        return {input, QByteArray()};
    return {input.left(at), input.mid(at + 1)};
}

} // namespace kivo::fuzz

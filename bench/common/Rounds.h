#pragma once

// The rounds of one measured figure. A round that failed (no frame, no
// picture, a time-out) is never a number: it is counted apart, shown beside
// the median, and makes the benchmark exit with a failure.

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cstdio>

namespace kivo::bench {

class Rounds {
public:
    // A measured round; a negative value is a failed one.
    void add(double value) {
        if (value < 0)
            ++m_failed;
        else
            m_values << value;
    }
    void addFailed() { ++m_failed; }

    // The median of the rounds that succeeded; -1 when none did.
    double median() const {
        if (m_values.isEmpty())
            return -1;
        QList<double> sorted = m_values;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    int failed() const { return int(m_failed); }
    int total() const { return int(m_values.size()) + m_failed; }
    bool complete() const { return m_failed == 0 && !m_values.isEmpty(); }
    const QList<double> &values() const { return m_values; }

private:
    QList<double> m_values;
    int m_failed = 0;
};

// " [2 of 7 rounds failed]" for each side with a failed round, else empty.
inline QByteArray failures(const Rounds &value, const Rounds &baseline = {}) {
    QByteArray note;
    if (value.failed() > 0)
        note +=
            " [" + QByteArray::number(value.failed()) + " of " + QByteArray::number(value.total()) + " rounds failed]";
    if (baseline.failed() > 0)
        note += " [baseline: " + QByteArray::number(baseline.failed()) + " of " + QByteArray::number(baseline.total()) +
                " rounds failed]";
    return note;
}

// Prints "bench NAME: VALUE UNIT (xRATIO vs BASELINE UNIT BASELINE-NAME)" with any failed
// rounds counted beside it, or "bench NAME: no figure" when a side has no
// round that succeeded. Returns whether every round of both sides succeeded.
inline bool report(const char *name, const Rounds &value, const char *unit, const Rounds &baseline,
                   const char *baselineName) {
    const QByteArray note = failures(value, baseline);
    if (value.median() < 0 || baseline.median() <= 0)
        std::printf("bench %s: no figure (vs %s)%s\n", name, baselineName, note.constData());
    else
        std::printf("bench %s: %.1f %s (x%.2f vs %.1f %s %s)%s\n", name, value.median(), unit,
                    value.median() / baseline.median(), baseline.median(), unit, baselineName, note.constData());
    std::fflush(stdout);
    if (!value.complete() || !baseline.complete()) {
        std::fprintf(stderr, "%s: failed rounds: the figure does not count\n", name);
        return false;
    }
    return true;
}

} // namespace kivo::bench

/*
 * Turns the text of a fault rule into a checked structure, turns that structure back into text,
 * and picks the fault that applies to a path or to a channel at a given time. Both parsers first
 * cut the text with splitRule, then check mode, argument and options, and stop at the first
 * problem with a message in the caller's error string. The rules sit in the two lists of Faults in
 * the order they were added, and the earliest match wins. Path rules can run out, since take()
 * changes the list, while live faults depend only on the time passed in.
 */
#include "Faults.h"

#include <QDateTime>
#include <QStringList>
#include <QUrl>

namespace kivo::demo {

namespace {

// Splits "KEY=ACTION,opt=value,..." into the key, the action and the options.
bool splitRule(const QString &text, QString *key, QString *action, QList<QPair<QString, QString>> *options,
               QString *error) {
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    // Zero means an empty name and -1 means no "=" at all. Only the first "=" separates, so a
    // later one stays in the action: "/a=redirect:/b?x=1,times=2" gives key "/a", action
    // "redirect:/b?x=1" and the option times with value 2.
    if (eq <= 0) {
        *error = QStringLiteral("expected NAME=MODE in \"%1\"").arg(text);
        return false;
    }
    *key = text.left(eq).trimmed();
    const QStringList parts = text.mid(eq + 1).split(QLatin1Char(','));
    *action = parts.value(0).trimmed();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString part = parts[i].trimmed();
        const qsizetype at = part.indexOf(QLatin1Char('='));
        if (at <= 0) {
            *error = QStringLiteral("expected option=value, got \"%1\"").arg(part);
            return false;
        }
        options->append({part.left(at).trimmed(), part.mid(at + 1).trimmed()});
    }
    // The check on eq lets a name of blanks through, as in " =drop", so emptiness is tested again
    // after trimming.
    if (key->isEmpty() || action->isEmpty()) {
        *error = QStringLiteral("empty name or mode in \"%1\"").arg(text);
        return false;
    }
    return true;
}

// Reads a whole decimal number within min and max, both included. Empty text, trailing characters
// and values too large for an int all leave ok false and give nullopt, so callers need one test
// for every kind of bad number.
std::optional<int> number(const QString &text, int min, int max) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}

} // namespace

// The prefix is compared as plain text, not by path segment: "/api/v1/live*" also matches
// "/api/v1/lively". Case counts in both forms.
bool FaultRule::matches(const QString &requestPath) const {
    return prefix ? requestPath.startsWith(path) : requestPath == path;
}

QString FaultRule::describe() const {
    QString action;
    switch (mode) {
    case Mode::Slow:
        action = QStringLiteral("slow:%1").arg(value);
        break;
    case Mode::Status:
        action = QStringLiteral("status:%1").arg(value);
        break;
    case Mode::MalformedJson:
        action = QStringLiteral("malformed-json");
        break;
    case Mode::InvalidUtf8:
        action = QStringLiteral("invalid-utf8");
        break;
    case Mode::Drop:
        action = QStringLiteral("drop");
        break;
    case Mode::Redirect:
        action = QStringLiteral("redirect:") + target;
        break;
    }
    QString text = path + (prefix ? QStringLiteral("*") : QString()) + QLatin1Char('=') + action;
    // This is the count still left, not the one first given: a rule added with times=3 reads
    // times=2 after one use. A negative count means unlimited and prints no option.
    if (remaining >= 0)
        text += QStringLiteral(",times=%1").arg(remaining);
    return text;
}

QString LiveFault::describe() const {
    auto time = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate); };
    // The four values are filled in by one arg() call, so a "%1" inside a channel name is not
    // taken for a placeholder.
    return QStringLiteral("%1=%2 from %3 until %4")
        .arg(channel, mode == Mode::Stall ? QStringLiteral("stall") : QStringLiteral("break"), time(fromMs),
             time(untilMs));
}

std::optional<FaultRule> parseFaultRule(const QString &text, QString *error) {
    QString key, action;
    QList<QPair<QString, QString>> options;
    if (!splitRule(text, &key, &action, &options, error))
        return std::nullopt;
    FaultRule rule;
    rule.prefix = key.endsWith(QLatin1Char('*'));
    rule.path = rule.prefix ? key.chopped(1) : key;
    if (!rule.path.startsWith(QLatin1Char('/'))) {
        *error = QStringLiteral("the path must begin with \"/\": \"%1\"").arg(key);
        return std::nullopt;
    }
    const QString mode = action.section(QLatin1Char(':'), 0, 0);
    const QString arg = action.section(QLatin1Char(':'), 1);
    if (mode == QLatin1String("slow")) {
        const auto ms = number(arg, 1, 600000);
        if (!ms) {
            *error = QStringLiteral("slow needs milliseconds between 1 and 600000");
            return std::nullopt;
        }
        rule.mode = FaultRule::Mode::Slow;
        rule.value = *ms;
    } else if (mode == QLatin1String("status")) {
        const auto status = number(arg, 100, 599);
        if (!status) {
            *error = QStringLiteral("status needs an HTTP status between 100 and 599");
            return std::nullopt;
        }
        rule.mode = FaultRule::Mode::Status;
        // The modes below that take no argument also require arg to be empty, so "drop:5" ends in
        // the unknown mode error instead of losing its argument silently.
        rule.value = *status;
    } else if (mode == QLatin1String("malformed-json") && arg.isEmpty()) {
        rule.mode = FaultRule::Mode::MalformedJson;
    } else if (mode == QLatin1String("invalid-utf8") && arg.isEmpty()) {
        rule.mode = FaultRule::Mode::InvalidUtf8;
    } else if (mode == QLatin1String("drop") && arg.isEmpty()) {
        rule.mode = FaultRule::Mode::Drop;
    } else if (mode == QLatin1String("redirect")) {
        const QUrl target(arg, QUrl::StrictMode);
        const bool absolute = target.isValid() &&
                              (target.scheme() == QLatin1String("http") || target.scheme() == QLatin1String("https")) &&
                              !target.host().isEmpty();
        // A path such as "/login" has no scheme or host and so is not absolute; it passes on its
        // leading slash. Strict parsing makes malformed URLs invalid instead of repairing them.
        if (!absolute && !(arg.startsWith(QLatin1Char('/')) && target.isValid())) {
            *error = QStringLiteral("redirect needs an http(s) URL or a path beginning with \"/\"");
            return std::nullopt;
        }
        rule.mode = FaultRule::Mode::Redirect;
        rule.target = arg;
    } else {
        *error = QStringLiteral("unknown fault mode \"%1\"").arg(action);
        return std::nullopt;
    }
    for (const auto &[name, value] : options) {
        const auto times = number(value, 1, 1000000);
        // A wrong name and a count out of range share one error, so "times=0" is refused here too.
        // When times is repeated, the last one holds.
        if (name != QLatin1String("times") || !times) {
            *error = QStringLiteral("unknown option \"%1=%2\"").arg(name, value);
            return std::nullopt;
        }
        rule.remaining = *times;
    }
    return rule;
}

std::optional<LiveFault> parseLiveFault(const QString &text, qint64 nowMs, QString *error) {
    QString key, action;
    QList<QPair<QString, QString>> options;
    if (!splitRule(text, &key, &action, &options, error))
        return std::nullopt;
    LiveFault fault;
    fault.channel = key;
    const QString mode = action.section(QLatin1Char(':'), 0, 0);
    if (mode == QLatin1String("stall"))
        fault.mode = LiveFault::Mode::Stall;
    else if (mode == QLatin1String("break"))
        fault.mode = LiveFault::Mode::Break;
    else {
        *error = QStringLiteral("unknown live fault mode \"%1\"").arg(action);
        return std::nullopt;
    }
    // With no colon in the action the section is empty, number() fails, and a bare "stall" is
    // refused for want of a duration.
    const auto seconds = number(action.section(QLatin1Char(':'), 1), 1, 86400);
    if (!seconds) {
        *error = QStringLiteral("%1 needs a duration between 1 and 86400 seconds").arg(mode);
        return std::nullopt;
    }
    qint64 after = 0;
    for (const auto &[name, value] : options) {
        const auto delay = number(value, 0, 86400);
        if (name != QLatin1String("after") || !delay) {
            *error = QStringLiteral("unknown option \"%1=%2\"").arg(name, value);
            return std::nullopt;
        }
        after = *delay;
    }
    // For "news=stall:30,after=10" at nowMs 1000000 the window runs from 1010000 to 1040000.
    fault.fromMs = nowMs + after * 1000;
    fault.untilMs = fault.fromMs + qint64(*seconds) * 1000;
    return fault;
}

std::optional<FaultRule> Faults::take(const QString &path) {
    for (qsizetype i = 0; i < m_rules.size(); ++i) {
        FaultRule &rule = m_rules[i];
        if (!rule.matches(path))
            continue;
        // Copied before counting down, because removeAt destroys the element that rule refers to.
        // With times=2 the first call returns a copy showing 2 and leaves 1, the second returns 1
        // and removes the rule. A count of -1 is never touched.
        const FaultRule applied = rule;
        if (rule.remaining > 0 && --rule.remaining == 0)
            m_rules.removeAt(i);
        return applied;
    }
    return std::nullopt;
}

std::optional<LiveFault> Faults::liveFaultAt(const QString &channel, qint64 nowMs) const {
    for (const LiveFault &fault : m_live) {
        // The start belongs to the window and the end does not, so windows that touch never
        // overlap. Expired faults stay in the list but no longer match.
        if (fault.channel == channel && nowMs >= fault.fromMs && nowMs < fault.untilMs)
            return fault;
    }
    return std::nullopt;
}

} // namespace kivo::demo

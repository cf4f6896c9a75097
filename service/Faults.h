#pragma once

// Fault injection: rules that make chosen paths misbehave, and windows in
// which a live channel stalls or breaks. Rules come from the command line or
// from the loopback-only admin paths.
//
// Path rule:  PATH=MODE[,times=N]
//   PATH  an exact path, or a prefix ending in "*" ("/api/v1/live*")
//   MODE  slow:MILLISECONDS   answer normally, that much later
//         status:CODE         answer with that status and a JSON message
//         malformed-json      answer 200 with a truncated JSON document
//         invalid-utf8        answer 200 with JSON holding invalid UTF-8
//         drop                close the connection without answering
//         redirect:URL        answer 302 with Location URL (absolute, or a path
//                             on the same host; no comma in it)
//   times=N  the rule applies to the next N matching requests only
// Live rule:  CHANNEL=stall:SECONDS[,after=SECONDS] or CHANNEL=break:SECONDS[,after=SECONDS]
//   stall: the channel's playlist stops advancing; break: the channel answers
//   503; both from AFTER seconds on (default now) for SECONDS, then it comes back.

#include <QList>
#include <QString>

#include <optional>

namespace kivo::demo {

struct FaultRule {
    enum class Mode { Slow, Status, MalformedJson, InvalidUtf8, Drop, Redirect };
    QString path; // without the "*"
    bool prefix = false;
    Mode mode = Mode::Status;
    int value = 0;      // milliseconds for Slow, status for Status
    QString target;     // the Location of Redirect
    int remaining = -1; // -1: unlimited

    bool matches(const QString &requestPath) const;
    QString describe() const;
};

struct LiveFault {
    enum class Mode { Stall, Break };
    QString channel;
    Mode mode = Mode::Stall;
    qint64 fromMs = 0; // epoch milliseconds
    qint64 untilMs = 0;

    QString describe() const;
};

// Parsers: the rule, or an error text in `error`.
std::optional<FaultRule> parseFaultRule(const QString &text, QString *error);
std::optional<LiveFault> parseLiveFault(const QString &text, qint64 nowMs, QString *error);

class Faults {
public:
    void add(const FaultRule &rule) { m_rules.append(rule); }
    void add(const LiveFault &fault) { m_live.append(fault); }
    void clearRules() { m_rules.clear(); }
    void clearLive() { m_live.clear(); }

    // The first rule matching the path; uses up one of its applications.
    std::optional<FaultRule> take(const QString &path);
    // The live fault in force for a channel at a time, if any.
    std::optional<LiveFault> liveFaultAt(const QString &channel, qint64 nowMs) const;

    const QList<FaultRule> &rules() const { return m_rules; }
    const QList<LiveFault> &liveFaults() const { return m_live; }

private:
    QList<FaultRule> m_rules;
    QList<LiveFault> m_live;
};

} // namespace kivo::demo

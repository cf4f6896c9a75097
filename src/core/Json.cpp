/*
 * Reads optional members out of parsed JSON and converts between ISO 8601 text and QDateTime. The
 * typed readers go through one lookup that folds absent and null together, then differ in how they
 * treat a wrong type: the strict ones throw JsonTypeError through a shared helper, the lenient
 * ones give nullopt. Date parsing checks the shape by pattern first and the ranges afterwards, and
 * ends in UTC or local time depending on the zone part.
 */
#include "core/Json.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cmath>
#include <cstdint>
#include <limits>

namespace kivo {
namespace json {

static const char *typeName(const Json &value) { return value.type_name(); }

// Builds text such as: Expected text for "id" but found number. The three values are filled in by
// one arg() call, so a "%1" inside a key is not taken for a placeholder.
void typeError(std::string_view key, std::string_view expected, const Json &value) {
    throw JsonTypeError(QCoreApplication::translate("Json", "Expected %1 for \"%2\" but found %3")
                            .arg(QString::fromUtf8(expected.data(), qsizetype(expected.size())),
                                 QString::fromUtf8(key.data(), qsizetype(key.size())),
                                 QString::fromUtf8(typeName(value)))
                            .toStdString());
}

// A value that is not an object also gives nullptr, so the readers treat its members as absent;
// use requireObject first where that matters. The pointer refers into `object` and is valid only
// while that value lives unchanged.
const Json *member(const Json &object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<QString> optText(const Json &object, std::string_view key) {
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        typeError(key, "text", *v);
    return toQString(v->get_ref<const std::string &>());
}

std::optional<QString> textIfText(const Json &object, std::string_view key) {
    const Json *v = member(object, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return toQString(v->get_ref<const std::string &>());
}

const Json *optObject(const Json &object, std::string_view key) {
    const Json *v = member(object, key);
    if (v && !v->is_object())
        typeError(key, "an object", *v);
    return v;
}

std::optional<bool> optFlag(const Json &object, std::string_view key) {
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        typeError(key, "a flag", *v);
    return v->get<bool>();
}

// Null, arrays and objects end in the default branch and throw. The message then names "value", as
// no member key is known here.
QString scalarText(const Json &value) {
    switch (value.type()) {
    case Json::value_t::string:
        return toQString(value.get_ref<const std::string &>());
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
        return QString::number(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        // The library prints the shortest round-trip form and keeps ".0".
        return toQString(value.dump());
    default:
        typeError("value", "a scalar", value);
    }
}

std::optional<QString> optCoercedText(const Json &object, std::string_view key) {
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_primitive())
        typeError(key, "a scalar", *v);
    return scalarText(*v);
}

std::optional<qint64> optTruncatedInteger(const Json &object, std::string_view key) {
    const Json *v = member(object, key);
    if (!v || !v->is_number())
        return std::nullopt;
    // The library's is_number_integer() is true for unsigned numbers too, so they are excluded
    // here and clamped below.
    if (v->is_number_integer() && !v->is_number_unsigned())
        return v->get<std::int64_t>();
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        return u > std::uint64_t(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    // Truncation turns -2.7 into -2. The upper limit below has no exact double and rounds to 2^63,
    // which is why the comparison includes equality: 2^63 itself no longer fits.
    const double d = std::trunc(v->get<double>());
    // Out-of-range doubles would be undefined behaviour when converted.
    if (d >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

std::optional<qint64> optStrictInteger(const Json &object, std::string_view key) {
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    // Unsigned values come first because the integer test further down would accept them as well.
    // 18446744073709551615 fits the unsigned type but not qint64, so it throws instead of wrapping
    // to -1.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            typeError(key, "a 64-bit integer", *v);
        return qint64(u);
    }
    if (!v->is_number_integer())
        typeError(key, "an integer", *v);
    return v->get<std::int64_t>();
}

std::optional<QDateTime> optDateTime(const Json &object, std::string_view key) {
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    // A wrong type throws, whereas text that is no date-time passes through as nullopt, the same
    // result as an absent member.
    if (!v->is_string())
        typeError(key, "a date-time text", *v);
    return parseIsoDateTime(toQString(v->get_ref<const std::string &>()));
}

const Json *optObjectArray(const Json &object, std::string_view key) {
    const Json *v = member(object, key);
    if (!v)
        return nullptr;
    if (!v->is_array())
        typeError(key, "a list", *v);
    // Every element is checked before returning, so callers can read each one as an object. An
    // empty array passes and is returned, unlike an absent one.
    for (const Json &element : *v) {
        if (!element.is_object())
            typeError(key, "a list of objects", element);
    }
    return v;
}

void requireObject(const Json &value, std::string_view what) {
    if (!value.is_object())
        typeError(what, "an object", value);
}

std::optional<Json> parse(const QByteArray &bytes) {
    // The last argument turns parse exceptions off; invalid input comes back as a discarded value
    // instead.
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::optional<Json> parse(const QString &text) { return parse(text.toUtf8()); }

// With the replace handler, invalid UTF-8 inside a string becomes the replacement character; the
// default handler would throw. The indent of -1 keeps everything on one line.
QString dump(const Json &value) { return toQString(value.dump(-1, ' ', false, Json::error_handler_t::replace)); }

} // namespace json

std::optional<QDateTime> parseIsoDateTime(const QString &text) {
    // Groups 1 to 3 hold the date, 4 to 6 the time, 7 the fraction, 8 the Z, and 9 to 11 the
    // offset's sign, hours and minutes. Separators are optional, so "20240501" matches too. A
    // group that took no part is captured as empty text, which the code below relies on.
    static const QRegularExpression re(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[Tt ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?\s?(?:([zZ])|([+-])(\d\d)(?::?(\d\d))?)?)?$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    // The pattern checks digits only; QDate rejects dates such as 30 February, and year 0.
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    int msec = 0;
    // Pads or cuts the fraction to three digits: "5" becomes "500", so 500 ms, and "123456"
    // becomes 123 ms, cut and not rounded.
    if (!m.captured(7).isEmpty())
        msec = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    if (hour > 24 || minute > 59 || second > 59)
        return std::nullopt;
    QTime time(hour == 24 ? 0 : hour, minute, second, msec);
    if (!time.isValid())
        return std::nullopt;
    // Hour 24 means midnight at the end of the day: 2024-05-01T24:00 becomes 2024-05-02 00:00.
    // Anything past that, such as 24:00:01, is rejected next.
    QDate effectiveDate = hour == 24 ? date.addDays(1) : date;
    if (hour == 24 && (minute || second || msec))
        return std::nullopt;
    if (!m.captured(8).isEmpty())
        return QDateTime(effectiveDate, time, Qt::UTC);
    if (!m.captured(9).isEmpty()) {
        const int sign = m.captured(9) == QLatin1String("-") ? -1 : 1;
        const int offH = m.captured(10).toInt();
        const int offM = m.captured(11).isEmpty() ? 0 : m.captured(11).toInt();
        // The offset is subtracted to reach UTC: 10:00+02:00 gives 7200 seconds and so 08:00 UTC.
        // The result is in UTC and the original offset is not kept.
        const int offset = sign * (offH * 3600 + offM * 60);
        QDateTime utc(effectiveDate, time, Qt::UTC);
        return utc.addSecs(-offset);
    }
    return QDateTime(effectiveDate, time, Qt::LocalTime);
}

QString formatIsoDateTime(const QDateTime &value) {
    const QDateTime utc = value.toUTC();
    // An invalid value reports year 0, takes the ordinary branch and gives empty text.
    const int year = utc.date().year();
    if (year >= 0 && year <= 9999)
        return utc.toString(Qt::ISODateWithMs);
    // Qt writes no ISO text outside years 0..9999 (an empty one): write the
    // expanded year ("+10000", "-0001") that parseIsoDateTime reads back.
    const QString sign = year < 0 ? QStringLiteral("-") : QStringLiteral("+");
    // The sign is written separately, so the year is padded from its absolute value: -1 becomes
    // "-0001".
    return sign + QStringLiteral("%1").arg(qAbs(year), 4, 10, QLatin1Char('0')) +
           utc.toString(QStringLiteral("-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

} // namespace kivo

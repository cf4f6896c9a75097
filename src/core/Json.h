#pragma once

// Strict JSON reading helpers over nlohmann::ordered_json, which keeps member
// order and tells integers (8) from fractions (8.0).

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string_view>

namespace kivo {

using Json = nlohmann::ordered_json;

// A present member of the wrong type. The message names the member.
class JsonTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace json {

inline QString toQString(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline std::string fromQString(const QString &s) { return s.toStdString(); }

[[noreturn]] void typeError(std::string_view key, std::string_view expected, const Json &value);

// The member, or nullptr when it is absent or null.
const Json *member(const Json &object, std::string_view key);

// Text member: absent or null gives nullopt; any other non-text type throws.
std::optional<QString> optText(const Json &object, std::string_view key);
// Text member only when it is text; anything else counts as absent.
std::optional<QString> textIfText(const Json &object, std::string_view key);
// Object member: absent or null gives nullptr; a non-object throws.
const Json *optObject(const Json &object, std::string_view key);

// Flag member: absent or null gives nullopt; a non-boolean throws.
std::optional<bool> optFlag(const Json &object, std::string_view key);
// Text of any scalar member: strings as they are, integers as decimal digits,
// fractions in shortest round-trip form with a digit after the point ("7.5",
// "8.0"), booleans as "true"/"false". Absent or null gives nullopt; an array
// or object throws.
std::optional<QString> optCoercedText(const Json &object, std::string_view key);
// The text form of one scalar value, as optCoercedText gives it.
QString scalarText(const Json &value);
// Any number member as an integer, the fraction dropped toward zero (clamped
// to the 64-bit range). Absent, null or not a number gives nullopt.
std::optional<qint64> optTruncatedInteger(const Json &object, std::string_view key);
// Integer member that must be a JSON integer (8, not 8.0): absent or null
// gives nullopt; a fraction, a non-number or a value beyond 64 bits throws.
std::optional<qint64> optStrictInteger(const Json &object, std::string_view key);
// Date-time member: must be text when present; text that is not an ISO 8601
// date-time gives nullopt.
std::optional<QDateTime> optDateTime(const Json &object, std::string_view key);
// Array member whose elements must all be objects: absent or null gives
// nullptr; a non-array, or an element that is not an object, throws.
const Json *optObjectArray(const Json &object, std::string_view key);
// Throws unless the value is an object; `what` names it in the message.
void requireObject(const Json &value, std::string_view what);

// Parses a JSON document; nullopt when it is not valid JSON.
std::optional<Json> parse(const QByteArray &bytes);
std::optional<Json> parse(const QString &text);

// Compact serialisation as UTF-8 text.
QString dump(const Json &value);

} // namespace json

// ISO 8601 date-time parsing: "2024-05-01", "2024-05-01T10:20:30",
// "2024-05-01 10:20:30.123456Z", "+02:00" offsets. Without an offset the
// time is local. nullopt when the text is not a date-time.
std::optional<QDateTime> parseIsoDateTime(const QString &text);
// UTC ISO 8601 with milliseconds, for storage; years outside 0000..9999 in
// the expanded form ("+10000-01-01T00:00:00.000Z"), which parseIsoDateTime
// reads back.
QString formatIsoDateTime(const QDateTime &value);

} // namespace kivo

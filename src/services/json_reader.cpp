/*
 * Reads the members of a parsed JSON answer strictly. Each accessor finds its member through
 * member(), checks its JSON type and throws a DecodingError naming the dotted path and the type it
 * found when the check fails. parse() makes the root Object with an empty path. object(),
 * optionalObject() and the list templates make child Objects whose path extends the parent's, and
 * each child carries the same text bound. Optional accessors give nothing only for a missing or
 * null member and otherwise hand over to the required accessor, so a member of the wrong type
 * still throws.
 */
#include "services/json_reader.h"

#include "core/text_util.h"

#include <QVariant>

#include <cmath>

namespace vorla::json {

namespace {

// Every reading failure ends in this throw, so all messages share one prefix, and fail() can be
// declared [[noreturn]].
[[noreturn]] void unreadable(const QString &detail)
{
    throw DecodingError(
        QStringLiteral("The metadata service's answer could not be read: %1.").arg(detail));
}

// Null and Undefined both fall to the default, so the message reads "is null" for either.
QString typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return QStringLiteral("a truth value");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("text");
    case QJsonValue::Array:
        return QStringLiteral("a list");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    default:
        return QStringLiteral("null");
    }
}

// A whole number that fits 64 bits; 4.0 counts, 4.5 and 1e30 do not.
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    // A number that converts to a LongLong variant is returned as it is. Values beyond 2^53 then
    // stay exact instead of being rounded through double.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    // Otherwise the double must be finite, whole and inside the qint64 range. 4.0 gives 4, 4.5
    // fails the trunc test and 1e30 fails the range test.
    const double number = value.toDouble();
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (std::isfinite(number) && std::trunc(number) == number && number >= -9223372036854775808.0
        && number < 9223372036854775808.0)
        return static_cast<qint64>(number);
    return std::nullopt;
}

} // namespace

Object parse(const QByteArray &bytes, const Limits &limits)
{
    return Object(parseBounded(bytes, limits), QString(), limits.maxTextLength);
}

QString Object::pathOf(const QString &key) const
{
    // At the root the key alone, such as "title"; inside the object reached through "release" it
    // becomes "release.title".
    return m_path.isEmpty() ? key : m_path + u'.' + key;
}

void Object::fail(const QString &key, const QString &problem) const
{
    unreadable(QStringLiteral("\"%1\" %2").arg(pathOf(key), problem));
}

std::optional<QJsonValue> Object::member(const QString &key, bool required) const
{
    const auto found = m_object.constFind(key);
    // A member that is present but null counts as missing, though the message still tells the two
    // apart.
    if (found == m_object.constEnd() || found->isNull()) {
        if (required)
            fail(key,
                found == m_object.constEnd() ? QStringLiteral("is missing")
                                             : QStringLiteral("is null"));
        return std::nullopt;
    }
    return found.value();
}

std::optional<QJsonArray> Object::array(const QString &key, bool required) const
{
    const auto value = member(key, required);
    if (!value)
        return std::nullopt;
    if (!value->isArray())
        fail(key, QStringLiteral("is %1, not a list").arg(typeName(*value)));
    return value->toArray();
}

QString Object::fullText(const QString &key) const
{
    // The dereference is safe because a required member() throws before it returns nothing.
    const QJsonValue value = *member(key, true);
    if (!value.isString())
        fail(key, QStringLiteral("is %1, not text").arg(typeName(value)));
    return value.toString();
}

QString Object::text(const QString &key) const
{
    return TextUtil::truncated(fullText(key), m_maxTextLength);
}

std::optional<QString> Object::optionalText(const QString &key) const
{
    // Missing or null gives nothing here. A present value goes through text(), which still throws
    // when it is not a string.
    if (!member(key, false))
        return std::nullopt;
    return text(key);
}

std::optional<QString> Object::wholeText(const QString &key) const
{
    QString text = fullText(key);
    // An over-long text gives nothing instead of a cut one: with a bound of 5, "abcdef" gives
    // nullopt.
    if (text.size() > m_maxTextLength)
        return std::nullopt;
    return text;
}

std::optional<QString> Object::optionalWholeText(const QString &key) const
{
    if (!member(key, false))
        return std::nullopt;
    return wholeText(key);
}

qint64 Object::integer(const QString &key) const
{
    const QJsonValue value = *member(key, true);
    // Every JSON number has type Double, so this only rejects non-numbers; wholeness and range are
    // checked next.
    if (!value.isDouble())
        fail(key, QStringLiteral("is %1, not a number").arg(typeName(value)));
    const auto number = wholeNumber(value);
    if (!number)
        fail(key, QStringLiteral("is not a whole number of 64 bits"));
    return *number;
}

std::optional<qint64> Object::optionalInteger(const QString &key) const
{
    if (!member(key, false))
        return std::nullopt;
    return integer(key);
}

std::optional<QStringList> Object::optionalTextList(const QString &key) const
{
    const auto values = array(key, false);
    if (!values)
        return std::nullopt;
    QStringList texts;
    texts.reserve(values->size());
    for (qsizetype i = 0; i < values->size(); ++i) {
        // The element's index goes into the path, such as "genres[3]", so the message points at
        // the exact item.
        if (!values->at(i).isString())
            fail(QStringLiteral("%1[%2]").arg(key).arg(i),
                QStringLiteral("is %1, not text").arg(typeName(values->at(i))));
        texts.append(TextUtil::truncated(values->at(i).toString(), m_maxTextLength));
    }
    return texts;
}

Object Object::object(const QString &key) const
{
    const QJsonValue value = *member(key, true);
    if (!value.isObject())
        fail(key, QStringLiteral("is %1, not an object").arg(typeName(value)));
    return Object(value.toObject(), pathOf(key), m_maxTextLength);
}

std::optional<Object> Object::optionalObject(const QString &key) const
{
    if (!member(key, false))
        return std::nullopt;
    return object(key);
}

} // namespace vorla::json

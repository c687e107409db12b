// Strict reading of the web services' JSON answers: a required member must be present, not
// null and of its type; an optional one may be missing or null but never of another type.
#pragma once

#include "core/error.h"
#include "services/bounded_json.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vorla::json {

// One JSON object of an answer, with the path that led to it for error messages.
class Object
{
public:
    // Texts longer than maxTextLength are cut to it.
    Object(QJsonObject object, QString path, qsizetype maxTextLength)
        : m_object(std::move(object))
        , m_path(std::move(path))
        , m_maxTextLength(maxTextLength)
    { }

    // A text longer than the bound keeps its first maxTextLength units.
    QString text(const QString &key) const;
    std::optional<QString> optionalText(const QString &key) const;
    // The same for a text that is worth nothing cut, such as an address: none when it was longer
    // than the bound (a required one must still be present text).
    std::optional<QString> wholeText(const QString &key) const;
    std::optional<QString> optionalWholeText(const QString &key) const;
    qint64 integer(const QString &key) const;
    std::optional<qint64> optionalInteger(const QString &key) const;
    std::optional<QStringList> optionalTextList(const QString &key) const;
    Object object(const QString &key) const;
    std::optional<Object> optionalObject(const QString &key) const;

    // A list of objects, each turned into a T by decode(Object).
    template <typename Decode> auto list(const QString &key, Decode decode) const
    {
        return decodeList(array(key, true).value(), key, decode);
    }
    template <typename Decode>
    auto optionalList(const QString &key, Decode decode) const
        -> std::optional<decltype(this->list(key, decode))>
    {
        const auto values = array(key, false);
        if (!values)
            return std::nullopt;
        return decodeList(*values, key, decode);
    }

private:
    // The member, or nothing when it is missing or null (an error when required).
    std::optional<QJsonValue> member(const QString &key, bool required) const;
    std::optional<QJsonArray> array(const QString &key, bool required) const;
    QString pathOf(const QString &key) const;
    [[noreturn]] void fail(const QString &key, const QString &problem) const;

    template <typename Decode>
    auto decodeList(const QJsonArray &values, const QString &key, Decode decode) const
    {
        QList<decltype(decode(std::declval<Object>()))> items;
        items.reserve(values.size());
        for (qsizetype i = 0; i < values.size(); ++i) {
            const QString element = QStringLiteral("%1[%2]").arg(key).arg(i);
            if (!values.at(i).isObject())
                fail(element, QStringLiteral("is not an object"));
            items.append(
                decode(Object(values.at(i).toObject(), pathOf(element), m_maxTextLength)));
        }
        return items;
    }

    // The text as read, cut or not.
    QString fullText(const QString &key) const;

    QJsonObject m_object;
    QString m_path;
    qsizetype m_maxTextLength;
};

// The answer's top-level object, read within the bounds; malformed JSON or another top-level
// value is a DecodingError.
Object parse(const QByteArray &bytes, const Limits &limits = Limits());

} // namespace vorla::json

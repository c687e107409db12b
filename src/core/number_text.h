// Numbers read from text fields the way both web clients and the model read them.
#pragma once

#include <QStringView>

#include <optional>

namespace vorla::NumberText {

// A decimal integer: an optional "+" or "-", then ASCII digits only; none on overflow.
std::optional<qint64> decimalInteger(QStringView text);
// Whether a number can be a record's release year: after 1800 and written with four digits.
// Earlier numbers are slips such as a year typed with two digits ("97") or placeholders.
bool isReleaseYear(qint64 year);
// The year when it is a release year, else none: a year that is not a release year is no year.
std::optional<int> releaseYear(std::optional<qint64> year);
// The year that a date written year first starts with: its first four characters as a
// decimal integer that is a release year, not followed by a fifth digit, else none
// ("1969-03-00" and "1977" give a year; "19xx", "1800" and "2147483647" not).
std::optional<qint64> yearFromText(QStringView text);
// The year typed into a year field: the whole text, spaces and tabs around it aside, as a
// decimal integer that is a release year; none for any other text, the empty text included.
std::optional<int> typedYear(QStringView text);

} // namespace vorla::NumberText

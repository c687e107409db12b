// A control's text as it is read aloud: without the ampersands that mark its shortcut letter
// ("&&" is one ampersand).
#pragma once

#include <QString>

namespace vorla {

inline QString withoutMnemonic(const QString &text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&' && i + 1 < text.size())
            ++i;
        plain.append(text.at(i));
    }
    return plain;
}

} // namespace vorla

#include "app/commands/printable_output.h"

#include "core/text_util.h"

#include <QString>

namespace vorla {

PrintableOutput::PrintableOutput(QIODevice *target) : m_target(target)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 PrintableOutput::readData(char *, qint64)
{
    return -1;
}

// QTextStream hands over whole characters: it encodes with a stateful encoder, which keeps a
// character split between two of its flushes for the next.
qint64 PrintableOutput::writeData(const char *data, qint64 size)
{
    const QByteArray text = TextUtil::printable(QString::fromUtf8(data, qsizetype(size))).toUtf8();
    if (m_target->write(text) != text.size())
        return -1;
    return size;
}

} // namespace vorla

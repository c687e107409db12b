// The commands' standard output: text from a server or a file reaches the terminal without its
// control characters (TextUtil::printable), so an escape sequence in a title cannot restyle it.
#pragma once

#include <QIODevice>

namespace vorla {

class PrintableOutput : public QIODevice
{
public:
    // Writes to `target`, which must outlive this device and be open for writing.
    explicit PrintableOutput(QIODevice *target);

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    QIODevice *m_target;
};

} // namespace vorla

/*
 * Implements the shared file helpers with QFile: fixture paths hang off the build-time
 * VORLA_FIXTURES_DIR, and failing fixture reads or writes are reported through gtest without
 * stopping the test.
 */
#include "test_support.h"

#include <QFile>

#include <gtest/gtest.h>

namespace vorla::test {

QString fixturePath(const QString &relative)
{
    return QStringLiteral(VORLA_FIXTURES_DIR "/") + relative;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write fails the test as well as a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray readFixture(const QString &relative)
{
    QFile file(fixturePath(relative));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read fixture " << relative.toStdString();
        return {};
    }
    return file.readAll();
}

} // namespace vorla::test

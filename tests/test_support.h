// Small helpers shared by the test suites.
#pragma once

#include <QByteArray>
#include <QString>

namespace vorla::test {

// Path of a file below tests/fixtures.
QString fixturePath(const QString &relative);
// Contents of a fixture file; fails the current test when it cannot be read.
QByteArray readFixture(const QString &relative);
// Writes `bytes` as the whole of the file at `path`; fails the current test when it cannot.
void writeFile(const QString &path, const QByteArray &bytes);
// Contents of the file at `path`; empty when it cannot be read.
QByteArray readFile(const QString &path);

} // namespace vorla::test

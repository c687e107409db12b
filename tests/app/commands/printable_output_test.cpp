#include "app/commands/printable_output.h"

#include "app/commands/lookup_command.h"
#include "services/metadata_service.h"
#include "support/scripted_transport.h"

#include <QBuffer>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace vorla;
using vorla::test::ScriptedTransport;
using vorla::test::VirtualLimiterTime;
using Answer = ScriptedTransport::Answer;

namespace {

// Everything the device passed on, written through a text stream as the commands write.
QString printed(const std::function<void(QTextStream &)> &write)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        PrintableOutput output(&buffer);
        QTextStream out(&output);
        write(out);
    }
    return QString::fromUtf8(buffer.data());
}

// The first C0 or C1 control character other than line feed and tab, or -1.
qsizetype firstControl(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if ((u < 0x20 && u != u'\n' && u != u'\t') || (u >= 0x7F && u < 0xA0))
            return i;
    }
    return -1;
}

} // namespace

TEST(PrintableOutput, PassesTextOnWithoutControlCharacters)
{
    const QString text = QStringLiteral("Sigur R\u00f3s \u2014 \U0001F3B5\tA1\n\x1b[2J\u009b31m\r\n");
    EXPECT_EQ(printed([&](QTextStream &out) { out << text; }),
        QStringLiteral("Sigur R\u00f3s \u2014 \U0001F3B5\tA1\n\uFFFD[2J\uFFFD31m\uFFFD\n"));
    // Longer than the stream's buffer, so it reaches the device in pieces.
    const QString longText = QString(20000, QChar(0x00e9)) + QStringLiteral("\x1b");
    EXPECT_EQ(printed([&](QTextStream &out) { out << longText; }),
        QString(20000, QChar(0x00e9)) + QChar(QChar::ReplacementCharacter));
}

// A server's escape sequences in titles, artists and tracks reach the terminal harmless.
TEST(PrintableOutput, ALookupPrintsWhatTheServerSentWithoutItsControlCharacters)
{
    ScriptedTransport transport;
    VirtualLimiterTime time;
    transport.setHandler([](const HttpRequest &request) -> std::optional<Answer> {
        if (request.url.path() == u"/database/search")
            return Answer(200, R"({"results": [{"id": 1,
                "title": "Esc\u001b]0;owned\u0007ape - Red\u001b[31m Title", "year": "1980",
                "format": ["Vinyl"], "label": ["L\u009b2J"], "catno": "C\r1", "country": "DE"}]})");
        if (request.url.path() == u"/releases/1")
            return Answer(200, R"({"id": 1, "title": "Red\u001b[31m Title", "year": 1980,
                "tracklist": [{"position": "A1", "title": "Bell\u0007", "duration": "1:00"}]})");
        return Answer(404);
    });
    const QString output = printed([](QTextStream &out) {
        DebugHooks::printLookup(MetadataService{std::nullopt, false},
            QStringLiteral("Escape - Red Title"), out);
    });
    EXPECT_EQ(firstControl(output), -1) << output.toStdString();
    const QStringList lines = output.split(u'\n');
    ASSERT_GE(lines.size(), 3) << output.toStdString();
    // The conversions keep none of them; a line break in a value is a space.
    EXPECT_EQ(lines[2],
        QStringLiteral("  [Discogs] Esc]0;ownedape \u2014 Red[31m Title (1980) Vinyl | L2J C 1 | DE"));
    EXPECT_TRUE(lines.contains(QStringLiteral("    A1\tBell\t1:00"))) << output.toStdString();
}

// What VORLA_LOOKUP prints for each real answer recorded in a folder (the corpus of
// lookup-real: discogs/, musicbrainz/ and images/), with the addresses it asked for: run it
// before and after a change to the lookups and compare.
#include "app/commands/lookup_command.h"
#include "services/http.h"
#include "services/metadata_service.h"
#include "services/rate_limiter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>

using namespace vorla;
using namespace Qt::StringLiterals;

namespace {

// Serves one recorded answer where its kind of request goes, and a one-hit search that leads
// to it when it is a release; a cover from the folder's images when one is recorded.
class RecordedAnswers : public HttpTransport
{
public:
    // A search path answers these empty result lists until printCorpus sets a recorded answer,
    // while the release bodies start empty, so an unset release answers 404 through the empty-body
    // check in send.
    QByteArray discogsSearch = R"({"results": []})";
    QByteArray discogsRelease, musicBrainzSearch = R"({"releases": []})", musicBrainzRelease;
    QHash<QString, QByteArray> covers;
    // Every address sent, in order, which printCorpus lists after each lookup.
    QStringList asked;

    HttpResponse send(const HttpRequest &request, std::stop_token) override
    {
        // The address is recorded before routing, so requests that end in 404 are listed too.
        asked.append(QString::fromLatin1(request.url.toEncoded()));
        HttpResponse response;
        response.url = request.url;
        response.status = 200;
        const QString host = request.url.host();
        const QString path = request.url.path();
        // Routing looks at host and path only, never the query. A path on any other host is tried
        // as a cover: section(u'/', 2, 2) takes the third field, so "/release/abc/front" looks up
        // "abc".
        if (host == u"api.discogs.com" && path == u"/database/search")
            response.body = discogsSearch;
        else if (host == u"api.discogs.com" && path.startsWith(u"/releases/"))
            response.body = discogsRelease;
        else if (host == u"musicbrainz.org" && path == u"/ws/2/release")
            response.body = musicBrainzSearch;
        else if (host == u"musicbrainz.org" && path.startsWith(u"/ws/2/release/"))
            response.body = musicBrainzRelease;
        else if (covers.contains(path.section(u'/', 2, 2)))
            response.body = covers.value(path.section(u'/', 2, 2));
        // Every route with nothing to serve, including an unknown cover, becomes a 404.
        if (response.body.isEmpty())
            response.status = 404;
        return response;
    }
};

// Each JSON file in discogs/ and then musicbrainz/, in name order, gets a fresh transport and one
// printed lookup; a missing subfolder simply lists no files.
int printCorpus(const QString &folder)
{
    // The clocks are swapped before any lookup so that the limiters' pauses return at once and a
    // corpus run does not wait between requests.
    const auto now = [] { return RateLimiter::Clock::now(); };
    const auto noPause = [](RateLimiter::Clock::duration, std::stop_token) {};
    for (RateLimiter *limiter : { &RateLimiters::discogsAnonymous(), &RateLimiters::musicBrainz() })
        limiter->setClockForTesting(now, noPause);
    // Images are keyed by the second '-'-separated field of their name, so "mb-1234-front.jpg" is
    // keyed "1234".
    QHash<QString, QByteArray> covers;
    for (const QFileInfo &image : QDir(folder + u"/images"_s).entryInfoList(QDir::Files)) {
        QFile file(image.filePath());
        // The open is not checked; a file that cannot be read is stored with no bytes, and send
        // then answers its cover with 404.
        file.open(QIODevice::ReadOnly);
        covers.insert(image.fileName().section(u'-', 1, 1), file.readAll());
    }
    QTextStream out(stdout);
    for (const QString &service : { u"discogs"_s, u"musicbrainz"_s }) {
        const QDir dir(folder + u'/' + service);
        for (const QString &name : dir.entryList({ u"*.json"_s }, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            file.open(QIODevice::ReadOnly);
            const QByteArray answer = file.readAll();
            // An answer that is not a JSON object yields an empty object, so its id and title read
            // as empty.
            const QJsonObject object = QJsonDocument::fromJson(answer).object();
            auto recorded = std::make_shared<RecordedAnswers>();
            // A cover is attached when the answer's "id" is a JSON string starting with an image
            // key, and it is stored under the full id, which is what send compares against the
            // path.
            for (auto it = covers.begin(); it != covers.end(); ++it) {
                if (object.value(u"id"_s).toString().startsWith(it.key()))
                    recorded->covers.insert(object.value(u"id"_s).toString(), it.value());
            }
            // Files whose names start with "search" are search answers; all others are releases.
            const bool search = name.startsWith(u"search");
            if (service == u"discogs" && search) {
                recorded->discogsSearch = answer;
            } else if (service == u"discogs") {
                // A recorded Discogs release is reached through a one-hit search that carries its
                // id, so id 1234 gives {"results": [{"id": 1234, "title": "Recorded - Release"}]}.
                recorded->discogsSearch = R"({"results": [{"id": )"
                    + QByteArray::number(object.value(u"id"_s).toInteger())
                    + R"(, "title": "Recorded - Release"}]})";
                recorded->discogsRelease = answer;
            } else if (search) {
                recorded->musicBrainzSearch = answer;
            } else {
                // MusicBrainz ids are strings, so the id is quoted in the one-hit search.
                recorded->musicBrainzSearch = R"({"releases": [{"id": ")"
                    + object.value(u"id"_s).toString().toUtf8() + R"(", "title": "Recorded"}]})";
                recorded->musicBrainzRelease = answer;
            }
            // Installed before the lookup; because each file gets its own transport, asked holds
            // only that file's requests.
            HTTP::setTransport(recorded);
            // The one recorded release titled "+" is looked up by its own artist and title.
            const QString text = object.value(u"title"_s).toString() == u"+"
                ? u"Ed Sheeran - +"_s
                : u"recorded"_s;
            out << "== " << service << '/' << name << '\n';
            // The lookup runs through DebugHooks::printLookup with the text chosen above and
            // writes into out.
            DebugHooks::printLookup(MetadataService { std::nullopt, true }, text, out);
            for (const QString &url : std::as_const(recorded->asked))
                out << "  asked " << url << '\n';
            // Flushing after each file keeps the output of earlier files if a later lookup stops
            // the program.
            out.flush();
        }
    }
    // The last recorded transport is removed once every file has been printed.
    HTTP::setTransport(nullptr);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Exactly one argument, the folder, is accepted; any other count exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: lookup_corpus <folder of recorded answers>\n");
        return 2;
    }
    return printCorpus(QString::fromLocal8Bit(argv[1]));
}

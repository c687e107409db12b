// Answers just under the 32 MiB a response may hold: a Discogs search of 31 MiB with 3.6
// million hits and a release of 31 MiB with 2.3 million tracklist rows, each looked up through
// the lookup facade in a fresh process, with its time and the process's peak memory; and, for
// comparison, Qt's own parser reading the whole search answer.
// The rate limiters' pauses are left out: they space requests, they do not read answers.
#include "bench_library.h"

#include "models/record.h"
#include "services/http.h"
#include "services/metadata_service.h"
#include "services/rate_limiter.h"
#include "services/release_query.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>

#include <cstdio>

using namespace vorla;
using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kAnswerBytes = 31 * 1024 * 1024;

// 40 hits as Discogs writes them, then the smallest hits until the answer is 31 MiB.
QByteArray searchAnswer(qsizetype *hits)
{
    QByteArray json = R"({"pagination": {"page": 1, "pages": 1, "per_page": 3600000}, "results": [)";
    json.reserve(kAnswerBytes + 1024);
    for (int i = 1; i <= 40; ++i)
        json += R"({"id": )" + QByteArray::number(i)
            + R"(, "title": "Artist - Title", "year": "1977", "format": ["Vinyl", "LP"],)"
              R"( "label": ["Label"], "catno": "CAT 1", "country": "UK",)"
              R"( "thumb": "https://img.example/t.jpg", "community": {"have": 10}},)";
    *hits = 40;
    const QByteArray tiny = R"({"id":7},)";
    while (json.size() + tiny.size() + 2 <= kAnswerBytes) {
        json += tiny;
        ++*hits;
    }
    json.chop(1);
    return json + "]}";
}

// A release whose tracklist has 2.3 million rows.
QByteArray releaseAnswer(qsizetype *rows)
{
    QByteArray json = R"({"id": 1, "title": "Everything", "artists": [{"name": "Artist"}],)"
                      R"( "uri": "https://www.discogs.com/release/1-Everything", "tracklist": [)";
    json.reserve(kAnswerBytes + 1024);
    const QByteArray row = R"({"title":"x"},)";
    *rows = 0;
    while (json.size() + row.size() + 2 <= kAnswerBytes) {
        json += row;
        ++*rows;
    }
    json.chop(1);
    return json + "]}";
}

class ServedAnswers : public HttpTransport
{
public:
    QByteArray search, release;
    HttpResponse send(const HttpRequest &request, std::stop_token) override
    {
        HttpResponse response;
        response.url = request.url;
        response.status = 404;
        if (request.url.path().endsWith(u"/database/search")) {
            response.status = 200;
            response.body = search;
        } else if (request.url.path().startsWith(u"/releases/")) {
            response.status = 200;
            response.body = release;
        }
        return response;
    }
};

// One case in this fresh process; prints its time and the process's peak.
int runCase(const QString &name)
{
    auto served = std::make_shared<ServedAnswers>();
    qsizetype hits = 0, rows = 0;
    if (name == u"search" || name == u"qjsondocument")
        served->search = searchAnswer(&hits);
    if (name == u"release")
        served->release = releaseAnswer(&rows);
    HTTP::setTransport(served);
    const auto now = [] { return RateLimiter::Clock::now(); };
    const auto noPause = [](RateLimiter::Clock::duration, std::stop_token) {};
    RateLimiters::discogsAnonymous().setClockForTesting(now, noPause);
    const MetadataService service { std::nullopt, false };

    const double startMB = bench::statusMB("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    QString outcome;
    if (name == u"search") {
        ReleaseQuery query;
        query.title = QStringLiteral("title");
        const QList<ReleaseCandidate> candidates = service.search(query, {});
        outcome = QStringLiteral("answer of %L1 hits, %L2 candidates kept").arg(hits).arg(candidates.size());
    } else if (name == u"release") {
        ReleaseCandidate candidate;
        candidate.sourceID = QStringLiteral("1");
        const RecordDraft draft = service.details(candidate, {});
        Record record;
        draft.apply(record);
        outcome = QStringLiteral("answer of %L1 rows, %L2 tracks kept, %L3 bytes of tracklist stored")
                      .arg(rows)
                      .arg(draft.tracks.size())
                      .arg(record.tracklistData().value_or(QByteArray()).size());
    } else {
        // What reading the whole answer with Qt's own parser would take.
        const QJsonDocument document = QJsonDocument::fromJson(served->search);
        outcome = QStringLiteral("QJsonDocument of %L1 hits").arg(hits);
        Q_UNUSED(document);
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("%-14s %.2f s, peak %.0f MB (%.0f MB above the start); %s\n",
        name.toUtf8().constData(), seconds, bench::statusMB("VmHWM:"),
        bench::statusMB("VmHWM:") - startMB, outcome.toUtf8().constData());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--case") == 0)
        return runCase(QString::fromLocal8Bit(argv[2]));
    for (const char *name : { "search", "release", "qjsondocument" }) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--case"), QString::fromLatin1(name) });
        child.waitForFinished(-1);
    }
    return 0;
}

// The batch matcher's link to the photo analyzer, the lookup facade and the replay of
// recorded searches.
#include "app/batch/batch_matcher.h"

#include "app/commands/debug_hooks.h"
#include "scanner/photo_analyzer.h"
#include "services/discogs_token.h"
#include "services/metadata_service.h"

#include <QSettings>

#include <memory>
#include <mutex>

namespace vorla {

namespace {

// The facade as one worker sees it: the MusicBrainz setting read on the GUI thread when the
// worker starts, the token read once on the worker's thread, because reading it may wait on
// the keyring, which the GUI thread must not.
class WorkerService
{
public:
    WorkerService()
    {
        m_service.useMusicBrainz = MetadataService::useMusicBrainzSetting(
            QSettings().value(MetadataService::kUseMusicBrainzKey));
    }

    // The worker's start, and any lookup that comes first, read the token; later calls wait
    // for that one reading.
    void readToken()
    {
        std::call_once(m_once, [this] { m_service.discogsToken = DiscogsToken::value(); });
    }

    const MetadataService &get()
    {
        readToken();
        return m_service;
    }

private:
    std::once_flag m_once;
    MetadataService m_service;
};

// The recorded searches when replay is on, else the facade's lookups. Asked on the worker
// thread, so the recording is read there, on the first photo match of the run.
PhotoMatcher::Sources photoSources(
    const std::shared_ptr<WorkerService> &service, const BatchMatcher::Replay &replay)
{
    const auto sources = [service, replay] {
        if (std::optional<PhotoMatcher::Sources> recorded = replay())
            return *recorded;
        return PhotoMatcher::Sources::from(service->get());
    };
    PhotoMatcher::Sources result;
    result.lookupBarcode = [sources](const QString &barcode, std::stop_token stop) {
        return sources().lookupBarcode(barcode, stop);
    };
    result.search = [sources](const ReleaseQuery &query, std::stop_token stop) {
        return sources().search(query, stop);
    };
    result.tracklist = [sources](const ReleaseCandidate &candidate, std::stop_token stop) {
        return sources().tracklist(candidate, stop);
    };
    return result;
}

} // namespace

BatchMatcher::Lookups BatchMatcher::facadeLookups(Replay replay)
{
    auto service = std::make_shared<WorkerService>();
    Lookups lookups;
    lookups.search = [service](const ReleaseQuery &query, std::stop_token stop) {
        return service->get().search(query, stop);
    };
    lookups.photoSources = photoSources(service, std::move(replay));
    lookups.start = [service] { service->readToken(); };
    return lookups;
}

BatchMatcher::Backend BatchMatcher::liveBackend()
{
    Backend backend;
    backend.analyze = [](const QUrl &url, PhotoLayout layout, std::stop_token stop) {
        // Only local files can be read; anything else fails as an unreadable photo.
        return PhotoAnalyzer::analyze(url.toLocalFile(), layout, stop);
    };
    backend.lookups = [] { return facadeLookups(&DebugHooks::replaySources); };
    return backend;
}

} // namespace vorla

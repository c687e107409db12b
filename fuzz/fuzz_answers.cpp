// The web services' answers as a lookup reads them: the first byte picks the answer, the rest
// is the server's body. A refused answer (DecodingError) is the expected outcome of most inputs.

#include "core/error.h"
#include "services/discogs_client.h"
#include "services/discogs_json.h"
#include "services/musicbrainz_client.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray body(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    try {
        switch (data[0] % 5) {
        case 0:
            vorla::DiscogsClient::parseSearch(body);
            break;
        case 1:
            vorla::DiscogsClient::parseRelease(body);
            break;
        case 2:
            vorla::decodeDIdentity(body);
            break;
        case 3:
            vorla::MusicBrainzClient::parseSearch(body);
            break;
        case 4:
            vorla::MusicBrainzClient::parseRelease(body);
            break;
        }
    } catch (const vorla::Error &) { }
    return 0;
}

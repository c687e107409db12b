// Collection files as the window imports them, and the comma-separated reader under it. The
// input is the file.
//
// Besides crashes it checks that the readers agree: the stream reader, fed the bytes in pieces
// as small as the input asks, finds the rows and the failure the reader of the whole text finds,
// and the import of the file finds the drafts or the error the import of its text finds.

#include "core/error.h"
#include "models/record_draft.h"
#include "services/collection_csv.h"
#include "services/csv.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QStringDecoder>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

using namespace vorla;

// Hands out at most `piece` bytes a read, as a pipe or a slow disk may.
class PiecewiseDevice : public QIODevice
{
public:
    PiecewiseDevice(QByteArray bytes, qint64 piece)
        : m_bytes(std::move(bytes))
        , m_piece(piece)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min({ maxSize, m_piece, m_bytes.size() - m_at });
        std::copy_n(m_bytes.constData() + m_at, count, data);
        m_at += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_piece;
    qint64 m_at = 0;
};

[[noreturn]] void disagree(const char *what)
{
    fprintf(stderr, "The readers disagree: %s\n", what);
    abort();
}

struct Rows
{
    CSV::Table rows;
    CSV::Problem problem;
};

template <typename Reader> Rows readAll(Reader &reader)
{
    Rows result;
    CSV::Row row;
    while (reader.readRow(row))
        result.rows.append(row);
    result.problem = reader.problem();
    return result;
}

// The drafts' titles and artists, or the import's error.
struct Outcome
{
    QStringList drafts;
    std::optional<CSVImportError::Kind> kind;
    qsizetype line = 0;
    bool otherError = false;
};

template <typename Import> Outcome outcomeOf(Import import)
{
    Outcome outcome;
    try {
        for (const RecordDraft &draft : import())
            outcome.drafts << draft.artist << draft.title;
    } catch (const CSVImportError &error) {
        outcome.kind = error.kind();
        outcome.line = error.line();
    } catch (const Error &) {
        outcome.otherError = true;
    }
    return outcome;
}

QString filePath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static int argc = 1;
    static char name[] = "fuzz_collection_file";
    static char *argv[] = { name, nullptr };
    static QCoreApplication application(argc, argv);
    filePath = QDir::temp().filePath(
        QStringLiteral("vorla-fuzz-%1.csv").arg(QCoreApplication::applicationPid()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // The last byte picks small limits, so that their edges are reached; the length the pieces,
    // a few bytes for a short input, more for a long one, whose bytes would otherwise be
    // copied once for each piece.
    const uint8_t knobs = size ? data[size - 1] : 0;
    CSV::Limits limits;
    if (knobs & 0x0F)
        limits.maxFieldLength = knobs & 0x0F;
    if (knobs & 0x70)
        limits.maxFields = (knobs & 0x70) >> 4;
    limits.quotesMustClose = knobs & 0x80;
    const qint64 piece = 1 + qint64(size % 7) + qint64(size / 64);

    // Stateless: a sequence cut off by the end of the bytes is an error, not a wait for more.
    QStringDecoder decoder(QStringDecoder::Utf8,
        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(bytes);
    const bool utf8 = !decoder.hasError();

    CSV::Reader reader(text, limits);
    const Rows whole = readAll(reader);
    PiecewiseDevice device(bytes, piece);
    CSV::StreamReader streamReader(device, qint64(size), limits);
    const Rows streamed = readAll(streamReader);
    if (utf8) {
        if (streamed.rows != whole.rows)
            disagree("rows");
        if (streamed.problem.failure != whole.problem.failure
            || streamed.problem.line != whole.problem.line)
            disagree("failure");
    } else {
        // Rows before the first byte that is not UTF-8 are read alike.
        if (streamed.rows != whole.rows.first(std::min(whole.rows.size(), streamed.rows.size())))
            disagree("rows before a byte that is not UTF-8");
        if (whole.problem.failure == CSV::Failure::none
            && streamed.problem.failure != CSV::Failure::notUtf8)
            disagree("failure of bytes that are not UTF-8");
    }
    CSV::parse(text);

    const Outcome ofText = outcomeOf([&text] { return CollectionCSV::importDrafts(text); });
    // The file's import costs a thread for each read, a hundred times the rest: only inputs
    // whose length is a multiple of sixteen take it.
    if (size % 16 != 0)
        return 0;
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        abort();
    file.close();
    const Outcome ofFile = outcomeOf([] { return CollectionCSV::importFile(filePath); });
    QFile::remove(filePath);
    if (utf8) {
        if (ofFile.drafts != ofText.drafts || ofFile.kind != ofText.kind
            || ofFile.line != ofText.line || ofFile.otherError != ofText.otherError)
            disagree("import of the file and of its text");
    } else if (!ofFile.otherError && !ofFile.kind) {
        disagree("import of bytes that are not UTF-8");
    }
    return 0;
}

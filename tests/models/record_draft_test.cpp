/*
 * Checks RecordDraft, the editable copy of a record's fields, and how its apply writes a Record. A
 * draft is valid when its title or its artist has content. apply writes every field, even over
 * values the draft leaves empty; it trims only the title and the artist, strips control characters
 * from single-line fields, drops blank tracks and keeps dateAdded. A cover is replaced only when
 * the record has none or coverChanged is set, and each change of cover raises coverRevision.
 * applyReleaseMetadata takes some release fields and leaves the owner's barcode, rating and notes.
 */
#include "models/record.h"
#include "models/record_draft.h"
#include "test_images.h"

#include "support/answer_texts.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vorla;

TEST(RecordDraft, Defaults)
{
    const RecordDraft draft;
    EXPECT_EQ(draft.format, QStringLiteral("Vinyl, LP"));
    EXPECT_TRUE(draft.title.isEmpty());
    EXPECT_EQ(draft.mediaCondition, Grading::notGraded);
    EXPECT_FALSE(draft.coverChanged);
    // Not valid because both the title and the artist are empty.
    EXPECT_FALSE(draft.isValid());
}

TEST(RecordDraft, Validity)
{
    RecordDraft draft;
    draft.title = QStringLiteral(" \t ");
    draft.artist = QStringLiteral("\u00a0");
    // Spaces, a tab and a no-break space all count as blank, so neither field makes the draft
    // valid.
    EXPECT_FALSE(draft.isValid());
    draft.title = QStringLiteral("\n");
    // A lone line break is enough for validity, even though applying strips it from a single-line
    // field.
    EXPECT_TRUE(draft.isValid());
    draft.title.clear();
    draft.artist = QStringLiteral(" x ");
    // The artist alone, with an empty title, makes the draft valid.
    EXPECT_TRUE(draft.isValid());
}

TEST(RecordDraft, ApplyWritesFieldsAndTrimsOnlyTitleAndArtist)
{
    Record record;
    // A release ID and notes that the draft lacks: applying clears them, as the checks below show.
    record.setDiscogsReleaseID(9);
    record.setNotes(QStringLiteral("old"));
    const QDateTime added = record.dateAdded();
    RecordDraft draft;
    draft.title = QStringLiteral(" Title ");
    draft.artist = QStringLiteral("\tArtist\n");
    draft.label = QStringLiteral(" X ");
    // Three tracks: one holding only a duration, one holding only a blank, and one with a title.
    // Only the blank one is dropped, which leaves two.
    draft.tracks = {Track{QUuid::createUuid(), QString(), QString(), QStringLiteral("3:00")},
                    Track{QUuid::createUuid(), QStringLiteral(" "), QString(), QString()},
                    Track{QUuid::createUuid(), QString(), QStringLiteral("Song"), QString()}};
    draft.mediaCondition = Grading::good;
    draft.rating = 4;
    draft.apply(record);
    EXPECT_EQ(record.title(), QStringLiteral("Title"));
    // Trimming takes the tab; the line break goes as every control character of a single-line
    // field does.
    EXPECT_EQ(record.artist(), QStringLiteral("Artist"));
    // The label keeps its spaces: only the title and the artist are trimmed.
    EXPECT_EQ(record.label(), QStringLiteral(" X "));
    EXPECT_EQ(record.tracks().size(), 2);
    // Grading::good is stored as the raw grade "G".
    EXPECT_EQ(record.mediaConditionRaw(), QStringLiteral("G"));
    EXPECT_EQ(record.rating(), 4);
    EXPECT_TRUE(record.notes().isEmpty());
    EXPECT_EQ(record.discogsReleaseID(), std::nullopt);
    EXPECT_EQ(record.dateAdded(), added);

    draft.tracks = {Track{}};
    draft.apply(record);
    // A list made only of blank tracks stores no tracklist at all, rather than an empty one.
    EXPECT_EQ(record.tracklistData(), std::nullopt);
}

TEST(RecordDraft, ApplyCoverRules)
{
    const QByteArray image = test::encodedImage(50, 50);
    Record record;
    RecordDraft draft;
    draft.coverImageData = image;
    draft.apply(record); // no cover yet: adopts the draft's bytes
    ASSERT_TRUE(record.hasCoverImageData());
    // The first cover the record adopts gives it revision 1.
    EXPECT_EQ(record.coverRevision(), 1);
    const QByteArray cover = *record.coverImageData();

    draft.coverImageData = test::encodedImage(60, 60, "PNG", Qt::blue);
    draft.apply(record); // has a cover, not changed: left alone
    EXPECT_EQ(record.coverImageData(), cover);
    EXPECT_EQ(record.coverRevision(), 1);

    draft.coverChanged = true;
    draft.coverImageData.reset();
    draft.apply(record); // changed with no bytes: removed
    EXPECT_FALSE(record.hasCoverImageData());
    EXPECT_FALSE(record.hasThumbnailData());
    // Removal also drops the thumbnail and counts as a second change of cover.
    EXPECT_EQ(record.coverRevision(), 2);
}

TEST(RecordDraft, APreparedCoverStoresWhatApplyingTheBytesStores)
{
    // Each case applies one draft twice, once plainly and once with a cover prepared ahead; the
    // two records must end with the same cover, thumbnail and revision.
    const struct {
        const char *name;
        bool recordHasCover;
        bool coverChanged;
        std::optional<QByteArray> bytes;
    } cases[] = {
        { "a new photo", true, true, test::encodedImage(1600, 1000, "JPEG") },
        { "a first cover", false, false, test::encodedImage(300, 300) },
        { "unreadable bytes", true, true, QByteArray("not an image") },
        { "removed", true, true, std::nullopt },
        { "kept", true, false, test::encodedImage(60, 60) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecordDraft draft;
        draft.coverChanged = c.coverChanged;
        draft.coverImageData = c.bytes;
        Record direct;
        Record prepared;
        // Both records start from the same cover, so that their revisions can be compared.
        if (c.recordHasCover) {
            direct.setCover(test::encodedImage(40, 40, "PNG", Qt::green));
            prepared.setCover(test::encodedImage(40, 40, "PNG", Qt::green));
        }
        draft.apply(direct);
        draft.apply(prepared,
            c.bytes ? std::optional(PreparedDraftCover::prepare(*c.bytes)) : std::nullopt);
        EXPECT_EQ(prepared.coverImageData(), direct.coverImageData());
        EXPECT_EQ(prepared.thumbnailData(), direct.thumbnailData());
        EXPECT_EQ(prepared.coverRevision(), direct.coverRevision());
    }
}

TEST(RecordDraft, ApplyTakesThePreparedCoverOnlyForItsOwnBytes)
{
    RecordDraft draft;
    draft.coverChanged = true;
    draft.coverImageData = test::encodedImage(50, 50);
    // Marked bytes show that applying did not prepare the cover again.
    const PreparedDraftCover marked { *draft.coverImageData,
        Record::PreparedCover { QByteArray("cover"), QByteArray("thumbnail") } };
    Record record;
    // The prepared cover's first field equals the draft's bytes, so apply takes it as it is.
    draft.apply(record, marked);
    EXPECT_EQ(record.coverImageData(), QByteArray("cover"));
    EXPECT_EQ(record.thumbnailData(), QByteArray("thumbnail"));
    EXPECT_EQ(record.coverRevision(), 1);

    // Prepared from other bytes: the draft's own are prepared here.
    draft.coverImageData = test::encodedImage(60, 60, "PNG", Qt::blue);
    draft.apply(record, marked);
    // Here apply prepared the new bytes itself; the revision counts this as a second change.
    EXPECT_EQ(record.coverImageData(), Record::prepareCover(*draft.coverImageData)->cover);
    EXPECT_EQ(record.coverRevision(), 2);
}

TEST(RecordDraft, RoundTripThroughRecordChangesNothing)
{
    Record record;
    record.setTitle(QStringLiteral("Title"));
    record.setArtist(QStringLiteral("Artist"));
    record.setYear(1980);
    record.setGenres({QStringLiteral("Rock")});
    record.setTracks({Track{QUuid::createUuid(), QStringLiteral("A1"), QStringLiteral("x"), QString()}});
    // A raw grade that matches none of the known grades.
    record.setMediaConditionRaw(QStringLiteral("odd"));
    record.setPurchasePrice(12.5);
    record.setPurchaseDate(QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC));
    record.setMusicBrainzID(QStringLiteral("mb"));
    record.setCover(test::encodedImage(40, 40));
    const QByteArray tracklist = *record.tracklistData();
    const QByteArray cover = *record.coverImageData();

    // A draft read from the record and applied back leaves the tracklist bytes and the cover the
    // same; coverChanged stays false, so the cover keeps revision 1.
    RecordDraft(record).apply(record);
    EXPECT_EQ(record.title(), QStringLiteral("Title"));
    EXPECT_EQ(record.year(), 1980);
    EXPECT_EQ(record.tracklistData(), tracklist);
    EXPECT_EQ(record.coverImageData(), cover);
    EXPECT_EQ(record.coverRevision(), 1);
    EXPECT_EQ(record.purchasePrice(), 12.5);
    EXPECT_EQ(record.musicBrainzID(), QStringLiteral("mb"));
    // An unknown raw grade reads back as not graded.
    EXPECT_EQ(record.mediaConditionRaw(), QString());
}

TEST(RecordDraft, ReleaseMetadataOnlyFills)
{
    Record record;
    record.setTitle(QStringLiteral("Kept"));
    record.setBarcode(QStringLiteral("123"));
    record.setNotes(QStringLiteral("mine"));
    record.setRating(5);
    record.setCover(test::encodedImage(30, 30));
    const QByteArray cover = *record.coverImageData();

    RecordDraft empty;
    // With the default format cleared the draft holds no value at all, and applying it changes
    // nothing.
    empty.format.clear();
    record.applyReleaseMetadata(empty);
    EXPECT_EQ(record.title(), QStringLiteral("Kept"));
    EXPECT_EQ(record.coverRevision(), 1);

    RecordDraft found;
    // A title of a single space still replaces "Kept", as the check below shows.
    found.title = QStringLiteral(" ");
    // The record already has a barcode, so this one is not taken.
    found.barcode = QStringLiteral("999");
    found.year = 1999;
    found.genres = {QStringLiteral("Pop")};
    found.tracks = {Track{}};
    found.discogsReleaseID = 42;
    // The rating and the notes belong to the owner: both are left as they were.
    found.rating = 1;
    found.notes = QStringLiteral("theirs");
    found.coverImageData = QByteArray("not an image");
    record.applyReleaseMetadata(found);
    EXPECT_EQ(record.title(), QStringLiteral(" "));
    EXPECT_EQ(record.barcode(), QStringLiteral("123"));
    EXPECT_EQ(record.year(), 1999);
    EXPECT_EQ(record.genres(), QStringList{QStringLiteral("Pop")});
    EXPECT_EQ(record.tracks().size(), 1); // blank tracks are not filtered here
    EXPECT_EQ(record.discogsReleaseID(), 42);
    EXPECT_EQ(record.rating(), 5);
    EXPECT_EQ(record.notes(), QStringLiteral("mine"));
    // Bytes that are no image leave the good cover in place.
    EXPECT_EQ(record.coverImageData(), cover);
    EXPECT_EQ(record.coverRevision(), 1);

    // Bytes that decode as an image replace the cover and raise the revision to 2.
    found.coverImageData = test::encodedImage(30, 30, "PNG", Qt::green);
    record.applyReleaseMetadata(found);
    EXPECT_NE(record.coverImageData(), cover);
    EXPECT_EQ(record.coverRevision(), 2);

    Record bare;
    found.barcode = QStringLiteral("999");
    // A record without a barcode takes the release's.
    bare.applyReleaseMetadata(found);
    EXPECT_EQ(bare.barcode(), QStringLiteral("999"));
}

// Whatever a draft was filled from, a record takes only a release year and text without control
// characters; its notes keep their line breaks and tabs.
TEST(RecordDraft, ApplyKeepsOnlyReleaseYearsAndTextWithoutControlCharacters)
{
    for (const auto &c : test::yearNumberCases()) {
        // draft.year is an int, so numbers outside its range cannot be given and are skipped.
        if (c.number < std::numeric_limits<int>::min() || c.number > std::numeric_limits<int>::max())
            continue;
        SCOPED_TRACE(c.number);
        RecordDraft draft;
        draft.year = int(c.number);
        Record record;
        // Starting from 1990 tells a case that keeps the year apart from one that replaces or
        // clears it.
        record.setYear(1990);
        draft.apply(record);
        EXPECT_EQ(record.year(), c.year);
    }
    for (const auto &c : test::controlTextCases()) {
        SCOPED_TRACE(c.given.toStdString());
        RecordDraft draft;
        // The same text goes into three single-line fields and the styles; each must come out as
        // the case's single-line form.
        draft.title = draft.label = draft.location = c.given;
        draft.styles = { c.given };
        draft.notes = c.given;
        Record record;
        draft.apply(record);
        EXPECT_EQ(record.title(), c.oneLine);
        EXPECT_EQ(record.label(), c.oneLine);
        EXPECT_EQ(record.location(), c.oneLine);
        EXPECT_EQ(record.styles(), QStringList { c.oneLine });
        EXPECT_EQ(record.notes(), c.notes);
    }
}

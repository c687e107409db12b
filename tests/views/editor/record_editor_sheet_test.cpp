/*
 * Tests the modal sheet that edits one stored record through a RecordEditorForm and writes the
 * form's draft back to the library context on Save. Each test opens a sheet over a shown parent
 * for a record the fixture made and saved, then edits the form's widgets by object name. It then
 * presses Save, Return or Escape and checks the record, the context's pending changes and what was
 * stored. Save is enabled only while there is a title or artist, the year is not refused and no
 * cover work is running. Further cases cover a refresh or deletion of the record while the sheet
 * is open, Tab order and accessible names.
 */
#include "views/editor/record_editor_sheet.h"

#include "views/accessible_controls.h"
#include "views/library_fixture.h"

#include "views/components/comma_separated_field.h"
#include "views/editor/cover_editor.h"
#include "views/editor/record_editor_form.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <iostream>

using namespace vorla;
using namespace vorla::test;
using namespace Qt::StringLiterals;

namespace {

class RecordEditorSheetTest : public LibraryTest
{
protected:
    // The parent window is shown so that the sheet can open as a visible window-modal child of it.
    QWidget window;

    RecordEditorSheetTest()
    {
        window.resize(1000, 800);
        window.show();
    }
    // The sheet gets the context and the record's id, not the record. The returned pointer owns
    // the sheet for the rest of the test.
    std::unique_ptr<RecordEditorSheet> open(Record *record)
    {
        auto sheet
            = std::make_unique<RecordEditorSheet>(context.get(), record->id(), settings, &window);
        sheet->open();
        return sheet;
    }
    template <typename T = QLineEdit> static T *field(QWidget &sheet, const char *name)
    {
        T *found = sheet.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static void type(QLineEdit *edit, const QString &text)
    {
        edit->selectAll();
        edit->insert(text);
    }
    static QPushButton *saveButton(QWidget &sheet)
    {
        return field<QPushButton>(sheet, "saveButton");
    }
    // The sample has a genre containing commas, a label and a rating. It is saved at once, so each
    // test starts with no pending changes in the context.
    Record *sample()
    {
        Record *record = add(QStringLiteral("Tago Mago"), QStringLiteral("Can"));
        record->setGenres({ QStringLiteral("Folk, World, & Country") });
        record->setLabel(QStringLiteral("United Artists"));
        record->setRating(3);
        context->save();
        return record;
    }
};

} // namespace

TEST_F(RecordEditorSheetTest, IsAWindowModalSheetOfItsSize)
{
    auto sheet = open(sample());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->size(), QSize(640, 720));
    EXPECT_TRUE(sheet->isVisible());
    // Save is the default button, which is why Return in a field saves.
    EXPECT_TRUE(saveButton(*sheet)->isDefault());
}

TEST_F(RecordEditorSheetTest, SaveNeedsATitleOrAnArtist)
{
    auto sheet = open(sample());
    QLineEdit *title = field(*sheet, "titleField");
    QLineEdit *artist = field(*sheet, "artistField");
    // Each case sets both fields, so Save's state comes from this pair alone, not from the
    // previous case.
    const struct
    {
        const char *title;
        const char *artist;
        bool enabled;
    } cases[] = {
        { "", "", false },
        { "  \t ", " ", false },
        { "x", "", true },
        { "", "y", true },
        // Only spaces and tabs are trimmed, so a line break counts.
        { "\n", "", true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        type(title, QString::fromUtf8(c.title));
        type(artist, QString::fromUtf8(c.artist));
        EXPECT_EQ(saveButton(*sheet)->isEnabled(), c.enabled);
    }
}

TEST_F(RecordEditorSheetTest, ReturnSavesOnlyWhileSaveIsEnabled)
{
    Record *record = sample();
    auto sheet = open(record);
    QLineEdit *title = field(*sheet, "titleField");
    type(title, QString());
    type(field(*sheet, "artistField"), QString());
    // With both fields empty, Save is disabled and Return leaves the sheet open. Once a title is
    // typed, Return accepts the sheet and also writes the emptied artist.
    QTest::keyClick(title, Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible());
    type(title, QStringLiteral("Renamed"));
    QTest::keyClick(title, Qt::Key_Return);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(record->title(), QStringLiteral("Renamed"));
    EXPECT_EQ(record->artist(), QString());
}

TEST_F(RecordEditorSheetTest, EscapeDropsEveryChangeEvenANewCover)
{
    Record *record = sample();
    auto sheet = open(record);
    type(field(*sheet, "titleField"), QStringLiteral("Not kept"));
    CoverEditor *cover = sheet->form()->coverEditor();
    cover->takeImageData(encodedImage(50, 50));
    // The cover must be fully taken in before Escape, so the check covers a finished new cover,
    // not one still in progress.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->form()->isBusy(); }, 5000));
    ASSERT_TRUE(sheet->form()->draft().coverChanged);
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(record->title(), QStringLiteral("Tago Mago"));
    EXPECT_FALSE(record->hasCoverImageData());
    // Escape leaves the record without a cover and the context with no pending change.
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(RecordEditorSheetTest, SaveWritesTheEditsAndTheContextSavesThem)
{
    Record *record = sample();
    auto sheet = open(record);
    // The spaces and tab around the title are trimmed on save, as the record title checked below
    // shows.
    type(field(*sheet, "titleField"), QStringLiteral("  Ege Bamyasi\t"));
    type(field(*sheet, "yearField"), QStringLiteral("1972"));
    sheet->form()->coverEditor()->takeImageData(encodedImage(1600, 1600, "PNG", Qt::blue));
    // Saving while the image is still being reduced would lose it, and while it is being
    // prepared for storing it would be decoded again on the GUI thread.
    EXPECT_FALSE(saveButton(*sheet)->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return saveButton(*sheet)->isEnabled(); }, 5000));
    const QByteArray taken = *sheet->form()->draft().coverImageData;
    saveButton(*sheet)->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(record->title(), QStringLiteral("Ege Bamyasi"));
    // The record had no cover before, so storing the first cover gives revision 1.
    EXPECT_EQ(record->coverRevision(), 1);
    expectStored(record->id(),
        [](const Record &stored) { EXPECT_EQ(stored.title(), QStringLiteral("Tago Mago")); });
    expectSaved(record->id(), [&taken](const Record &stored) {
        EXPECT_EQ(stored.title(), QStringLiteral("Ege Bamyasi"));
        EXPECT_EQ(stored.year(), 1972);
        EXPECT_EQ(stored.artist(), QStringLiteral("Can"));
        EXPECT_EQ(stored.genres(), QStringList { QStringLiteral("Folk, World, & Country") });
        EXPECT_EQ(stored.rating(), 3);
        ASSERT_TRUE(stored.hasCoverImageData());
        // The stored cover is at most 1200 pixels wide even though the taken image was 1600. A
        // thumbnail is made alongside it.
        EXPECT_LE(QImage::fromData(*stored.coverImageData()).width(), 1200);
        EXPECT_TRUE(stored.hasThumbnailData());
        // The same bytes as storing the taken image directly.
        Record direct;
        direct.setCover(taken);
        // Saving through the sheet must yield the same cover and thumbnail bytes as setCover on
        // the taken data.
        EXPECT_EQ(stored.coverImageData(), direct.coverImageData());
        EXPECT_EQ(stored.thumbnailData(), direct.thumbnailData());
    });
}

TEST_F(RecordEditorSheetTest, AYearTypedWithTwoDigitsIsNeitherSavedNorFiled)
{
    Record *record = sample();
    record->setYear(1971);
    auto sheet = open(record);
    QLineEdit *year = field(*sheet, "yearField");
    year->setFocus();
    year->selectAll();
    QTest::keyClicks(year, QStringLiteral("97"));
    // 97 is refused in the form, so Save is disabled and Return keeps the sheet open.
    EXPECT_TRUE(field<QLabel>(*sheet, "yearProblem")->isVisible());
    EXPECT_FALSE(saveButton(*sheet)->isEnabled());
    QTest::keyClick(year, Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(record->year(), 1971);
    // The refused 97 never reached the record: it keeps 1971, and the records still fall into a
    // single decade.
    EXPECT_EQ(Record::decadeCounts(context->records()).size(), 1);

    // Written in full, it is saved.
    QTest::keyClick(year, Qt::Key_Home);
    QTest::keyClicks(year, QStringLiteral("19"));
    EXPECT_FALSE(field<QLabel>(*sheet, "yearProblem")->isVisible());
    ASSERT_TRUE(saveButton(*sheet)->isEnabled());
    QTest::keyClick(year, Qt::Key_Return);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(record->year(), 1997);
}

TEST_F(RecordEditorSheetTest, SaveUnchangedKeepsEveryValue)
{
    Record *record = sample();
    record->setCover(encodedImage(80, 80, "JPEG"));
    record->setTracks({ { QUuid::createUuid(), QStringLiteral("A1"), QStringLiteral("One"), {} } });
    context->save();
    const QByteArray tracklist = *record->tracklistData();
    auto sheet = open(record);
    // A save with no edits must leave the cover revision, the tracklist bytes and the
    // comma-holding genre as they were. It must also leave the context with nothing pending.
    saveButton(*sheet)->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(record->coverRevision(), 1);
    EXPECT_EQ(record->tracklistData(), tracklist);
    EXPECT_EQ(record->genres(), QStringList { QStringLiteral("Folk, World, & Country") });
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(RecordEditorSheetTest, SaveKeepsWhatARefreshBroughtMeanwhile)
{
    Record *record = sample();
    auto sheet = open(record);
    type(field(*sheet, "titleField"), QStringLiteral("Edited title"));
    type(field(*sheet, "locationField"), QStringLiteral("Crate 4"));

    // A background refresh lands while the sheet is open.
    RecordDraft refreshed;
    refreshed.title = QStringLiteral("Refreshed title");
    refreshed.label = QStringLiteral("Spoon");
    refreshed.genres = { QStringLiteral("Rock"), QStringLiteral("Electronic") };
    refreshed.tracks = { { QUuid::createUuid(), QStringLiteral("A1"), QStringLiteral("Paperhouse"),
        QStringLiteral("7:29") } };
    refreshed.discogsReleaseID = 1234;
    refreshed.musicBrainzID = QStringLiteral("mb-1");
    refreshed.sourceURL = QStringLiteral("https://www.discogs.com/release/1234");
    // The refresh changes the record behind the open sheet. On Save, the typed title and location
    // win, even over the refreshed title, while the label, genres, tracks and identifiers from the
    // refresh survive.
    record->applyReleaseMetadata(refreshed);

    saveButton(*sheet)->click();
    EXPECT_EQ(record->title(), QStringLiteral("Edited title"));
    EXPECT_EQ(record->location(), QStringLiteral("Crate 4"));
    EXPECT_EQ(record->label(), QStringLiteral("Spoon"));
    EXPECT_EQ(record->genres(), refreshed.genres);
    ASSERT_EQ(record->tracks().size(), 1);
    EXPECT_EQ(record->tracks().first().title, QStringLiteral("Paperhouse"));
    EXPECT_EQ(record->discogsReleaseID(), 1234);
    EXPECT_EQ(record->musicBrainzID(), QStringLiteral("mb-1"));
    EXPECT_EQ(record->sourceURL(), refreshed.sourceURL);
}

TEST_F(RecordEditorSheetTest, SaveAfterTheRecordWasDeletedWritesNothing)
{
    Record *record = sample();
    const QUuid id = record->id();
    auto sheet = open(record);
    type(field(*sheet, "titleField"), QStringLiteral("Ghost"));
    // The record is removed and that removal is saved before Save is clicked. The sheet then
    // closes without bringing the record back or leaving changes pending.
    context->remove(id);
    context->save();
    saveButton(*sheet)->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(context->record(id), nullptr);
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(RecordEditorSheetTest, TabWalksTheFormFromTopToBottomAndShiftTabWalksBack)
{
    Record *record = sample();
    record->setTracks({ { QUuid::createUuid(), QStringLiteral("A1"), QStringLiteral("Paperhouse"),
                            QStringLiteral("7:29") },
        { QUuid::createUuid(), QStringLiteral("A2"), QStringLiteral("Mushroom"),
            QStringLiteral("4:08") } });
    record->setPurchaseDate(QDateTime(QDate(2020, 5, 1), QTime(12, 0), Qt::UTC));
    context->save();
    auto sheet = open(record);
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    // A row added while the sheet is open is made after the buttons, and still takes its place.
    field<QPushButton>(*sheet, "addTrackButton")->click();
    QApplication::processEvents();

    QList<QWidget *> expected;
    // The expected order is top to bottom: fields, then each of the three rows' controls, then Add
    // Track, notes, Cancel and Save.
    for (const char *name : { "titleField", "artistField", "yearField", "countryField",
             "labelField", "catalogNumberField", "formatField", "barcodeField", "genresField",
             "stylesField", "mediaConditionPicker", "sleeveConditionPicker", "ratingStars",
             "favoriteToggle", "locationField", "priceField", "purchaseDateKnown",
             "purchaseDatePicker" })
        expected.append(field<QWidget>(*sheet, name));
    const QList<QWidget *> rows = sheet->findChildren<QWidget *>(QStringLiteral("trackRow"));
    ASSERT_EQ(rows.size(), 3);
    for (QWidget *row : rows) {
        for (const char *name : { "trackPosition", "trackTitle", "trackDuration", "removeTrackButton" })
            expected.append(field<QWidget>(*row, name));
    }
    for (const char *name : { "addTrackButton", "notesEditor", "cancelButton", "saveButton" })
        expected.append(field<QWidget>(*sheet, name));

    // The focused field, or the field a focused part belongs to (the date picker's text).
    const auto focused = [&expected] {
        // Climbs from the focus widget to its nearest listed ancestor, so the date picker's inner
        // text counts as the picker.
        for (QWidget *widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
            if (expected.contains(widget))
                return widget;
        }
        return static_cast<QWidget *>(nullptr);
    };
    const auto name = [](QWidget *widget) {
        return widget ? (widget->objectName() + u' ' + widget->accessibleName()).toStdString()
                      : std::string("nothing");
    };
    // Inside the date picker Tab first steps through its day, month and year.
    QWidget *date = field<QWidget>(*sheet, "purchaseDatePicker");
    const auto press = [&](Qt::Key key) {
        QWidget *from = focused();
        // Tab moves through the date picker's sections first, so the picker takes up to three
        // presses. Any other widget gets exactly one.
        for (int step = 0; step < 3 && focused() == from; ++step) {
            QTest::keyClick(QApplication::focusWidget(), key);
            if (from != date)
                break;
        }
    };
    expected.first()->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(focused(), expected.first());
    for (qsizetype i = 1; i < expected.size(); ++i) {
        press(Qt::Key_Tab);
        ASSERT_EQ(focused(), expected.at(i)) << i << ": " << name(focused()) << " instead of "
                                             << name(expected.at(i));
    }
    // The walk back starts one before the last entry, since the focus already sits on Save.
    for (qsizetype i = expected.size() - 2; i >= 0; --i) {
        press(Qt::Key_Backtab);
        ASSERT_EQ(focused(), expected.at(i)) << i << ": " << name(focused()) << " instead of "
                                             << name(expected.at(i));
    }
}

TEST_F(RecordEditorSheetTest, EveryControlHasTheNameASightedUserReads)
{
    Record *record = sample();
    record->setTracks({ { QUuid::createUuid(), QStringLiteral("A1"), QStringLiteral("Paperhouse"),
                            QStringLiteral("7:29") },
        { QUuid::createUuid(), QStringLiteral("A2"), QStringLiteral("Mushroom"),
            QStringLiteral("4:08") },
        { QUuid::createUuid(), QString(), QStringLiteral("Untitled jam"), QString() } });
    record->setPurchaseDate(QDateTime(QDate(2020, 5, 1), QTime(12, 0), Qt::UTC));
    context->save();
    auto sheet = open(record);
    const QList<AccessibleControl> controls = accessibleControls(sheet.get());
    // Prints every control's listing, which helps read a failure.
    std::cout << listing(controls);
    QList<AccessibleControl> rows;
    for (const AccessibleControl &control : controls) {
        if (control.object && control.object->parent()
            && control.object->parent()->objectName() == QStringLiteral("trackRow"))
            rows.append(control);
    }
    // Three tracks with four controls each make twelve row controls.
    ASSERT_EQ(rows.size(), 12);
    expectNamedAndDistinct(controls, rows);

    const auto control = [&controls](const QString &objectName) {
        for (const AccessibleControl &c : controls) {
            if (c.objectName == objectName)
                return c;
        }
        ADD_FAILURE() << "no control " << objectName.toStdString();
        return AccessibleControl();
    };
    const struct
    {
        const char *objectName;
        const char *name;
        QAccessible::Role role;
    } cases[] = {
        { "titleField", "Title", QAccessible::EditableText },
        { "genresField", "Genres", QAccessible::EditableText },
        { "mediaConditionPicker", "Media condition", QAccessible::ComboBox },
        { "sleeveConditionPicker", "Sleeve condition", QAccessible::ComboBox },
        { "locationField", "Location", QAccessible::EditableText },
        { "purchaseDatePicker", "Purchase date", QAccessible::SpinBox },
        { "notesEditor", "Notes", QAccessible::EditableText },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.objectName);
        const AccessibleControl found = control(QString::fromLatin1(c.objectName));
        EXPECT_EQ(found.name, QString::fromUtf8(c.name));
        EXPECT_EQ(roleName(found.role), roleName(c.role));
    }
    QStringList trackNames;
    for (const AccessibleControl &row : std::as_const(rows))
        trackNames.append(row.name);
    // Rows are named by their position. The third track has none, so it is named by its row
    // number, 3.
    EXPECT_EQ(trackNames,
        QStringList({ u"Track A1 position"_s, u"Track A1 title"_s, u"Track A1 time"_s,
            u"Remove track A1"_s, u"Track A2 position"_s, u"Track A2 title"_s,
            u"Track A2 time"_s, u"Remove track A2"_s, u"Track 3 position"_s, u"Track 3 title"_s,
            u"Track 3 time"_s, u"Remove track 3"_s }));
    // A position typed later names the row anew.
    auto *position = sheet->findChildren<QLineEdit *>(QStringLiteral("trackPosition")).last();
    // Typing B1 into the last row's position renames that row's title field at once.
    position->selectAll();
    QTest::keyClicks(position, QStringLiteral("B1"));
    EXPECT_EQ(sheet->findChildren<QLineEdit *>(QStringLiteral("trackTitle")).last()->accessibleName(),
        u"Track B1 title"_s);
}

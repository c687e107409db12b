/*
 * Tests the record editor form by driving its child widgets, found by object name, and reading
 * back the RecordDraft that draft() returns. Each edit goes through the same path a user's would:
 * text insertion, an emitted activated signal, clicks or real key events. The tests then check the
 * draft field, the draftChanged count or the widget's reformatted text. setDraft loads every
 * widget from a draft, and fields the form does not show must pass through unchanged. Some cases
 * set the default QLocale or the currency setting first, because year, price and date text follow
 * them. Cover cases poll isBusy() because image work finishes later.
 */
#include "views/editor/record_editor_form.h"

#include "services/collection_csv.h"
#include "support/wheel.h"
#include "views/library_fixture.h"

#include "views/components/comma_separated_field.h"
#include "views/components/star_rating.h"
#include "views/editor/cover_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>

using namespace vorla;
using namespace vorla::test;

namespace {

// Each test gets a fresh form on the fixture's settings. The form is shown at a fixed size so that
// visibility, scrolling and focus behave as they do on screen.
class RecordEditorFormTest : public LibraryTest
{
protected:
    RecordEditorForm form { settings };

    RecordEditorFormTest()
    {
        // Showing matters: a child such as the year problem label only reports isVisible() once
        // its window is shown.
        form.resize(640, 700);
        form.show();
    }
    // Looks up a child by object name and records a failure that names it when none exists. The
    // type defaults to QLineEdit because most fields are line edits.
    template <typename T = QLineEdit> T *field(const char *name)
    {
        T *found = form.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // As typing does (Qt Test's key clicks only know ASCII).
    void type(QLineEdit *edit, const QString &text)
    {
        // Selecting first makes the insert replace the whole text, so each call sets the field
        // rather than appending to it.
        edit->selectAll();
        edit->insert(text);
    }
    void choose(QComboBox *picker, int index)
    {
        picker->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice.
        // Emitting it here makes the form take the same path as a real pick.
        emit picker->activated(index);
    }
    QList<QLineEdit *> trackFields(const char *name)
    {
        // Every track row uses the same object names, so this returns one field per row. The tests
        // treat first() and last() as the first and last rows.
        return form.findChildren<QLineEdit *>(QString::fromLatin1(name));
    }
    void clickAddTrack()
    {
        field<QPushButton>("addTrackButton")->click();
        // Lets any work queued by the click run before the test inspects the rows.
        QApplication::processEvents();
    }
};

} // namespace

TEST(RecordEditorFormPositions, NextTrackPosition)
{
    // Each case gives the existing positions and the expected proposal. A letter followed by an
    // integer is counted on, and the letter may be non-ASCII. Leading zeros and a plus sign parse
    // away, and a minus keeps its sign, so A-3 gives A-2. No letter, two letters, a space, a
    // non-ASCII digit or an empty string give an empty result. A9223372036854775806 reaches the
    // largest qint64; that value and anything larger give an empty string rather than wrapping.
    const struct
    {
        QStringList positions;
        const char *next;
    } cases[] = {
        { {}, "A1" },
        { { QStringLiteral("A1") }, "A2" },
        { { QStringLiteral("A1"), QStringLiteral("B12") }, "B13" },
        { { QStringLiteral("A01") }, "A2" },
        { { QStringLiteral("A+5") }, "A6" },
        { { QStringLiteral("A-3") }, "A-2" },
        { { QStringLiteral("Ä7") }, "Ä8" },
        { { QString::fromUtf8("\xF0\x9D\x92\x9C"
                              "3") },
            "\xF0\x9D\x92\x9C"
            "4" },
        { { QStringLiteral("A") }, "" },
        { { QStringLiteral("3") }, "" },
        { { QString() }, "" },
        { { QStringLiteral("AB1") }, "" },
        { { QStringLiteral("A 1") }, "" },
        { { QStringLiteral("A1 ") }, "" },
        { { QStringLiteral("A١") }, "" },
        { { QStringLiteral("A9223372036854775806") }, "A9223372036854775807" },
        // No successor, and no parse: never an overflow.
        { { QStringLiteral("A9223372036854775807") }, "" },
        { { QStringLiteral("A99999999999999999999") }, "" },
    };
    for (const auto &c : cases) {
        // Traces the joined positions, so a failing case names its input.
        SCOPED_TRACE(c.positions.join(u',').toStdString());
        QList<Track> tracks;
        // Only the positions vary between cases; each track has a fresh id and an empty title and
        // duration.
        for (const QString &position : c.positions)
            tracks.append({ QUuid::createUuid(), position, {}, {} });
        EXPECT_EQ(RecordEditorForm::nextTrackPosition(tracks), QString::fromUtf8(c.next));
    }
}

// The starting draft has a cover URL, a release ID and a source URL that no widget shows. After
// every shown field is edited, these must come out unchanged. coverChanged must stay false because
// the cover editor is never touched.
TEST_F(RecordEditorFormTest, EveryWidgetWritesItsField)
{
    RecordDraft draft;
    draft.title = QStringLiteral("Old");
    draft.coverURL = QUrl(QStringLiteral("https://example.com/c.jpg"));
    draft.discogsReleaseID = 5;
    draft.sourceURL = QStringLiteral("https://www.discogs.com/release/5");
    form.setDraft(draft);
    // The spy starts after setDraft, so its final count reflects only the edits below.
    QSignalSpy changes(&form, &RecordEditorForm::draftChanged);
    EXPECT_EQ(changes.count(), 0);

    type(field("titleField"), QStringLiteral("Tago Mago"));
    type(field("artistField"), QStringLiteral("Can"));
    type(field("yearField"), QStringLiteral("1971"));
    type(field("countryField"), QStringLiteral("Germany"));
    type(field("labelField"), QStringLiteral("United Artists"));
    type(field("catalogNumberField"), QStringLiteral("UAS 29 211"));
    type(field("formatField"), QStringLiteral("Vinyl, 2xLP"));
    type(field("barcodeField"), QStringLiteral("0123"));
    type(field<CommaSeparatedField>("genresField"), QStringLiteral("Rock, Electronic"));
    type(field<CommaSeparatedField>("stylesField"), QStringLiteral("Krautrock"));
    // Index 3 and index 4 are expected to be veryGoodPlus and veryGood, as checked below; the
    // picker's order of entries decides this.
    choose(field<QComboBox>("mediaConditionPicker"), 3);
    choose(field<QComboBox>("sleeveConditionPicker"), 4);
    field<StarRating>("ratingStars")->tapStar(4);
    field<QCheckBox>("favoriteToggle")->click();
    type(field("locationField"), QStringLiteral("Shelf 2"));
    type(field("priceField"), QStringLiteral("$24.99"));
    // Known is checked before the date is set; while it is unchecked the draft holds no purchase
    // date at all.
    field<QCheckBox>("purchaseDateKnown")->click();
    field<QDateEdit>("purchaseDatePicker")->setDate(QDate(2020, 5, 17));
    // The track list is empty, so the first added row is numbered A1, as in nextTrackPosition's
    // first case.
    clickAddTrack();
    type(trackFields("trackTitle").first(), QStringLiteral("Paperhouse"));
    type(trackFields("trackDuration").first(), QStringLiteral("7:29"));
    // Real key clicks work for the notes because the text is plain ASCII.
    QTest::keyClicks(field<QPlainTextEdit>("notesEditor"), QStringLiteral("Gatefold"));

    const RecordDraft &result = form.draft();
    EXPECT_EQ(result.title, QStringLiteral("Tago Mago"));
    EXPECT_EQ(result.artist, QStringLiteral("Can"));
    EXPECT_EQ(result.year, 1971);
    EXPECT_EQ(result.country, QStringLiteral("Germany"));
    EXPECT_EQ(result.label, QStringLiteral("United Artists"));
    EXPECT_EQ(result.catalogNumber, QStringLiteral("UAS 29 211"));
    EXPECT_EQ(result.format, QStringLiteral("Vinyl, 2xLP"));
    EXPECT_EQ(result.barcode, QStringLiteral("0123"));
    EXPECT_EQ(
        result.genres, (QStringList { QStringLiteral("Rock"), QStringLiteral("Electronic") }));
    EXPECT_EQ(result.styles, QStringList { QStringLiteral("Krautrock") });
    EXPECT_EQ(result.mediaCondition, Grading::veryGoodPlus);
    EXPECT_EQ(result.sleeveCondition, Grading::veryGood);
    EXPECT_EQ(result.rating, 4);
    EXPECT_TRUE(result.isFavorite);
    EXPECT_EQ(result.location, QStringLiteral("Shelf 2"));
    // The typed "$24.99" parses under the fixture's default locale to exactly the double literal
    // 24.99.
    EXPECT_EQ(result.purchasePrice, 24.99);
    ASSERT_TRUE(result.purchaseDate);
    // The draft holds a date-time, so only its local date is compared with the picked day.
    EXPECT_EQ(result.purchaseDate->toLocalTime().date(), QDate(2020, 5, 17));
    ASSERT_EQ(result.tracks.size(), 1);
    EXPECT_EQ(result.tracks.first().position, QStringLiteral("A1"));
    EXPECT_EQ(result.tracks.first().title, QStringLiteral("Paperhouse"));
    EXPECT_EQ(result.tracks.first().duration, QStringLiteral("7:29"));
    EXPECT_EQ(result.notes, QStringLiteral("Gatefold"));
    // What the form does not show passes through.
    EXPECT_EQ(result.coverURL, draft.coverURL);
    EXPECT_EQ(result.discogsReleaseID, 5);
    EXPECT_EQ(result.sourceURL, draft.sourceURL);
    EXPECT_FALSE(result.coverChanged);
    // With more than twenty changes, draftChanged fires per edit, not once at the end.
    EXPECT_GT(changes.count(), 20);

    // Shown again from a draft, every widget reads it back.
    RecordEditorForm again(settings);
    // A second form loaded from the result must show the year without grouping, the price in
    // currency notation and the genres joined by a comma and a space.
    again.setDraft(result);
    again.show();
    EXPECT_EQ(
        again.findChild<QLineEdit *>(QStringLiteral("yearField"))->text(), QStringLiteral("1971"));
    EXPECT_EQ(again.findChild<QLineEdit *>(QStringLiteral("priceField"))->text(),
        QStringLiteral("$24.99"));
    EXPECT_EQ(again.findChild<CommaSeparatedField *>(QStringLiteral("genresField"))->text(),
        QStringLiteral("Rock, Electronic"));
    EXPECT_EQ(again.findChild<QComboBox *>(QStringLiteral("mediaConditionPicker"))->currentText(),
        QStringLiteral("Very Good Plus (VG+)"));
    EXPECT_EQ(again.draft().tracks, result.tracks);
}

// Adding counts on from the last row: A1, then A2. Once that row's position is changed to a bare
// 3, nextTrackPosition finds no letter and the new row gets an empty position.
TEST_F(RecordEditorFormTest, AddTrackNumbersOnAndRemoveTakesOnlyItsRow)
{
    clickAddTrack();
    clickAddTrack();
    ASSERT_EQ(form.draft().tracks.size(), 2);
    EXPECT_EQ(form.draft().tracks[0].position, QStringLiteral("A1"));
    EXPECT_EQ(form.draft().tracks[1].position, QStringLiteral("A2"));
    type(trackFields("trackPosition").last(), QStringLiteral("3"));
    clickAddTrack();
    EXPECT_EQ(form.draft().tracks.last().position, QString());

    // Two rows alike in every shown field: removing one keeps the other.
    RecordDraft draft;
    // Both rows have the same position, title and empty duration and differ only in id, so removal
    // must go by id rather than by contents.
    draft.tracks = { { QUuid::createUuid(), QStringLiteral("A1"), QStringLiteral("Same"), {} },
        { QUuid::createUuid(), QStringLiteral("A1"), QStringLiteral("Same"), {} } };
    const QUuid kept = draft.tracks[1].id;
    form.setDraft(draft);
    form.findChildren<QToolButton *>(QStringLiteral("removeTrackButton")).first()->click();
    // Lets the queued removal and row rebuild happen before the count is checked.
    QApplication::processEvents();
    ASSERT_EQ(form.draft().tracks.size(), 1);
    EXPECT_EQ(form.draft().tracks.first().id, kept);
    EXPECT_EQ(trackFields("trackTitle").size(), 1);
}

TEST_F(RecordEditorFormTest, YearHasNoGroupingAndClearsToNone)
{
    // Under a German default locale, a number formatted with grouping would show 1977 as 1.977.
    // The field must show plain digits.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    RecordDraft draft;
    draft.year = 1977;
    form.setDraft(draft);
    EXPECT_EQ(field("yearField")->text(), QStringLiteral("1977"));
    // An emptied field means no year, and no year is not an invalid year.
    type(field("yearField"), QString());
    EXPECT_EQ(form.draft().year, std::nullopt);
    EXPECT_FALSE(form.hasInvalidYear());
    // Only digits go in; three of them are no year yet.
    QTest::keyClicks(field("yearField"), QStringLiteral("19x8"));
    EXPECT_EQ(field("yearField")->text(), QStringLiteral("198"));
    EXPECT_EQ(form.draft().year, std::nullopt);
    EXPECT_TRUE(form.hasInvalidYear());
}

// Only a year after 1800 counts. 1801 is taken; 1800, 0097, 97 and 0 leave the draft without a
// year and show the problem label. An empty field is neither a year nor refused.
TEST_F(RecordEditorFormTest, AYearThatIsNoReleaseYearIsRefusedInTheForm)
{
    const struct
    {
        const char *typed;
        std::optional<int> year;
        bool refused;
    } cases[] = {
        { "1997", 1997, false },
        { "1801", 1801, false },
        { "97", std::nullopt, true },
        { "0", std::nullopt, true },
        { "1800", std::nullopt, true },
        { "0097", std::nullopt, true },
        { "", std::nullopt, false },
    };
    RecordDraft draft;
    draft.year = 1971;
    form.setDraft(draft);
    QLineEdit *year = field("yearField");
    auto *problem = field<QLabel>("yearProblem");
    EXPECT_FALSE(problem->isVisible());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        year->setFocus();
        year->selectAll();
        // Each case clears the field with a real Backspace and types real keys, so the form sees
        // the same events as it does for a user.
        QTest::keyClick(year, Qt::Key_Backspace);
        QTest::keyClicks(year, QString::fromLatin1(c.typed));
        EXPECT_EQ(form.draft().year, c.year);
        EXPECT_EQ(form.hasInvalidYear(), c.refused);
        EXPECT_EQ(problem->isVisible(), c.refused);
        if (c.refused) {
            EXPECT_EQ(problem->text(),
                QStringLiteral("Type the release year in full, after 1800 (e.g. 1977)."));
            // The problem text doubles as the field's accessible description, so assistive tools
            // read the same message.
            EXPECT_EQ(year->accessibleDescription(), problem->text());
        }
    }

    // A draft that arrives with such a year says so at once.
    draft.year = 97;
    // setDraft checks an incoming year as well: 97 is shown as it is and flagged, and loading 1977
    // clears the flag and hides the label.
    form.setDraft(draft);
    EXPECT_EQ(year->text(), QStringLiteral("97"));
    EXPECT_TRUE(form.hasInvalidYear());
    EXPECT_TRUE(problem->isVisible());
    draft.year = 1977;
    form.setDraft(draft);
    EXPECT_FALSE(form.hasInvalidYear());
    EXPECT_FALSE(problem->isVisible());
}

TEST_F(RecordEditorFormTest, KnownSwitchesThePurchaseDate)
{
    RecordDraft draft;
    draft.purchaseDate = QDateTime(QDate(2001, 2, 3), QTime(10, 0), Qt::UTC);
    // Known follows whether the draft has a purchase date. Unchecking clears the date and hides
    // the picker; checking again starts at today, not at the date that was cleared.
    form.setDraft(draft);
    auto *known = field<QCheckBox>("purchaseDateKnown");
    auto *picker = field<QDateEdit>("purchaseDatePicker");
    EXPECT_TRUE(known->isChecked());
    EXPECT_FALSE(picker->isHidden());
    known->click();
    EXPECT_EQ(form.draft().purchaseDate, std::nullopt);
    EXPECT_TRUE(picker->isHidden());
    known->click();
    ASSERT_TRUE(form.draft().purchaseDate);
    EXPECT_EQ(form.draft().purchaseDate->toLocalTime().date(), QDate::currentDate());
    EXPECT_FALSE(picker->isHidden());
    EXPECT_EQ(picker->date(), QDate::currentDate());
}

TEST_F(RecordEditorFormTest, PriceFollowsTheCurrencyInTheLocalesNotation)
{
    // Typed text may carry a currency sign, grouping, and a comma or a point for decimals; the
    // draft takes the number. On editingFinished the field is rewritten in the locale's notation
    // for the settings' currency code. For example, 7 under German with EUR shows 7,00, a no-break
    // space and the euro sign, and the JPY case shows no decimals.
    const struct
    {
        QLocale locale;
        const char *code;
        const char *typed;
        double amount;
        const char *shown;
    } cases[] = {
        { QLocale(QLocale::English, QLocale::UnitedStates), "USD", "12.5", 12.5, "$12.50" },
        { QLocale(QLocale::English, QLocale::UnitedStates), "EUR", "€1,234.56", 1234.56,
            "€1,234.56" },
        { QLocale(QLocale::German, QLocale::Germany), "EUR", "12,50 €", 12.5, "12,50\u00A0€" },
        { QLocale(QLocale::German, QLocale::Germany), "EUR", "7", 7, "7,00\u00A0€" },
        { QLocale(QLocale::Japanese, QLocale::Japan), "JPY", "¥1500", 1500, "￥1,500" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        QLocale::setDefault(c.locale);
        settings.setCurrencyCode(QString::fromLatin1(c.code));
        form.setDraft(RecordDraft());
        type(field("priceField"), QString::fromUtf8(c.typed));
        ASSERT_TRUE(form.draft().purchasePrice);
        EXPECT_NEAR(*form.draft().purchasePrice, c.amount, 1e-9);
        // Reformatting waits for editingFinished, and inserting text does not end editing, so the
        // signal is emitted directly.
        emit field("priceField")->editingFinished();
        EXPECT_EQ(field("priceField")->text(), QString::fromUtf8(c.shown));
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Changing the currency setting reformats the shown price at once. The last amount, 1500 from
    // the JPY case, now shows in pounds.
    settings.setCurrencyCode(QStringLiteral("GBP"));
    EXPECT_EQ(field("priceField")->text(), QStringLiteral("£1,500.00"));
    // Text that does not parse leaves the last price in the draft.
    type(field("priceField"), QStringLiteral("nonsense"));
    EXPECT_EQ(form.draft().purchasePrice, 1500);
    // Emptying the field clears the price.
    type(field("priceField"), QString());
    EXPECT_EQ(form.draft().purchasePrice, std::nullopt);
}

TEST_F(RecordEditorFormTest, TheWheelScrollsPastPickersAndDatesWithoutTheFocus)
{
    RecordDraft draft;
    draft.mediaCondition = Grading::veryGoodPlus;
    draft.sleeveCondition = Grading::veryGoodPlus;
    draft.purchaseDate = QDateTime(QDate(2001, 2, 3), QTime(10, 0), Qt::UTC);
    form.setDraft(draft);
    // At 300 pixels high the form must scroll, or the wheel checks below would prove nothing.
    form.resize(640, 300);
    QApplication::processEvents();
    QScrollBar *bar = form.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    auto *media = field<QComboBox>("mediaConditionPicker");
    auto *sleeve = field<QComboBox>("sleeveConditionPicker");
    auto *date = field<QDateEdit>("purchaseDatePicker");
    // The focus goes to the title, so none of the pickers holds it while the wheel turns.
    field("titleField")->setFocus();
    QSignalSpy changes(&form, &RecordEditorForm::draftChanged);

    for (QWidget *picker : { static_cast<QWidget *>(media), static_cast<QWidget *>(sleeve),
             static_cast<QWidget *>(date) }) {
        SCOPED_TRACE(picker->objectName().toStdString());
        // Each picker is scrolled into view first. The bar must be above zero so that an upward
        // turn has room to move.
        form.ensureWidgetVisible(picker);
        const int before = bar->value();
        ASSERT_GT(before, 0);
        // A positive turn over an unfocused picker moves the bar toward the top and leaves the
        // value alone. StrongFocus excludes wheel focus, so the turn cannot give the picker focus
        // either.
        turnWheel(picker, 1);
        EXPECT_LT(bar->value(), before);
        EXPECT_EQ(picker->focusPolicy(), Qt::StrongFocus);
    }
    // No draftChanged fired, so no picker value moved during any of the three turns.
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(form.draft().mediaCondition, Grading::veryGoodPlus);
    EXPECT_EQ(form.draft().sleeveCondition, Grading::veryGoodPlus);
    EXPECT_EQ(form.draft().purchaseDate->toLocalTime().date(), QDate(2001, 2, 3));

    // With the focus, the wheel picks as it always did.
    form.ensureWidgetVisible(media);
    media->setFocus();
    const int scrolled = bar->value();
    // With focus, a turn of -1 steps the media picker from veryGoodPlus to veryGood, and the form
    // does not scroll.
    turnWheel(media, -1);
    EXPECT_EQ(form.draft().mediaCondition, Grading::veryGood);
    EXPECT_EQ(bar->value(), scrolled);
}

TEST_F(RecordEditorFormTest, PurchaseDatesShowAndTakeTheWholeYearInTheLocalesOrder)
{
    // Dates show a four-digit year in the locale's field order, and the picker spans 1900-01-01 to
    // a year from today. In the US case, 391985 fills month 3 and day 9, since neither digit can
    // start a two-digit value, then the year 1985. The German case needs 09 and 03 in full. In the
    // two-digit cases, 85 is outside the range, so the shown date stays 3/9/1985.
    const struct
    {
        QLocale locale;
        const char *shown;
        // Digits only: each part moves on to the next once it is full.
        const char *typed;
        const char *twoDigitYear;
        const char *typedShown;
    } cases[] = {
        { QLocale(QLocale::English, QLocale::UnitedStates), "2/3/2001", "391985", "3985",
            "3/9/1985" },
        { QLocale(QLocale::German, QLocale::Germany), "03.02.2001", "09031985", "090385",
            "09.03.1985" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typedShown);
        QLocale::setDefault(c.locale);
        // A form is built per case after the default locale is set, so its picker takes that
        // locale.
        RecordEditorForm localForm(settings);
        localForm.show();
        RecordDraft draft;
        draft.purchaseDate = QDateTime(QDate(2001, 2, 3), QTime(10, 0), Qt::UTC);
        localForm.setDraft(draft);
        auto *date = localForm.findChild<QDateEdit *>(QStringLiteral("purchaseDatePicker"));
        ASSERT_NE(date, nullptr);
        EXPECT_EQ(date->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(date->minimumDate(), QDate(1900, 1, 1));
        EXPECT_EQ(date->maximumDate(), QDate::currentDate().addYears(1));

        localForm.activateWindow();
        // Key clicks only move focus within an active window, so the test waits for activation
        // first.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&localForm));
        // As a user does: Tab into the field, which selects its first part, and type on.
        const auto typeDate = [&](const char *text) {
            date->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(date, QString::fromLatin1(text));
            QTest::keyClick(date, Qt::Key_Tab);
        };
        typeDate(c.typed);
        ASSERT_TRUE(localForm.draft().purchaseDate);
        EXPECT_EQ(localForm.draft().purchaseDate->toLocalTime().date(), QDate(1985, 3, 9));
        EXPECT_EQ(date->text(), QString::fromLatin1(c.typedShown));

        // Two digits are no year of this century or the last: the date stays.
        typeDate(c.twoDigitYear);
        EXPECT_EQ(localForm.draft().purchaseDate->toLocalTime().date(), QDate(1985, 3, 9));
        EXPECT_EQ(date->text(), QString::fromLatin1(c.typedShown));
    }
}

// A stored purchase date outside the range a date is picked in is shown as it is and kept:
// the form never shows one date while Save stores another.
TEST_F(RecordEditorFormTest, AStoredPurchaseDateOutsideThePickersRangeIsShownAndKept)
{
    auto *date = field<QDateEdit>("purchaseDatePicker");
    // 2085 lies above the usual range and 1850 below it. The picker must still show that exact
    // day, and the draft must keep the stored date-time unchanged.
    for (const QDate day : { QDate(2085, 12, 9), QDate(1850, 6, 1) }) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        RecordDraft draft;
        draft.title = QStringLiteral("Harbour");
        draft.purchaseDate = QDateTime(day, QTime(12, 0));
        form.setDraft(draft);
        EXPECT_EQ(date->date(), day);
        EXPECT_EQ(form.draft().purchaseDate, draft.purchaseDate);
        // Another edit leaves the date alone.
        field("titleField")->clear();
        QTest::keyClicks(field("titleField"), QStringLiteral("Low Harbour"));
        EXPECT_EQ(form.draft().purchaseDate, draft.purchaseDate);
        EXPECT_EQ(date->date(), day);
    }

    // The next record's date is picked in the usual range again.
    RecordDraft draft;
    draft.purchaseDate = QDateTime(QDate(2001, 2, 3), QTime(10, 0), Qt::UTC);
    // A date inside the range brings the bounds back to 1900-01-01 and a year from today.
    form.setDraft(draft);
    EXPECT_EQ(date->minimumDate(), QDate(1900, 1, 1));
    EXPECT_EQ(date->maximumDate(), QDate::currentDate().addYears(1));
}

TEST_F(RecordEditorFormTest, PriceTakesOnlyAWholePriceOfZeroOrMore)
{
    RecordDraft draft;
    draft.purchasePrice = 5;
    form.setDraft(draft);
    auto *price = field("priceField");
    // Text must parse as a whole to be taken. In 12abc and abc12 the junk is refused, as is a
    // negative amount, and the last price, 5, is kept and shown again. Cases run in order, so each
    // refusal falls back to the price the previous case left. 7,50 is read as 7.5, and a trailing
    // currency code is accepted.
    const struct
    {
        const char *typed;
        std::optional<double> kept;
        const char *shown;
    } cases[] = {
        { "12abc", 5, "$5.00" },
        { "-3", 5, "$5.00" },
        { "abc12", 5, "$5.00" },
        { "7,50", 7.5, "$7.50" },
        { "0", 0, "$0.00" },
        { "12 USD", 12, "$12.00" },
        { "4.25", 4.25, "$4.25" },
    };
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        price->setFocus();
        price->selectAll();
        QTest::keyClicks(price, QString::fromLatin1(c.typed));
        // Tab ends editing, which is when the field is rewritten from the kept price.
        QTest::keyClick(price, Qt::Key_Tab);
        EXPECT_EQ(form.draft().purchasePrice, c.kept);
        EXPECT_EQ(price->text(), QString::fromLatin1(c.shown));
    }
}

TEST_F(RecordEditorFormTest, UntouchedListsKeepTheirCommas)
{
    RecordDraft draft;
    // The first genre contains commas. Since the genres field is never edited, the draft must keep
    // two entries rather than re-split the shown text on every comma.
    draft.genres = { QStringLiteral("Folk, World, & Country"), QStringLiteral("Jazz") };
    form.setDraft(draft);
    type(field("titleField"), QStringLiteral("Edited"));
    EXPECT_EQ(form.draft().genres, draft.genres);
    // A second draft gets fields of its own, not the first draft's lists.
    RecordDraft other;
    other.styles = { QStringLiteral("Dub") };
    // Loading another draft replaces both list fields. Genres, empty in this draft, must show
    // empty rather than the first draft's list.
    form.setDraft(other);
    QApplication::processEvents();
    EXPECT_EQ(field<CommaSeparatedField>("stylesField")->text(), QStringLiteral("Dub"));
    EXPECT_EQ(field<CommaSeparatedField>("genresField")->text(), QString());
}

TEST_F(RecordEditorFormTest, CoverEditsMarkTheCoverChanged)
{
    RecordDraft draft;
    draft.coverImageData = encodedImage(30, 30, "JPEG");
    form.setDraft(draft);
    // Removing marks the cover changed and clears the image data from the draft.
    form.coverEditor()->remove();
    EXPECT_TRUE(form.draft().coverChanged);
    EXPECT_EQ(form.draft().coverImageData, std::nullopt);
    // Taking new image data makes the form busy until the image work finishes; only then does the
    // draft hold the data again.
    form.coverEditor()->takeImageData(encodedImage(40, 40));
    EXPECT_TRUE(form.isBusy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isBusy(); }, 5000));
    EXPECT_TRUE(form.draft().coverImageData);
}

TEST_F(RecordEditorFormTest, ANewCoverIsPreparedForStoringBeforeItCanBeSaved)
{
    // The record's own cover is stored as it is: nothing to prepare.
    RecordDraft stored;
    stored.coverImageData = encodedImage(30, 30, "JPEG");
    form.setDraft(stored);
    // The draft's cover is the stored one, since coverChanged is false, so nothing is prepared and
    // the form is not busy.
    EXPECT_FALSE(form.isBusy());
    EXPECT_EQ(form.preparedCover(), std::nullopt);

    // A looked-up cover the draft brings, then one the user takes in.
    RecordDraft found;
    found.coverImageData = encodedImage(1600, 900, "JPEG");
    found.coverChanged = true;
    // A draft that arrives with coverChanged set starts preparing its cover at once.
    form.setDraft(found);
    EXPECT_TRUE(form.isBusy());
    // A second image is taken while the first is still being prepared. The prepared result must
    // belong to this last image, with its source bytes and Record::prepareCover output both
    // matching.
    form.coverEditor()->takeImageData(encodedImage(1400, 1400, "PNG", Qt::blue));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isBusy(); }, 10000));
    const std::optional<QByteArray> taken = form.draft().coverImageData;
    ASSERT_TRUE(taken);
    ASSERT_TRUE(form.preparedCover());
    EXPECT_EQ(form.preparedCover()->source, *taken);
    EXPECT_EQ(form.preparedCover()->cover, Record::prepareCover(*taken));

    // Removing the cover leaves nothing to prepare.
    form.coverEditor()->remove();
    EXPECT_FALSE(form.isBusy());
    EXPECT_EQ(form.preparedCover(), std::nullopt);
}

TEST_F(RecordEditorFormTest, TheLabelColumnsOfTheSectionsLineUp)
{
    QList<int> rightEdges;
    // Labels from different sections must be right-aligned, and their right edges, mapped into
    // form coordinates, must be equal. This means all sections share one label column width.
    for (const char *text : { "Label", "Catalog #", "Styles", "Media condition", "Price paid" }) {
        QLabel *found = nullptr;
        // If several labels share a text, the last one found is used.
        for (QLabel *label : form.findChildren<QLabel *>()) {
            if (label->text() == QString::fromUtf8(text))
                found = label;
        }
        ASSERT_NE(found, nullptr) << text;
        // The texts end at the same edge, next to their fields.
        const int textRight = found->mapTo(&form, QPoint(found->width(), 0)).x();
        rightEdges.append(textRight);
        EXPECT_TRUE(found->alignment() & Qt::AlignRight) << text;
    }
    for (int edge : rightEdges)
        EXPECT_EQ(edge, rightEdges.first());
}

TEST_F(RecordEditorFormTest, AddTrackPutsTheKeyboardOnTheNewTitle)
{
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto *addTrack = field<QPushButton>("addTrackButton");
    for (int count = 1; count <= 3; ++count) {
        SCOPED_TRACE(count);
        addTrack->setFocus(Qt::TabFocusReason);
        // Space on the focused Add Track button adds a row. The focus must land on that row's
        // title, and the title must lie wholly inside the viewport, so typing goes straight into
        // the new track.
        QTest::keyClick(addTrack, Qt::Key_Space);
        const QList<QLineEdit *> titles = trackFields("trackTitle");
        ASSERT_EQ(titles.size(), count);
        QLineEdit *newest = titles.last();
        EXPECT_EQ(QApplication::focusWidget(), newest);
        EXPECT_TRUE(form.viewport()->rect().contains(
            QRect(newest->mapTo(form.viewport(), QPoint()), newest->size())));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Side"));
        EXPECT_EQ(form.draft().tracks.last().title, QStringLiteral("Side"));
    }
}

TEST_F(RecordEditorFormTest, RemovingATrackByKeyboardLeavesTheKeyboardInTheTracklist)
{
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto *addTrack = field<QPushButton>("addTrackButton");
    for (int i = 0; i < 3; ++i)
        addTrack->click();
    // Remove buttons are reached through each title's parent row, so they come back in row order.
    const auto removeButtons = [this] {
        QList<QToolButton *> buttons;
        for (QLineEdit *title : trackFields("trackTitle"))
            buttons.append(title->parentWidget()->findChild<QToolButton *>(QStringLiteral("removeTrackButton")));
        return buttons;
    };
    const auto removeFocused = [] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    };
    // The middle row: the keyboard goes to the row that took its place, then to the last row,
    // and with none left to Add Track.
    removeButtons().at(1)->setFocus(Qt::TabFocusReason);
    removeFocused();
    // The removal and the focus move may finish after the key press returns, so both are polled
    // rather than checked at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return removeButtons().size() == 2; }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == removeButtons().at(1); }, 2000));
    removeFocused();
    ASSERT_TRUE(QTest::qWaitFor([&] { return removeButtons().size() == 1; }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == removeButtons().at(0); }, 2000));
    removeFocused();
    ASSERT_TRUE(QTest::qWaitFor([&] { return removeButtons().isEmpty(); }, 2000));
    // With no rows left, the focus falls back to Add Track and the draft has no tracks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == addTrack; }, 2000));
    EXPECT_TRUE(form.draft().tracks.isEmpty());
}

TEST_F(RecordEditorFormTest, TheScrollingFormIsNamedForScreenReaders)
{
    EXPECT_EQ(form.accessibleName(), QStringLiteral("Record editor"));
}

// Notes longer than a collection file's cell would export into a file that refuses to import.
TEST_F(RecordEditorFormTest, NotesStopAtWhatACollectionFileKeepsAndSaySo)
{
    auto *notes = field<QPlainTextEdit>("notesEditor");
    auto *message = field<QLabel>("notesLimitMessage");
    EXPECT_TRUE(message->isHidden());

    // A paste of more than a mebibyte in lines of 64 characters, the character at the limit
    // one of two UTF-16 units.
    const QString line = QString(63, u'n') + u'\n';
    const QString fits = line.repeated(CollectionCSV::kMaxValueLength / 64).chopped(1);
    const QString pasted = fits + QString::fromUtf8("\xF0\x9F\x8E\xB5") + QString(100, u'x');
    notes->insertPlainText(pasted);
    const QString kept = form.draft().notes;
    // The cut never splits the last character in two.
    EXPECT_EQ(kept, fits);
    EXPECT_EQ(notes->toPlainText(), kept);
    EXPECT_FALSE(message->isHidden());
    // The message gives the limit with locale grouping.
    EXPECT_TRUE(message->text().contains(QStringLiteral("1,048,576")));
    notes->insertPlainText(QStringLiteral("more"));
    EXPECT_EQ(form.draft().notes, fits + u'm');

    // The record the draft makes exports into a file that imports with the same notes.
    Record record;
    // The draft is applied to a fresh record, exported and imported again. Identical notes after
    // that round trip show the cap matches what a file cell keeps.
    RecordDraft draft = form.draft();
    draft.title = QStringLiteral("Long Notes");
    draft.apply(record);
    const QString file = CollectionCSV::exportRecords({ &record });
    const QList<RecordDraft> imported = CollectionCSV::importDrafts(file);
    ASSERT_EQ(imported.size(), 1);
    EXPECT_EQ(imported.first().notes, form.draft().notes);

    // Short notes take the message away again.
    notes->selectAll();
    notes->insertPlainText(QStringLiteral("Gatefold"));
    EXPECT_TRUE(message->isHidden());
    EXPECT_EQ(form.draft().notes, QStringLiteral("Gatefold"));
}

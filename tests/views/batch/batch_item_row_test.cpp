/*
 * Checks how one BatchItemRow presents a single BatchItem held by the fixture's matcher: the
 * static text builders `details` and `pickerLabel`, the status icon and placeholder, the include
 * switch, the pressing picker, badges, Undo and Retry, and the eliding title. Each row test calls
 * the helper `row`, which replaces the matcher's items with the one item and builds a new row for
 * its id. Widgets are then found by object name and read. State changed through the row goes into
 * the matcher, and the row shows it only after `refresh` reads it back.
 */
#include "views/batch/batch_sheet_fixture.h"

#include "views/batch/batch_item_row.h"
#include "views/components/cover_views.h"
#include "views/components/eliding_label.h"

#include <QApplication>
#include <QComboBox>
#include <QGraphicsEffect>
#include <QHelpEvent>
#include <QToolTip>

using namespace vorla;
using namespace vorla::test;
using Status = BatchItem::Status;

namespace {

// Converts to QString as UTF-8, because the expected texts hold non-ASCII characters such as the
// middle dot and the ellipsis.
QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// Builds a pressing with a fixed artist, title and format. `year` may be nullopt, and the others
// may be empty or blank, so the tests can check which parts the text builders leave out.
ReleaseCandidate pressing(const char *id, std::optional<qint64> year, const char *country,
    const char *label, const char *number)
{
    ReleaseCandidate c = candidate(u8(id), u8("Ana Lua"), u8("Low Harbour"), u8(number));
    c.year = year;
    c.country = u8(country);
    c.label = u8(label);
    c.format = u8("Vinyl, LP, Album");
    return c;
}

} // namespace

class BatchItemRowTest : public BatchSheetTest
{
protected:
    // The item must be in the matcher before the row is built, because the row is built from the
    // matcher and the item's id. Assigning a new row destroys the previous one, so any widget
    // pointer taken from an earlier row is stale after this call.
    BatchItemRow &row(const BatchItem &shown)
    {
        matcher.setItems({ shown });
        m_row = std::make_unique<BatchItemRow>(&matcher, shown.id, nullptr, nullptr);
        m_row->show();
        return *m_row;
    }
    // isVisibleTo the row tests the widget's own show/hide state under the row, whatever the row's
    // window is doing.
    bool visible(const char *name) { return find<QWidget>(m_row.get(), name)->isVisibleTo(m_row.get()); }
    QString tip(const char *name) { return find<QWidget>(m_row.get(), name)->toolTip(); }

    // Holds the latest row, so `visible` and `tip` always look inside the row most recently built
    // by `row`.
    std::unique_ptr<BatchItemRow> m_row;
};

// Worked example: the label " First Label\t" is trimmed, then joined with the number as "First
// Label FL 101". Details joins year, country, format and label with " · ". The picker label keeps
// only year, country and number.
TEST(BatchItemRowText, DetailsAndPickerLabelsLeaveOutWhatIsMissing)
{
    const ReleaseCandidate full = pressing("1", 1979, "UK", " First Label\t", "FL 101");
    EXPECT_EQ(BatchItemRow::details(full), u8("1979 · UK · Vinyl, LP, Album · First Label FL 101"));
    EXPECT_EQ(BatchItemRow::pickerLabel(full), u8("1979 · UK · FL 101"));
    // A blank number " " counts as missing. With no year or country either, the picker label is
    // empty, and details falls back to the format alone.
    ReleaseCandidate bare = pressing("2", std::nullopt, "", "", " ");
    EXPECT_EQ(BatchItemRow::pickerLabel(bare), QString());
    EXPECT_EQ(BatchItemRow::details(bare), u8("Vinyl, LP, Album"));
    // A label without a number still appears after the format.
    bare.label = u8("Label");
    EXPECT_EQ(BatchItemRow::details(bare), u8("Vinyl, LP, Album · Label"));
}

TEST_F(BatchItemRowTest, StatusesShowTheirIconHelpAndPlaceholder)
{
    const struct
    {
        Status status;
        const char *symbol;
        const char *help;
        const char *placeholder;
    } cases[] = {
        { Status::pending(), "clock", "Waiting", "Waiting to search…" },
        { Status::matched(), "checkmark.circle.fill", "Confident match", "Will be added as typed" },
        { Status::needsReview(), "questionmark.circle.fill", "Check the pressing",
            "Will be added as typed" },
        { Status::notFound(), "xmark.circle", "No match found",
            "No match. Switch on to add it as typed, then edit it later." },
        { Status::failed(u8("The network is offline.")), "exclamationmark.triangle.fill",
            "The network is offline.", "The network is offline." },
    };
    // Builds one new row per status. None of these items has candidates, so the include tip is
    // always the "as typed" wording.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.symbol);
        row(item("typed", c.status));
        auto *icon = find<QWidget>(m_row.get(), "statusIcon");
        EXPECT_EQ(icon->property("symbol").toString(), u8(c.symbol));
        EXPECT_EQ(icon->toolTip(), u8(c.help));
        EXPECT_EQ(text(m_row.get(), "placeholder"), u8(c.placeholder));
        EXPECT_FALSE(visible("searchingIndicator"));
        // Retry is offered only for a failed status.
        EXPECT_EQ(visible("retry"), c.status.kind == Kind::failed);
        EXPECT_EQ(tip("include"), u8("Add this line as typed, without a match"));
    }
    // Searching is checked apart from the table, because it hides the icon and shows a moving
    // indicator in its place.
    row(item("typed", Status::searching()));
    EXPECT_TRUE(visible("searchingIndicator"));
    EXPECT_FALSE(visible("statusIcon"));
    EXPECT_EQ(text(m_row.get(), "placeholder"), u8("Searching…"));

    // The same needsReview status gets a different icon tooltip when the item carries photo
    // evidence.
    BatchItem photoItem = item("shelf.jpg · spine 1: Ana Lua", Status::needsReview());
    photoItem.evidence = PhotoEvidence {};
    row(photoItem);
    EXPECT_EQ(tip("statusIcon"), u8("Possible match: the photo doesn't confirm it. Tick to add."));
}

// Both items start with include off. A pending item locks the switch and gets no dimming effect. A
// notFound item enables the switch and is dimmed by a graphics effect. Clicking writes include
// into the matcher, but the effect goes away only after refresh re-reads the item.
TEST_F(BatchItemRowTest, UnsettledItemsKeepFullOpacityAndALockedSwitch)
{
    row(item("typed", Status::pending(), false));
    EXPECT_FALSE(find<QWidget>(m_row.get(), "include")->isEnabled());
    EXPECT_EQ(m_row->graphicsEffect(), nullptr);
    row(item("typed", Status::notFound(), false));
    EXPECT_TRUE(find<QWidget>(m_row.get(), "include")->isEnabled());
    ASSERT_NE(m_row->graphicsEffect(), nullptr);
    find<QAbstractButton>(m_row.get(), "include")->click();
    EXPECT_TRUE(matcher.items().first().include);
    m_row->refresh();
    EXPECT_EQ(m_row->graphicsEffect(), nullptr);
}

// Worked example: with three pressings the picker holds indexes 0–2 for the pressings, 3 for a
// divider and 4 for "no match". The hint counts the others as 3 - 1 = 2.
TEST_F(BatchItemRowTest, ChoosingNoMatchShowsTheLineAsTyped)
{
    BatchItem matched = item("Ana Lua - Low Harbour", Status::matched(), true,
        { pressing("1", 1979, "UK", "Harbour", "HR 1"), pressing("2", 1980, "US", "Harbour", "HR 2"),
            pressing("3", 1990, "DE", "Harbour", "HR 3") });
    row(matched);
    EXPECT_EQ(text(m_row.get(), "title"), u8("Ana Lua — Low Harbour"));
    EXPECT_EQ(text(m_row.get(), "details"), u8("1979 · UK · Vinyl, LP, Album · Harbour HR 1"));
    EXPECT_EQ(text(m_row.get(), "hint"),
        u8("Most common pressing, 2 others. Add the catalog number to pin it down."));
    EXPECT_EQ(tip("include"), u8("Add this record"));
    EXPECT_EQ(tip("picker"), u8("3 possible pressings"));
    auto *picker = find<QComboBox>(m_row.get(), "picker");
    // Three pressings, a divider, and "no match".
    ASSERT_EQ(picker->count(), 5);
    EXPECT_EQ(picker->itemText(4), u8("No match: add as typed"));
    EXPECT_EQ(picker->itemText(1), u8("1980 · US · HR 2"));

    picker->setCurrentIndex(4);
    // Emitted by hand because setCurrentIndex emits only currentIndexChanged, and the row acts on
    // activated.
    emit picker->activated(4);
    EXPECT_EQ(matcher.items().first().chosenID, std::nullopt);
    // After "no match" the chosen id is cleared. The row then hides title, details and hint, and
    // the thumbnail seed falls back to the typed line.
    m_row->refresh();
    EXPECT_FALSE(visible("title"));
    EXPECT_FALSE(visible("details"));
    EXPECT_FALSE(visible("hint"));
    EXPECT_EQ(text(m_row.get(), "placeholder"), u8("Will be added as typed"));
    EXPECT_EQ(find<DataCover>(m_row.get(), "thumbnail")->seed(), u8("Ana Lua - Low Harbour"));
    EXPECT_EQ(tip("include"), u8("Add this line as typed, without a match"));
}

// The hint needs a typed line with no catalog number and more than one candidate. A number in the
// line ("HR 1"), photo evidence or a single candidate each suppress it.
TEST_F(BatchItemRowTest, TheHintAppearsOnlyForTypedLinesWithoutACatalogNumber)
{
    const ReleaseCandidate a = pressing("1", 1979, "UK", "Harbour", "HR 1");
    const ReleaseCandidate b = pressing("2", 1980, "US", "Harbour", "HR 2");
    row(item("Ana Lua - Low Harbour", Status::matched(), true, { a, b }));
    EXPECT_EQ(text(m_row.get(), "hint"),
        u8("Most common pressing, 1 other. Add the catalog number to pin it down."));
    row(item("Ana Lua - Low Harbour - HR 1", Status::matched(), true, { a, b }));
    EXPECT_FALSE(visible("hint"));
    BatchItem photoItem = item("shelf.jpg · spine 1", Status::matched(), true, { a, b });
    photoItem.evidence = PhotoEvidence {};
    row(photoItem);
    EXPECT_FALSE(visible("hint"));
    EXPECT_EQ(tip("statusIcon"), u8("Confirmed by the photo"));
    row(item("Ana Lua - Low Harbour", Status::matched(), true, { a }));
    EXPECT_FALSE(visible("hint"));
}

// An added item shows its badge and Undo, hides the picker and locks the switch. An already owned
// item gets a different badge and no Undo.
TEST_F(BatchItemRowTest, BadgesAndTheUndoButton)
{
    row(added("Low Harbour"));
    EXPECT_EQ(text(m_row.get(), "badge"), u8("Added"));
    EXPECT_TRUE(visible("undo"));
    EXPECT_FALSE(visible("picker"));
    EXPECT_FALSE(find<QWidget>(m_row.get(), "include")->isEnabled());

    BatchItem owned = item("Low Harbour", Status::matched(), true,
        { pressing("1", 1979, "UK", "Harbour", "HR 1") });
    owned.alreadyOwned = true;
    row(owned);
    EXPECT_EQ(text(m_row.get(), "badge"), u8("In Collection"));
    EXPECT_FALSE(visible("undo"));
}

// A failed retry that still holds candidates keeps the title and picker and explains that the
// choice is from before. With no candidates, only Retry is offered.
TEST_F(BatchItemRowTest, AFailedRetryThatKeptTheEarlierChoiceSaysSo)
{
    row(item("Low Harbour", Status::failed(u8("The network is offline.")), true,
        { pressing("1", 1979, "UK", "Harbour", "HR 1") }));
    EXPECT_TRUE(visible("title"));
    EXPECT_TRUE(visible("earlierChoice"));
    EXPECT_EQ(text(m_row.get(), "earlierChoice"),
        u8("The network is offline. The pressing shown was chosen before."));
    EXPECT_TRUE(visible("picker"));
    row(item("Low Harbour", Status::failed(u8("The network is offline."))));
    EXPECT_FALSE(visible("earlierChoice"));
    EXPECT_TRUE(visible("retry"));
    find<QAbstractButton>(m_row.get(), "retry")->click();
    EXPECT_NE(matcher.items().first().status.kind, Kind::failed);
    // Retry starts the matcher's worker, so the test waits until it is idle before the fixture is
    // torn down.
    ASSERT_TRUE(waitUntilIdle());
}

// Width 700 is too narrow for the long artist credit. processEvents lets the resize and layout run
// before the title is measured.
TEST_F(BatchItemRowTest, ALongArtistCreditEndsInAnEllipsisAndTheTooltipHasItAll)
{
    ReleaseCandidate c = pressing("1", 1979, "UK", "First Label", "FL 101");
    c.artist = u8("The Orchestra of the Northern Lights Featuring the Harbour Choir and Friends");
    BatchItem shown = item("orchestra northern lights", Status::matched(), true, { c });
    BatchItemRow &r = row(shown);
    r.resize(700, r.sizeHint().height());
    QApplication::processEvents();
    auto *title = find<ElidingLabel>(&r, "title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), c.artist + u8(" — Low Harbour"));
    ASSERT_TRUE(title->isElided());
    EXPECT_TRUE(title->shownText().endsWith(u'…'));
    // The row keeps its pressing picker in sight beside the cut title.
    auto *picker = find<QWidget>(&r, "picker");
    // The picker must stay inside the row and to the right of the cut title.
    EXPECT_LE(picker->geometry().right(), r.width());
    EXPECT_LE(title->geometry().right(), picker->geometry().left());
    // A ToolTip help event is sent straight to the title, so the tooltip text can be read without
    // hovering.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), title->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(title, &help);
    EXPECT_EQ(QToolTip::text(), title->text());
    // Hidden so the tooltip does not carry over into later tests.
    QToolTip::hideText();
}

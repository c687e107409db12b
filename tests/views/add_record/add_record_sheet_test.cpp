/*
 * Tests the add-record sheet as a widget test, with scripted collaborators: FakeServices answers
 * lookups, searches, details and text reads, and FakeCamera feeds frames to a real BarcodeScanner.
 * Each test builds a sheet with the fixture's open(), which wires the services, scanner,
 * environment, chime counter and test clock. The test then acts through keys, clicks or the
 * sheet's public methods and checks the state's phase, status and draft. Service calls finish
 * outside the test's own steps, so tests hold the fake's gate to catch working states, and poll
 * with qWaitFor or waitIdle before reading results.
 */
#include "views/add_record/add_record_sheet.h"

#include "views/accessible_controls.h"
#include "views/add_record/add_record_fakes.h"
#include "isolated_settings.h"
#include "models/model_context.h"
#include "models/record.h"
#include "services/lookup_error.h"
#include "views/add_record/add_record_camera_pane.h"
#include "views/add_record/add_record_editor_page.h"
#include "views/add_record/add_record_results_pane.h"
#include "views/add_record/add_record_search_pane.h"
#include "views/editor/record_editor_form.h"
#include "test_images.h"
#include "watchdog.h"

#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

using namespace vorla;
using namespace vorla::test;
using namespace Qt::StringLiterals;
using Phase = AddRecordState::Phase;
using Kind = AddRecordState::Status::Kind;

namespace {

// Fixture members outlive each open() call within a test, so counters, recorded calls and added
// ids add up over every sheet a test opens.
class AddRecordSheetTest : public testing::Test
{
protected:
    IsolatedSettings settings;
    ModelContext context;
    // Shared with the sheet's options, so the test can keep scripting answers and reading recorded
    // calls while the sheet runs.
    std::shared_ptr<FakeServices> services = std::make_shared<FakeServices>();
    FakeCamera camera;
    // The sheet's clock: tests move it forward to pass time-based pauses without really waiting.
    std::chrono::steady_clock::time_point now {};
    int chimes = 0;
    std::unique_ptr<AddRecordSheet> sheet;
    // Ids from the sheet's added signal, one per saved record, in order.
    QList<QUuid> added;

    // Each call replaces the previous sheet and scanner, so camera.cameras then points at the new
    // backend. An empty devices list gives a scanner with no cameras, and store lets a test use a
    // file-backed context.
    AddRecordSheet &open(AddMode mode, QHash<QString, QString> environment = {},
        QList<CameraDevice> devices = { { u"cam-1"_s, u"Webcam"_s } }, ModelContext *store = nullptr)
    {
        AddRecordSheet::Options options;
        options.services = services;
        options.scanner = camera.makeScanner(std::move(devices));
        options.environment = std::move(environment);
        options.chime = [this] { ++chimes; };
        options.clock = [this] { return now; };
        sheet = std::make_unique<AddRecordSheet>(mode, store ? store : &context, std::move(options));
        QObject::connect(sheet.get(), &AddRecordSheet::added, [this](const QUuid &id) { added.append(id); });
        sheet->show();
        sheet->activateWindow();
        // Focus and key tests need the sheet to be the active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        // Lets work queued while the sheet starts run before the test acts.
        QCoreApplication::processEvents();
        return *sheet;
    }
    AddRecordState &state() { return *sheet->state(); }
    // Looks a child up by object name and records a failure naming it when it is missing.
    template <typename T = QWidget> T *find(const char *name)
    {
        T *widget = sheet->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QPushButton *button(const char *name) { return find<QPushButton>(name); }
    // Some names are in both the scan and the search pane: any one shown counts.
    bool shown(const char *name)
    {
        const QList<QWidget *> widgets = sheet->findChildren<QWidget *>(QString::fromLatin1(name));
        EXPECT_FALSE(widgets.isEmpty()) << name;
        return std::any_of(widgets.begin(), widgets.end(), [](QWidget *w) { return w->isVisible(); });
    }
    // The first visible button of that name; when none shows, a failure is recorded and null is
    // returned.
    QPushButton *shownButton(const char *name)
    {
        for (QPushButton *b : sheet->findChildren<QPushButton *>(QString::fromLatin1(name))) {
            if (b->isVisible())
                return b;
        }
        ADD_FAILURE() << name;
        return nullptr;
    }
    // The 1 ms wait lets zero-delay timers fire, then pending events, such as results posted back
    // to the sheet, are handled.
    void settle() { QTest::qWait(1); QCoreApplication::processEvents(); }
    // Waits until the sheet leaves its working status.
    void waitIdle()
    {
        // Fails after 5 s rather than hanging when a lookup never finishes.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !state().status().isWorking(); }, 5000));
        settle();
    }
    // Appends the text key by key to whatever the field already holds; callers clear or select the
    // field first when they mean to replace it.
    void type(QWidget *field, const QString &text)
    {
        field->setFocus();
        QTest::keyClicks(field, text);
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        // Keys go where the application's focus is, as on a real keyboard, and to the sheet itself
        // when nothing has focus.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : sheet.get();
        QTest::keyClick(target, key, modifiers);
        // A button's shortcut clicks it with a short animation.
        QTest::qWait(modifiers ? 250 : 1);
        settle();
    }
    // Puts a record straight into the fixture's context, bypassing the sheet, for the duplicate
    // and ownership checks.
    Record *store(const QString &title, std::optional<qint64> discogs, const QString &barcode = {})
    {
        auto record = std::make_unique<Record>();
        record->setTitle(title);
        record->setArtist(u"Someone"_s);
        record->setBarcode(barcode);
        if (discogs)
            record->setDiscogsReleaseID(*discogs);
        return context.insert(std::move(record));
    }
};

} // namespace

// Keyboard path of a text search: Return searches, Return on the results fetches the selected
// release, and Return on the form adds it and closes the sheet.
TEST_F(AddRecordSheetTest, SearchChooseAndAddWithReturn)
{
    services->onSearch = [](const ReleaseQuery &) {
        return QList { candidate(u"11"_s, u"Blue Train"_s), candidate(u"12"_s, u"Soultrane"_s) };
    };
    // Copies the source id into the draft's Discogs id, so the saved record can be checked for 12
    // below.
    services->onDetails = [](const ReleaseCandidate &c) {
        RecordDraft draft = draftFromCandidate(c);
        draft.discogsReleaseID = c.sourceID.toLongLong();
        return draft;
    };
    open(AddMode::search);
    EXPECT_TRUE(shown("searchPane"));
    EXPECT_FALSE(button("searchButton")->isEnabled());

    // Spaces around the words: the working status below quotes them trimmed.
    type(find("searchField"), u"  coltrane blue train "_s);
    EXPECT_TRUE(button("searchButton")->isEnabled());
    // Held, the search waits at the gate, so the working status and the disabled button can be
    // seen before the results come.
    services->hold();
    key(Qt::Key_Return);
    EXPECT_EQ(state().status(), AddRecordState::Status::working(u"Searching for “coltrane blue train”…"_s));
    EXPECT_FALSE(button("searchButton")->isEnabled());
    services->open();
    waitIdle();
    // Return started exactly one search.
    EXPECT_EQ(services->calls(services->searches).size(), 1);
    ASSERT_EQ(state().phase(), Phase::results);
    // The first result is selected as soon as the results show.
    EXPECT_EQ(state().selectedCandidate(), u"discogs:11"_s);
    EXPECT_EQ(find<QLabel>("headline")->text(), u"Choose a Release"_s);
    EXPECT_FALSE(shown("modePicker"));
    EXPECT_EQ(find<QListWidget>("candidateList")->count(), 2);

    // Moving the list's current row changes the state's selection, which the next Return chooses.
    find<QListWidget>("candidateList")->setCurrentRow(1);
    EXPECT_EQ(state().selectedCandidate(), u"discogs:12"_s);
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return state().phase() == Phase::editing; }, 5000));
    EXPECT_EQ(services->calls(services->detailRequests), QStringList { u"discogs:12"_s });
    EXPECT_EQ(state().draft().title, u"Soultrane"_s);
    // After a text search the barcode stays empty.
    EXPECT_EQ(state().draft().barcode, QString());
    EXPECT_EQ(find<QLabel>("headline")->text(), u"Review & Add"_s);
    EXPECT_FALSE(shown("duplicateWarning"));

    // Return on the form adds the record and accepts the dialog; the spy counts that acceptance.
    QSignalSpy accepted(sheet.get(), &QDialog::accepted);
    key(Qt::Key_Return);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(accepted.size(), 1);
    const Record *record = context.record(added.first());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->title(), u"Soultrane"_s);
    EXPECT_EQ(record->discogsReleaseID(), 12);
    // No pending changes: the add saved the context instead of leaving it dirty.
    EXPECT_FALSE(context.hasChanges());
}

// A typed catalog number selects its pressing wherever it stands in the results, so Return
// adds the record the collector named.
TEST_F(AddRecordSheetTest, ThumbnailsLoadForTheRowsInViewAFewAtATime)
{
    // A thousand results whose thumbnail URLs are numbered from 1, so each requested URL names its
    // row plus one.
    services->onSearch = [](const ReleaseQuery &) {
        QList<ReleaseCandidate> many;
        for (int i = 1; i <= 1000; ++i) {
            ReleaseCandidate c = candidate(QString::number(i), u"Title %1"_s.arg(i));
            c.thumbnailURL = QUrl(u"https://img.example/%1.jpg"_s.arg(i));
            many.append(c);
        }
        return many;
    };
    // Downloads wait at the gate from the start, so the number running at once can be counted.
    services->holdThumbnails();
    open(AddMode::search);
    type(find("searchField"), u"many"_s);
    key(Qt::Key_Return);
    waitIdle();
    auto *list = find<QListWidget>("candidateList");
    ASSERT_EQ(list->count(), 1000);
    const auto asked = [this] { return services->calls(services->thumbnails); };
    // First and last rows showing: the rows at the viewport's top-left and bottom-left corners, or
    // the list's last row when the list ends inside the viewport.
    const auto rowsInView = [list] {
        const QRect view = list->viewport()->rect();
        const int first = list->indexAt(view.topLeft()).row();
        const QModelIndex bottom = list->indexAt(QPoint(view.left(), view.bottom()));
        return QPair(first, bottom.isValid() ? bottom.row() : list->count() - 1);
    };

    // A few at once, however many rows there are.
    ASSERT_TRUE(QTest::qWaitFor([&] { return services->thumbnailsRunning == 4; }, 5000));
    // A short wait shows that no further download starts while the first ones are held.
    QTest::qWait(50);
    EXPECT_EQ(asked().size(), AddRecordResultsPane::kThumbnailDownloads);

    // Then the rest of the rows in view, and none beyond them.
    services->releaseThumbnails();
    // Rows 0 to last are in view and their URLs run from 1 to last + 1; with last = 9, exactly ten
    // are asked for.
    const auto [first, last] = rowsInView();
    ASSERT_EQ(first, 0);
    // Far from the end of the thousand, so the rows reached by scrolling to the bottom are ones
    // not yet asked for.
    ASSERT_LT(last, 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked().size() == last + 1; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(asked().size(), last + 1);
    QStringList inView;
    for (int row = 1; row <= last + 1; ++row)
        inView.append(u"https://img.example/%1.jpg"_s.arg(row));
    QStringList sorted = asked();
    std::sort(sorted.begin(), sorted.end());
    std::sort(inView.begin(), inView.end());
    EXPECT_EQ(sorted, inView);
    // Even after the release, the peak of parallel downloads stays within the pane's limit.
    EXPECT_LE(services->thumbnailsMost, AddRecordResultsPane::kThumbnailDownloads);

    // Scrolled to the end, the last rows get theirs; the thousand between are never asked.
    list->scrollToBottom();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return asked().contains(u"https://img.example/1000.jpg"_s); }, 5000));
    QTest::qWait(50);
    const QStringList all = asked();
    // At most one more screenful: with last = 9, fewer than 21 requests in all.
    EXPECT_LT(all.size(), 2 * (last + 1) + 1);
    EXPECT_EQ(all.size(), QSet<QString>(all.begin(), all.end()).size()); // none asked twice
}

TEST_F(AddRecordSheetTest, ATypedCatalogNumberSelectsItsPressing)
{
    // Two candidates alike but for id and catalog number; the one not named comes first, and its
    // number begins with the named one's.
    ReleaseCandidate other = candidate(u"27"_s, u"Salt Roads"_s);
    other.artist = u"Ines Aldana"_s;
    other.catalogNumber = u"DWS027X"_s;
    ReleaseCandidate named = other;
    named.sourceID = u"28"_s;
    named.catalogNumber = u"DWS027"_s;
    services->onSearch = [&](const ReleaseQuery &) { return QList { other, named }; };
    open(AddMode::search);
    // Spaces inside a typed catalog number don't stop the match, and neither does text around it.
    const struct
    {
        QString typed;
        QString selected;
    } cases[] = {
        // No catalog number: the first result, as the search ranked it.
        { u"Ines Aldana - Salt Roads"_s, other.id() },
        { u"DWS 027"_s, named.id() },
        { u"Ines Aldana - Salt Roads - DWS 027"_s, named.id() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Back to the lookup phase each round, so the search field shows again and Return
        // searches.
        state().setPhase(Phase::lookup);
        settle();
        auto *field = find<QLineEdit>("searchField");
        field->clear();
        type(field, c.typed);
        key(Qt::Key_Return);
        waitIdle();
        ASSERT_EQ(state().phase(), Phase::results);
        EXPECT_EQ(state().selectedCandidate(), c.selected);
        // The list follows the selection: the named pressing is the second row.
        EXPECT_EQ(find<QListWidget>("candidateList")->currentRow(), c.selected == named.id() ? 1 : 0);
    }

    // The last case left the named pressing selected, so Return fetches its details alone.
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return state().phase() == Phase::editing; }, 5000));
    EXPECT_EQ(services->calls(services->detailRequests), QStringList { named.id() });
    // The draft carries the candidate's catalog number, not the spelling that was typed.
    EXPECT_EQ(state().draft().catalogNumber, u"DWS027"_s);
}

// Whitespace-only queries stop at the sheet: even called directly, searchText() sets no status and
// asks the service nothing.
TEST_F(AddRecordSheetTest, SearchesThatAskNothing)
{
    open(AddMode::search);
    state().setQueryText(u" \t "_s);
    EXPECT_FALSE(button("searchButton")->isEnabled());
    sheet->searchText();
    EXPECT_EQ(state().status().kind, Kind::idle);
    EXPECT_TRUE(services->calls(services->searches).isEmpty());

    // An empty answer becomes an info status offering Enter Manually, which switches to manual
    // mode with no barcode carried over.
    state().setQueryText(u"nothing like it"_s);
    sheet->searchText();
    waitIdle();
    EXPECT_EQ(state().status(), AddRecordState::Status::info(u"No releases matched “nothing like it”."_s));
    EXPECT_TRUE(shown("statusEnterManually"));
    shownButton("statusEnterManually")->click();
    EXPECT_EQ(state().mode(), AddMode::manual);
    EXPECT_EQ(state().draft().barcode, QString());
}

TEST_F(AddRecordSheetTest, TypedBarcodeIsLookedUpByItsDigits)
{
    open(AddMode::scan);
    QLineEdit *field = sheet->findChild<AddRecordCameraPane *>()->barcodeField();
    // With only the digits 07567, Look Up stays disabled and Return asks the service nothing.
    type(field, u"0 7567"_s);
    EXPECT_TRUE(shown("lookUpButton"));
    EXPECT_FALSE(button("lookUpButton")->isEnabled());
    key(Qt::Key_Return);
    EXPECT_TRUE(services->calls(services->lookups).isEmpty());

    services->onLookup = [](const QString &) { return QList { candidate(u"5"_s, u"Found"_s) }; };
    services->onDetails = [](const ReleaseCandidate &c) { return draftFromCandidate(c); };
    // Appended to what the field holds, giving "0 75678-12345": its eleven digits, 07567812345,
    // enable the button and are all that the lookup receives.
    type(field, u"8-12345"_s);
    EXPECT_TRUE(button("lookUpButton")->isEnabled());
    services->hold();
    key(Qt::Key_Return);
    // The working status names the digits, not the text as typed.
    EXPECT_EQ(state().status(), AddRecordState::Status::working(u"Looking up 07567812345…"_s));
    services->open();
    waitIdle();
    EXPECT_EQ(services->calls(services->lookups), QStringList { u"07567812345"_s });
    ASSERT_EQ(state().phase(), Phase::results);

    // Choosing fetches the candidate's details; the test then waits for the editing phase.
    sheet->choose(state().candidates().first());
    ASSERT_TRUE(QTest::qWaitFor([this] { return state().phase() == Phase::editing; }, 5000));
    // The release had no barcode: the digits that found it fill in.
    EXPECT_EQ(state().draft().barcode, u"07567812345"_s);
}

TEST_F(AddRecordSheetTest, ReturnInAFieldLooksUpWhatItHoldsWhileAnotherLookupRuns)
{
    // Each answer echoes its query as the title, so a result shows which of the two calls it came
    // from.
    services->onLookup = [](const QString &digits) { return QList { candidate(digits, digits) }; };
    services->onSearch
        = [](const ReleaseQuery &query) { return QList { candidate(u"1"_s, query.freeText()) }; };
    const struct
    {
        AddMode mode;
        bool textTarget;
        const char *field;
        const char *first;
        const char *second;
        const char *status;
    } cases[] = {
        // A USB barcode scanner types the next sleeve's code and Return.
        { AddMode::scan, false, "barcodeField", "4006381333931", "036000291452",
            "Looking up 036000291452…" },
        { AddMode::search, false, "searchField", "first record", "second record",
            "Searching for “second record”…" },
        { AddMode::scan, true, "textQueryField", "ABC 1", "XYZ 2", "Searching for “XYZ 2”…" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        // Reset between cases, since the fake's lists and flag outlive each sheet.
        services->lookups.clear();
        services->searches.clear();
        services->sawStop = false;
        // Held before opening, so the first call of each case waits at the gate.
        services->hold();
        // No camera and no devices, so only typed input starts lookups.
        open(c.mode, { { u"VORLA_NO_CAMERA"_s, u"1"_s } }, {});
        // The third case reads text, where Return in the text query field searches instead of
        // looking up a barcode.
        if (c.textTarget)
            find<QToolButton>("targetText")->click();
        // The editor form has a barcode field of its own.
        auto *pane = sheet->findChild<AddRecordCameraPane *>();
        auto *field = qstrcmp(c.field, "barcodeField") == 0 ? pane->barcodeField()
                                                              : find<QLineEdit>(c.field);
        type(field, QString::fromUtf8(c.first));
        key(Qt::Key_Return);
        ASSERT_TRUE(state().status().isWorking());
        // Barcode lookups in scan mode with the barcode target, searches otherwise.
        const QStringList &calls = c.mode == AddMode::scan && !c.textTarget ? services->lookups
                                                                           : services->searches;
        // The first call has reached the service and waits there.
        ASSERT_TRUE(QTest::qWaitFor([&] { return services->calls(calls).size() == 1; }, 5000));

        // The first lookup still waits; Return looks up what the field holds now.
        field->selectAll();
        // Typing over the selection replaces the first query with the second.
        QTest::keyClicks(field, QString::fromUtf8(c.second));
        key(Qt::Key_Return);
        EXPECT_EQ(state().status(), AddRecordState::Status::working(QString::fromUtf8(c.status)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return services->calls(calls).size() == 2; }, 5000));
        // The first call woke on its stop request, so the sheet cancelled it when the second
        // started.
        EXPECT_TRUE(QTest::qWaitFor([&] { return services->sawStop.load(); }, 5000));
        services->open();
        waitIdle();
        ASSERT_EQ(state().phase(), Phase::results);
        ASSERT_EQ(state().candidates().size(), 1);
        // Only the second query's answer reaches the state, although the first call also returned
        // once it was stopped.
        EXPECT_EQ(state().candidates().first().title, QString::fromUtf8(c.second));
        EXPECT_EQ(services->calls(calls).size(), 2);
    }
}

// Each lookup failure becomes a failure status with the error's text; only the token errors offer
// the Settings link.
TEST_F(AddRecordSheetTest, FailedLookupsAndTheSettingsLink)
{
    const struct
    {
        LookupError error;
        bool needsToken;
    } cases[] = {
        { LookupError::missingToken(), true },
        { LookupError::unauthorized(), true },
        { LookupError::rateLimited(), false },
        // MusicBrainz reads no token: Settings could not mend its refusal.
        { LookupError::refused(u"MusicBrainz"_s, 403), false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error.what());
        // Throws the case's error from inside the lookup, as a failing service would.
        services->onLookup = [error = c.error](const QString &) -> QList<ReleaseCandidate> { throw error; };
        open(AddMode::scan);
        state().setBarcodeText(u"4006381333931"_s);
        key(Qt::Key_Return);
        waitIdle();
        EXPECT_EQ(state().status(),
            AddRecordState::Status::failure(QString::fromUtf8(c.error.what()), c.needsToken));
        // The sheet stays in the lookup phase with Look Up enabled, ready for another try.
        EXPECT_EQ(state().phase(), Phase::lookup);
        EXPECT_EQ(shown("statusOpenSettings"), c.needsToken);
        EXPECT_TRUE(button("lookUpButton")->isEnabled());
        QSignalSpy settingsRequested(sheet.get(), &AddRecordSheet::openSettingsRequested);
        // The link emits openSettingsRequested once per click.
        if (c.needsToken) {
            shownButton("statusOpenSettings")->click();
            EXPECT_EQ(settingsRequested.size(), 1);
        }
    }
}

// Scan mode configures the default camera, cam-1, and shows its preview.
TEST_F(AddRecordSheetTest, CameraCodeGoesToCandidatesWithOneLookup)
{
    services->onLookup = [](const QString &) { return QList { candidate(u"7"_s, u"Kind of Blue"_s) }; };
    open(AddMode::scan);
    EXPECT_EQ(camera.cameras->configured, QStringList { u"cam-1"_s });
    EXPECT_TRUE(sheet->scanner()->isRunning());
    EXPECT_EQ(sheet->findChild<AddRecordCameraPane *>()->cameraAreaPage(), u"preview"_s);

    // Two analysed frames with the same code confirm it.
    camera.frame(*sheet->scanner(), u"4006381333931"_s);
    camera.frame(*sheet->scanner(), u"4006381333931"_s);
    // The confirmed code chimes once, fills the barcode text and starts a single lookup.
    ASSERT_TRUE(QTest::qWaitFor([this] { return state().phase() == Phase::results; }, 5000));
    EXPECT_EQ(chimes, 1);
    EXPECT_EQ(state().barcodeText(), u"4006381333931"_s);
    EXPECT_EQ(services->calls(services->lookups), QStringList { u"4006381333931"_s });
    // Leaving the lookup phase stops the camera.
    EXPECT_FALSE(sheet->scanner()->isRunning());

    // Going back to lookup drops the candidates and runs the camera again.
    button("resultsBackButton")->click();
    EXPECT_EQ(state().phase(), Phase::lookup);
    EXPECT_TRUE(state().candidates().isEmpty());
    EXPECT_TRUE(sheet->scanner()->isRunning());
}

TEST_F(AddRecordSheetTest, AnUnknownCodeInFrontOfTheCameraIsNotLookedUpAgainAndAgain)
{
    open(AddMode::scan);
    const QString unknown = u"4006381333931"_s;
    // Calls detected() directly, as the scanner would on a confirmed code, without delivering
    // frames.
    sheet->detected(unknown);
    waitIdle();
    EXPECT_EQ(state().status().kind, Kind::info);
    EXPECT_EQ(state().status().message, u"No releases found for barcode 4006381333931."_s);
    // The camera is re-armed after the empty answer.
    EXPECT_FALSE(sheet->scanner()->detectedCode().has_value());

    // The same unknown code again at once is not looked up: still one call, and the status stays
    // info.
    sheet->detected(unknown);
    settle();
    EXPECT_EQ(services->calls(services->lookups).size(), 1);
    EXPECT_EQ(state().status().kind, Kind::info);

    // With the clock three seconds on, the same code is looked up again.
    now += std::chrono::seconds(3);
    sheet->detected(unknown);
    waitIdle();
    EXPECT_EQ(services->calls(services->lookups).size(), 2);

    // Another code in between lifts the pause.
    sheet->detected(u"036000291452"_s);
    // The other code was call 3; the unknown code after it is call 4.
    waitIdle();
    sheet->detected(unknown);
    waitIdle();
    EXPECT_EQ(services->calls(services->lookups).size(), 4);

    // So does editing the field.
    type(sheet->findChild<AddRecordCameraPane *>()->barcodeField(), u"1"_s);
    // Typing a digit also lifts the pause: call 5.
    sheet->detected(unknown);
    waitIdle();
    EXPECT_EQ(services->calls(services->lookups).size(), 5);
}

TEST_F(AddRecordSheetTest, NoCameraState)
{
    // VORLA_NO_CAMERA set to 1 and no devices: the no-camera page shows, and the backend is
    // neither configured nor stopped.
    open(AddMode::scan, { { u"VORLA_NO_CAMERA"_s, u"1"_s } }, {});
    auto *pane = sheet->findChild<AddRecordCameraPane *>();
    EXPECT_EQ(pane->cameraAreaPage(), u"noCamera"_s);
    EXPECT_EQ(find<QLabel>("cameraMessageTitle")->text(), u"No camera found"_s);
    EXPECT_TRUE(camera.cameras->configured.isEmpty());
    EXPECT_EQ(camera.cameras->stops, 0);
    EXPECT_EQ(pane->cameraMenuButton()->text(), u"Camera"_s);
    QStringList items;
    for (QAction *action : pane->cameraMenu()->actions())
        items.append(action->text());
    // The menu holds a placeholder entry, a separator (whose text is empty) and Refresh.
    EXPECT_EQ(items, (QStringList { u"No cameras available"_s, QString(), u"Refresh Camera List"_s }));
    // Typing a barcode still works.
    EXPECT_TRUE(sheet->findChild<AddRecordCameraPane *>()->barcodeField()->isEnabled());
    EXPECT_EQ(find<QLabel>("scanHint")->text(), u"Hold the barcode inside the frame"_s);
    EXPECT_EQ(find<QLabel>("cameraMessageText")->text(), u"Connect a webcam — or type the barcode below."_s);
    // Reading text there is no barcode field, but a search and image files.
    state().setScanTarget(AddRecordState::ScanTarget::text);
    EXPECT_EQ(find<QLabel>("cameraMessageText")->text(),
        u"Connect a webcam — or type a search below, or read an image file."_s);
    state().setScanTarget(AddRecordState::ScanTarget::barcode);

    // Any other value does not count.
    open(AddMode::scan, { { u"VORLA_NO_CAMERA"_s, u"true"_s } }, {});
    // Only 1 turns the variable on; with "true" the scanner tries the empty device list itself,
    // and the hint shows its error.
    EXPECT_EQ(sheet->scanner()->errorMessage(), u"No camera found."_s);
    EXPECT_EQ(find<QLabel>("scanHint")->text(), u"No camera found."_s);
}

TEST_F(AddRecordSheetTest, TheCameraMenuMarksTheCameraInUseWithACheckMark)
{
    // Two cameras; once one starts, the menu button takes the active camera's name in place of the
    // placeholder "Camera".
    open(AddMode::scan, {}, { { u"cam-1"_s, u"Webcam"_s }, { u"cam-2"_s, u"Document Camera"_s } });
    auto *pane = sheet->findChild<AddRecordCameraPane *>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->cameraMenuButton()->text() != u"Camera"_s; }, 5000));
    const QString active = pane->cameraMenuButton()->text();
    int marked = 0;
    for (QAction *action : pane->cameraMenu()->actions()) {
        // Separator and Refresh are skipped; of the camera entries, exactly the active one carries
        // the check-mark icon, and none is checkable.
        if (action->isSeparator() || action->text() == u"Refresh Camera List"_s)
            continue;
        EXPECT_EQ(!action->icon().isNull(), action->text() == active) << action->text().toStdString();
        EXPECT_FALSE(action->isCheckable());
        marked += action->icon().isNull() ? 0 : 1;
    }
    EXPECT_EQ(marked, 1);
    EXPECT_FALSE(find<QPushButton>("capture")->icon().isNull());
}

TEST_F(AddRecordSheetTest, CameraAccessDecidesWhatTheBoxShows)
{
    const struct
    {
        CameraAuthorization access;
        const char *page;
        bool started;
    } cases[] = {
        { CameraAuthorization::denied, "denied", false },
        { CameraAuthorization::restricted, "denied", false },
        { CameraAuthorization::notDetermined, "notDetermined", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        // Access is copied into the backend when the scanner is made, so it is set before open().
        camera.access = c.access;
        open(AddMode::scan);
        auto *pane = sheet->findChild<AddRecordCameraPane *>();
        EXPECT_EQ(pane->cameraAreaPage(), QString::fromLatin1(c.page));
        EXPECT_EQ(shown("enableCamera"), c.access == CameraAuthorization::notDetermined);
        // A denied camera is stopped; the others are asked to start (and refuse themselves).
        EXPECT_EQ(camera.cameras->stops > 0, c.access == CameraAuthorization::denied);
        // No case starts the camera, and none configures a device.
        EXPECT_EQ(sheet->scanner()->isRunning(), c.started);
        EXPECT_TRUE(camera.cameras->configured.isEmpty());
    }
}

TEST_F(AddRecordSheetTest, CaptureReadsTheTextInView)
{
    // Read text with one line and no catalog number.
    services->onRecognizeFrame = [] { return RecognizedText { { u"Blue Note"_s }, {} }; };
    open(AddMode::scan);
    find<QToolButton>("targetText")->click();
    EXPECT_TRUE(sheet->scanner()->isRunning());
    // With the text target the scanner keeps running but reads no barcodes, so Capture can take a
    // frame.
    EXPECT_FALSE(sheet->scanner()->readsBarcodes());
    EXPECT_TRUE(button("capture")->isEnabled());
    state().setQueryText(u"kept"_s);

    // Ctrl+Return captures: the sheet reads text, with Capture disabled, until a frame arrives.
    key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(state().isReadingText());
    EXPECT_FALSE(button("capture")->isEnabled());
    // An empty payload delivers a frame with no barcode, which the capture then reads.
    camera.frame(*sheet->scanner(), QString());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !state().isReadingText(); }, 5000));
    EXPECT_EQ(services->frames.load(), 1);
    // One frame read and one chime for the capture.
    EXPECT_EQ(chimes, 1);
    EXPECT_EQ(state().recognized(), (RecognizedText { { u"Blue Note"_s }, {} }));
    // No catalog number: the query stays as it was.
    EXPECT_EQ(state().queryText(), u"kept"_s);

    // Without a running camera there is no picture to read.
    sheet->scanner()->stop();
    // With the scanner stopped, a capture fails at once with a message and clears the reading
    // flag.
    sheet->captureText();
    EXPECT_EQ(state().status(),
        AddRecordState::Status::failure(
            u"The camera didn't deliver a picture. Try again, or choose another camera."_s, false));
    EXPECT_FALSE(state().isReadingText());
}

TEST_F(AddRecordSheetTest, ManualModeAndSwitchingModes)
{
    // Manual mode starts in the editing phase, with the mode picker showing and no Back button.
    open(AddMode::manual);
    EXPECT_EQ(state().phase(), Phase::editing);
    EXPECT_TRUE(shown("modePicker"));
    EXPECT_FALSE(shown("editingBackButton"));
    // The doubled ampersand is how a button shows a literal & instead of marking a shortcut.
    EXPECT_EQ(button("addNextButton")->text(), u"Add && New"_s);
    EXPECT_FALSE(button("addButton")->isEnabled());
    EXPECT_FALSE(button("addNextButton")->isEnabled());
    // The camera is not opened outside the scan mode.
    EXPECT_TRUE(camera.cameras->configured.isEmpty());

    // A title of only a space keeps Add disabled; the x appended after it enables it.
    type(find("titleField"), u" "_s);
    EXPECT_FALSE(button("addButton")->isEnabled());
    type(find("titleField"), u"x"_s);
    EXPECT_TRUE(button("addButton")->isEnabled());

    // Going to search and back to manual keeps the form as typed, leading space and all.
    find<QToolButton>("modeSearch")->click();
    EXPECT_EQ(state().phase(), Phase::lookup);
    EXPECT_TRUE(shown("searchPane"));
    find<QToolButton>("modeManual")->click();
    EXPECT_EQ(state().phase(), Phase::editing);
    EXPECT_EQ(find<QLineEdit>("titleField")->text(), u" x"_s);
}

TEST_F(AddRecordSheetTest, ARecordWithAYearThatIsNoReleaseYearIsNotAdded)
{
    open(AddMode::manual);
    type(find("titleField"), u"Harvest"_s);
    // A two-digit year is flagged as a problem and blocks both add buttons and Return.
    type(find("yearField"), u"72"_s);
    EXPECT_TRUE(shown("yearProblem"));
    EXPECT_FALSE(button("addButton")->isEnabled());
    EXPECT_FALSE(button("addNextButton")->isEnabled());
    key(Qt::Key_Return);
    EXPECT_TRUE(added.isEmpty());
    EXPECT_TRUE(context.records().isEmpty());

    // Home puts the cursor before "72", so typing "19" gives 1972, the year that is saved.
    QTest::keyClick(find("yearField"), Qt::Key_Home);
    type(find("yearField"), u"19"_s);
    EXPECT_FALSE(shown("yearProblem"));
    ASSERT_TRUE(button("addButton")->isEnabled());
    key(Qt::Key_Return);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(context.record(added.first())->year(), 1972);
}

TEST_F(AddRecordSheetTest, EachPhaseStartsInItsFirstFieldWithTheFormAtTheTop)
{
    // Manual mode: typing goes into the title at once, and a space is a space.
    open(AddMode::manual);
    EXPECT_EQ(QApplication::focusWidget(), find("titleField"));
    // Space types into the focused title rather than pressing a button, and the sheet stays open.
    key(Qt::Key_Space);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(state().draft().title, u" "_s);
    key(Qt::Key_A);
    // A click on Add & New leaves the focus for typing, in the fresh form's title.
    QTest::mouseClick(button("addNextButton"), Qt::LeftButton);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), find("titleField"));
    // These buttons take focus only by Tab, so a mouse click on them leaves the focus where typing
    // goes.
    for (const char *name :
        { "cancelButton", "resultsBackButton", "enterManuallyButton", "editingBackButton",
            "addNextButton" })
        EXPECT_EQ(button(name)->focusPolicy(), Qt::TabFocus) << name;

    services->onSearch = [](const ReleaseQuery &) {
        return QList { candidate(u"1"_s, u"One"_s), candidate(u"2"_s, u"Two"_s) };
    };
    open(AddMode::search);
    EXPECT_EQ(QApplication::focusWidget(), find("searchField"));
    type(find("searchField"), u"one"_s);
    key(Qt::Key_Return);
    waitIdle();
    ASSERT_EQ(state().phase(), Phase::results);
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return state().phase() == Phase::editing; }, 5000));
    EXPECT_EQ(QApplication::focusWidget(), find("titleField"));
    auto *form = sheet->findChild<RecordEditorForm *>();
    ASSERT_NE(form, nullptr);
    // Scrolled down with the focus in the notes, to check that the next form starts over at its
    // top.
    form->verticalScrollBar()->setValue(form->verticalScrollBar()->maximum());
    ASSERT_GT(form->verticalScrollBar()->value(), 0);
    find("notesEditor")->setFocus();

    // Add & Search Next: the next search starts in the search field, the next form at its top.
    key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(state().phase(), Phase::lookup);
    EXPECT_EQ(QApplication::focusWidget(), find("searchField"));
    type(find("searchField"), u"two"_s);
    key(Qt::Key_Return);
    waitIdle();
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return state().phase() == Phase::editing; }, 5000));
    // The reused form was scrolled back to its top.
    EXPECT_EQ(form->verticalScrollBar()->value(), 0);
    EXPECT_EQ(QApplication::focusWidget(), find("titleField"));

    // Enter Manually from the results: the title, not whatever field follows the list.
    button("editingBackButton")->click();
    ASSERT_EQ(state().phase(), Phase::results);
    QTest::mouseClick(button("enterManuallyButton"), Qt::LeftButton);
    ASSERT_EQ(state().phase(), Phase::editing);
    EXPECT_EQ(QApplication::focusWidget(), find("titleField"));
}

TEST_F(AddRecordSheetTest, CarryOverToTheNextRecord)
{
    services->onSearch = [](const ReleaseQuery &) { return QList { candidate(u"1"_s, u"One"_s) }; };
    open(AddMode::search);
    state().setQueryText(u"one"_s);
    sheet->searchText();
    waitIdle();
    sheet->choose(state().candidates().first());
    ASSERT_TRUE(QTest::qWaitFor([this] { return state().phase() == Phase::editing; }, 5000));
    type(find("locationField"), u"Shelf 3"_s);
    // setCurrentIndex alone does not emit activated, so the test emits it as a user's pick would.
    find<QComboBox>("mediaConditionPicker")->setCurrentIndex(2);
    emit find<QComboBox>("mediaConditionPicker")->activated(2);

    // Ctrl+Return adds once and starts over.
    key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(context.record(added.first())->location(), u"Shelf 3"_s);
    EXPECT_EQ(state().phase(), Phase::lookup);
    // The add starts over: query and location are cleared from the new draft, and the counter
    // reads 1.
    EXPECT_EQ(state().queryText(), QString());
    EXPECT_EQ(state().draft().location, QString());
    EXPECT_TRUE(shown("addedCount"));
    EXPECT_EQ(find<QLabel>("addedCount")->text(), u"1 added"_s);
    EXPECT_TRUE(shown("addedIcon"));
    // The counter's icon has a picture, not an empty pixmap.
    EXPECT_FALSE(find<QLabel>("addedIcon")->pixmap().isNull());

    // The next chosen release gets the location and grade; its own values stay.
    services->onDetails = [](const ReleaseCandidate &c) {
        // The next release arrives with a sleeve grade of its own.
        RecordDraft draft = draftFromCandidate(c);
        draft.sleeveCondition = Grading::good;
        return draft;
    };
    state().setQueryText(u"one"_s);
    sheet->searchText();
    waitIdle();
    sheet->choose(state().candidates().first());
    ASSERT_TRUE(QTest::qWaitFor([this] { return state().phase() == Phase::editing; }, 5000));
    // Carried values fill only empty fields: the location and media grade come over, index 2
    // reading back as nearMint, while the release's sleeve grade stays.
    EXPECT_EQ(state().draft().location, u"Shelf 3"_s);
    EXPECT_EQ(state().draft().mediaCondition, Grading::nearMint);
    EXPECT_EQ(state().draft().sleeveCondition, Grading::good);

    key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(added.size(), 2);

    // Manual mode: the fresh form carries the last record's values at once.
    find<QToolButton>("modeManual")->click();
    ASSERT_EQ(state().phase(), Phase::editing);
    type(find("titleField"), u"By hand"_s);
    type(find("locationField"), u"Crate"_s);
    key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(added.size(), 3);
    // In manual mode the sheet stays in editing after the add, with the title cleared and the
    // location carried into the form.
    EXPECT_EQ(state().phase(), Phase::editing);
    EXPECT_EQ(state().draft().title, QString());
    EXPECT_EQ(state().draft().location, u"Crate"_s);
    EXPECT_EQ(find<QLineEdit>("locationField")->text(), u"Crate"_s);
    EXPECT_EQ(find<QLabel>("addedCount")->text(), u"3 added"_s);
}

TEST_F(AddRecordSheetTest, DuplicateWarningAndOwnedBadge)
{
    // Stored: A with Discogs 11 and a barcode with two leading zeros, B with Discogs 11 only, C
    // with the barcode without the zeros, D with neither.
    store(u"A"_s, 11, u"0075678123451"_s);
    store(u"B"_s, 11);
    store(u"C"_s, std::nullopt, u"75678123451"_s);
    store(u"D"_s, std::nullopt);
    services->onSearch = [](const ReleaseQuery &) {
        ReleaseCandidate first = candidate(u"11"_s, u"Owned"_s);
        first.year = 1959;
        first.country = u"US"_s;
        first.format = u"Vinyl, LP, Album, Mono"_s;
        first.label = u"Columbia"_s;
        first.catalogNumber = u"CL 1355"_s;
        // The third candidate has id 11 from MusicBrainz, so it matches no Discogs record.
        return QList { first, candidate(u"99"_s, u"New"_s),
            candidate(u"11"_s, u"Other service"_s, MetadataSource::musicBrainz) };
    };
    open(AddMode::search);
    state().setQueryText(u"x"_s);
    sheet->searchText();
    waitIdle();
    auto *list = find<QListWidget>("candidateList");
    ASSERT_EQ(list->count(), 3);
    auto *pane = sheet->findChild<AddRecordResultsPane *>();
    // Only the first row is owned: same source and id as A and B.
    EXPECT_TRUE(pane->isOwned(0));
    EXPECT_FALSE(pane->isOwned(1));
    EXPECT_FALSE(pane->isOwned(2));
    // The rows paint without trouble, badge and all.
    EXPECT_FALSE(list->grab().isNull());

    RecordDraft draft;
    draft.title = u"T"_s;
    state().setDraft(draft);
    EXPECT_EQ(sheet->duplicateWarning(), std::nullopt);
    draft.barcode = u"75678123451"_s;
    state().setDraft(draft);
    // Barcode alone: A and C match, the leading zeros aside, so two copies.
    EXPECT_EQ(sheet->duplicateWarning(), u"You already have 2 copies of this release."_s);
    draft.barcode.clear();
    draft.discogsReleaseID = 99;
    state().setDraft(draft);
    // Discogs 99 matches nothing until E is stored with it; then the single-copy message shows.
    EXPECT_EQ(sheet->duplicateWarning(), std::nullopt);
    store(u"E"_s, 99);
    EXPECT_EQ(sheet->duplicateWarning(),
        u"You already have this release in your collection. Adding it again creates a second copy."_s);
    draft.discogsReleaseID = 11;
    draft.barcode = u"75678123451"_s;
    state().setDraft(draft);
    // Discogs 11 and the barcode: A, B and C, each counted once though A matches both ways.
    EXPECT_EQ(sheet->duplicateWarning(), u"You already have 3 copies of this release."_s);
}

TEST_F(AddRecordSheetTest, DoubleClickChoosesAndNoSelectionChoosesNothing)
{
    services->onSearch = [](const ReleaseQuery &) {
        return QList { candidate(u"1"_s, u"First"_s), candidate(u"2"_s, u"Second"_s) };
    };
    open(AddMode::search);
    state().setQueryText(u"x"_s);
    sheet->searchText();
    waitIdle();
    ASSERT_EQ(state().phase(), Phase::results);

    // With no selection, Use Release is disabled and Return stays on the results.
    state().setSelectedCandidate(std::nullopt);
    EXPECT_FALSE(button("useReleaseButton")->isEnabled());
    key(Qt::Key_Return);
    EXPECT_EQ(state().phase(), Phase::results);

    auto *list = find<QListWidget>("candidateList");
    const QRect second = list->visualItemRect(list->item(1));
    // One click selects the second row without choosing it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(state().selectedCandidate(), u"discogs:2"_s);
    EXPECT_EQ(state().phase(), Phase::results);
    // A double click there chooses it and fetches its details.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_TRUE(QTest::qWaitFor([this] { return state().phase() == Phase::editing; }, 5000));
    EXPECT_EQ(services->calls(services->detailRequests), QStringList { u"discogs:2"_s });
}

TEST_F(AddRecordSheetTest, DetailsThatCannotBeFetchedFallBackToTheCandidate)
{
    services->onLookup = [](const QString &) {
        ReleaseCandidate c = candidate(u"3"_s, u"Fallback"_s);
        // The candidate names a cover, so the fake's attachCover fills the draft's cover bytes.
        c.coverURL = QUrl(u"https://example.org/c.jpg"_s);
        return QList { c };
    };
    // Details fail with an HTTP 500; the sheet builds the draft from the candidate instead, and
    // quietly, as the idle status shows.
    services->onDetails = [](const ReleaseCandidate &) -> RecordDraft { throw LookupError::http(500); };
    open(AddMode::scan);
    sheet->lookUpBarcode(u"036000291452"_s);
    waitIdle();
    sheet->choose(state().candidates().first());
    ASSERT_TRUE(QTest::qWaitFor([this] { return state().phase() == Phase::editing; }, 5000));
    EXPECT_EQ(state().draft().title, u"Fallback"_s);
    EXPECT_EQ(state().draft().coverImageData, QByteArray("cover"));
    // The draft takes the barcode that was looked up.
    EXPECT_EQ(state().draft().barcode, u"036000291452"_s);
    EXPECT_EQ(state().status().kind, Kind::idle);
    // Back returns to the candidates, and Enter Manually keeps the barcode.
    button("editingBackButton")->click();
    EXPECT_EQ(state().phase(), Phase::results);
    button("enterManuallyButton")->click();
    EXPECT_EQ(state().mode(), AddMode::manual);
    EXPECT_EQ(state().phase(), Phase::editing);
    EXPECT_EQ(state().draft().barcode, u"036000291452"_s);
    EXPECT_EQ(state().draft().title, QString());
}

TEST_F(AddRecordSheetTest, ANewLookupOrClosingDropsTheRunningOne)
{
    services->onLookup = [](const QString &) { return QList { candidate(u"1"_s, u"Late"_s) }; };
    services->onSearch = [](const ReleaseQuery &) { return QList { candidate(u"2"_s, u"Searched"_s) }; };
    // Held, so the barcode lookup is still waiting when the mode changes.
    services->hold();
    open(AddMode::scan);
    sheet->lookUpBarcode(u"036000291452"_s);
    // Switching to search drops the waiting lookup and clears its working status.
    find<QToolButton>("modeSearch")->click();
    EXPECT_EQ(state().status().kind, Kind::idle);
    state().setQueryText(u"searched"_s);
    sheet->searchText();
    // Both held calls are released; only the search's candidate may land.
    services->open();
    waitIdle();
    settle();
    ASSERT_EQ(state().candidates().size(), 1);
    EXPECT_EQ(state().candidates().first().title, u"Searched"_s);

    // Closed while a lookup waits: nothing arrives afterwards.
    button("resultsBackButton")->click();
    services->hold();
    state().setQueryText(u"again"_s);
    sheet->searchText();
    ASSERT_TRUE(QTest::qWaitFor([this] { return services->calls(services->searches).size() == 2; }, 5000));
    // Cancel hides the sheet and stops the waiting search.
    button("cancelButton")->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([this] { return services->sawStop.load(); }, 5000));
    services->open();
    QTest::qWait(50);
    // After the gate opens the sheet stays in the lookup phase with no candidates, and its camera
    // stays off.
    EXPECT_EQ(state().phase(), Phase::lookup);
    EXPECT_TRUE(state().candidates().isEmpty());
    EXPECT_FALSE(sheet->scanner()->isRunning());
}

TEST_F(AddRecordSheetTest, AFailedSaveIsShownAndNothingIsAdded)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"lib.store"_s);
    // A file-backed store, so another SQLite connection can lock it.
    ModelContext fileContext(path);
    open(AddMode::manual, {}, {}, &fileContext);
    type(find("titleField"), u"Kept"_s);
    {
        // Another connection holds the write lock, so the save fails.
        SQLite::Database peer(path.toStdString(), SQLite::OPEN_READWRITE);
        // An exclusive transaction on a peer connection makes the sheet's write fail until the
        // rollback.
        peer.exec("BEGIN EXCLUSIVE");
        button("addButton")->click();
        peer.exec("ROLLBACK");
    }
    EXPECT_TRUE(added.isEmpty());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(shown("saveFailure"));
    EXPECT_TRUE(fileContext.records().isEmpty());
    // The failed add leaves the count at 0 and the draft intact for another try.
    EXPECT_EQ(state().addedCount(), 0);
    EXPECT_EQ(state().draft().title, u"Kept"_s);

    // With the lock gone, the same click saves.
    button("addButton")->click();
    EXPECT_EQ(added.size(), 1);
    EXPECT_EQ(fileContext.records().size(), 1);
    // The sheet points at fileContext, so it is destroyed before fileContext leaves scope.
    sheet.reset();
}

TEST_F(AddRecordSheetTest, BarcodesReadFromImages)
{
    // Codes found in the image, status and lookups expected: only one code per image is looked up,
    // 12345 is passed over for the next code, and a lone 1234 is reported as too short.
    const struct
    {
        QStringList codes;
        AddRecordState::Status status;
        QStringList lookups;
    } cases[] = {
        { {}, AddRecordState::Status::info(u"No barcode found in that image."_s), {} },
        { { u"12345"_s, u"4006381333931"_s, u"036000291452"_s },
            AddRecordState::Status::info(u"No releases found for barcode 4006381333931."_s),
            { u"4006381333931"_s } },
        { { u"7612345"_s, u"7612346"_s },
            AddRecordState::Status::info(u"No releases found for barcode 7612345."_s), { u"7612345"_s } },
        { { u"1234"_s },
            AddRecordState::Status::info(u"The code in that image, 1234, is too short to look up."_s),
            {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.codes.join(u',').toStdString());
        // The lookups list outlives each sheet, so it is cleared for each case.
        services->lookups.clear();
        services->onScanImage = [codes = c.codes](const QString &) { return codes; };
        open(AddMode::scan);
        sheet->scanImage(u"/photos/back.jpg"_s);
        EXPECT_EQ(state().status(), AddRecordState::Status::working(u"Reading barcode from image…"_s));
        ASSERT_TRUE(QTest::qWaitFor([&] { return state().status() == c.status; }, 5000));
        EXPECT_EQ(services->calls(services->lookups), c.lookups);
        // Look Up is enabled afterwards unless no usable code was found.
        EXPECT_TRUE(button("lookUpButton")->isEnabled() || c.codes.isEmpty()
            || c.codes == QStringList { u"1234"_s });
    }

    // A reader error becomes a failure status carrying its message after a fixed prefix.
    services->onScanImage = [](const QString &) -> QStringList { throw Error(u"Not an image."_s); };
    open(AddMode::scan);
    sheet->scanImage(u"/photos/back.jpg"_s);
    ASSERT_TRUE(QTest::qWaitFor([this] { return state().status().kind == Kind::failure; }, 5000));
    EXPECT_EQ(state().status().message, u"Couldn't read that image: Not an image."_s);
}

TEST_F(AddRecordSheetTest, TextReadFromAnImageOffersTokens)
{
    // Lines as read, then catalog numbers; the last line is the catalog number spelled with a
    // dash.
    services->onRecognizeFile = [](const QString &) {
        return RecognizedText { { u"SD 1361"_s, u"John Coltrane"_s, u"Giant Steps"_s, u"SD-1361"_s },
            { u"SD 1361"_s } };
    };
    services->onSearch = [](const ReleaseQuery &) { return QList<ReleaseCandidate>(); };
    open(AddMode::scan, { { u"VORLA_NO_CAMERA"_s, u"1"_s } }, {});
    // A stale status, to check that switching to text reading clears it.
    state().setStatus(AddRecordState::Status::info(u"old"_s));
    find<QToolButton>("targetText")->click();
    EXPECT_EQ(state().scanTarget(), AddRecordState::ScanTarget::text);
    EXPECT_EQ(state().status().kind, Kind::idle);
    EXPECT_TRUE(shown("textReadingPanel"));
    EXPECT_TRUE(shown("captureInstruction"));
    EXPECT_TRUE(shown("searchButton"));
    EXPECT_FALSE(shown("lookUpButton"));
    EXPECT_TRUE(shown("capture"));
    // Capture stays disabled because no camera runs.
    EXPECT_FALSE(button("capture")->isEnabled());
    EXPECT_EQ(find<QLabel>("scanHint")->text(), u"Hold the spine or label inside the frame, then Capture"_s);

    state().setQueryText(u"typed"_s);
    // With the text target, an image file is recognized as text instead of scanned for a barcode.
    sheet->scanImage(u"/photos/spine.jpg"_s);
    EXPECT_TRUE(state().isReadingText());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !state().isReadingText(); }, 5000));
    settle();
    EXPECT_EQ(chimes, 1);
    // The read catalog number replaces the typed query.
    EXPECT_EQ(state().queryText(), u"SD 1361"_s);
    QList<QPushButton *> catalog, lines;
    for (QPushButton *b : sheet->findChildren<QPushButton *>()) {
        if (b->objectName() == u"catalogToken")
            catalog.append(b);
        else if (b->objectName() == u"lineToken")
            lines.append(b);
    }
    ASSERT_EQ(catalog.size(), 1);
    // Two line tokens from four lines: the catalog number and its dashed spelling are left out.
    ASSERT_EQ(lines.size(), 2);
    // A line token appends its line after a space; the catalog token then sets the query to the
    // number alone.
    lines.at(0)->click();
    EXPECT_EQ(state().queryText(), u"SD 1361 John Coltrane"_s);
    catalog.at(0)->click();
    EXPECT_EQ(state().queryText(), u"SD 1361"_s);
    state().setQueryText(QString());
    // On an empty query a line token gives just its line.
    lines.at(1)->click();
    EXPECT_EQ(state().queryText(), u"Giant Steps"_s);

    // Return in the query field runs the search once.
    EXPECT_EQ(QApplication::focusWidget(), find("textQueryField"));
    key(Qt::Key_Return);
    waitIdle();
    EXPECT_EQ(services->calls(services->searches), QStringList { u"Giant Steps"_s });

    // Switching back clears the reading.
    find<QToolButton>("targetBarcode")->click();
    EXPECT_FALSE(state().recognized().has_value());
}

TEST_F(AddRecordSheetTest, ALongReadLineEndsInAnEllipsisWithTheWholeLineAsTooltip)
{
    const QString longLine = u"The Orchestra of the Northern Lights and Friends Play the Great Standards of 1959"_s;
    services->onRecognizeFile = [longLine](const QString &) {
        return RecognizedText { { longLine, u"Simon & Garfunkel"_s }, {} };
    };
    open(AddMode::scan, { { u"VORLA_NO_CAMERA"_s, u"1"_s } }, {});
    find<QToolButton>("targetText")->click();
    sheet->scanImage(u"/photos/spine.jpg"_s);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !state().isReadingText(); }, 5000));
    settle();
    QList<QPushButton *> lines;
    for (QPushButton *b : sheet->findChildren<QPushButton *>(u"lineToken"_s))
        lines.append(b);
    ASSERT_EQ(lines.size(), 2);
    QPushButton *cut = lines.at(0);
    // Cut to fit 320 pixels: the text shown is a prefix of the line plus an ellipsis, while the
    // tooltip and accessible name give the whole line.
    EXPECT_LE(cut->sizeHint().width(), 320);
    EXPECT_TRUE(cut->text().endsWith(u'…')) << cut->text().toStdString();
    EXPECT_TRUE(longLine.startsWith(cut->text().chopped(1)));
    EXPECT_EQ(cut->toolTip(), longLine);
    EXPECT_EQ(cut->accessibleName(), longLine);
    // A short line shows whole; its ampersand is text, not a shortcut mark.
    EXPECT_EQ(lines.at(1)->text(), u"Simon && Garfunkel"_s);
    EXPECT_EQ(lines.at(1)->toolTip(), QString());
    state().setQueryText(QString());
    cut->click();
    // A click puts the whole line in the query, not the shortened text.
    EXPECT_EQ(state().queryText(), longLine);
}

TEST_F(AddRecordSheetTest, EveryLineOfTheSelectedCandidateIsInTheHighlightedTextColour)
{
    services->onSearch = [](const ReleaseQuery &) {
        ReleaseCandidate c = candidate(u"1"_s, u"Blue Train"_s);
        c.year = 1957;
        c.country = u"US"_s;
        c.format = u"Vinyl, LP, Album"_s;
        return QList { c };
    };
    open(AddMode::search);
    type(find("searchField"), u"coltrane"_s);
    key(Qt::Key_Return);
    waitIdle();
    auto *list = find<QListWidget>("candidateList");
    // A fixed palette, blue highlight with white text, so the check does not depend on the
    // platform style.
    QPalette palette = list->palette();
    palette.setColor(QPalette::Highlight, QColor(0, 80, 200));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    list->setPalette(palette);
    list->setCurrentRow(0);
    const QRect row = list->visualItemRect(list->item(0));
    const QImage image = list->viewport()->grab().toImage();
    // The artist and details lines, below the title, left of the label column.
    int whitest = 0;
    // Scans the row's lower half, from 80 pixels in to the middle. The minimum of red, green and
    // blue is high only for light grey or white: the blue highlight scores 0, so reaching 240
    // means light text was drawn.
    for (int y = row.center().y(); y < row.bottom() - 2; ++y) {
        for (int x = row.left() + 80; x < row.center().x(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            whitest = std::max(whitest, std::min({ pixel.red(), pixel.green(), pixel.blue() }));
        }
    }
    EXPECT_GE(whitest, 240);
}

TEST_F(AddRecordSheetTest, APastedPictureIsReadLikeAChosenPhoto)
{
    QString read;
    services->onScanImage = [&read](const QString &path) {
        read = path;
        // The saved file holds the pasted picture at its own size.
        EXPECT_TRUE(QImage(path).size() == QSize(40, 30));
        return QStringList();
    };
    open(AddMode::scan, { { u"VORLA_NO_CAMERA"_s, u"1"_s } }, {});
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // With a picture on the clipboard, Ctrl+V in the barcode field reads it as an image instead of
    // pasting text.
    QApplication::clipboard()->setImage(picture);
    QLineEdit *field = sheet->findChild<AddRecordCameraPane *>()->barcodeField();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([this] { return state().status().kind == Kind::info; }, 5000));
    EXPECT_EQ(state().status().message, u"No barcode found in that image."_s);
    // The picture passed through a temporary file whose path contains vorla-pasted.
    EXPECT_TRUE(read.contains(u"vorla-pasted"_s));
    // The picture's file is gone once read.
    EXPECT_FALSE(QFile::exists(read));
    EXPECT_EQ(field->text(), QString());
    // Cleared so the picture does not reach later tests.
    QApplication::clipboard()->clear();
}

namespace {

// Image data another program offers, as Qt hands it over: it claims a picture as well, which it
// decodes from its encoded data with whatever decoder that data calls for.
class ForeignImageData : public QMimeData
{
public:
    // Adds Qt's image type to the stored formats, so a paste sees a picture on offer.
    QStringList formats() const override
    {
        return QMimeData::formats() << u"application/x-qt-image"_s;
    }
    bool hasFormat(const QString &type) const override
    {
        return type == u"application/x-qt-image" || QMimeData::hasFormat(type);
    }

protected:
    // For that type, decodes the first stored image/ format with QImage::fromData, so asking for
    // the picture runs a decoder; other types come from the stored data, and an empty variant is
    // returned when no image format is stored.
    QVariant retrieveData(const QString &type, QMetaType metaType) const override
    {
        if (type != u"application/x-qt-image")
            return QMimeData::retrieveData(type, metaType);
        for (const QString &format : QMimeData::formats()) {
            if (format.startsWith(u"image/"))
                return QImage::fromData(data(format));
        }
        return {};
    }
};

} // namespace

// Pasted image data is decoded only in a format that is read: an SVG another program offers is
// never handed to Qt's SVG decoder, which would open the device its link names and never return.
TEST_F(AddRecordSheetTest, PastedImageDataIsReadOnlyInAFormatThatIsRead)
{
    const Watchdog watchdog("pasting an SVG that shows /dev/ptmx");
    QStringList read;
    services->onScanImage = [&read](const QString &path) {
        read.append(path);
        EXPECT_EQ(QImage(path).size(), QSize(40, 30));
        return QStringList();
    };
    open(AddMode::scan, { { u"VORLA_NO_CAMERA"_s, u"1"_s } }, {});
    QLineEdit *field = sheet->findChild<AddRecordCameraPane *>()->barcodeField();
    field->setFocus();

    // The clipboard takes ownership of the data set on it.
    auto *svg = new ForeignImageData;
    svg->setData(u"image/svg+xml"_s, svgShowing(u"/dev/ptmx"_s));
    QApplication::clipboard()->setMimeData(svg);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    // Refused with its cause, never silently.
    ASSERT_TRUE(QTest::qWaitFor([this] { return state().status().kind == Kind::failure; }, 5000));
    EXPECT_TRUE(state().status().message.contains(u"doesn\u2019t read SVG images"_s))
        << state().status().message.toStdString();
    // The SVG never reached the barcode reader.
    EXPECT_TRUE(read.isEmpty());

    // Damaged data in a format that is read says so too.
    auto *cut = new ForeignImageData;
    // Only the first 40 bytes of a PNG: a format that is read, but damaged.
    cut->setData(u"image/png"_s, encodedImage(40, 30).left(40));
    QApplication::clipboard()->setMimeData(cut);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    // Also excludes the SVG message, so the earlier failure, still showing, does not satisfy the
    // wait.
    ASSERT_TRUE(QTest::qWaitFor([this] {
        return state().status().kind == Kind::failure
            && !state().status().message.contains(u"SVG"_s);
    }, 5000));
    EXPECT_TRUE(state().status().message.startsWith(u"Couldn't read that image: "_s))
        << state().status().message.toStdString();
    EXPECT_TRUE(read.isEmpty());

    auto *png = new ForeignImageData;
    png->setData(u"image/png"_s, encodedImage(40, 30));
    QApplication::clipboard()->setMimeData(png);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([this] { return state().status().kind == Kind::info; }, 5000));
    // A whole PNG is read and handed to the reader once.
    EXPECT_EQ(read.size(), 1);
    QApplication::clipboard()->clear();
}

TEST_F(AddRecordSheetTest, StagingVariablesActOnlyInTheirMode)
{
    services->onRecognizeFile = [](const QString &) { return RecognizedText { { u"CL 1355"_s }, { u"CL 1355"_s } }; };
    // Both staging variables together, plus no camera, given first to a search sheet and then to a
    // scan sheet.
    const QHash<QString, QString> staged { { u"VORLA_SNAPSHOT_QUERY"_s, u"kind of blue"_s },
        { u"VORLA_SNAPSHOT_READ_TEXT"_s, u"/photos/label.jpg"_s }, { u"VORLA_NO_CAMERA"_s, u"1"_s } };

    open(AddMode::search, staged, {});
    ASSERT_TRUE(QTest::qWaitFor([this] { return services->calls(services->searches).size() == 1; }, 5000));
    EXPECT_EQ(services->calls(services->searches), QStringList { u"kind of blue"_s });
    EXPECT_EQ(state().queryText(), u"kind of blue"_s);
    // In search mode the query is searched and the text-reading variable is ignored.
    EXPECT_TRUE(services->calls(services->images).isEmpty());
    EXPECT_EQ(state().scanTarget(), AddRecordState::ScanTarget::barcode);

    open(AddMode::scan, staged, {});
    ASSERT_TRUE(QTest::qWaitFor([this] { return state().recognized().has_value(); }, 5000));
    // In scan mode the target switches to text, the file is read and its catalog number goes into
    // the query.
    EXPECT_EQ(state().scanTarget(), AddRecordState::ScanTarget::text);
    EXPECT_EQ(services->calls(services->images), QStringList { u"/photos/label.jpg"_s });
    EXPECT_EQ(state().queryText(), u"CL 1355"_s);
    // Still the one search from before: the scan sheet started none.
    EXPECT_EQ(services->calls(services->searches).size(), 1);
}

TEST(AddRecordCameraPane, OtherLinesLeaveOutCatalogNumbersAndStopAtSixteen)
{
    RecognizedText text;
    text.catalogNumbers = { u"ABC 123"_s };
    // Two other spellings of the catalog number, then a line to keep, then twenty more lines.
    text.lines = { u"ABC-123"_s, u"abc123"_s, u"Side One"_s };
    for (int i = 0; i < 20; ++i)
        text.lines.append(u"line %1"_s.arg(i));
    const QStringList other = AddRecordCameraPane::otherLines(text);
    ASSERT_EQ(other.size(), 16);
    EXPECT_EQ(other.first(), u"Side One"_s);
    EXPECT_EQ(other.last(), u"line 14"_s);
}

TEST(AddRecordResultsPane, DetailsLine)
{
    // Year, country and format, trimmed, with empty parts left out and the rest joined by a middle
    // dot; with nothing at all the line is empty.
    const struct
    {
        std::optional<qint64> year;
        const char *country;
        const char *format;
        const char *expected;
    } cases[] = {
        { 1959, "\t", "Vinyl, LP ", "1959 · Vinyl, LP" },
        { std::nullopt, " US ", "", "US" },
        { std::nullopt, "", "", "" },
        { 1972, "UK", "LP", "1972 · UK · LP" },
    };
    for (const auto &c : cases) {
        ReleaseCandidate candidate;
        candidate.year = c.year;
        candidate.country = QString::fromUtf8(c.country);
        candidate.format = QString::fromUtf8(c.format);
        EXPECT_EQ(AddRecordResultsPane::detailsLine(candidate), QString::fromUtf8(c.expected));
    }
}

TEST(AddRecordSearchPane, Note)
{
    // With neither flag set the note asks for a token; with both set it mentions the MusicBrainz
    // fallback.
    EXPECT_EQ(AddRecordSearchPane::note(false, false),
        u"Results come from Discogs. Add a Discogs token in Settings to see cover thumbnails in results."_s);
    EXPECT_EQ(AddRecordSearchPane::note(true, true),
        u"Results come from Discogs, falling back to MusicBrainz when Discogs has no match."_s);
}

TEST(AddRecordState, CarryOverFillsOnlyWhatIsEmpty)
{
    // Carries a location and a media grade; its sleeve grade is notGraded.
    const AddRecordState::CarryOver carry { u"Box 2"_s, Grading::veryGood, Grading::notGraded };
    RecordDraft draft;
    draft.sleeveCondition = Grading::fair;
    RecordDraft result = carry.applied(draft);
    EXPECT_EQ(result.location, u"Box 2"_s);
    EXPECT_EQ(result.mediaCondition, Grading::veryGood);
    // The draft's own sleeve grade stays, while its empty location and media grade are filled.
    EXPECT_EQ(result.sleeveCondition, Grading::fair);
    draft.location = u"Mine"_s;
    draft.mediaCondition = Grading::mint;
    result = carry.applied(draft);
    // Values set in the draft win over the carried ones.
    EXPECT_EQ(result.location, u"Mine"_s);
    EXPECT_EQ(result.mediaCondition, Grading::mint);
}

TEST_F(AddRecordSheetTest, EveryControlHasTheNameASightedUserReads)
{
    // Six pressings of two albums: the rows differ only in their details.
    services->onSearch = [](const ReleaseQuery &) {
        QList<ReleaseCandidate> found;
        // Three pressings of each title, differing in year, country, label or catalog number.
        const struct
        {
            const char *id, *title, *country, *label, *number;
            int year;
        } rows[] = {
            { "1", "Blue Train", "US", "Blue Note", "BLP 1577", 1957 },
            { "2", "Blue Train", "UK", "Blue Note", "BLP 1577", 1958 },
            { "3", "Blue Train", "US", "Blue Note", "BST 81577", 1966 },
            { "4", "Soultrane", "US", "Prestige", "PRLP 7142", 1958 },
            { "5", "Soultrane", "US", "Prestige", "PRST 7531", 1968 },
            { "6", "Soultrane", "Japan", "Prestige", "SMJ-6530", 1975 },
        };
        for (const auto &r : rows) {
            ReleaseCandidate c = candidate(QString::fromLatin1(r.id), QString::fromLatin1(r.title));
            c.year = r.year;
            c.country = QString::fromLatin1(r.country);
            c.format = u"Vinyl, LP, Album"_s;
            c.label = QString::fromLatin1(r.label);
            c.catalogNumber = QString::fromLatin1(r.number);
            found.append(c);
        }
        return found;
    };
    // Prints each screen's controls to standard output, checks that every control has a name and
    // no two list rows share one, and returns the controls.
    const auto check = [this](const char *screen) {
        SCOPED_TRACE(screen);
        const QList<AccessibleControl> controls = accessibleControls(sheet.get());
        std::cout << "-- " << screen << "\n" << listing(controls);
        QList<AccessibleControl> rows;
        for (const AccessibleControl &control : controls) {
            if (control.role == QAccessible::ListItem)
                rows.append(control);
        }
        expectNamedAndDistinct(controls, rows);
        return controls;
    };
    // The role of the control with that name, or "missing" when none has it.
    const auto roleOf = [](const QList<AccessibleControl> &controls, const QString &name) {
        for (const AccessibleControl &control : controls) {
            if (control.name == name)
                return roleName(control.role);
        }
        return QStringLiteral("missing");
    };

    open(AddMode::scan);
    QList<AccessibleControl> controls = check("scan");
    // The mode and scan-target segments read as radio buttons.
    for (const QString &segment : { u"Scan Barcode"_s, u"Search"_s, u"Enter Manually"_s, u"Barcode"_s })
        EXPECT_EQ(roleOf(controls, segment), u"RadioButton"_s) << segment.toStdString();
    EXPECT_EQ(roleOf(controls, u"Type a barcode, or use a USB barcode scanner"_s), u"EditableText"_s);
    EXPECT_EQ(find("modePicker")->accessibleName(), u"Add by"_s);
    // The row of scan targets is a group named by its hidden label.
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(find("scanTargetPicker"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::Grouping);
    EXPECT_EQ(read->text(QAccessible::Name), u"Read"_s);
    // The group's children in order: its two targets.
    QStringList targets;
    for (int i = 0; i < read->childCount(); ++i)
        targets.append(read->child(i)->text(QAccessible::Name));
    EXPECT_EQ(targets, (QStringList { u"Barcode"_s, u"Spine & Label Text"_s }));
    state().setScanTarget(AddRecordState::ScanTarget::text);
    controls = check("scan, text");
    EXPECT_EQ(roleOf(controls, u"Spine & Label Text"_s), u"RadioButton"_s);
    EXPECT_EQ(roleOf(controls, u"Catalog number, or artist - title"_s), u"EditableText"_s);

    open(AddMode::search);
    controls = check("search");
    EXPECT_EQ(roleOf(controls, u"Search Discogs by artist, title, or catalog number"_s),
        u"EditableText"_s);
    type(find("searchField"), u"coltrane"_s);
    key(Qt::Key_Return);
    waitIdle();
    ASSERT_EQ(state().phase(), Phase::results);
    // Each row name joins title, artist, year, country, format, label and catalog number, so
    // pressings of one title stay distinct.
    controls = check("results");
    QStringList rows;
    for (const AccessibleControl &control : controls) {
        if (control.role == QAccessible::ListItem)
            rows.append(control.name);
    }
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows.first(), u"Blue Train, Artist of Blue Train, 1957, US, Vinyl, LP, Album, Blue Note BLP 1577"_s);
    EXPECT_EQ(rows.last(), u"Soultrane, Artist of Soultrane, 1975, Japan, Vinyl, LP, Album, Prestige SMJ-6530"_s);

    sheet->choose(state().candidates().first());
    ASSERT_TRUE(QTest::qWaitFor([this] { return state().phase() == Phase::editing; }, 5000));
    controls = check("editing");
    // Pickers are named by the label that points at them, as spokenName reads them.
    EXPECT_EQ(roleOf(controls, u"Media condition"_s), u"ComboBox"_s);
    EXPECT_EQ(roleOf(controls, u"Sleeve condition"_s), u"ComboBox"_s);
}

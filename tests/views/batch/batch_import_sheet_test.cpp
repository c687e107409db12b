/*
 * Exercises the batch import sheet end to end, from splitting pasted or typed text into lines
 * through file loading, the 10,000-line cap, photo imports and the main window's commands that
 * open it. BatchText::split is the single rule for what counts as a line, and most tests check the
 * editor's footer, the match button and the matcher's queue against it. The BatchSheetTest fixture
 * supplies the sheet with its input and review panes, a matcher, a photo analyzer and a temporary
 * directory. The matcher outlives any one sheet, so whether a sheet shows the input or the review
 * depends on the items the matcher still holds.
 */
#include "views/batch/batch_sheet_fixture.h"

#include "app/app_state.h"
#include "app/commands/vorla_commands.h"
#include "views/batch/batch_text.h"
#include "views/main_window.h"

#include "fifo.h"
#include "test_support.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QWindow>

using namespace vorla;
using namespace vorla::test;
using Status = BatchItem::Status;

namespace {

QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST(BatchText, CountsLinesAtEveryLineBreakAndSetsAsideWhatCannotBeSearched)
{
    // Every case expects an empty skipped list; lines that are set aside are covered by the round
    // trip through the sheet below.
    const struct
    {
        const char *text;
        int nonBlank;
        QStringList queued;
        QStringList skipped;
    } cases[] = {
        { "", 0, {}, {} },
        { " \n\t\n\r\n", 0, {}, {} },
        { "\n  Ana Lua - Low Harbour \n\n", 1, { u8("Ana Lua - Low Harbour") }, {} },
        { "one\rtwo\u2028three\r\nfour\u2029five\x0bsix", 6,
            { u8("one"), u8("two"), u8("three"), u8("four"), u8("five"), u8("six") }, {} },
        { "1. Gulls\n\u2003-\u2003\n\u200b", 3, { u8("1. Gulls"), u8("-"), u8("\u200b") }, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const BatchText::Lines lines = BatchText::split(u8(c.text));
        EXPECT_EQ(lines.nonBlank, c.nonBlank);
        EXPECT_EQ(lines.queued, c.queued);
        EXPECT_EQ(lines.skipped, c.skipped);
    }
}

// A text of only blank lines counts 0 and disables the button. The label switches to the singular
// at exactly one ("1 line", "Match 1 Record").
TEST_F(BatchSheetTest, FooterCountsLinesAndOnlyLinesThatWillBeQueued)
{
    sheet();
    EXPECT_FALSE(sheet().isShowingReview());
    auto *editor = find<QPlainTextEdit>(&input(), "editor");
    EXPECT_EQ(editor->placeholderText(), u8("One record per line…"));
    auto *match = find<QPushButton>(&input(), "match");
    const struct
    {
        const char *text;
        const char *count;
        const char *button;
        bool enabled;
    } cases[] = {
        { "\n \n", "0 lines", "Match 0 Records", false },
        { "\n Gulls \n\n", "1 line", "Match 1 Record", true },
        { "Gulls\rTides", "2 lines", "Match 2 Records", true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        input().setText(u8(c.text));
        EXPECT_EQ(text(&input(), "lineCount"), u8(c.count));
        EXPECT_EQ(match->text(), u8(c.button));
        EXPECT_EQ(match->isEnabled(), c.enabled);
    }
}

// The editor and the matcher read the same lines: what the footer counts is what is queued.
TEST_F(BatchSheetTest, MatchQueuesExactlyTheLinesTheFooterCounts)
{
    // It mixes a tab-only line, a lone dash, a numbered line with an em space, a bare \r and a
    // zero-width space, so blank, queued and skipped lines all come up.
    const QString text = u8("Ana Lua - Low Harbour\n\t\n - \n1. \u2003ABC 1234\r\u200b\n");
    const BatchText::Lines lines = BatchText::split(text);
    matcher.enqueue(text);
    EXPECT_EQ(itemLines(), lines.queued);
    // Without clearing, the sheet's click below would add to the items queued here, and
    // itemLines() would hold both sets.
    matcher.clear();

    sheet();
    input().setText(text);
    EXPECT_EQ(buttonText(&input(), "match"), QStringLiteral("Match %1 Records").arg(lines.queued.size()));
    find<QPushButton>(&input(), "match")->click();
    EXPECT_EQ(itemLines(), lines.queued);
    // After matching, the editor keeps only the skipped lines, joined by \n, and the note shows
    // exactly when any were skipped.
    EXPECT_EQ(input().text(), lines.skipped.join(u'\n'));
    EXPECT_EQ(find<QWidget>(&input(), "note")->isVisibleTo(&input()), !lines.skipped.isEmpty());
    EXPECT_TRUE(sheet().isShowingReview());
    ASSERT_TRUE(waitUntilIdle());

    // Back to the input; Escape returns to the review with the list untouched.
    find<QAbstractButton>(&review(), "addMore")->click();
    EXPECT_FALSE(sheet().isShowingReview());
    // Once the matcher holds items, cancelling the input screen returns to the review instead of
    // closing, and the button's label says so.
    EXPECT_EQ(buttonText(&input(), "cancel"), u8("Back to Review"));
    sheet().reject();
    EXPECT_TRUE(sheet().isShowingReview());
    EXPECT_TRUE(sheet().isVisible());
    EXPECT_EQ(itemLines(), lines.queued);
}

// A plain Return only inserts a line break and queues nothing; matching needs the Control
// modifier.
TEST_F(BatchSheetTest, ReturnStartsALineAndControlReturnMatches)
{
    sheet().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet()));
    auto *editor = find<QPlainTextEdit>(&input(), "editor");
    editor->setFocus();
    QTest::keyClicks(editor, u8("Gulls"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, u8("Tides"));
    EXPECT_EQ(input().text(), u8("Gulls\nTides"));
    EXPECT_TRUE(matcher.items().isEmpty());
    EXPECT_FALSE(sheet().isShowingReview());
    EXPECT_EQ(
        find<QWidget>(&input(), "match")->toolTip(), u8("Search for the lines (Ctrl+Return)"));

    // The shortcut presses the button, which clicks when it springs back.
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    // The click lands when the button's press animation ends, not during keyClick, so the test
    // waits for the review.
    ASSERT_TRUE(QTest::qWaitFor([this] { return sheet().isShowingReview(); }));
    EXPECT_EQ(itemLines(), (QStringList { u8("Gulls"), u8("Tides") }));
    EXPECT_TRUE(sheet().isShowingReview());
    ASSERT_TRUE(waitUntilIdle());
}

// Unlike reject(), which returns to the review when work is pending (as above), a close from the
// window system closes the sheet, emits rejected once and keeps the matcher's items.
TEST_F(BatchSheetTest, TheWindowsCloseOnTheInputScreenClosesItWithWorkPending)
{
    matcher.setItems({ item("Gulls", BatchItem::Status::matched()) });
    QSignalSpy rejected(&sheet(), &QDialog::rejected);
    find<QAbstractButton>(&review(), "addMore")->click();
    ASSERT_FALSE(sheet().isShowingReview());
    ASSERT_NE(sheet().windowHandle(), nullptr);
    // As the title bar's close button does: through the window system.
    sheet().windowHandle()->close();
    // The close arrives as an event, so it is delivered before the sheet's state is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet().isVisible());
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_EQ(itemLines(), QStringList { u8("Gulls") });
}

// With no items queued, the cancel button keeps its plain label and closes the sheet outright.
TEST_F(BatchSheetTest, EscapeWithoutWorkClosesTheSheet)
{
    sheet();
    EXPECT_EQ(buttonText(&input(), "cancel"), u8("Cancel"));
    find<QAbstractButton>(&input(), "cancel")->click();
    EXPECT_FALSE(sheet().isVisible());
}

TEST_F(BatchSheetTest, TextFilesAreAppendedOnALineOfTheirOwn)
{
    const QString path = dir.filePath(u8("list.txt"));
    // The file starts with a UTF-8 byte order mark and uses CRLF, with one empty and one
    // whitespace-only line.
    writeFile(path, "\xef\xbb\xbfGulls - Ferries\r\n\r\n  \nTides\n");
    sheet();
    input().setText(u8("Ana Lua"));
    EXPECT_TRUE(appendTextFile(path));
    // Blank lines are left out; the file's line ends become the editor's.
    EXPECT_EQ(input().text(), u8("Ana Lua\nGulls - Ferries\nTides\n"));
    EXPECT_EQ(text(&input(), "lineCount"), u8("3 lines"));
    EXPECT_TRUE(appendTextFile(path));
    EXPECT_EQ(input().text(), u8("Ana Lua\nGulls - Ferries\nTides\nGulls - Ferries\nTides\n"));
    EXPECT_EQ(text(&input(), "lineCount"), u8("5 lines"));
    // An empty editor takes the file's lines alone.
    input().setText(QString());
    EXPECT_TRUE(appendTextFile(path));
    EXPECT_EQ(input().text(), u8("Gulls - Ferries\nTides\n"));
}

TEST_F(BatchSheetTest, FilesThatAreNoListAreRefusedWithAMessage)
{
    const QString big = dir.filePath(u8("big.txt"));
    // One byte past kMaxTextFileBytes is enough to be refused as too large.
    writeFile(big, QByteArray(BatchImportSheet::kMaxTextFileBytes + 1, 'a'));
    const QString binary = dir.filePath(u8("cover.txt"));
    // The explicit length of 16 keeps the embedded NUL bytes of the PNG signature, which the
    // constructor would stop at without it.
    writeFile(binary, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    const QString latin1 = dir.filePath(u8("latin1.txt"));
    // Byte 0xF6 on its own is not valid UTF-8.
    writeFile(latin1, "Bj\xf6rk - Debut\n");
    const QString folder = dir.filePath(u8("Lists"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct
    {
        QString path;
        const char *message;
    } cases[] = {
        { big, "“big.txt” is larger than 8 MB" },
        { binary, "“cover.txt” is not a text file." },
        { latin1, "“latin1.txt” isn't UTF-8 text. Save it as UTF-8 and open it again." },
        { dir.filePath(u8("missing.txt")), "“missing.txt” could not be opened" },
        { folder, "“Lists” could not be opened" },
    };
    sheet();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        input().setText(u8("kept"));
        EXPECT_FALSE(appendTextFile(c.path));
        EXPECT_EQ(input().text(), u8("kept"));
        // The note is only checked by its start, and the full note is printed on failure.
        EXPECT_TRUE(text(&input(), "note").startsWith(u8(c.message))) << text(&input(), "note").toStdString();
    }
    const QString good = dir.filePath(u8("good.txt"));
    writeFile(good, "Tides\n");
    // A load that succeeds hides the note left by the last refusal.
    EXPECT_TRUE(appendTextFile(good));
    EXPECT_FALSE(find<QWidget>(&input(), "note")->isVisibleTo(&input()));
}

// "Open Text File…" on a FIFO: refused by its type, and the window never waits for it.
TEST_F(BatchSheetTest, AListFileThatIsAFifoIsRefusedAtOnce)
{
    // Opening a FIFO for reading blocks until a writer appears, so the sheet must refuse it by its
    // file type and not try to read it.
    const Fifo fifo(dir.filePath(u8("list.txt")));
    sheet();
    input().setText(u8("kept"));
    QSignalSpy read(&sheet(), &BatchImportSheet::textFileRead);
    QElapsedTimer timer;
    timer.start();
    sheet().appendTextFile(fifo.path());
    // Reading happens on a worker: the call returns at once, whatever the file does.
    EXPECT_LT(timer.elapsed(), 1000);
    endsWithin(fifo, [&read] { return read.count() == 1; });
    ASSERT_EQ(read.count(), 1);
    // The signal's first argument is false for a refused read.
    EXPECT_FALSE(read.at(0).at(0).toBool());
    EXPECT_EQ(text(&input(), "note"), u8("“list.txt” is not a regular file."));
    EXPECT_EQ(input().text(), u8("kept"));
}

// A list holds at most 10,000 lines: a longer file is refused whole, quickly, and so is one
// that would take the editor's list past the cap.
TEST_F(BatchSheetTest, AListIsCappedAtTenThousandLines)
{
    const QString message
        = u8("This list has more than 10,000 lines; Vorla matches at most 10,000 at a time.");
    QByteArray lines;
    // This yields exactly kMaxLines non-blank lines. atCap adds two blank lines, which do not
    // count, and overCap adds one real line.
    for (int i = 0; i < BatchText::kMaxLines; ++i)
        lines += "Artist " + QByteArray::number(i) + " - Title\n";
    const QString atCap = dir.filePath(u8("cap.txt"));
    writeFile(atCap, lines + "\n\n");
    const QString overCap = dir.filePath(u8("over.txt"));
    writeFile(overCap, lines + "One more - Line\n");
    const QString million = dir.filePath(u8("million.txt"));
    // Each 'a' is followed by \n, giving 1,000,000 one-letter lines in 2,000,000 bytes, well under
    // the 8 MB file limit. This file is refused for its line count alone.
    writeFile(million, QByteArray(1'000'000, 'a').replace("a", "a\n"));

    sheet();
    for (const QString &path : { overCap, million }) {
        SCOPED_TRACE(path.toStdString());
        input().setText(u8("kept"));
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(appendTextFile(path));
        // A refusal must come fast even for the million-line file.
        EXPECT_LT(timer.elapsed(), 5000);
        EXPECT_EQ(text(&input(), "note"), message);
        EXPECT_EQ(input().text(), u8("kept"));
    }

    input().setText(QString());
    EXPECT_TRUE(appendTextFile(atCap));
    EXPECT_EQ(input().lineCount(), BatchText::kMaxLines);
    // The footer prints the count without a thousands separator, unlike the message.
    EXPECT_EQ(text(&input(), "lineCount"), u8("10000 lines"));
    EXPECT_TRUE(find<QPushButton>(&input(), "match")->isEnabled());
    // One more line from a file, or typed, is one too many.
    const QString one = dir.filePath(u8("one.txt"));
    writeFile(one, "One more - Line\n");
    EXPECT_FALSE(appendTextFile(one));
    EXPECT_EQ(text(&input(), "note"), message);
    EXPECT_EQ(input().lineCount(), BatchText::kMaxLines);

    auto *editor = find<QPlainTextEdit>(&input(), "editor");
    sheet().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet()));
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, u8("x"));
    EXPECT_EQ(input().lineCount(), BatchText::kMaxLines + 1);
    EXPECT_FALSE(find<QPushButton>(&input(), "match")->isEnabled());
    EXPECT_EQ(text(&input(), "note"), message);
    EXPECT_EQ(input().match(), 0);
    // Going back to the cap re-enables matching and hides the note.
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_TRUE(find<QPushButton>(&input(), "match")->isEnabled());
    EXPECT_FALSE(find<QWidget>(&input(), "note")->isVisibleTo(&input()));

    // A paste that would pass the cap is not taken; one that replaces lines may be.
    QGuiApplication::clipboard()->setText(u8("A - B\nC - D\n"));
    // Pasting two lines on top of 10,000 is refused whole, not trimmed.
    editor->paste();
    EXPECT_EQ(input().lineCount(), BatchText::kMaxLines);
    EXPECT_EQ(text(&input(), "note"), message);
    editor->selectAll();
    // With everything selected, the paste replaces all lines, so the result of 2 lines is within
    // the cap.
    editor->paste();
    EXPECT_EQ(input().text(), u8("A - B\nC - D\n"));
    EXPECT_EQ(input().lineCount(), 2);
}

// The footer's count is kept block by block as the text changes; it always agrees with a
// count of the whole text.
TEST_F(BatchSheetTest, TheLineCountFollowsEveryKindOfEdit)
{
    sheet().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet()));
    auto *editor = find<QPlainTextEdit>(&input(), "editor");
    editor->setFocus();
    // The footer updates its count as the text changes. This check compares it with a fresh split
    // of the whole text after each edit.
    const auto agrees = [this] {
        return input().lineCount() == BatchText::split(input().text()).nonBlank;
    };
    input().setText(u8("Gulls - Ferries\n\nTides\n1.\n"));
    // The empty line is not counted, but "1." is, which gives 3.
    EXPECT_EQ(input().lineCount(), 3);
    editor->moveCursor(QTextCursor::Start);
    QTest::keyClicks(editor, u8("Ana Lua"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(agrees());
    // "Ana Lua" plus Return pushes the old first line down, so there are 4 lines.
    EXPECT_EQ(input().lineCount(), 4);
    // Joining two lines, deleting a selection across lines, undo and redo.
    editor->moveCursor(QTextCursor::StartOfLine);
    // The cursor is at the start of "Gulls - Ferries", so Backspace joins it onto "Ana Lua".
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_TRUE(agrees());
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(3);
    // Positions 3 to 20 span a line break, so the deletion removes parts of two blocks at once.
    cursor.setPosition(20, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    EXPECT_TRUE(agrees());
    editor->undo();
    EXPECT_TRUE(agrees());
    editor->undo();
    EXPECT_TRUE(agrees());
    editor->redo();
    EXPECT_TRUE(agrees());
    input().appendText(u8("A - B\u2028C - D\n"));
    EXPECT_TRUE(agrees());
    EXPECT_EQ(buttonText(&input(), "match"),
        QStringLiteral("Match %1 Records").arg(BatchText::split(input().text()).queued.size()));
}

TEST_F(BatchSheetTest, PhotosAreQueuedByFileNameWithTheChosenLayout)
{
    // The layout saved in the app's settings is what the input pane starts with.
    AppSettings::shared().setValue(AppSettings::photoLayoutKey, u8("spines"));
    sheet();
    EXPECT_EQ(input().photoLayout(), PhotoLayout::spines);
    // Importing photos resets a narrowed review filter back to all.
    review().setFilter(BatchReview::Filter::notFound);
    sheet().importPhotos({ photo("b.jpg"), photo("a.jpg"), photo("B.jpg") });
    EXPECT_TRUE(sheet().isShowingReview());
    EXPECT_EQ(review().filter(), BatchReview::Filter::all);
    ASSERT_TRUE(waitUntilIdle());
    // The analysis order is by file name and is case-sensitive: "B.jpg" comes before "a.jpg" and
    // "b.jpg".
    EXPECT_EQ(analyzer.analysed(), (QStringList { u8("B.jpg"), u8("a.jpg"), u8("b.jpg") }));
    EXPECT_EQ(analyzer.layouts(),
        (QList<PhotoLayout> { PhotoLayout::spines, PhotoLayout::spines, PhotoLayout::spines }));
}

TEST_F(BatchSheetTest, OnlyDroppedImageFilesCount)
{
    // The cases are an upper-case .PNG, a text file, a remote https URL and a .jpeg file. Only the
    // two local image files are kept.
    const QList<QUrl> dropped { QUrl::fromLocalFile(u8("/photos/shelf.PNG")),
        QUrl::fromLocalFile(u8("/photos/list.txt")), QUrl(u8("https://example.com/a.jpg")),
        QUrl::fromLocalFile(u8("/photos/cover.jpeg")) };
    EXPECT_EQ(BatchInputPane::imageFiles(dropped),
        (QList<QUrl> { dropped.at(0), dropped.at(3) }));
    EXPECT_TRUE(BatchInputPane::imageFiles({ dropped.at(1) }).isEmpty());
}

TEST_F(BatchSheetTest, StartingWithThePhotoPickerShowsIt)
{
    // Passing true starts the sheet with the photo picker open.
    sheet(true);
    auto *panel = sheet().findChild<QFileDialog *>(u8("photoPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFiles);
    // Cancelling the picker leaves the sheet open on the input screen, with no photos pending.
    panel->reject();
    EXPECT_FALSE(sheet().isShowingReview());
    EXPECT_TRUE(sheet().isVisible());
    EXPECT_TRUE(matcher.pendingPhotos().isEmpty());
}

TEST_F(BatchSheetTest, ReopeningShowsTheReviewWhileWorkRemains)
{
    matcher.setItems({ item("Tides", Status::notFound()) });
    sheet();
    find<QAbstractButton>(&review(), "close")->click();
    EXPECT_FALSE(sheet().isVisible());
    // Dropping the sheet makes the next sheet() call give a new one, which opens on the review
    // because the matcher still holds the item.
    m_sheet.reset();
    EXPECT_TRUE(sheet().isShowingReview());
    EXPECT_EQ(matcher.items().size(), 1);
}

TEST_F(BatchSheetTest, StagedActionsAndMenuRequestsOpenTheSheet)
{
    ModelContext &store = openStore();
    AppState appState;
    MainWindow window(&store, &appState, &refresher);
    window.setBatchMatcher(&matcher);
    window.show();
    const auto openSheet = [&window] { return window.findChild<BatchImportSheet *>(); };

    // The "batch-review" action stages six items and opens the sheet on its review.
    // appState.showBatchImport() follows whether the sheet is open.
    window.applyDebugAction(u8("batch-review"));
    BatchImportSheet *staged = openSheet();
    ASSERT_NE(staged, nullptr);
    EXPECT_TRUE(staged->isVisible());
    EXPECT_TRUE(staged->isShowingReview());
    EXPECT_EQ(matcher.items().size(), 6);
    EXPECT_TRUE(appState.showBatchImport());
    staged->reject();
    EXPECT_FALSE(appState.showBatchImport());
    // The sheet is destroyed later, not at once, so the test waits for it to go before the next
    // action, or openSheet() could find the old one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return openSheet() == nullptr; }));

    matcher.clear();
    window.applyDebugAction(u8("batch"));
    ASSERT_NE(openSheet(), nullptr);
    EXPECT_FALSE(openSheet()->isShowingReview());
    // The plain "batch" action opens the input screen with no file dialog.
    EXPECT_EQ(openSheet()->findChild<QFileDialog *>(), nullptr);
    openSheet()->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return openSheet() == nullptr; }));

    // The photo command asks for the picker; closing the sheet resets the request.
    window.commands()->importPhotos->trigger();
    ASSERT_NE(openSheet(), nullptr);
    EXPECT_NE(openSheet()->findChild<QFileDialog *>(u8("photoPanel")), nullptr);
    openSheet()->reject();
    // Closing the sheet clears the photo request, so the list command after it opens without the
    // picker.
    EXPECT_FALSE(appState.batchImportPicksPhotos());
    ASSERT_TRUE(QTest::qWaitFor([&] { return openSheet() == nullptr; }));
    window.commands()->importList->trigger();
    ASSERT_NE(openSheet(), nullptr);
    EXPECT_EQ(openSheet()->findChild<QFileDialog *>(), nullptr);
    openSheet()->reject();
}

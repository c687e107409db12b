/*
 * Tests the cover editor taking artwork from drops, file paths, the file chooser, offered image
 * data and the clipboard. The fixture shows an editor, clears the clipboard and spies on
 * coverEdited; its helpers write files into a temporary folder, find children by object name and
 * send drag-enter and drop events to the preview. Reading runs off the GUI thread, so each test
 * starts a take, waits until isBusy() is false, then checks cover(), message() and the edit count.
 * A refused image keeps the cover, emits nothing and sets a message naming its cause.
 */
#include "views/editor/cover_editor.h"

#include "fifo.h"
#include "heic_writer.h"
#include "test_images.h"
#include "watchdog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace vorla;
using namespace vorla::test;

namespace {

// A small JPEG whose frame header claims `width` by `height` pixels.
QByteArray jpegClaimingSize(quint16 width, quint16 height)
{
    // Searches for the FF C0 frame marker. After it come two length bytes and one precision byte,
    // so the height is at offset 5 and the width at offset 7. Only the header changes; the data
    // behind it stays 16 by 16.
    QByteArray bytes = encodedImage(16, 16, "JPEG");
    const qsizetype frame = bytes.indexOf("\xFF\xC0");
    EXPECT_GT(frame, 0);
    // Writes the value big-endian, high byte first, as JPEG headers store it.
    const auto put = [&bytes](qsizetype at, quint16 value) {
        bytes[at] = char(value >> 8);
        bytes[at + 1] = char(value & 0xFF);
    };
    put(frame + 5, height);
    put(frame + 7, width);
    return bytes;
}

class CoverEditorTest : public testing::Test
{
protected:
    QTemporaryDir dir;
    CoverEditor editor;
    // Declared after editor because members are built in declaration order, and the spy needs the
    // editor to exist.
    QSignalSpy edited { &editor, &CoverEditor::coverEdited };

    CoverEditorTest()
    {
        // Starts each test with an empty clipboard, so the paste button begins disabled and no
        // earlier image leaks in.
        QGuiApplication::clipboard()->clear();
        editor.resize(170, 240);
        editor.show();
    }
    QString file(const QString &name, const QByteArray &bytes)
    {
        // Writes the bytes into the temporary folder and returns the path. A failed open is
        // reported, but the path is still returned.
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }
    QWidget *preview() { return editor.findChild<QWidget *>(QStringLiteral("coverPreview")); }
    QPushButton *button(const char *name)
    {
        return editor.findChild<QPushButton *>(QString::fromLatin1(name));
    }
    // Drags `data` over the preview and drops it there; returns whether each was accepted.
    std::pair<bool, bool> dragAndDrop(QMimeData &data)
    {
        const QPoint middle = preview()->rect().center();
        QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(preview(), &enter);
        const bool entered = enter.isAccepted();
        EXPECT_EQ(editor.isDropTargeted(), entered);
        QDropEvent drop(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(preview(), &drop);
        EXPECT_FALSE(editor.isDropTargeted());
        return { entered, drop.isAccepted() };
    }
    void waitUntilIdle()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !editor.isBusy(); }, 10000));
    }
    // Decodes the cover as JPEG only, so the test also fails if the cover is stored in another
    // format. An empty cover gives an invalid QSize.
    static QSize sizeOf(const std::optional<QByteArray> &jpeg)
    {
        return jpeg ? QImage::fromData(*jpeg, "JPEG").size() : QSize();
    }
    static QColor colorOf(const std::optional<QByteArray> &jpeg)
    {
        // Samples the centre pixel, with the format detected from the data; an empty or
        // undecodable cover gives an invalid QColor.
        const QImage image = QImage::fromData(jpeg.value_or(QByteArray()));
        return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
    }
};

} // namespace

TEST_F(CoverEditorTest, HintsAndTheRemoveButtonFollowTheCover)
{
    // With no cover the hint invites a drop. With a cover there is no hint until the pointer is
    // over the preview, when the hint reads "Drop to replace".
    EXPECT_EQ(editor.dropHint(), QStringLiteral("Drop artwork here"));
    EXPECT_TRUE(button("removeCoverButton")->isHidden());
    editor.setCover(encodedImage(40, 40, "JPEG"));
    EXPECT_EQ(editor.dropHint(), QString());
    EXPECT_FALSE(button("removeCoverButton")->isHidden());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(preview(), &enter);
    EXPECT_EQ(editor.dropHint(), QStringLiteral("Drop to replace"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(preview(), &leave);
    EXPECT_EQ(editor.dropHint(), QString());
    // setCover and hovering are not edits; only user actions emit coverEdited.
    EXPECT_EQ(edited.count(), 0);

    // Removing the cover emits an empty optional and hides the button again.
    button("removeCoverButton")->click();
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited.at(0).at(0).value<std::optional<QByteArray>>(), std::nullopt);
    EXPECT_EQ(editor.cover(), std::nullopt);
    EXPECT_TRUE(button("removeCoverButton")->isHidden());
}

TEST_F(CoverEditorTest, DroppedFileBecomesADownscaledJpeg)
{
    QMimeData data;
    data.setUrls(
        { QUrl::fromLocalFile(file(QStringLiteral("big.png"), encodedImage(2400, 1200))) });
    // The drop is accepted at once and reading goes on afterwards, so the editor is busy right
    // after it.
    EXPECT_EQ(dragAndDrop(data), std::make_pair(true, true));
    EXPECT_TRUE(editor.isBusy());
    waitUntilIdle();
    ASSERT_EQ(edited.count(), 1);
    // 2400 by 1200 becomes 1200 by 600, halving both sides. Here and in the paste test (2000 by
    // 1500 to 1200 by 900), the longer side ends at 1200 and the aspect ratio is kept.
    EXPECT_EQ(sizeOf(editor.cover()), QSize(1200, 600));
    EXPECT_TRUE(editor.message().isEmpty());
}

TEST_F(CoverEditorTest, DroppedHeicPhotoIsTakenUpright)
{
    QImage upright(2400, 1200, QImage::Format_RGB32);
    upright.fill(Qt::white);
    const QString path = dir.filePath(QStringLiteral("phone.heic"));
    // The source is wider than it is tall, and the cover must stay 1200 by 600 rather than 600 by
    // 1200.
    ASSERT_TRUE(writeHeic(upright, path));
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(path) });
    EXPECT_EQ(dragAndDrop(data), std::make_pair(true, true));
    waitUntilIdle();
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(sizeOf(editor.cover()), QSize(1200, 600));
    EXPECT_TRUE(editor.message().isEmpty());
}

TEST_F(CoverEditorTest, DropTakesTheFirstReadableImage)
{
    QMimeData data;
    // A text file, a remote URL, then blue and red PNGs. A blue cover shows that unreadable
    // entries are skipped, the first readable image wins and later ones are ignored.
    data.setUrls({ QUrl::fromLocalFile(file(QStringLiteral("notes.txt"), "not an image")),
        QUrl(QStringLiteral("https://example.com/cover.jpg")),
        QUrl::fromLocalFile(
            file(QStringLiteral("blue.png"), encodedImage(50, 50, "PNG", Qt::blue))),
        QUrl::fromLocalFile(
            file(QStringLiteral("red.png"), encodedImage(50, 50, "PNG", Qt::red))) });
    EXPECT_EQ(dragAndDrop(data), std::make_pair(true, true));
    waitUntilIdle();
    const QColor color = colorOf(editor.cover());
    EXPECT_GT(color.blue(), 200);
    EXPECT_LT(color.red(), 60);
}

TEST_F(CoverEditorTest, DroppedImageDataIsTaken)
{
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(Qt::green);
    QMimeData data;
    // Raw image data under the size limit is kept at 300 by 300.
    data.setImageData(image);
    EXPECT_EQ(dragAndDrop(data), std::make_pair(true, true));
    waitUntilIdle();
    EXPECT_EQ(sizeOf(editor.cover()), QSize(300, 300));
}

TEST_F(CoverEditorTest, DropWithoutAnImageIsRefusedAndChangesNothing)
{
    editor.setCover(encodedImage(40, 40, "JPEG"));
    const auto before = editor.cover();
    QMimeData data;
    data.setText(QStringLiteral("hello"));
    // Plain text, a text file and a folder offer no image, so even the drag-enter is refused and
    // no read starts.
    data.setUrls({ QUrl::fromLocalFile(file(QStringLiteral("a.txt"), "text")),
        QUrl::fromLocalFile(dir.path()) });
    EXPECT_EQ(dragAndDrop(data), std::make_pair(false, false));
    EXPECT_FALSE(editor.isBusy());
    EXPECT_EQ(editor.cover(), before);
    EXPECT_EQ(edited.count(), 0);
}

TEST_F(CoverEditorTest, ImageThatCannotBeDecodedKeepsTheCoverAndSaysSo)
{
    editor.setCover(encodedImage(40, 40, "JPEG"));
    const auto before = editor.cover();
    // A PNG signature and header, then garbage: it looks readable until it is decoded.
    QByteArray broken = encodedImage(64, 64).left(40);
    broken.append(QByteArray(200, 'x'));
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(file(QStringLiteral("broken.png"), broken)) });
    dragAndDrop(data);
    waitUntilIdle();
    EXPECT_EQ(editor.cover(), before);
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(editor.message(),
        QStringLiteral("The file \u201Cbroken.png\u201D couldn\u2019t be opened because it is "
                       "damaged. The cover is unchanged."));
    // The message label is shown while a message is set.
    EXPECT_FALSE(editor.findChild<QLabel *>(QStringLiteral("coverMessage"))->isHidden());

    // The next good image clears the message.
    editor.takeImageData(encodedImage(30, 30));
    waitUntilIdle();
    EXPECT_TRUE(editor.message().isEmpty());
    EXPECT_EQ(edited.count(), 1);
}

TEST_F(CoverEditorTest, ACutShortJpegKeepsTheCoverAndSaysSo)
{
    const QByteArray jpeg = photoLikeJPEG(800, 600);
    const QString whole = file(QStringLiteral("whole.jpg"), jpeg);

    editor.setCover(encodedImage(40, 40, "JPEG"));
    const auto before = editor.cover();
    // Cuts the JPEG to half and to an eighth of its length, both still past the header.
    const QByteArray cuts[] = { jpeg.left(jpeg.size() / 2), jpeg.left(jpeg.size() / 8) };
    // Logging rules that silence the image readers do not hide the damage either.
    const QString rules[] = { QString(), QStringLiteral("qt.gui.imageio*.warning=false") };
    // Restores the default logging rules when the test ends, including when an ASSERT returns
    // early.
    const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    for (const QString &rule : rules) {
        QLoggingCategory::setFilterRules(rule);
        for (const QByteArray &cut : cuts) {
            SCOPED_TRACE(rule.toStdString() + " " + std::to_string(cut.size()));
            // The decoder fills in grey and reports success: the fault this guards against.
            ASSERT_FALSE(QImage::fromData(cut, "JPEG").isNull());
            editor.takeFile(file(QStringLiteral("cut.jpg"), cut));
            waitUntilIdle();
            EXPECT_EQ(editor.cover(), before);
            EXPECT_EQ(editor.message(),
                QStringLiteral("That image couldn't be read. The cover is unchanged."));
            // The same bytes also go through the raw-data path, which must detect the cut in the
            // same way.
            editor.takeImageData(cut);
            waitUntilIdle();
            EXPECT_EQ(editor.cover(), before);
            EXPECT_EQ(editor.message(),
                QStringLiteral("That image couldn't be read. The cover is unchanged."));
        }
    }
    // None of the eight refused takes (two rules, two cuts, two paths) emitted an edit.
    EXPECT_EQ(edited.count(), 0);

    // The whole file is taken.
    editor.takeFile(whole);
    waitUntilIdle();
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(sizeOf(editor.cover()), QSize(800, 600));
    EXPECT_TRUE(editor.message().isEmpty());
}

// Image data dropped or pasted is read as a file is: each refusal says its cause, and the
// pixel cap holds before anything is decoded.
TEST_F(CoverEditorTest, ImageDataThatIsRefusedSaysItsCause)
{
    editor.setCover(encodedImage(40, 40, "JPEG"));
    const auto before = editor.cover();
    QByteArray broken = encodedImage(64, 64).left(40);
    broken.append(QByteArray(200, 'x'));
    // Each case gives the cause that starts the message; every case must also leave the cover
    // unchanged.
    const struct
    {
        const char *name;
        QByteArray data;
        const char *cause;
    } cases[] = {
        { "text", "Side A: 1. Gulls\n",
            "The image couldn\u2019t be read because it isn\u2019t in the correct format." },
        { "nothing", QByteArray(),
            "The image couldn\u2019t be read because it isn\u2019t in the correct format." },
        { "broken PNG", broken, "The image couldn\u2019t be read because it is damaged." },
        { "too large", pngClaimingSize(40000, 40000),
            "The image couldn\u2019t be read because the picture is too large." },
        // A JPEG decodes reduced, within Qt's own allocation limit: only the cap refuses it.
        { "over the cap", jpegClaimingSize(20000, 10001),
            "The image couldn\u2019t be read because the picture is too large." },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        editor.takeImageData(c.data);
        waitUntilIdle();
        EXPECT_EQ(editor.message(),
            QString::fromUtf8(c.cause) + QStringLiteral(" The cover is unchanged."));
        EXPECT_EQ(editor.cover(), before);
    }
    EXPECT_EQ(edited.count(), 0);
}

// Image data another program offers, dropped or pasted, is taken as it was offered and read
// as a file is, off the GUI thread: damage and the pixel cap are told as for a file.
TEST_F(CoverEditorTest, OfferedImageDataIsReadAsAFileIs)
{
    const QByteArray jpeg = photoLikeJPEG(800, 600);
    const struct
    {
        const char *name;
        const char *format;
        QByteArray data;
        const char *message;
    } refused[] = {
        { "cut short", "image/jpeg", jpeg.left(jpeg.size() / 2),
            "That image couldn't be read. The cover is unchanged." },
        { "over the cap", "image/jpeg", jpegClaimingSize(20000, 10001),
            "The image couldn\u2019t be read because the picture is too large. The cover is "
            "unchanged." },
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        // The bytes are offered under a MIME type rather than as a URL or image. No cover was set
        // before, so the cover stays empty.
        data.setData(QString::fromLatin1(c.format), c.data);
        EXPECT_EQ(dragAndDrop(data), std::make_pair(true, true));
        waitUntilIdle();
        EXPECT_EQ(editor.message(), QString::fromUtf8(c.message));
        EXPECT_EQ(editor.cover(), std::nullopt);
    }
    EXPECT_EQ(edited.count(), 0);

    // The clipboard takes ownership of the QMimeData, which is why it is allocated and never
    // deleted here.
    auto *offered = new QMimeData;
    offered->setData(QStringLiteral("image/jpeg"), jpeg);
    QGuiApplication::clipboard()->setMimeData(offered);
    ASSERT_TRUE(button("pasteCoverButton")->isEnabled());
    button("pasteCoverButton")->click();
    waitUntilIdle();
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(sizeOf(editor.cover()), QSize(800, 600));
    EXPECT_TRUE(editor.message().isEmpty());
    // Cleared so the offered data does not reach later tests.
    QGuiApplication::clipboard()->clear();
}

TEST_F(CoverEditorTest, PasteIsOnlyEnabledWhileTheClipboardHoldsAnImage)
{
    QPushButton *paste = button("pasteCoverButton");
    EXPECT_FALSE(paste->isEnabled());
    QGuiApplication::clipboard()->setText(QStringLiteral("just text"));
    // Text alone leaves paste disabled. The button follows clipboard changes without any call on
    // the editor.
    EXPECT_FALSE(paste->isEnabled());
    QImage image(2000, 1500, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    QGuiApplication::clipboard()->setImage(image);
    ASSERT_TRUE(paste->isEnabled());
    paste->click();
    waitUntilIdle();
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(sizeOf(editor.cover()), QSize(1200, 900));
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(paste->isEnabled());
}

TEST_F(CoverEditorTest, ChooseReadsTheFileTheDialogGives)
{
    const QString path = file(QStringLiteral("chosen.jpg"), encodedImage(80, 60, "JPEG"));
    button("chooseCoverButton")->click();
    // The dialog is created on click as a child of the editor, so it can be found by object name.
    auto *dialog = editor.findChild<QFileDialog *>(QStringLiteral("coverFileDialog"));
    ASSERT_NE(dialog, nullptr);
    // Plain patterns of the formats read, the usual ones first.
    ASSERT_EQ(dialog->nameFilters().size(), 1);
    EXPECT_EQ(dialog->nameFilters().first(),
        QStringLiteral("Images (*.jpg *.jpeg *.jpe *.png *.heic *.heif *.webp *.tif *.tiff *.bmp *.dib *.gif)"));
    // No bracket patterns such as per-letter case classes; letter case is left to the dialog's
    // matching.
    EXPECT_FALSE(dialog->nameFilters().first().contains(u'['));
    // processEvents lets the rejection be handled before the edit count is checked.
    dialog->reject();
    QApplication::processEvents();
    EXPECT_EQ(edited.count(), 0);

    button("chooseCoverButton")->click();
    dialog = editor.findChild<QFileDialog *>(QStringLiteral("coverFileDialog"));
    ASSERT_NE(dialog, nullptr);
    // Emitting fileSelected stands for the user picking a file, without driving the dialog's own
    // widgets.
    emit dialog->fileSelected(path);
    waitUntilIdle();
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(sizeOf(editor.cover()), QSize(80, 60));
}

TEST_F(CoverEditorTest, ChooseListsEveryPictureADropReadsHeicIncluded)
{
    button("chooseCoverButton")->click();
    auto *dialog = editor.findChild<QFileDialog *>(QStringLiteral("coverFileDialog"));
    ASSERT_NE(dialog, nullptr);
    // Qt's own dialog, with a filter that ignores case, so lowercase patterns match capitalised
    // names.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_FALSE(dialog->filter().testFlag(QDir::CaseSensitive));
    const QString filter = dialog->nameFilters().join(u' ');
    const QStringList patterns
        = filter.mid(filter.indexOf(u'(') + 1).chopped(1).split(u' ', Qt::SkipEmptyParts);
    dialog->reject();
    QApplication::processEvents();
    const auto listed = [&patterns](const QString &name) {
        return std::any_of(patterns.begin(), patterns.end(), [&name](const QString &pattern) {
            // Matches each pattern case-insensitively, as the dialog's case-insensitive filter
            // does.
            return QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                QRegularExpression::CaseInsensitiveOption)
                .match(name)
                .hasMatch();
        });
    };
    // Phones name their photos in capitals. The chooser is Qt's own, which matches the
    // patterns in any letter case; a native one (GTK's) would tell the cases apart.
    for (const char *name :
        { "IMG_0001.HEIC", "IMG_0002.heic", "IMG_0003.Heic", "scan.heif", "scan.HEIF", "scan.hEiF",
            "cover.JPG", "cover.jpeg", "cover.Jpg", "cover.png", "cover.PnG" })
        EXPECT_TRUE(listed(QString::fromLatin1(name))) << name << " in " << filter.toStdString();
    EXPECT_FALSE(listed(QStringLiteral("notes.txt")));
}

// Qt's own chooser matches the plain patterns in any letter case: it lists the pictures in a
// folder, whatever the case of their names, and nothing else.
TEST_F(CoverEditorTest, TheChooserShowsPicturesWhateverTheCaseOfTheirNames)
{
    // Each file holds just "x": the chooser lists by name, not by content.
    for (const char *name : { "IMG_0003.Heic", "cover.Jpg", "scan.PNG", "notes.txt" })
        file(QString::fromLatin1(name), "x");
    button("chooseCoverButton")->click();
    auto *dialog = editor.findChild<QFileDialog *>(QStringLiteral("coverFileDialog"));
    ASSERT_NE(dialog, nullptr);
    dialog->setDirectory(dir.path());
    // The dialog's file system model, found as its child, gives the names shown for the folder.
    auto *model = dialog->findChild<QFileSystemModel *>();
    ASSERT_NE(model, nullptr);
    const QModelIndex folder = model->index(dir.path());
    const auto shown = [&] {
        QStringList names;
        for (int row = 0; row < model->rowCount(folder); ++row)
            names.append(model->fileName(model->index(row, 0, folder)));
        // Sorted without regard to case so the order matches the list below: cover.Jpg,
        // IMG_0003.Heic, scan.PNG.
        names.sort(Qt::CaseInsensitive);
        return names;
    };
    const QStringList pictures = { QStringLiteral("cover.Jpg"), QStringLiteral("IMG_0003.Heic"),
        QStringLiteral("scan.PNG") };
    // The model fills in asynchronously, so this waits up to 10 seconds for exactly the three
    // pictures, with notes.txt left out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == pictures; }, 10000))
        << shown().join(u' ').toStdString();
    dialog->reject();
}

TEST_F(CoverEditorTest, UnreadableChosenFileChangesNothing)
{
    // A missing file with no previous cover leaves the cover empty and sets a message, without an
    // edit.
    editor.takeFile(dir.filePath(QStringLiteral("missing.png")));
    waitUntilIdle();
    EXPECT_EQ(editor.cover(), std::nullopt);
    EXPECT_EQ(edited.count(), 0);
    EXPECT_FALSE(editor.message().isEmpty());
}

// Each file that cannot become the cover says why, in the words of its cause.
TEST_F(CoverEditorTest, AFileThatIsRefusedSaysItsCause)
{
    editor.setCover(encodedImage(40, 40, "JPEG"));
    const auto before = editor.cover();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Artwork")));
    const struct
    {
        QString path;
        const char *cause;
    } cases[] = {
        { dir.filePath(QStringLiteral("gone.png")),
            "The file \u201Cgone.png\u201D couldn\u2019t be "
            "opened because there is no such file." },
        { dir.filePath(QStringLiteral("Artwork")),
            "The file \u201CArtwork\u201D couldn\u2019t be opened because it is a folder." },
        { file(QStringLiteral("notes.png"), "Side A: 1. Gulls\n"),
            "The file \u201Cnotes.png\u201D couldn\u2019t be opened because it isn\u2019t in the "
            "correct format." },
        { file(QStringLiteral("huge.png"), pngClaimingSize(40000, 40000)),
            "The file \u201Chuge.png\u201D couldn\u2019t be opened because the picture is too "
            "large." },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        editor.takeFile(c.path);
        waitUntilIdle();
        EXPECT_EQ(editor.message(),
            QString::fromUtf8(c.cause) + QStringLiteral(" The cover is unchanged."));
        EXPECT_EQ(editor.cover(), before);
    }
    EXPECT_EQ(edited.count(), 0);
}

// An SVG cover would have Qt's SVG decoder open what its link names: a device that never
// answers kept the editor busy for good (and the sheet's Save disabled), a private picture
// became the cover. Every road in refuses it at once and says why.
TEST_F(CoverEditorTest, AnSvgCoverIsRefusedOnEveryRoadAndSaysWhy)
{
    const Watchdog watchdog("taking SVG covers");
    // Bounded by the watchdog: an encoding stuck in a read would keep the program from ending.
    const auto waitUntilIdle = [this] {
        // Replaces the fixture's 10-second wait with an hour, so the watchdog rather than this
        // wait bounds a stuck read.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !editor.isBusy(); }, 3600 * 1000));
    };
    editor.setCover(encodedImage(40, 40, "JPEG"));
    const auto before = editor.cover();
    const QString secret = dir.filePath(QStringLiteral("secret.png"));
    {
        QFile out(secret);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(encodedImage(32, 32));
    }
    const QByteArray svg = svgShowing(QStringLiteral("/dev/ptmx"));
    // Each expected message is the cause, which names the file for file roads only, followed by
    // this shared list of formats read.
    const QString only = QStringLiteral(" images, only JPEG, PNG, HEIC, WebP, TIFF, BMP and GIF. "
                                        "The cover is unchanged.");
    const QString fileCause = QStringLiteral(
        "The file \u201Cpty.svg\u201D couldn\u2019t be opened because Vorla doesn\u2019t read SVG");
    const QString dataCause = QStringLiteral(
        "The image couldn\u2019t be read because Vorla doesn\u2019t read SVG");
    const QString path = file(QStringLiteral("pty.svg"), svg);

    // Four routes in turn: a path, a dropped URL, offered data and a paste. Each must end idle
    // with the same refusal.
    editor.takeFile(path);
    waitUntilIdle();
    EXPECT_EQ(editor.message(), fileCause + only);

    QMimeData dropped;
    dropped.setUrls({ QUrl::fromLocalFile(path) });
    EXPECT_EQ(dragAndDrop(dropped), std::make_pair(true, true));
    waitUntilIdle();
    EXPECT_EQ(editor.message(), fileCause + only);

    QMimeData offered;
    // This drawing names the PNG written above; refusing it keeps that picture from becoming the
    // cover.
    offered.setData(QStringLiteral("image/svg+xml"), svgShowing(secret));
    EXPECT_EQ(dragAndDrop(offered), std::make_pair(true, true));
    waitUntilIdle();
    EXPECT_EQ(editor.message(), dataCause + only);

    auto *clipboard = new QMimeData;
    clipboard->setData(QStringLiteral("image/svg+xml"), svg);
    QGuiApplication::clipboard()->setMimeData(clipboard);
    // Paste is enabled for an SVG offer; the refusal comes when the data is read.
    ASSERT_TRUE(button("pasteCoverButton")->isEnabled());
    button("pasteCoverButton")->click();
    waitUntilIdle();
    EXPECT_EQ(editor.message(), dataCause + only);
    QGuiApplication::clipboard()->clear();

    EXPECT_EQ(editor.cover(), before);
    EXPECT_EQ(edited.count(), 0);
    // Nothing is left reading after the four refusals.
    EXPECT_FALSE(editor.isBusy());
}

// Image data offered under an SVG type along with a PNG is taken as the PNG; a PNG named as a
// drawing is a PNG.
TEST_F(CoverEditorTest, APictureIsToldByItsDataNotItsType)
{
    QMimeData offered;
    offered.setData(QStringLiteral("image/svg+xml"), svgShowing(QStringLiteral("/dev/ptmx")));
    // Offered alongside the SVG data. The cover comes out 60 by 40, so the PNG data is the one
    // taken.
    offered.setData(QStringLiteral("image/png"), encodedImage(60, 40));
    EXPECT_EQ(dragAndDrop(offered), std::make_pair(true, true));
    waitUntilIdle();
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(sizeOf(editor.cover()), QSize(60, 40));

    // A file named .svg holding PNG data is read as a PNG, unlike pty.svg above, whose content is
    // SVG.
    editor.takeFile(file(QStringLiteral("drawing.svg"), encodedImage(50, 20)));
    waitUntilIdle();
    ASSERT_EQ(edited.count(), 2);
    EXPECT_EQ(sizeOf(editor.cover()), QSize(50, 20));
}

// A cover dropped or chosen that is a FIFO: refused by its type, and nothing waits for it.
TEST_F(CoverEditorTest, AFifoIsNotARegularFile)
{
    const Fifo fifo(dir.filePath(QStringLiteral("cover.jpg")));
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(fifo.path()) });
    QElapsedTimer timer;
    timer.start();
    // Judged by its name on the GUI thread; nothing is read there.
    EXPECT_EQ(dragAndDrop(data), std::make_pair(true, true));
    EXPECT_LT(timer.elapsed(), 1000);
    endsWithin(fifo, [this] { return !editor.isBusy(); });
    // This message names the file and its type, without the "couldn't be opened because" form used
    // for other causes.
    EXPECT_EQ(editor.message(),
        QStringLiteral("\u201Ccover.jpg\u201D is not a regular file. The cover is unchanged."));
    EXPECT_EQ(editor.cover(), std::nullopt);
    EXPECT_EQ(edited.count(), 0);
}

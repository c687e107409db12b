/*
 * Implements the cover editor and its drop-target preview. Images arrive as encoded bytes, a
 * decoded QImage or a local file path, from a drop, the clipboard or a file dialog; take() sends
 * each kind to its take* method, and each of those hands its work to encode(), which runs it as a
 * background task and reports through finishEncoding(). Only a successful result replaces m_cover
 * and emits coverEdited; a failure keeps the cover and shows a message. updateControls() keeps the
 * preview in step, handing it the data and the hasCover flag.
 */
#include "views/editor/cover_editor.h"

#include "app/run_task.h"
#include "core/image_util.h"
#include "core/raster_image.h"
#include "scanner/image_file.h"
#include "views/components/cover_views.h"
#include "views/components/image_file_chooser.h"
#include "views/components/symbol_icon.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorla {

namespace {

constexpr qreal kCornerRadius = 8;

QString unreadableImage()
{
    return CoverEditor::tr("That image couldn't be read. The cover is unchanged.");
}

// Decodes a new cover with `decode`; none when the decoder warned about the data.
template <typename Decode> std::optional<QByteArray> decodedCover(Decode decode)
{
    // The warnings object is alive for the whole decode; if it saw any warning, even a decoded
    // picture is dropped.
    const ImageUtil::DecoderWarnings warnings;
    std::optional<QByteArray> cover = decode();
    if (warnings.any())
        return std::nullopt;
    return cover;
}

// The cover stored for a picture: re-encoded and reduced like every other cover.
std::optional<QByteArray> coverFromImage(const QImage &image)
{
    // A picture is written to PNG first, so it goes through the same downscaling and JPEG
    // encoding, at kMaxPixel and kQuality, as image data does; a null image or a failed save gives
    // no cover.
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return ImageUtil::downscaledJPEG(png, CoverEditor::kMaxPixel, CoverEditor::kQuality);
}

// A picture this program put on the clipboard or into a drag, already decoded.
bool holdsDecodedImage(const QMimeData *data)
{
    // Data that also offers encoded bytes is left to the byte path in firstImage, so only a bare
    // picture counts here.
    return data->hasImage() && !RasterImage::offersEncodedImage(*data);
}

} // namespace

// The preview: the cover with a dashed frame while a drop would be taken, and a hint at its
// bottom while the pointer is over it or there is no cover.
class CoverPreview : public DataCover
{
public:
    explicit CoverPreview(CoverEditor *editor)
        : DataCover(editor)
        , m_editor(editor)
    {
        setAcceptDrops(true);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(CoverEditor::tr("Cover art"));
    }

    bool targeted = false;
    bool hovering = false;
    bool hasCover = false;

    QString hint() const
    {
        // Three cases: with no cover the drop prompt always shows, a cover under the pointer shows
        // the replace prompt, and a cover not pointed at shows nothing.
        if (!hovering && hasCover)
            return {};
        return hasCover ? CoverEditor::tr("Drop to replace") : CoverEditor::tr("Drop artwork here");
    }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        hovering = true;
        update();
        DataCover::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        hovering = false;
        update();
        DataCover::leaveEvent(event);
    }
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        // Ignoring the enter refuses the whole drag, so no drop cursor or frame appears for data
        // with nothing to take.
        if (std::holds_alternative<std::monostate>(CoverEditor::firstImage(event->mimeData()))) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        targeted = true;
        update();
    }
    void dragLeaveEvent(QDragLeaveEvent *) override
    {
        targeted = false;
        update();
    }
    void dropEvent(QDropEvent *event) override
    {
        // The frame goes first, whether or not the drop is taken.
        targeted = false;
        update();
        // take() only starts the encoding; a drop accepted here can still end in the
        // unreadable-image message.
        if (!m_editor->take(CoverEditor::firstImage(event->mimeData()))) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
    }
    void paintEvent(QPaintEvent *event) override
    {
        DataCover::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF square = QRectF(rect()).adjusted(0, 0, 0, 0);
        const qreal side = qMin(square.width(), square.height());
        // The frame and hint follow a centred square; e.g. a 170 by 200 widget gives a 170 px
        // square starting 15 px down.
        const QRectF cover((width() - side) / 2, (height() - side) / 2, side, side);
        if (targeted) {
            QPen dashed(palette().color(QPalette::Highlight), 3, Qt::CustomDashLine, Qt::FlatCap,
                Qt::MiterJoin);
            dashed.setDashPattern({ 2, 2 });
            painter.setPen(dashed);
            painter.setBrush(Qt::NoBrush);
            // Inset by half the 3 px pen, so the dashes fall wholly inside the square.
            painter.drawRoundedRect(
                cover.adjusted(1.5, 1.5, -1.5, -1.5), kCornerRadius, kCornerRadius);
        }
        const QString text = hint();
        if (text.isEmpty())
            return;
        QFont caption = font();
        caption.setPointSizeF(caption.pointSizeF() * 0.8);
        caption.setWeight(QFont::Medium);
        const QFontMetrics metrics(caption);
        const QSizeF capsuleSize(metrics.horizontalAdvance(text) + 16, metrics.height() + 8);
        // A pill 16 px wider and 8 px taller than the text, centred, 8 px above the square's
        // bottom, with a radius of half its height.
        const QRectF capsule(cover.center().x() - capsuleSize.width() / 2,
            cover.bottom() - 8 - capsuleSize.height(), capsuleSize.width(), capsuleSize.height());
        QPainterPath path;
        path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        QColor material = palette().color(QPalette::Window);
        // The window color at 80% opacity keeps the cover visible behind the hint.
        material.setAlphaF(0.8);
        painter.fillPath(path, material);
        painter.setFont(caption);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(capsule, Qt::AlignCenter, text);
    }

private:
    CoverEditor *m_editor;
};

CoverEditor::CoverEditor(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("coverEditor"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_preview = new CoverPreview(this);
    m_preview->setObjectName(QStringLiteral("coverPreview"));
    m_preview->setCornerRadius(kCornerRadius);
    layout->addWidget(m_preview);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch(1);
    m_choose = new QPushButton(tr("Choose…"), this);
    m_choose->setObjectName(QStringLiteral("chooseCoverButton"));
    connect(m_choose, &QPushButton::clicked, this, &CoverEditor::choose);
    buttons->addWidget(m_choose);
    m_paste = new QPushButton(tr("Paste"), this);
    m_paste->setObjectName(QStringLiteral("pasteCoverButton"));
    connect(m_paste, &QPushButton::clicked, this, &CoverEditor::paste);
    buttons->addWidget(m_paste);
    m_remove = new QPushButton(symbolIcon(QStringLiteral("trash")), QString(), this);
    m_remove->setObjectName(QStringLiteral("removeCoverButton"));
    m_remove->setToolTip(tr("Remove artwork"));
    m_remove->setAccessibleName(tr("Remove artwork"));
    connect(m_remove, &QPushButton::clicked, this, &CoverEditor::remove);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    // All three buttons use 90% of their font size.
    for (QPushButton *button : { m_choose, m_paste, m_remove }) {
        QFont small = button->font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        button->setFont(small);
    }
    layout->addLayout(buttons);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("coverMessage"));
    // Plain text, so a file error message is never read as markup.
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignHCenter);
    QFont caption = m_message->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.8);
    m_message->setFont(caption);
    m_message->hide();
    layout->addWidget(m_message);

    // Paste is enabled or disabled as the clipboard's content changes, and set once here for its
    // content at start.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
        &CoverEditor::updatePasteEnabled);
    updatePasteEnabled();
    // Runs with no cover, which hides the remove button and shows the drop prompt.
    updateControls();
}

CoverEditor::~CoverEditor()
{
    // Requests a stop, so a file read still waiting on its token can give up.
    m_encoding.request_stop();
}

void CoverEditor::setCover(const std::optional<QByteArray> &data)
{
    // No coverEdited here: only the user's own actions emit it.
    m_cover = data;
    updateControls();
}

void CoverEditor::setSeed(const QString &seed)
{
    m_preview->setSeed(seed);
}

QString CoverEditor::message() const
{
    return m_message->text();
}

QString CoverEditor::dropHint() const
{
    return m_preview->hint();
}

bool CoverEditor::isDropTargeted() const
{
    return m_preview->targeted;
}

void CoverEditor::setMessage(const QString &message)
{
    m_message->setText(message);
    // An empty message also hides the label, so it takes no space.
    m_message->setVisible(!message.isEmpty());
}

void CoverEditor::updateControls()
{
    // With no cover the preview gets empty data and, through hasCover, shows the drop prompt.
    m_preview->setData(m_cover.value_or(QByteArray()));
    m_preview->hasCover = m_cover.has_value();
    m_preview->update();
    m_remove->setVisible(m_cover.has_value());
}

void CoverEditor::updatePasteEnabled()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // Same test as paste(): a bare picture, or data in an encoded image type the loader reads.
    m_paste->setEnabled(data && (holdsDecodedImage(data) || !RasterImage::encodedImageType(*data).isEmpty()));
}

void CoverEditor::setBusy(bool busy)
{
    // busyChanged fires only on a real change.
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged(busy);
}

template <typename Work> void CoverEditor::encode(Work work)
{
    // The newest image wins: a slower, older one must not land after it.
    m_encoding.request_stop();
    // A fresh source for each image: the old token stays stopped, and only the newest task holds
    // an unstopped one.
    m_encoding = std::stop_source();
    setBusy(true);
    runTask(
        this, m_encoding.get_token(),
        [work = std::move(work)](
            std::stop_token stop) -> std::optional<QByteArray> { return work(stop); },
        [this](TaskResult<std::optional<QByteArray>> result) {
            std::optional<QByteArray> cover;
            QString failure;
            try {
                // An error of the image file kind brings its own message; any other exception
                // leaves failure empty, so the general message is shown.
                cover = result.get();
            } catch (const ImageFileError &error) {
                // The file's or the data's own cause: missing, a folder, not a regular file,
                // unreadable, not an image, damaged or too large.
                failure = tr("%1 The cover is unchanged.").arg(error.message());
            } catch (const std::exception &) {
                // No cause to tell: the general message says it.
            }
            finishEncoding(cover, failure);
        });
}

void CoverEditor::finishEncoding(const std::optional<QByteArray> &cover, const QString &failure)
{
    // On failure the cover, the preview and the remove button stay as they were, and no
    // coverEdited is sent.
    setBusy(false);
    if (!cover) {
        setMessage(failure.isEmpty() ? unreadableImage() : failure);
        return;
    }
    setMessage({});
    m_cover = cover;
    updateControls();
    emit coverEdited(m_cover);
}

void CoverEditor::takeImageData(const QByteArray &data)
{
    // Read as a dropped file is, so the same causes and the same pixel cap hold.
    encode([data](std::stop_token) {
        // Capped at kMaxPixel while decoding, then re-encoded like any other cover.
        return decodedCover([&] { return coverFromImage(decodeUprightImage(data, kMaxPixel)); });
    });
}

void CoverEditor::takeImage(const QImage &image)
{
    // Already decoded, so there are no decoder warnings to check; only the re-encoding runs in the
    // background.
    encode([image](std::stop_token) { return coverFromImage(image); });
}

void CoverEditor::takeFile(const QString &path)
{
    // The photo loader applies the orientation, reads HEIC photos as well and refuses what is
    // not a regular file; a newer image stops the wait for a read that does not return.
    encode([path](std::stop_token stop) {
        return decodedCover(
            [&] { return coverFromImage(loadUprightImage(path, kMaxPixel, stop)); });
    });
}

void CoverEditor::choose()
{
    auto *dialog = new QFileDialog(this, tr("Choose Artwork"));
    dialog->setObjectName(QStringLiteral("coverFileDialog"));
    // Opened without blocking and deleted on close; a chosen file goes to takeFile, and a cancel
    // does nothing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    offerImageFiles(*dialog);
    connect(dialog, &QFileDialog::fileSelected, this, &CoverEditor::takeFile);
    dialog->open();
}

void CoverEditor::paste()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // Nothing happens when the clipboard holds nothing to take.
    if (data && (holdsDecodedImage(data) || !RasterImage::encodedImageType(*data).isEmpty()))
        take(firstImage(data));
}

bool CoverEditor::take(const DropItem &item)
{
    // An empty item, the monostate, returns false, so a drop can be refused.
    if (const auto *bytes = std::get_if<QByteArray>(&item))
        takeImageData(*bytes);
    else if (const auto *image = std::get_if<QImage>(&item))
        takeImage(*image);
    else if (const auto *path = std::get_if<QString>(&item))
        takeFile(*path);
    else
        return false;
    return true;
}

void CoverEditor::remove()
{
    // A stop is requested for any running encoding, and busy is cleared before the cover goes.
    m_encoding.request_stop();
    setBusy(false);
    setMessage({});
    m_cover.reset();
    updateControls();
    emit coverEdited(m_cover);
}

CoverEditor::DropItem CoverEditor::firstImage(const QMimeData *data)
{
    // Null data means nothing to take.
    if (!data)
        return {};
    // Image data as it was offered is decoded off the GUI thread, as a file is, with the same
    // pixel cap and the same check for damage.
    if (const QString format = RasterImage::encodedImageType(*data); !format.isEmpty()) {
        // Empty bytes under the format fall through to the later kinds.
        QByteArray bytes = data->data(format);
        if (!bytes.isEmpty())
            return bytes;
    }
    if (holdsDecodedImage(data)) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull())
            return image;
    }
    // Judged by name: the file itself is read off the GUI thread, which says why it is refused.
    const QMimeDatabase types;
    for (const QUrl &url : data->urls()) {
        // Remote URLs are skipped; among local ones the first whose extension names an image type
        // wins, even when other URLs follow.
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (types.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().startsWith(u"image/"))
            return path;
    }
    // Default-constructed, which is the monostate.
    return {};
}

} // namespace vorla

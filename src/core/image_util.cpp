#include "core/image_util.h"

#include "core/raster_image.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string_view>

namespace vorla::ImageUtil {

struct DecoderWarningsHandler
{
    static inline std::atomic<QtMessageHandler> next = nullptr;
    static inline QLoggingCategory::CategoryFilter nextFilter = nullptr;
    static inline thread_local DecoderWarnings *current = nullptr;
    // The image readers' categories and message types the logging rules turned off: they are
    // kept on, so the rules cannot hide a damaged image, and their messages are dropped
    // instead of printed.
    static inline std::mutex mutex;
    static inline QSet<std::pair<QByteArray, int>> silenced;

    static bool isImageReader(const char *category)
    {
        return category && std::string_view(category).starts_with("qt.gui.imageio");
    }

    static void filter(QLoggingCategory *category)
    {
        if (nextFilter)
            nextFilter(category);
        if (!isImageReader(category->categoryName()))
            return;
        const QByteArray name(category->categoryName());
        const std::lock_guard lock(mutex);
        for (const QtMsgType type : { QtWarningMsg, QtCriticalMsg }) {
            if (category->isEnabled(type))
                silenced.remove({ name, type });
            else
                silenced.insert({ name, type });
            category->setEnabled(type, true);
        }
    }

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type != QtDebugMsg && type != QtInfoMsg && isImageReader(context.category)) {
            if (current) {
                current->m_any = true;
                return;
            }
            const std::lock_guard lock(mutex);
            if (silenced.contains({ QByteArray(context.category), type }))
                return;
        }
        if (const QtMessageHandler handler = next)
            handler(type, context, message);
    }
};

DecoderWarnings::DecoderWarnings()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        DecoderWarningsHandler::next = qInstallMessageHandler(&DecoderWarningsHandler::handle);
        DecoderWarningsHandler::nextFilter
            = QLoggingCategory::installFilter(&DecoderWarningsHandler::filter);
    });
    DecoderWarningsHandler::current = this;
}

DecoderWarnings::~DecoderWarnings()
{
    DecoderWarningsHandler::current = nullptr;
}

std::optional<QByteArray> downscaledJPEG(const QByteArray &data, int maxPixel, double quality)
{
    if (data.isEmpty() || maxPixel <= 0)
        return std::nullopt;
    QBuffer input;
    input.setData(data);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    if (!RasterImage::bindReader(reader, data))
        return std::nullopt;
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()) {
        const int larger = std::max(size.width(), size.height());
        if (larger > maxPixel) {
            // Lets decoders such as JPEG decode at reduced size.
            const double scale = double(maxPixel) / larger;
            reader.setScaledSize(QSize(std::max(1, int(std::lround(size.width() * scale))),
                std::max(1, int(std::lround(size.height() * scale)))));
        }
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (std::max(image.width(), image.height()) > maxPixel)
        image = image.scaled(maxPixel, maxPixel, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    QByteArray bytes;
    QBuffer output(&bytes);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "jpeg");
    writer.setQuality(std::clamp(int(std::lround(quality * 100)), 0, 100));
    if (!writer.write(image) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace vorla::ImageUtil

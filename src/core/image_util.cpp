#include "core/image_util.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string_view>

namespace vorla::ImageUtil {

struct DecoderWarningsHandler
{
    static inline std::atomic<QtMessageHandler> next = nullptr;
    static inline thread_local DecoderWarnings *current = nullptr;

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (current && type != QtDebugMsg && type != QtInfoMsg && context.category
            && std::string_view(context.category).starts_with("qt.gui.imageio")) {
            current->m_any = true;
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
    reader.setAutoTransform(true);
    reader.setDecideFormatFromContent(true);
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

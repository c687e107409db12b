/*
 * Counts Qt's image-reader warnings per thread and turns any readable image into a bounded JPEG.
 * The first DecoderWarnings made installs, once per process, a message handler and a category
 * filter, each passing on to whatever was installed before. The filter forces the reader
 * categories' warnings and criticals on and remembers which ones the rules had off. The handler
 * then credits such a message to the DecoderWarnings live on its thread; with none live, it drops
 * the message if silenced and forwards it otherwise.
 */
#include "core/image_util.h"

#include "core/picture_gate.h"

#include <QBuffer>
#include <QImage>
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
    // Atomic because handle may run on any thread while the once-only install writes it.
    static inline std::atomic<QtMessageHandler> next = nullptr;
    static inline QLoggingCategory::CategoryFilter nextFilter = nullptr;
    // Per thread, so a decode on one thread never counts another thread's warnings; null while
    // none lives here.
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
        // The set is also emptied here because Qt reruns the filter when the rules change, and a
        // type the new rules allow must print again.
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
        // Debug and info messages are never counted or silenced; they go straight on to the
        // previous handler.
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

void DecoderWarnings::note()
{
    if (DecoderWarnings *current = DecoderWarningsHandler::current)
        current->m_any = true;
}

std::optional<QByteArray> downscaledJPEG(const QByteArray &data, int maxPixel, double quality)
{
    if (data.isEmpty() || maxPixel <= 0)
        return std::nullopt;
    PictureGate::Request request;
    request.maxSide = maxPixel;
    const QImage image = PictureGate::decode(data, request).image;
    if (image.isNull())
        return std::nullopt;

    QByteArray bytes;
    QBuffer output(&bytes);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "jpeg");
    // A quality of 0.85 becomes 85; values outside 0 to 1 are clamped, so 1.4 gives 100.
    writer.setQuality(std::clamp(int(std::lround(quality * 100)), 0, 100));
    if (!writer.write(image) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace vorla::ImageUtil

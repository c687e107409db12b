// Image routines: bounded, upright JPEG copies of any readable image.
#pragma once

#include <QByteArray>

#include <optional>

namespace vorla::ImageUtil {

// A JPEG whose larger side is at most `maxPixel`, upright, at `quality` (0 to 1); none when
// the bytes are no picture the picture gate lets through, or encoding fails. Safe on any
// thread.
std::optional<QByteArray> downscaledJPEG(const QByteArray &data, int maxPixel, double quality);

// Qt's image decoders report damaged data only as warnings and still hand back a picture: a
// JPEG cut short decodes with grey where its data is missing. While one of these lives, the
// warnings of the image readers on its thread are taken note of instead of printed, whatever
// the logging rules say about them.
class DecoderWarnings
{
public:
    DecoderWarnings();
    ~DecoderWarnings();
    DecoderWarnings(const DecoderWarnings &) = delete;
    DecoderWarnings &operator=(const DecoderWarnings &) = delete;

    // An image reader on this thread warned about its data.
    bool any() const { return m_any; }

    // A decoder of this program's own warns about its data, on this thread.
    static void note();

private:
    friend struct DecoderWarningsHandler;
    bool m_any = false;
};

} // namespace vorla::ImageUtil

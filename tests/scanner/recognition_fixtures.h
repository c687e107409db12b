// Generated pictures for the recognition tests: barcodes drawn by ZXing's writer on photo-like
// backgrounds, labels and spines drawn with QPainter, and camera frames made from images.
#pragma once

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <opencv2/imgproc.hpp>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QString>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <cstring>
#include <string>
#include <vector>

namespace vorla::test {

// A barcode symbol on a white sticker with a quiet zone of 12 modules, `module` pixels a bar,
// its bars 0.7 times as tall as the symbol is wide, as printed on sleeves.
inline QImage barcodeSymbol(
    ZXing::BarcodeFormat format, const std::string &contents, int module = 3)
{
    const ZXing::BitMatrix bits
        = ZXing::MultiFormatWriter(format).setMargin(0).encode(contents, 0, 0);
    const int height = bits.width() * module * 7 / 10;
    const int quiet = 12 * module;
    QImage image(bits.width() * module + 2 * quiet, height + 2 * module * 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int x = 0; x < bits.width(); ++x) {
        if (!bits.get(x, 0))
            continue;
        for (int y = 0; y < height; ++y)
            for (int m = 0; m < module; ++m)
                image.setPixel(quiet + x * module + m, module * 4 + y, qRgb(20, 20, 25));
    }
    return image;
}

// The modules of an EAN/UPC add-on of 2 or 5 digits, from its start pattern to its last bar.
inline std::vector<bool> addOnModules(const std::string &digits)
{
    static const char *const kOdd[] = { "0001101", "0011001", "0010011", "0111101", "0100011",
        "0110001", "0101111", "0111011", "0110111", "0001011" };
    static const char *const kEven[] = { "0100111", "0110011", "0011011", "0100001", "0011101",
        "0111001", "0000101", "0010001", "0001001", "0010111" };
    // Which digits are even: by the value modulo 4 for two digits, by a weighted sum for five.
    static const char *const kFiveParities[] = { "EEOOO", "EOEOO", "EOOEO", "EOOOE", "OEEOO",
        "OOEEO", "OOOEE", "OEOEO", "OEOOE", "OOEOE" };
    std::string parities;
    if (digits.size() == 2) {
        const int value = std::stoi(digits) % 4;
        parities = { value >= 2 ? 'E' : 'O', value % 2 ? 'E' : 'O' };
    } else {
        int sum = 0;
        for (std::size_t i = 0; i < digits.size(); ++i)
            sum += (digits[i] - '0') * (i % 2 ? 9 : 3);
        parities = kFiveParities[sum % 10];
    }
    std::string pattern = "1011";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0)
            pattern += "01";
        const int digit = digits[i] - '0';
        pattern += parities[i] == 'E' ? kEven[digit] : kOdd[digit];
    }
    std::vector<bool> modules;
    for (const char c : pattern)
        modules.push_back(c == '1');
    return modules;
}

// An EAN-13 or UPC-A symbol with its add-on printed beside it the way books and magazines
// carry one (a gap of 9 modules, bars as tall as the main symbol's), on a white sticker as
// barcodeSymbol() draws it.
inline QImage symbolWithAddOn(ZXing::BarcodeFormat format, const std::string &contents,
    const std::string &addOn, int module = 3)
{
    const ZXing::BitMatrix bits
        = ZXing::MultiFormatWriter(format).setMargin(0).encode(contents, 0, 0);
    std::vector<bool> modules;
    for (int x = 0; x < bits.width(); ++x)
        modules.push_back(bits.get(x, 0));
    if (!addOn.empty()) {
        modules.resize(modules.size() + 9, false);
        const std::vector<bool> extra = addOnModules(addOn);
        modules.insert(modules.end(), extra.begin(), extra.end());
    }
    const int height = bits.width() * module * 7 / 10;
    const int quiet = 12 * module;
    QImage image(
        int(modules.size()) * module + 2 * quiet, height + 2 * module * 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (std::size_t x = 0; x < modules.size(); ++x) {
        if (modules[x])
            painter.fillRect(
                quiet + int(x) * module, module * 4, module, height, QColor(20, 20, 25));
    }
    return image;
}

// Something like a photo of a room: a soft gradient with a few blurry blobs.
inline QImage photoBackground(int width, int height, quint32 seed = 7)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(120, 96, 80));
    gradient.setColorAt(1, QColor(60, 70, 90));
    painter.fillRect(image.rect(), gradient);
    QRandomGenerator random(seed);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
        painter.setBrush(
            QColor(random.bounded(256), random.bounded(256), random.bounded(256), 120));
        const int w = width / 6 + random.bounded(width / 4);
        const int h = height / 6 + random.bounded(height / 4);
        painter.drawEllipse(random.bounded(width), random.bounded(height), w, h);
    }
    return image;
}

// Paper as the back of a book or a sleeve shows in a photo: a pale tint, the light falling off
// across it.
inline QImage paperBackground(int width, int height, quint32 seed = 1)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    image.fill(
        QColor::fromHsv(random.bounded(60), 20 + random.bounded(60), 200 + random.bounded(50)));
    QPainter painter(&image);
    QLinearGradient light(0, 0, width, height);
    light.setColorAt(0, QColor(255, 255, 255, random.bounded(80)));
    light.setColorAt(1, QColor(0, 0, 0, random.bounded(80)));
    painter.fillRect(image.rect(), light);
    return image;
}

// Draws `item` centred at `center`, turned by `degrees` and scaled.
inline void place(
    QImage &scene, const QImage &item, QPointF center, double degrees, double scale = 1.0)
{
    QPainter painter(&scene);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(center);
    painter.rotate(degrees);
    painter.scale(scale, scale);
    painter.drawImage(QPointF(-item.width() / 2.0, -item.height() / 2.0), item);
}

// Camera-like softness and sensor noise.
inline void blurAndNoise(QImage &image, double sigma, int noise, quint32 seed = 11)
{
    image = image.convertToFormat(QImage::Format_RGB32);
    cv::Mat mat(image.height(), image.width(), CV_8UC4, image.bits(),
        static_cast<size_t>(image.bytesPerLine()));
    if (sigma > 0)
        cv::GaussianBlur(mat, mat, cv::Size(0, 0), sigma);
    if (noise > 0) {
        QRandomGenerator random(seed);
        for (int y = 0; y < image.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int n = random.bounded(2 * noise + 1) - noise;
                auto clamp = [n](int v) { return std::clamp(v + n, 0, 255); };
                row[x] = qRgb(clamp(qRed(row[x])), clamp(qGreen(row[x])), clamp(qBlue(row[x])));
            }
        }
    }
}

// Dark lines of text on a pale label, one line per entry.
inline QImage label(const QStringList &lines, int pixelSize = 40, QSize size = QSize(760, 300))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(238, 232, 214));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(QColor(25, 25, 30));
    int y = pixelSize + pixelSize / 2;
    for (const QString &line : lines) {
        painter.drawText(pixelSize / 2, y, line);
        y += pixelSize * 3 / 2;
    }
    return image;
}

// A record photographed whole on a light table: a black disc with grooves, and in its middle
// a round label of `paper` colour with lines of print above and below the spindle hole, the
// label turned by `degrees`. The label's radius is `labelShare` of the disc's.
inline QImage recordPhoto(const QStringList &lines, double degrees, QSize size = QSize(1200, 900),
    QColor paper = QColor(226, 196, 120), double labelShare = 0.36)
{
    QImage photo(size, QImage::Format_RGB32);
    photo.fill(QColor(214, 210, 202));
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    const double disc = std::min(size.width(), size.height()) * 0.46;
    const double radius = disc * labelShare;
    {
        QPainter painter(&photo);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(18, 18, 20));
        painter.drawEllipse(centre, disc, disc);
        painter.setBrush(Qt::NoBrush);
        for (double groove = radius * 1.1; groove < disc; groove += disc / 40) {
            painter.setPen(QPen(QColor(34, 34, 38), 1));
            painter.drawEllipse(centre, groove, groove);
        }
    }
    const int side = int(std::ceil(2 * radius));
    QImage label(side, side, QImage::Format_ARGB32_Premultiplied);
    label.fill(Qt::transparent);
    {
        QPainter painter(&label);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(paper);
        painter.drawEllipse(QPointF(radius, radius), radius, radius);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QPointF(radius, radius), radius * 0.06, radius * 0.06);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        font.setPixelSize(int(radius / 7));
        painter.setFont(font);
        painter.setPen(QColor(30, 24, 20));
        // Half the lines above the hole, half below.
        const double step = radius / 4.5;
        const qsizetype above = (lines.size() + 1) / 2;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const double y = i < above ? radius - radius * 0.2 - step * double(above - 1 - i)
                                       : radius + radius * 0.3 + step * double(i - above);
            painter.drawText(
                QRectF(0, y - step, side, step), Qt::AlignHCenter | Qt::AlignBottom, lines[i]);
        }
    }
    place(photo, label, centre, degrees);
    return photo;
}

inline QImage rotated(const QImage &image, int degrees)
{
    return image.transformed(QTransform().rotate(degrees));
}

// A camera frame holding the image, as a BGRA frame the way many webcams deliver it.
inline QVideoFrame videoFrame(const QImage &image)
{
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    QVideoFrame frame(QVideoFrameFormat(source.size(), QVideoFrameFormat::Format_BGRA8888));
    frame.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < source.height(); ++y)
        std::memcpy(frame.bits(0) + static_cast<qsizetype>(y) * frame.bytesPerLine(0),
            source.constScanLine(y), static_cast<size_t>(source.width()) * 4);
    frame.unmap();
    return frame;
}

} // namespace vorla::test

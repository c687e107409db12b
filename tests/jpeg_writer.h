// JPEG files made on the fly through libjpeg-turbo's encoder, progressive as cameras and
// scanners write them, and the small crafted variants of them the decoders must refuse.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

#include <cstdio>

#include <jpeglib.h>

namespace vorla::test {

// A JPEG through libjpeg-turbo's encoder: `width` by `height` pixels of `components` samples in
// `space`, each row given by `row(y)`, after `configure` has set the encoder's parameters.
template <typename Row, typename Configure>
QByteArray encodedJpeg(
    int width, int height, int components, J_COLOR_SPACE space, Row row, Configure configure)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr error {};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    configure(info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW line = row(int(info.next_scanline));
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char *>(buffer), qsizetype(size));
    free(buffer);
    return bytes;
}

// `picture` as a progressive JPEG, chroma sampled 4:2:0 as cameras do, or kept whole (4:4:4)
// as a scanner's best setting does.
inline QByteArray progressiveJpeg(const QImage &picture, bool fullChroma = false, int quality = 90)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    return encodedJpeg(
        rgb.width(), rgb.height(), 3, JCS_RGB,
        [&rgb](int y) { return const_cast<uchar *>(rgb.constScanLine(y)); },
        [&](jpeg_compress_struct &info) {
            jpeg_set_quality(&info, quality, TRUE);
            info.optimize_coding = TRUE;
            if (fullChroma) {
                info.comp_info[0].h_samp_factor = 1;
                info.comp_info[0].v_samp_factor = 1;
            }
            jpeg_simple_progression(&info);
        });
}

// A JPEG in Adobe's inverted CMYK, as a prepress program writes it.
inline QByteArray cmykJpeg(int width, int height)
{
    QByteArray row(4 * width, '\0');
    return encodedJpeg(
        width, height, 4, JCS_CMYK,
        [&](int y) {
            for (int x = 0; x < width; ++x) {
                row[4 * x] = char(x * 255 / width);
                row[4 * x + 1] = char(y * 255 / height);
                row[4 * x + 2] = char(200);
                row[4 * x + 3] = char(230);
            }
            return reinterpret_cast<JSAMPROW>(row.data());
        },
        [](jpeg_compress_struct &) {});
}

// The segments of a JPEG in order: where each marker starts; a scan's coded data belongs to the
// scan's segment.
inline QList<qsizetype> jpegSegments(const QByteArray &jpeg)
{
    QList<qsizetype> starts;
    qsizetype at = 2;
    while (at + 2 <= jpeg.size() && quint8(jpeg[at]) == 0xFF) {
        starts.append(at);
        const int marker = quint8(jpeg[at + 1]);
        if (marker == 0xD9 || at + 4 > jpeg.size())
            break;
        at += 2 + (quint8(jpeg[at + 2]) << 8 | quint8(jpeg[at + 3]));
        if (marker != 0xDA)
            continue;
        // Coded data runs to the next marker that is neither a stuffed byte nor a restart.
        while (at + 1 < jpeg.size()
            && !(quint8(jpeg[at]) == 0xFF && jpeg[at + 1] != 0
                && (quint8(jpeg[at + 1]) < 0xD0 || quint8(jpeg[at + 1]) > 0xD7)))
            ++at;
    }
    return starts;
}

// The JPEG with its frame header declaring `width` by `height` pixels, its data unchanged.
inline QByteArray withFrameSize(QByteArray jpeg, int width, int height)
{
    for (const qsizetype at : jpegSegments(jpeg)) {
        const int marker = quint8(jpeg[at + 1]);
        if (marker >= 0xC0 && marker <= 0xC2) {
            jpeg[at + 5] = char(height >> 8);
            jpeg[at + 6] = char(height);
            jpeg[at + 7] = char(width >> 8);
            jpeg[at + 8] = char(width);
        }
    }
    return jpeg;
}

// A progressive JPEG whose scans of its AC coefficients are repeated until it has `scans` in
// all, each scan walking every block of the picture again.
inline QByteArray withRepeatedScans(const QByteArray &progressive, int scans)
{
    const QList<qsizetype> segments = jpegSegments(progressive);
    // Each scan with the tables written before it, as a unit.
    struct Unit
    {
        qsizetype start;
        qsizetype end;
        bool dc;
    };
    QList<Unit> units;
    qsizetype unitStart = -1;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const qsizetype at = segments[i];
        const int marker = quint8(progressive[at + 1]);
        if (marker == 0xD9)
            break;
        if (marker == 0xC4 && unitStart < 0)
            unitStart = at;
        if (marker != 0xDA)
            continue;
        const qsizetype end = i + 1 < segments.size() ? segments[i + 1] : progressive.size();
        // The spectral selection's start follows the component list.
        const int components = quint8(progressive[at + 4]);
        const bool dc = progressive[at + 5 + 2 * components] == 0;
        units.append({ unitStart < 0 ? at : unitStart, end, dc });
        unitStart = -1;
    }
    if (units.isEmpty())
        return progressive;
    QByteArray result = progressive.left(units.first().end);
    int count = 1;
    QList<Unit> repeated;
    for (qsizetype i = 1; i < units.size(); ++i) {
        if (!units[i].dc)
            repeated.append(units[i]);
    }
    while (count < scans && !repeated.isEmpty()) {
        for (const Unit &unit : repeated) {
            if (count == scans)
                break;
            result += progressive.mid(unit.start, unit.end - unit.start);
            ++count;
        }
    }
    return result + QByteArray("\xFF\xD9", 2);
}

} // namespace vorla::test

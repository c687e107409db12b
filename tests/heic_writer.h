// HEIC files made on the fly through libheif's encoder, as a phone stores its photos, and
// files put together box by box around the coded pictures of such files.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>
#include <QTransform>

#include <libheif/heif.h>

#include <cstring>

namespace vorla::test {

// Writes `upright` as a HEIC file through libheif's encoder, stored turned a quarter the other
// way with the orientation that turns it back, as a phone does.
inline bool writeHeic(const QImage &upright, const QString &path)
{
    const bool alpha = upright.hasAlphaChannel();
    const QImage stored
        = upright.transformed(QTransform().rotate(-90))
              .convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int channels = alpha ? 4 : 3;
    heif_context *context = heif_context_alloc();
    heif_image *image = nullptr;
    bool written = false;
    if (heif_image_create(stored.width(), stored.height(), heif_colorspace_RGB,
            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &image)
                .code
            == heif_error_Ok
        && heif_image_add_plane(image, heif_channel_interleaved, stored.width(), stored.height(), 8)
                .code
            == heif_error_Ok) {
        int stride = 0;
        uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < stored.height(); ++y)
            std::memcpy(plane + qsizetype(y) * stride, stored.constScanLine(y),
                size_t(stored.width()) * channels);
        heif_encoder *encoder = nullptr;
        if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code
            == heif_error_Ok) {
            heif_encoder_set_lossy_quality(encoder, 90);
            heif_encoding_options *options = heif_encoding_options_alloc();
            options->image_orientation = heif_orientation_rotate_90_cw;
            const QByteArray file = QFile::encodeName(path);
            written = heif_context_encode_image(context, image, encoder, options, nullptr).code
                    == heif_error_Ok
                && heif_context_write_to_file(context, file.constData()).code == heif_error_Ok;
            heif_encoding_options_free(options);
            heif_encoder_release(encoder);
        }
    }
    if (image)
        heif_image_release(image);
    heif_context_free(context);
    return written;
}

// A box: its size, its type and its body.
inline QByteArray heifBox(const char *type, const QByteArray &body)
{
    QByteArray box;
    const quint32 size = quint32(body.size() + 8);
    for (int shift = 24; shift >= 0; shift -= 8)
        box.append(char(size >> shift));
    return box + QByteArray(type, 4) + body;
}

// A big-endian number of `bytes` bytes.
inline QByteArray heifField(quint64 value, int bytes)
{
    QByteArray field;
    for (int i = bytes - 1; i >= 0; --i)
        field.append(char(value >> (8 * i)));
    return field;
}

// A box with a version and flags ahead of its body.
inline QByteArray heifFullBox(const char *type, int version, quint32 flags, const QByteArray &body)
{
    return heifBox(type, heifField(version, 1) + heifField(flags, 3) + body);
}

// The coded picture of a single-picture HEIF file: its decoder configuration's body and its
// data, found by their box types.
struct HevcPicture
{
    QByteArray configuration; // the hvcC body
    QByteArray data;
};

inline HevcPicture hevcPictureOf(const QByteArray &file)
{
    const auto body = [&file](const char *type) {
        const qsizetype at = file.indexOf(QByteArray(type, 4));
        if (at < 4)
            return QByteArray();
        quint32 size = 0;
        for (int i = 0; i < 4; ++i)
            size = (size << 8) | quint8(file[at - 4 + i]);
        return file.mid(at + 4, qsizetype(size) - 8);
    };
    return { body("hvcC"), body("mdat") };
}

// The picture's parameter sets from its configuration, as units in its data: a decoder reads
// them after the configuration's, so they decide the size.
inline QByteArray hevcParameterSetsInline(const HevcPicture &picture)
{
    QByteArray units;
    const QByteArray &c = picture.configuration;
    qsizetype at = 23;
    const int arrays = c.size() > 22 ? quint8(c[22]) : 0;
    for (int a = 0; a < arrays && at + 3 <= c.size(); ++a) {
        const int count = (quint8(c[at + 1]) << 8) | quint8(c[at + 2]);
        at += 3;
        for (int i = 0; i < count && at + 2 <= c.size(); ++i) {
            const int length = (quint8(c[at]) << 8) | quint8(c[at + 1]);
            units += heifField(quint64(length), 4) + c.mid(at + 2, length);
            at += 2 + length;
        }
    }
    return units + picture.data;
}

// A HEIF file branded "heic": its data in an "mdat" box that starts at kHeifDataStart, then
// the meta boxes, each holding a handler box and the given boxes.
inline constexpr int kHeifDataStart = 32;

inline QByteArray heifFile(const QByteArray &data, const QList<QList<QByteArray>> &metas)
{
    QByteArray file
        = heifBox("ftyp", QByteArray("heic\0\0\0\0mif1heic", 16)) + heifBox("mdat", data);
    for (const QList<QByteArray> &children : metas) {
        QByteArray body = heifFullBox("hdlr", 0, 0,
            heifField(0, 4) + QByteArray("pict") + QByteArray(12, '\0') + QByteArray(1, '\0'));
        for (const QByteArray &child : children)
            body += child;
        file += heifFullBox("meta", 0, 0, body);
    }
    return file;
}

} // namespace vorla::test

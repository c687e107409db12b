// Photos as a phone takes them, generated from a seed in three levels, each with the true
// outline and text of every record on it: shelves of spines at a slant and in perspective,
// soft, noisy, with a glare streak and JPEG artefacts; sleeves on wood, cloth or a light table,
// turned, overlapping, among clutter.
#pragma once

#include "photo_fixtures.h"

#include <QBuffer>
#include <QSet>
#include <QTransform>

#include <array>
#include <cmath>
#include <numbers>

namespace vorla::test {

using namespace Qt::StringLiterals;

// One record in a generated photo.
struct RecordTruth
{
    // Two words of titleWords() joined by a space. The two words always differ, and no other
    // record on the same photo has the same title.
    QString title;
    QString artist;
    QString catalogNumber;
    // Stays empty for every spine. phoneTable fills it for the first sleeve and for about half of
    // the rest.
    std::string barcode = {};
    // Its outline in the photo's pixels: top-left, top-right, bottom-right, bottom-left of the
    // record as printed (for a spine: its top end first).
    std::array<QPointF, 4> outline;
    bool spine = true;
    // Chosen at random for each shelf spine and passed to SpineSpec; sleeves keep the default.
    bool topToBottom = true;
};

struct PhonePhoto
{
    QString name;
    QImage photo;
    // Shelf records run left to right in the flat shelf before it is warped; sleeve records run in
    // grid order, row by row.
    QList<RecordTruth> records;
    // Set to false by phoneTable only.
    bool shelf = true;
};

namespace phone {

// Built once on first call. Its forty words give 1560 ordered pairs of different words, far more
// than the 25 titles a level-3 shelf needs at most, so the retry loop in record() ends.
inline const QStringList &titleWords()
{
    static const QStringList words = { u"LOW"_s, u"HARBOUR"_s, u"NORTHBOUND"_s, u"TIDES"_s,
        u"LANTERNS"_s, u"MERIDIAN"_s, u"SEASIDE"_s, u"ORCHESTRA"_s, u"GLASS"_s, u"CITY"_s,
        u"HALF"_s, u"MOON"_s, u"COPPER"_s, u"DELTA"_s, u"WINTER"_s, u"FJORD"_s, u"BLUE"_s,
        u"TRAIN"_s, u"MILL"_s, u"SILENT"_s, u"VOYAGERS"_s, u"PARADISE"_s, u"HOLLOW"_s,
        u"MOTION"_s, u"GREY"_s, u"MORNING"_s, u"VELVET"_s, u"ROAD"_s, u"BURNING"_s,
        u"GARDENS"_s, u"SUMMER"_s, u"RIVER"_s, u"ECHO"_s, u"PARK"_s, u"STATIC"_s,
        u"BLOOM"_s, u"AMBER"_s, u"WAVES"_s, u"DISTANT"_s, u"SHORES"_s };
    return words;
}

// Artists may repeat on one photo; only titles are kept unique.
inline const QStringList &artistNames()
{
    static const QStringList names = { u"ANA LUA"_s, u"OTIS ORTEGA"_s, u"KELP"_s,
        u"RUNE"_s, u"ORBIT"_s, u"SOLA"_s, u"OKTA"_s, u"MAYA REED"_s, u"THE PILOTS"_s,
        u"IVO MARR"_s, u"NINA VALE"_s, u"DUSK"_s, u"TOM HALE"_s, u"LENA FROST"_s };
    return names;
}

// A record of made-up words, none repeated on one photo.
inline RecordTruth record(QRandomGenerator &random, QSet<QString> &used)
{
    RecordTruth truth;
    const QStringList &words = titleWords();
    // Redraws until the title is new to `used` and its two words differ. For example, "TIDES
    // TIDES" is rejected even on an empty photo.
    do {
        truth.title = words[random.bounded(int(words.size()))] + u' '
            + words[random.bounded(int(words.size()))];
    } while (used.contains(truth.title) || truth.title.section(u' ', 0, 0)
             == truth.title.section(u' ', 1, 1));
    // The caller shares `used` across one photo, so uniqueness holds per photo only.
    used.insert(truth.title);
    truth.artist = artistNames()[random.bounded(int(artistNames().size()))];
    QString prefix;
    // bounded(2) yields 0 or 1, so the prefix has two or three capital letters.
    const int letters = 2 + random.bounded(2);
    for (int i = 0; i < letters; ++i)
        prefix += QChar(u'A' + random.bounded(26));
    // bounded(9900) yields 0 to 9899, so the number runs from 100 to 9999, as in "QRS 4410".
    truth.catalogNumber = prefix + u' ' + QString::number(100 + random.bounded(9900));
    return truth;
}

// Builds twelve digits whose first is never 0, then appends the EAN-13 check digit. Digits are
// weighted 1, 3, 1, 3… from the left. For 400638133393 the sum is 89, so the check digit is (10 -
// 9) % 10 = 1, giving 4006381333931.
inline std::string ean13(QRandomGenerator &random)
{
    std::string digits;
    for (int i = 0; i < 12; ++i)
        digits += char('0' + (i == 0 ? 1 + random.bounded(9) : random.bounded(10)));
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (digits[size_t(i)] - '0') * (i % 2 ? 3 : 1);
    // The outer % 10 turns a sum ending in 0 into check digit 0 rather than 10.
    digits += char('0' + (10 - sum % 10) % 10);
    return digits;
}

// The perspective that maps `from` (four corners) onto `to`.
inline QTransform quadTransform(const std::array<QPointF, 4> &from, const std::array<QPointF, 4> &to)
{
    QTransform transform;
    QPolygonF a, b;
    for (size_t i = 0; i < 4; ++i) {
        a << from[i];
        b << to[i];
    }
    // from[i] is sent to to[i], so both arrays must list their corners in the same order.
    QTransform::quadToQuad(a, b, transform);
    return transform;
}

inline std::array<QPointF, 4> corners(const QRectF &r)
{
    return { r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft() };
}

// A bright streak of reflected light across the photo.
inline void glare(QImage &photo, QRandomGenerator &random)
{
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The streak's centre lies between 0.2 and 0.8 of the width, and each side spans 4% of the
    // width. On a 4000-pixel-wide photo that is a 320-pixel band whose middle reaches alpha 150.
    const double x = photo.width() * (0.2 + 0.6 * random.generateDouble());
    const double w = photo.width() * 0.04;
    QLinearGradient gradient(QPointF(x - w, 0), QPointF(x + w, 0));
    gradient.setColorAt(0, QColor(255, 255, 250, 0));
    gradient.setColorAt(0.5, QColor(255, 255, 250, 150));
    gradient.setColorAt(1, QColor(255, 255, 250, 0));
    painter.setBrush(gradient);
    // Shifts the bottom edge sideways by up to ±15% of the height, so the streak runs at a slant
    // rather than straight down.
    const double lean = photo.height() * 0.3 * (random.generateDouble() - 0.5);
    painter.drawPolygon(QPolygonF({ QPointF(x - w, 0), QPointF(x + w, 0),
        QPointF(x + w + lean, photo.height()), QPointF(x - w + lean, photo.height()) }));
}

// Encodes to memory and decodes the result back into `photo`, so the image keeps the compression
// artefacts at the given quality.
inline void jpeg(QImage &photo, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPEG", quality);
    photo.loadFromData(bytes, "JPEG");
    // Returns the decoded image to RGB32, the format the fixtures draw in.
    photo = photo.convertToFormat(QImage::Format_RGB32);
}

} // namespace phone

// A shelf at `level` 1 (slight slant, soft), 2 (perspective, blur, glare, JPEG) or 3 (strong
// perspective, thin spines, JPEG 50), `width` by `height` pixels.
inline PhonePhoto phoneShelf(int level, quint32 seed, int width, int height)
{
    // Every random choice below comes from this one generator, so a seed always gives the same
    // photo. Adding, removing or reordering a draw changes every later choice and therefore the
    // truth for that seed.
    QRandomGenerator random(seed);
    // Spine counts are 12–14, 15–19 or 20–25 by level.
    const int count = level == 1 ? 12 + random.bounded(3) : level == 2 ? 15 + random.bounded(5)
                                                                      : 20 + random.bounded(6);
    // The perspective angle in degrees is 2–5, 5–12 or 12–20 by level.
    const double perspective = level == 1 ? 2 + 3 * random.generateDouble()
        : level == 2                      ? 5 + 7 * random.generateDouble()
                                          : 12 + 8 * random.generateDouble();
    PhonePhoto result;
    // Megapixels are rounded: 4000 × 3000 gives "12 MP" and 2400 × 1800 gives "4 MP".
    result.name = u"shelf L%1 #%2 (%3 spines, %4 MP)"_s.arg(level).arg(seed).arg(count).arg(
        qRound(width * double(height) / 1e6));

    // The shelf seen face on, then put into the photo at a slant and in perspective.
    QList<double> widths;
    double total = 0;
    for (int i = 0; i < count; ++i) {
        // At level 3 about one spine in four gets half the weight, making the thin spines.
        const double thin = level == 3 && random.bounded(4) == 0 ? 0.5 : 1.0;
        widths.append(thin * (0.7 + 0.6 * random.generateDouble()));
        total += widths.back();
    }
    // The face-on shelf covers 90% of the photo's width and 82% of its height before warping.
    const int flatWidth = int(width * 0.9);
    const int length = int(height * 0.82);
    QImage flat(flatWidth, length, QImage::Format_RGB32);
    flat.fill(QColor(40, 32, 28));
    QSet<QString> used;
    QList<QRectF> places;
    {
        QPainter painter(&flat);
        double x = 0;
        for (int i = 0; i < count; ++i) {
            RecordTruth truth = phone::record(random, used);
            truth.topToBottom = random.bounded(2) == 0;
            // Each spine takes its weight's share of flatWidth, so the spines fill the flat shelf
            // edge to edge.
            const double thickness = flatWidth * widths[i] / total;
            SpineSpec spec { truth.title + u"  "_s + truth.artist + u"  "_s + truth.catalogNumber,
                truth.topToBottom, 1.0 };
            // Leaves a pixel of dark gap on each side but never goes below 8 pixels. A spine
            // thinner than 10 pixels may therefore run into the gap or its neighbour.
            const int drawn = std::max(8, int(thickness) - 2);
            painter.drawImage(QPointF(x + 1, 0), spineImage(spec, length, drawn, random.bounded(6)));
            // The drawn rectangle in flat coordinates, mapped to the record's outline further
            // down.
            places.append(QRectF(x + 1, 0, drawn, length));
            result.records.append(truth);
            x += thickness;
        }
    }
    // The slant is 35% of the perspective angle, with a random sign. A 10° perspective gives a
    // 3.5° turn.
    const double turn = (random.bounded(2) ? 1 : -1) * perspective * 0.35 * std::numbers::pi / 180;
    // The fraction by which each half of the top edge shrinks. At 10°, tan gives 0.176 and
    // keystone 0.088, so the top is about 91% as wide as the bottom.
    const double keystone = std::tan(perspective * std::numbers::pi / 180) * 0.5;
    const QPointF centre(width / 2.0, height / 2.0);
    const double hw = flatWidth / 2.0 * 0.98;
    const double hh = length / 2.0;
    // The top of the shelf further away: narrower.
    std::array<QPointF, 4> target = { QPointF(-hw * (1 - keystone), -hh), QPointF(hw * (1 - keystone), -hh),
        QPointF(hw, hh), QPointF(-hw, hh) };
    // Turns each corner about the origin, which is the shelf's centre, before moving it to the
    // photo's centre.
    for (QPointF &p : target) {
        p = QPointF(p.x() * std::cos(turn) - p.y() * std::sin(turn),
                p.x() * std::sin(turn) + p.y() * std::cos(turn))
            + centre;
    }
    // Each spine's outline is its flat rectangle mapped through this transform.
    const QTransform transform = phone::quadTransform(phone::corners(QRectF(flat.rect())), target);
    for (qsizetype i = 0; i < result.records.size(); ++i) {
        std::array<QPointF, 4> outline = phone::corners(places[i]);
        for (QPointF &p : outline)
            p = transform.map(p);
        result.records[i].outline = outline;
    }
    result.photo = photoBackground(width, height, seed);
    warpOnto(result.photo, flat, target);
    // Glare is added before blurring so that it is softened along with the shelf.
    if (level >= 2)
        phone::glare(result.photo, random);
    // The second and third arguments grow with level: 0.6, 1.0, 1.3 and 5, 7, 9. The seed ties the
    // noise to the photo.
    blurAndNoise(result.photo, level == 1 ? 0.6 : level == 2 ? 1.0 : 1.3, 3 + 2 * level, seed);
    // Compression comes last so that its artefacts lie over everything else, with quality 80, 65
    // or 50 by level.
    phone::jpeg(result.photo, level == 1 ? 80 : level == 2 ? 65 : 50);
    return result;
}

// Sleeves on a table at `level` 1 (two or three on wood, apart), 2 (three or four on wood or
// cloth, turned) or 3 (four to six on a light table or cloth, overlapping, among clutter, their
// barcodes turned 20 to 50 degrees).
inline PhonePhoto phoneTable(int level, quint32 seed, int width, int height)
{
    QRandomGenerator random(seed);
    // Sleeve counts are 2–3, 3–4 or 4–6 by level.
    const int count = level == 1 ? 2 + random.bounded(2) : level == 2 ? 3 + random.bounded(2)
                                                                      : 4 + random.bounded(3);
    // Surface 0 is wood, 1 is cloth and 2 is a light table. Level 1 always uses wood, level 2 wood
    // or cloth, level 3 cloth or a light table.
    const int surface = level == 1 ? 0 : level == 2 ? random.bounded(2) : 1 + random.bounded(2);
    PhonePhoto result;
    result.shelf = false;
    result.name = u"table L%1 #%2 (%3 sleeves on %4)"_s.arg(level).arg(seed).arg(count).arg(
        surface == 0 ? u"wood"_s : surface == 1 ? u"cloth"_s : u"a light table"_s);
    QImage photo(width, height, QImage::Format_RGB32);
    {
        QPainter painter(&photo);
        if (surface == 0) {
            photo.fill(QColor(118, 84, 58));
            // Ninety grain lines, each 2–9 pixels thick, that drift by up to 60 pixels over the
            // width.
            for (int i = 0; i < 90; ++i) {
                painter.setPen(QPen(QColor(95 + random.bounded(40), 66 + random.bounded(25), 44),
                    2 + random.bounded(8)));
                const int y = random.bounded(height);
                painter.drawLine(0, y, width, y + random.bounded(-60, 60));
            }
        } else if (surface == 1) {
            photo.fill(QColor(70, 90, 110));
            // A weave of opaque vertical threads every 6 pixels, crossed by half-transparent
            // horizontal ones.
            for (int x = 0; x < width; x += 6) {
                painter.setPen(QPen(QColor(60 + random.bounded(20), 82 + random.bounded(20), 104), 2));
                painter.drawLine(x, 0, x, height);
            }
            for (int y = 0; y < height; y += 6) {
                painter.setPen(QPen(QColor(80, 100 + random.bounded(15), 120, 120), 2));
                painter.drawLine(0, y, width, y);
            }
        } else {
            QLinearGradient gradient(0, 0, width, height);
            gradient.setColorAt(0, QColor(232, 228, 220));
            gradient.setColorAt(1, QColor(205, 202, 196));
            painter.fillRect(photo.rect(), gradient);
        }
        if (level == 3) {
            // Clutter: a mug, a pen, a sheet of paper.
            painter.setPen(Qt::NoPen);
            // Four shapes that alternate between rectangles and ellipses, placed anywhere and
            // possibly off the edge. They are painted before the sleeves, so sleeves cover them.
            for (int i = 0; i < 4; ++i) {
                painter.setBrush(QColor(random.bounded(256), random.bounded(256), random.bounded(256)));
                const QRectF r(random.bounded(width), random.bounded(height), width * 0.08,
                    height * (0.03 + 0.1 * random.generateDouble()));
                if (i % 2)
                    painter.drawEllipse(r);
                else
                    painter.drawRect(r);
            }
        }
    }
    // A grid of places, each sleeve jittered in it; at level 3 they lean into each other.
    const int columns = count <= 2 ? 2 : 3;
    const int rows = (count + columns - 1) / columns;
    const double cellWidth = width / double(columns);
    const double cellHeight = height / double(rows);
    // The larger share at level 3, combined with jitter and corner tilt, lets sleeves reach into
    // neighbouring cells and overlap.
    const double side = std::min(cellWidth, cellHeight) * (level == 3 ? 0.8 : 0.72);
    QSet<QString> used;
    for (int i = 0; i < count; ++i) {
        RecordTruth truth = phone::record(random, used);
        truth.spine = false;
        // The first sleeve always has a barcode, so every table photo holds at least one.
        const bool withBarcode = random.bounded(2) == 0 || i == 0;
        if (withBarcode)
            truth.barcode = phone::ean13(random);
        const int colours = surface == 2 && i == 0 ? 0 : random.bounded(6);
        const QImage cover = coverImage({ truth.title, truth.artist, truth.catalogNumber },
            int(side), colours, truth.barcode);
        // The cell's centre is moved by up to ±5% of the cell in each direction.
        const QPointF centre((i % columns + 0.5) * cellWidth + (random.generateDouble() - 0.5) * cellWidth * 0.1,
            (i / columns + 0.5) * cellHeight + (random.generateDouble() - 0.5) * cellHeight * 0.1);
        // Turns are within ±5° at level 1 and within ±20° at level 2; at level 3 they are 20–50°
        // either way.
        const double degrees = level == 1 ? (random.generateDouble() - 0.5) * 10
            : level == 2                  ? (random.generateDouble() - 0.5) * 40
                                          : (random.bounded(2) ? 1 : -1) * (20 + 30 * random.generateDouble());
        const double tilt = level == 1 ? 0.03 : 0.06;
        const double h = side / 2;
        std::array<QPointF, 4> outline;
        const std::array<QPointF, 4> square
            = { QPointF(-h, -h), QPointF(h, -h), QPointF(h, h), QPointF(-h, h) };
        const double radians = degrees * std::numbers::pi / 180;
        for (size_t c = 0; c < 4; ++c) {
            // Each corner moves on its own by up to 3% (level 1) or 6% of the side on each axis,
            // so the outline is an irregular quadrilateral.
            const QPointF p = square[c]
                + QPointF((random.generateDouble() * 2 - 1) * tilt * side,
                    (random.generateDouble() * 2 - 1) * tilt * side);
            outline[c] = QPointF(p.x() * std::cos(radians) - p.y() * std::sin(radians),
                             p.x() * std::sin(radians) + p.y() * std::cos(radians))
                + centre;
        }
        // Later sleeves are drawn over earlier ones, and an outline stays whole even where a later
        // sleeve hides it.
        warpOnto(photo, cover, outline);
        truth.outline = outline;
        result.records.append(truth);
    }
    blurAndNoise(photo, level == 1 ? 0.6 : 1.0, 3 + 2 * level, seed);
    // Quality is 80, 65 or 55 by level.
    phone::jpeg(photo, level == 1 ? 80 : level == 2 ? 65 : 55);
    result.photo = photo;
    return result;
}

// The photos of one level: shelves at 12 and 4 megapixels and tables.
inline QList<PhonePhoto> phonePhotos(int level, int shelves, int tables, quint32 seed)
{
    QList<PhonePhoto> photos;
    for (int i = 0; i < shelves; ++i) {
        // Even-numbered shelves are 4000 × 3000 and odd ones 2400 × 1800. Each shelf takes the
        // seed seed + i.
        const bool large = i % 2 == 0;
        photos.append(phoneShelf(level, seed + quint32(i), large ? 4000 : 2400, large ? 3000 : 1800));
    }
    for (int i = 0; i < tables; ++i)
        photos.append(phoneTable(level, seed + 100 + quint32(i), 4000, 3000));
    return photos;
}

} // namespace vorla::test

/*
 * Checks whether a picture may be decoded at a requested size, obtains the image to decode into,
 * and shrinks source rows into that image as they arrive. The constructor maps each source column
 * to a target column and counts how many land in each. add() accumulates alpha and alpha-weighted
 * colour per target column until the target row changes, and flush() then writes the averages.
 * Rows must be added top to bottom; when source and target sizes match they are copied unchanged.
 */
#include "core/row_reducer.h"

#include <algorithm>
#include <cstring>

namespace vorla {

std::optional<DecodeOutcome> sizeRefusal(QSize stored, QSize size, const DecodeLimits &limits)
{
    if (stored.isEmpty())
        return DecodeOutcome::damaged;
    // The product is taken in qint64 so two large int sides cannot overflow before the comparison.
    if (qint64(stored.width()) * stored.height() > limits.maxPixels)
        return DecodeOutcome::tooLarge;
    if (size.isEmpty() || size.width() > stored.width() || size.height() > stored.height())
        return DecodeOutcome::damaged;
    return std::nullopt;
}

QImage pictureTarget(QSize size, QImage::Format format, const PictureAllocator &allocate)
{
    if (!allocate)
        return QImage(size, format);
    QImage image = allocate(size, format);
    // An allocator's image of another size or format is replaced by a plain one, while a null
    // image stays null so the caller can report that there was no memory.
    if (!image.isNull() && (image.size() != size || image.format() != format))
        image = QImage(size, format);
    return image;
}

RowReducer::RowReducer(int sourceWidth, int sourceHeight, QImage &target)
    : m_target(target)
    , m_sourceHeight(sourceHeight)
    , m_same(target.size() == QSize(sourceWidth, sourceHeight))
{
    if (m_same)
        return;
    const int width = target.width();
    m_columnOf.resize(size_t(sourceWidth));
    m_columnWidth.assign(size_t(width), 0);
    for (int x = 0; x < sourceWidth; ++x) {
        // Columns are spread evenly: a source 5 wide into 2 maps columns 0–2 to 0 and columns 3–4
        // to 1, so the widths are 3 and 2.
        m_columnOf[size_t(x)] = int(qint64(x) * width / sourceWidth);
        ++m_columnWidth[size_t(m_columnOf[size_t(x)])];
    }
    m_sums.assign(size_t(width) * 4, 0);
}

qint64 RowReducer::workingMemory(int sourceWidth, QSize target)
{
    return qint64(sourceWidth) * qint64(sizeof(int)) + qint64(target.width()) * 40;
}

void RowReducer::add(const QRgb *row)
{
    if (m_row >= m_sourceHeight)
        return;
    if (m_same) {
        std::memcpy(m_target.scanLine(m_row), row, size_t(m_target.width()) * sizeof(QRgb));
        ++m_row;
        return;
    }
    // Rows use the same mapping, and a new target row first flushes the finished one.
    const int targetRow = int(qint64(m_row) * m_target.height() / m_sourceHeight);
    if (targetRow != m_targetRow)
        flush();
    m_targetRow = targetRow;
    for (size_t x = 0; x < m_columnOf.size(); ++x) {
        quint64 *sum = &m_sums[size_t(m_columnOf[x]) * 4];
        const QRgb pixel = row[x];
        // Colour is weighted by alpha so transparent pixels add no colour to the average.
        const quint64 alpha = quint64(qAlpha(pixel));
        sum[0] += alpha;
        sum[1] += alpha * quint64(qRed(pixel));
        sum[2] += alpha * quint64(qGreen(pixel));
        sum[3] += alpha * quint64(qBlue(pixel));
    }
    ++m_rowsInTarget;
    // The last source row flushes the final target row, since no later add() would.
    if (++m_row == m_sourceHeight)
        flush();
}

void RowReducer::flush()
{
    if (m_rowsInTarget == 0)
        return;
    auto *line = reinterpret_cast<QRgb *>(m_target.scanLine(m_targetRow));
    for (int x = 0; x < m_target.width(); ++x) {
        quint64 *sum = &m_sums[size_t(x) * 4];
        // Alpha is averaged over every pixel in the box and colour over alpha: pixels (alpha 255,
        // red 200) and (alpha 0) give alpha (255+1)/2 = 128 and red (51000+127)/255 = 200.
        const quint64 count = quint64(m_columnWidth[size_t(x)]) * quint64(m_rowsInTarget);
        const quint64 alpha = sum[0];
        const auto channel
            = [alpha](quint64 weighted) { return alpha ? int((weighted + alpha / 2) / alpha) : 0; };
        line[x] = qRgba(
            channel(sum[1]), channel(sum[2]), channel(sum[3]), int((alpha + count / 2) / count));
        std::fill(sum, sum + 4, 0);
    }
    m_rowsInTarget = 0;
}

} // namespace vorla

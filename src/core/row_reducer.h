// A picture's rows taken one at a time, top to bottom, and averaged into the smaller image they
// are wanted at as they come, so a large picture is never held whole while it is reduced.
#pragma once

#include "core/picture_decoding.h"

#include <QImage>
#include <QSize>

#include <optional>
#include <vector>

namespace vorla {

// Why a picture of `stored` pixels is not decoded at `size` within `limits`: too large when it
// has more pixels than they allow, damaged when `size` is empty or larger than the picture; none
// when it may be.
std::optional<DecodeOutcome> sizeRefusal(QSize stored, QSize size, const DecodeLimits &limits);

// The image a picture of `size` is decoded into, through `allocate` when given; null when there
// is no memory for it.
QImage pictureTarget(QSize size, QImage::Format format, const PictureAllocator &allocate);

class RowReducer
{
public:
    // Rows of `sourceWidth` by `sourceHeight` pixels into `target`, an allocated RGB32 or ARGB32
    // image no larger than the source on either side.
    RowReducer(int sourceWidth, int sourceHeight, QImage &target);

    // The next row of the source, `sourceWidth` unpremultiplied ARGB pixels.
    void add(const QRgb *row);

    // The source rows taken so far.
    int rowsAdded() const { return m_row; }

    // The memory the reducer takes besides its target.
    static qint64 workingMemory(int sourceWidth, QSize target);

private:
    void flush();

    QImage &m_target;
    int m_sourceHeight;
    int m_row = 0; // the next source row
    int m_targetRow = 0;
    int m_rowsInTarget = 0; // source rows gathered for the target row
    bool m_same;
    std::vector<int> m_columnOf; // the target column each source column falls in
    std::vector<int> m_columnWidth;
    // Per target column: alpha, and red, green and blue weighted by alpha.
    std::vector<quint64> m_sums;
};

} // namespace vorla

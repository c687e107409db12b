/*
 * Paints the newest frame of a capture session. setSession chooses which session's frames feed the
 * cached frame, and paintEvent scales that frame to cover the widget, centred so that any overflow
 * is cut off evenly.
 */
#include "views/add_record/camera_preview.h"

#include <QPainter>

namespace vorla {

CameraPreview::CameraPreview(CaptureSession *session, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSession(session);
}

void CameraPreview::setSession(CaptureSession *session)
{
    if (m_session == session)
        return;
    // Dropping the old connection first stops the previous session's frames. A null session leaves
    // an empty frame and a black widget.
    disconnect(m_connection);
    m_session = session;
    m_frame = session ? session->latestFrame() : QVideoFrame();
    if (session) {
        // Frames arrive on the camera's thread; the queued hop paints them here.
        m_connection = connect(session, &CaptureSession::frameArrived, this,
                               [this](const QVideoFrame &frame) {
                                   m_frame = frame;
                                   update();
                               }, Qt::QueuedConnection);
    }
    update();
}

void CameraPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_frame.isValid())
        return;
    const QImage image = m_frame.toImage();
    if (image.isNull())
        return;
    QSizeF size = image.size();
    // Example: a 640×480 frame in a 400×400 widget scales to about 533×400 and starts at x −66.5,
    // trimming equal strips from both sides.
    size.scale(this->size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target((width() - size.width()) / 2.0, (height() - size.height()) / 2.0, size.width(),
                        size.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}

} // namespace vorla

// Plain text that wraps at word boundaries and, where one word is wider than the line, inside
// that word, so a long token never widens the column it stands in. The text can be selected
// with the mouse and copied (Ctrl+C or the context menu).
#pragma once

#include <QLabel>
#include <QTextDocument>

namespace vorla {

class WrappingLabel : public QLabel
{
    Q_OBJECT

public:
    explicit WrappingLabel(QWidget *parent = nullptr);
    explicit WrappingLabel(const QString &text, QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QString selectedText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // The text laid out for a width of the contents; QLabel::setText is not virtual, so the
    // document catches up with the text and font whenever it is used.
    QTextDocument &layout(qreal width) const;
    QPointF textOrigin() const;
    int positionAt(const QPoint &point) const;
    void copy() const;

    mutable QTextDocument m_document;
    mutable QString m_laidOutText;
    mutable QFont m_laidOutFont;
    mutable Qt::Alignment m_laidOutAlignment;
    // The selection, as positions in the text.
    mutable int m_anchor = 0;
    mutable int m_position = 0;
};

} // namespace vorla

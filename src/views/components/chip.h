// A small capsule label with an optional symbol in front of the text. Given less room than
// its text needs, it ends the text with an ellipsis and shows the whole text as its tooltip.
#pragma once

#include <QWidget>

namespace vorla {

class Chip : public QWidget
{
    Q_OBJECT

public:
    explicit Chip(const QString &text, const QString &systemImage = {}, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QString systemImage() const { return m_systemImage; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont chipFont() const;
    int iconSide() const;
    // The room left for the text at the chip's width, and the text as it fits there.
    QRect textRect() const;
    QString shownText() const;
    void updateToolTip();

    QString m_text;
    QString m_systemImage;
};

} // namespace vorla

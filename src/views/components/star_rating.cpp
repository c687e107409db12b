/*
 * A five-star rating, read-only or editable, whose mouse, keyboard and accessibility input all go
 * through edit(). edit() changes the value with setRating(), which clamps, repaints and sends
 * accessibility value and description events, and then emits ratingEdited; setRating called
 * directly from code does not emit. Stars sit in cells of the star size plus a fixed gap, centred
 * vertically.
 */
#include "views/components/star_rating.h"

#include "views/components/symbol_icon.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace vorla {

namespace {

// The gap between neighbouring stars, used by layout, hit testing and the size hint.
constexpr qreal kSpacing = 2;

// The stars are one adjustable element: "Rating", "<n> of 5 stars", increase/decrease. The
// bridge carries no value text, so the number goes out as the value (0 to 5) and the words
// as the description.
class StarRatingAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit StarRatingAccessible(StarRating *widget)
        : QAccessibleWidget(widget, QAccessible::Slider)
    { }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return StarRating::tr("Rating");
        if (t == QAccessible::Value || t == QAccessible::Description)
            return stars()->valueText();
        return QAccessibleWidget::text(t);
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return stars()->rating(); }
    // Only an editable rating takes a value from assistive technology.
    void setCurrentValue(const QVariant &value) override
    {
        if (stars()->isEditable())
            stars()->setRatingByUser(value.toInt());
    }
    QVariant maximumValue() const override { return 5; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

    // No children: the stars are not separate accessible elements.
    int childCount() const override { return 0; }

    QStringList actionNames() const override { return { increaseAction(), decreaseAction() }; }

    void doAction(const QString &name) override
    {
        if (name == increaseAction())
            stars()->increment();
        else if (name == decreaseAction())
            stars()->decrement();
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    StarRating *stars() const { return static_cast<StarRating *>(widget()); }
};

QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("vorla::StarRating") && object && object->isWidgetType())
        return new StarRatingAccessible(static_cast<StarRating *>(object));
    return nullptr;
}

} // namespace

StarRating::StarRating(QWidget *parent)
    : QWidget(parent)
{
    // The factory is installed once, by the first rating made.
    static const bool installed = (QAccessible::installFactory(accessibleFactory), true);
    Q_UNUSED(installed);
    // A fixed size policy keeps the widget at its size hint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StarRating::setRating(int rating)
{
    // Out-of-range values are clamped, e.g. 7 becomes 5 and -1 becomes 0; an unchanged value
    // returns before any repaint or event.
    rating = std::clamp(rating, 0, 5);
    if (m_rating == rating)
        return;
    m_rating = rating;
    update();
    QAccessibleValueChangeEvent event(this, m_rating);
    QAccessible::updateAccessibility(&event);
    // The description carries the "<n> of 5 stars" text, so it changes with the value.
    QAccessibleEvent described(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
}

void StarRating::setRatingByUser(int rating)
{
    if (m_editable)
        edit(std::clamp(rating, 0, 5));
}

void StarRating::setStarSize(qreal size)
{
    m_size = size;
    updateGeometry();
    update();
}

void StarRating::setEditable(bool editable)
{
    m_editable = editable;
    // A read-only rating takes no focus, so Tab passes over it.
    setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(editable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void StarRating::tapStar(int star)
{
    if (!m_editable || star < 1 || star > 5)
        return;
    // Tapping the star equal to the rating clears it: with rating 3, star 3 gives 0 and star 4
    // gives 4. Star 0, from a point outside every cell, is rejected above.
    edit(m_rating == star ? 0 : star);
}

void StarRating::increment()
{
    if (m_editable)
        edit(std::min(m_rating + 1, 5));
}

void StarRating::decrement()
{
    if (m_editable)
        edit(std::max(m_rating - 1, 0));
}

QString StarRating::valueText() const
{
    return tr("%1 of 5 stars").arg(m_rating);
}

void StarRating::edit(int rating)
{
    // Only a real change emits ratingEdited, and the emitted value is m_rating after setRating's
    // clamp.
    if (rating == m_rating)
        return;
    setRating(rating);
    emit ratingEdited(m_rating);
}

QRectF StarRating::starRect(int star) const
{
    // Star n starts at (n-1)*(size+gap); with size 16, star 3 starts at x 36.
    const qreal top = (height() - m_size) / 2;
    return { (star - 1) * (m_size + kSpacing), top, m_size, m_size };
}

int StarRating::starAt(const QPoint &point) const
{
    for (int star = 1; star <= 5; ++star) {
        // Each star answers for its own cell, the gap to its right included.
        QRectF cell = starRect(star).adjusted(0, 0, kSpacing, 0);
        // Each cell spans the full widget height, so a click above or below a star still hits it.
        cell.setTop(0);
        cell.setBottom(height());
        if (cell.contains(point))
            return star;
    }
    return 0;
}

QSize StarRating::sizeHint() const
{
    // Five stars and four gaps: size 16 gives 88 by 16.
    return QSizeF(5 * m_size + 4 * kSpacing, m_size).toSize();
}

void StarRating::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor empty = palette().color(QPalette::WindowText);
    // Empty stars use the text colour at 30% opacity, so they follow the palette.
    empty.setAlphaF(0.3);
    static const QColor yellow(0xF5, 0xB7, 0x00);
    const QIcon filled = symbolIcon(QStringLiteral("star.fill"), yellow);
    const QIcon outline = symbolIcon(QStringLiteral("star"), empty);
    for (int star = 1; star <= 5; ++star) {
        const QRect target = starRect(star).toAlignedRect();
        (star <= m_rating ? filled : outline).paint(&painter, target);
    }
}

void StarRating::mouseReleaseEvent(QMouseEvent *event)
{
    // Only the left button sets the rating, on release; the event still reaches QWidget
    // afterwards.
    if (event->button() == Qt::LeftButton)
        tapStar(starAt(event->position().toPoint()));
    QWidget::mouseReleaseEvent(event);
}

void StarRating::keyPressEvent(QKeyEvent *event)
{
    // A read-only rating passes every key on.
    if (!m_editable)
        return QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Plus:
        increment();
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
    case Qt::Key_Minus:
        decrement();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace vorla

/*
 * Builds the no-results page: a greyed magnifying glass, a bold wrapped title naming the search
 * and a lighter fixed hint, centred between equal stretches. Only the title changes afterwards,
 * through setSearchText, and the two text accessors read the labels back.
 */
#include "views/collection/search_empty_view.h"

#include "views/components/symbol_icon.h"

#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

namespace vorla {

SearchEmptyView::SearchEmptyView(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto *icon = new QLabel(this);
    icon->setPixmap(symbolIcon(QStringLiteral("magnifyingglass")).pixmap(QSize(44, 44)));
    icon->setAlignment(Qt::AlignCenter);
    // A disabled label draws its pixmap in the style's disabled look, which greys the symbol.
    icon->setEnabled(false);
    layout->addWidget(icon);
    m_title = new QLabel(this);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.45);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    // Plain text, so a search that contains markup is shown literally.
    m_title->setTextFormat(Qt::PlainText);
    layout->addWidget(m_title);
    m_description = new QLabel(tr("Check the spelling or try a new search."), this);
    m_description->setAlignment(Qt::AlignCenter);
    // Secondary, yet readable: the window text's own colour, a little lighter.
    QPalette muted = m_description->palette();
    QColor text = muted.color(QPalette::WindowText);
    text.setAlphaF(0.75);
    muted.setColor(QPalette::WindowText, text);
    m_description->setPalette(muted);
    layout->addWidget(m_description);
    layout->addStretch(1);
    // The page starts with the generic title until a search text is given.
    setSearchText(QString());
}

void SearchEmptyView::setSearchText(const QString &text)
{
    // The search "jazz", for example, gives "No Results for “jazz”", while an empty search gives
    // "No Results".
    m_title->setText(text.isEmpty() ? tr("No Results") : tr("No Results for “%1”").arg(text));
}

QString SearchEmptyView::titleText() const
{
    return m_title->text();
}

QString SearchEmptyView::descriptionText() const
{
    return m_description->text();
}

} // namespace vorla

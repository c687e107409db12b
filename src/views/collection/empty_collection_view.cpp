/*
 * Builds the welcome page shown when there are no records: a disc symbol, a large bold heading, a
 * wrapped explanation and a centred row of five buttons, stacked in one vertical column between
 * stretches. Each button's click is forwarded unchanged as one of the widget's request signals, so
 * the page carries out none of the actions itself. Callers either connect to those signals or
 * reach the buttons through the accessors.
 */
#include "views/collection/empty_collection_view.h"

#include "views/components/symbol_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorla {

namespace {

// Shared setup for the five action buttons, giving each the symbol icon, its text and a common
// minimum height of 32.
QPushButton *makeButton(const QString &text, const QString &symbol, QWidget *parent)
{
    auto *button = new QPushButton(symbolIcon(symbol), text, parent);
    button->setMinimumHeight(32);
    // Turned off so that no button becomes the default just by taking focus; the scan button is
    // made default explicitly below.
    button->setAutoDefault(false);
    return button;
}

} // namespace

EmptyCollectionView::EmptyCollectionView(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    // The top stretch weighs 1 and the bottom one 2, so one third of the spare height goes above
    // the content and two thirds below it, which sets the content a little above the centre.
    layout->addStretch(1);

    auto *icon = new QLabel(this);
    icon->setPixmap(symbolIcon(QStringLiteral("opticaldisc")).pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);

    auto *title = new QLabel(tr("Your collection is empty"), this);
    QFont titleFont = title->font();
    // The heading is 1.6 times the label's own size, so a 13-point base font becomes 20.8 points.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    auto *description = new QLabel(
        tr("Scan a record's barcode or its spine, paste a list of records, or add one by hand. "
           "Vorla pulls in artwork, tracklists and pressing details from Discogs."),
        this);
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignCenter);
    description->setMaximumWidth(460);
    // The placeholder-text colour dims the explanation against the heading without choosing a
    // fixed colour.
    description->setForegroundRole(QPalette::PlaceholderText);
    // Centred by stretches, not an alignment flag: an aligned item gets its one-line height
    // and the wrapped text would be cut off.
    auto *descriptionRow = new QHBoxLayout;
    descriptionRow->addStretch(1);
    // With weights of 1, 100 and 1, nearly all spare width goes to the label up to its 460
    // maximum; the two equal stretches then share what remains, which keeps the label centred.
    descriptionRow->addWidget(description, 100);
    descriptionRow->addStretch(1);
    layout->addLayout(descriptionRow);
    layout->addSpacing(8);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_scan = makeButton(tr("Scan Barcode"), QStringLiteral("barcode.viewfinder"), this);
    m_scan->setDefault(true);
    m_manual = makeButton(tr("Add Manually"), QStringLiteral("square.and.pencil"), this);
    m_photos = makeButton(tr("Import Photos"), QStringLiteral("photo.stack"), this);
    m_list = makeButton(tr("Import List"), QStringLiteral("list.bullet.rectangle"), this);
    m_csv = makeButton(tr("Import CSV"), QStringLiteral("square.and.arrow.down"), this);
    // The order of this list is the left-to-right order of the buttons on screen.
    for (QPushButton *button : {m_scan, m_manual, m_photos, m_list, m_csv})
        buttons->addWidget(button);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(2);

    // Each connection goes from signal to signal, so a click is re-emitted as the request with no
    // extra handling.
    connect(m_scan, &QPushButton::clicked, this, &EmptyCollectionView::scanRequested);
    connect(m_manual, &QPushButton::clicked, this, &EmptyCollectionView::addManuallyRequested);
    connect(m_photos, &QPushButton::clicked, this, &EmptyCollectionView::importPhotosRequested);
    connect(m_list, &QPushButton::clicked, this, &EmptyCollectionView::importListRequested);
    connect(m_csv, &QPushButton::clicked, this, &EmptyCollectionView::importCSVRequested);
}

} // namespace vorla

/*
 * The camera pane of the add-record view lets the user pick a barcode or text target, shows a 16:9
 * camera box with preview or message page, reticle and hint, and offers camera, image-file and
 * capture controls, a barcode field or a text-reading panel, and a status view. AddRecordState and
 * BarcodeScanner drive it: their signals call the update methods, which reread both objects and
 * reshape the widgets, and the constructor runs updateTarget and updateMenu once to start in step.
 * Images leave the pane only as signals (pasted, dropped, chosen, capture requested). Recognized
 * text comes back through the state and is shown as token buttons that write into its query text.
 */
#include "views/add_record/add_record_camera_pane.h"

#include "core/raster_image.h"
#include "scanner/barcode_scanner.h"
#include "services/release_query.h"
#include "views/add_record/add_record_status_view.h"
#include <QProgressBar>
#include "views/add_record/camera_preview.h"
#include "views/components/flow_layout.h"
#include "views/components/segment_button.h"
#include "views/components/segment_group.h"
#include "views/components/symbol_icon.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSet>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorla {

namespace {

// Cap on the non-catalog lines offered as tokens; otherLines counts only the lines it keeps, so
// filtered-out lines do not use up the allowance.
constexpr int kMaxOtherLines = 16;

// Four open corner brackets over the whole widget.
class ScanReticle : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // The corners are laid out in a square 4 px smaller than the widget and shifted by 2, so
    // strokes centred on the path mostly stay inside the widget. Each bracket arm is 26 px long.
    // The path is drawn twice: first a translucent black 6 px pen, then a white 4 px one, leaving
    // a dark 1 px rim on each side that keeps the brackets visible over bright camera images.
    void paintEvent(QPaintEvent *) override
    {
        const qreal w = width() - 4, h = height() - 4, l = 26;
        QPainterPath path;
        path.moveTo(0, l);
        path.lineTo(0, 0);
        path.lineTo(l, 0);
        path.moveTo(w - l, 0);
        path.lineTo(w, 0);
        path.lineTo(w, l);
        path.moveTo(w, h - l);
        path.lineTo(w, h);
        path.lineTo(w - l, h);
        path.moveTo(l, h);
        path.lineTo(0, h);
        path.lineTo(0, h - l);
        path.translate(2, 2);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0, 0, 0, 100), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
        painter.setPen(QPen(QColor(255, 255, 255, 230), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    }
};

// The black 16:9 box, fitted into the space it is given, that holds the camera area, the
// reticle and the hint.
class CameraBox : public QWidget
{
public:
    using QWidget::QWidget;

    // Set by the pane after construction; place skips any that are still null.
    QWidget *area = nullptr;
    QWidget *reticle = nullptr;
    QLabel *hint = nullptr;
    // Selects the larger reticle inset used when reading spine and label text.
    bool textTarget = false;

    // The largest 16:9 rectangle that fits, centred. For a 800×300 widget, QSize::scale gives
    // 533×300 (300·16/9 rounded down), and centring puts its left edge about 133 px in.
    QRect boxRect() const
    {
        QSize size(16, 9);
        size.scale(this->size(), Qt::KeepAspectRatio);
        QRect box(QPoint(0, 0), size);
        box.moveCenter(rect().center());
        return box;
    }
    // The children are positioned by hand, not by a layout, so this must run after every resize
    // and after the hint text changes. The hint is sized to its text, capped at the box width
    // minus 24, centred horizontally and kept 12 px above the box bottom.
    void place()
    {
        const QRect box = boxRect();
        if (area)
            area->setGeometry(box);
        if (reticle) {
            // Text targets get a wider frame. For a 533×300 box the barcode reticle is 353×160 (90
            // and 70 off each side), while the text reticle is 453×240.
            reticle->setGeometry(textTarget ? box.adjusted(40, 30, -40, -30)
                                            : box.adjusted(90, 70, -90, -70));
        }
        if (hint) {
            hint->adjustSize();
            const QSize size(std::min(hint->width(), box.width() - 24), hint->height());
            hint->setGeometry(QRect(QPoint(box.center().x() - size.width() / 2,
                                        box.bottom() - 12 - size.height()),
                size));
        }
    }

protected:
    // Without this the area, reticle and hint would keep their old geometry when the pane is
    // resized.
    void resizeEvent(QResizeEvent *) override { place(); }
    // Only the fitted box is filled, so the bands left over by the 16:9 fit show the parent's
    // background.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(boxRect(), 14, 14);
        painter.fillPath(path, Qt::black);
    }
};

// Auto-exclusive buttons uncheck their siblings with the same parent, so the two segments in one
// group act as a single choice.
QToolButton *segment(const QString &text, const QString &symbol, QWidget *parent)
{
    auto *button = new SegmentButton(parent);
    button->setText(text);
    button->setIcon(symbolIcon(symbol));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setCheckable(true);
    button->setAutoExclusive(true);
    return button;
}

// The placeholder-text colour role gives muted secondary text that follows the palette.
QLabel *secondaryText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

// Builds the whole pane top to bottom, then wires state and scanner signals. It finishes with
// updateTarget and updateMenu, so the widgets match the state before the first signal arrives.
AddRecordCameraPane::AddRecordCameraPane(
    AddRecordState *state, BarcodeScanner *scanner, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_scanner(scanner)
{
    setObjectName(QStringLiteral("scanPane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto *targets = new QHBoxLayout;
    targets->setSpacing(0);
    auto *read = new SegmentGroup(tr("Read"), this);
    read->setObjectName(QStringLiteral("scanTargetPicker"));
    m_targetBarcode = segment(tr("Barcode"), QStringLiteral("barcode"), read);
    m_targetBarcode->setObjectName(QStringLiteral("targetBarcode"));
    m_targetText = segment(tr("Spine && Label Text"), QStringLiteral("text.viewfinder"), read);
    m_targetText->setObjectName(QStringLiteral("targetText"));
    read->row()->addWidget(m_targetBarcode);
    read->row()->addWidget(m_targetText);
    targets->addStretch(1);
    targets->addWidget(read);
    targets->addStretch(1);
    layout->addLayout(targets);
    // The clicks only write the state; the checked look is set again in updateTarget through
    // scanTargetChanged, so the state stays the single source.
    connect(m_targetBarcode, &QToolButton::clicked, this,
        [this] { m_state->setScanTarget(AddRecordState::ScanTarget::barcode); });
    connect(m_targetText, &QToolButton::clicked, this,
        [this] { m_state->setScanTarget(AddRecordState::ScanTarget::text); });

    // The camera box.
    auto *box = new CameraBox(this);
    m_box = box;
    box->setObjectName(QStringLiteral("cameraBox"));
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    box->setMinimumHeight(160);
    box->setAcceptDrops(true);
    // Drag-and-drop onto the box is handled in this pane's eventFilter, which is why the box
    // accepts drops.
    box->installEventFilter(this);
    // Page order matters: the preview and the message page are the two pages, and cameraAreaPage
    // and updateCameraArea tell them apart by comparing the current widget.
    m_area = new QStackedWidget(box);
    m_area->setObjectName(QStringLiteral("cameraArea"));
    m_preview = new CameraPreview(scanner->session(), m_area);
    m_preview->setObjectName(QStringLiteral("cameraPreview"));
    m_area->addWidget(m_preview);
    m_messagePage = new QWidget(m_area);
    m_messagePage->setObjectName(QStringLiteral("cameraMessage"));
    auto *message = new QVBoxLayout(m_messagePage);
    message->setSpacing(8);
    message->addStretch(1);
    m_messageIcon = new QLabel(m_messagePage);
    m_messageIcon->setAlignment(Qt::AlignCenter);
    m_messageTitle = new QLabel(m_messagePage);
    m_messageTitle->setObjectName(QStringLiteral("cameraMessageTitle"));
    m_messageTitle->setAlignment(Qt::AlignCenter);
    m_messageTitle->setStyleSheet(QStringLiteral("QLabel { color: white; font-weight: bold; }"));
    m_messageText = new QLabel(m_messagePage);
    m_messageText->setObjectName(QStringLiteral("cameraMessageText"));
    m_messageText->setAlignment(Qt::AlignCenter);
    m_messageText->setWordWrap(true);
    m_messageText->setMaximumWidth(360);
    m_messageText->setStyleSheet(QStringLiteral("QLabel { color: rgba(255, 255, 255, 180); }"));
    m_enableCamera = new QPushButton(tr("Enable Camera"), m_messagePage);
    m_enableCamera->setObjectName(QStringLiteral("enableCamera"));
    m_enableCamera->setAutoDefault(false);
    message->addWidget(m_messageIcon);
    message->addWidget(m_messageTitle);
    // Centred by stretches, not an alignment flag: an aligned item gets its one-line height
    // and the wrapped text would be cut off.
    auto *messageRow = new QHBoxLayout;
    messageRow->addStretch(1);
    messageRow->addWidget(m_messageText, 100);
    messageRow->addStretch(1);
    message->addLayout(messageRow);
    message->addWidget(m_enableCamera, 0, Qt::AlignHCenter);
    message->addStretch(1);
    m_area->addWidget(m_messagePage);
    // The reticle and hint are created after the stacked area, so as later siblings they are drawn
    // above the preview.
    auto *reticle = new ScanReticle(box);
    reticle->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_reticle = reticle;
    m_hint = new QLabel(box);
    m_hint->setObjectName(QStringLiteral("scanHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    // A capsule: the corners' radius is half the height of one line and its padding (a
    // larger radius would make the style sheet drop the rounding altogether).
    QFont hintFont = m_hint->font();
    hintFont.setWeight(QFont::Medium);
    // The 10 is the 5 px top and bottom padding. With a 16 px line height the radius is (16 + 10)
    // / 2 = 13, exactly half the capsule height.
    const int hintRadius = (QFontMetrics(hintFont).height() + 10) / 2;
    m_hint->setStyleSheet(QStringLiteral(
        "QLabel { color: white; background: rgba(60, 60, 60, 200); border-radius: %1px;"
        " padding: 5px 12px; font-weight: 500; }")
                              .arg(hintRadius));
    // From here on CameraBox::place can lay out these three widgets; until now the pointers were
    // null and skipped.
    box->area = m_area;
    box->reticle = m_reticle;
    box->hint = m_hint;
    layout->addWidget(box, 1);
    // Starts the scanner with no device argument, unlike the camera menu entries, which pass a
    // device id.
    connect(m_enableCamera, &QPushButton::clicked, this, [this] { m_scanner->start(); });

    // Camera chooser, image file and capture.
    auto *controls = new QHBoxLayout;
    m_cameraButton = new QToolButton(this);
    m_cameraButton->setObjectName(QStringLiteral("cameraMenuButton"));
    m_cameraButton->setIcon(symbolIcon(QStringLiteral("web.camera")));
    m_cameraButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_cameraButton->setPopupMode(QToolButton::InstantPopup);
    m_cameraMenu = new QMenu(m_cameraButton);
    m_cameraMenu->setObjectName(QStringLiteral("cameraMenu"));
    m_cameraButton->setMenu(m_cameraMenu);
    m_imageButton = new QPushButton(symbolIcon(QStringLiteral("photo")), QString(), this);
    m_imageButton->setObjectName(QStringLiteral("chooseImage"));
    m_imageButton->setAutoDefault(false);
    m_capture = new QPushButton(symbolIcon(QStringLiteral("camera.shutter.button")), tr("Capture"), this);
    m_capture->setObjectName(QStringLiteral("capture"));
    m_capture->setAutoDefault(false);
    m_capture->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    m_capture->setToolTip(tr("Read the text currently in view (Ctrl+Return)"));
    controls->addWidget(m_cameraButton);
    controls->addStretch(1);
    controls->addWidget(m_imageButton);
    controls->addWidget(m_capture);
    layout->addLayout(controls);
    // The pane does not open a file dialog itself; choosing and capturing are left to whoever
    // listens to these signals.
    connect(m_imageButton, &QPushButton::clicked, this, &AddRecordCameraPane::chooseImageRequested);
    connect(m_capture, &QPushButton::clicked, this, &AddRecordCameraPane::captureRequested);

    // Barcode target: the typed barcode.
    m_barcodeRow = new QWidget(this);
    auto *barcodeRow = new QHBoxLayout(m_barcodeRow);
    barcodeRow->setContentsMargins(0, 0, 0, 0);
    auto *barcodeIcon = new QLabel(m_barcodeRow);
    barcodeIcon->setPixmap(symbolIcon(QStringLiteral("barcode")).pixmap(18, 18));
    m_barcodeField = new QLineEdit(m_barcodeRow);
    m_barcodeField->setObjectName(QStringLiteral("barcodeField"));
    m_barcodeField->setPlaceholderText(tr("Type a barcode, or use a USB barcode scanner"));
    m_barcodeField->setAccessibleName(m_barcodeField->placeholderText());
    QFont mono = m_barcodeField->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    m_barcodeField->setFont(mono);
    barcodeRow->addWidget(barcodeIcon);
    barcodeRow->addWidget(m_barcodeField, 1);
    layout->addWidget(m_barcodeRow);
    bindText(m_barcodeField, state, &AddRecordState::barcodeText, &AddRecordState::setBarcodeText,
        &AddRecordState::barcodeTextChanged);

    // Text target: the query and what was read.
    m_textPanel = new QWidget(this);
    m_textPanel->setObjectName(QStringLiteral("textReadingPanel"));
    auto *panel = new QVBoxLayout(m_textPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(8);
    auto *queryRow = new QHBoxLayout;
    auto *queryIcon = new QLabel(m_textPanel);
    queryIcon->setPixmap(symbolIcon(QStringLiteral("magnifyingglass")).pixmap(16, 16));
    m_queryField = new QLineEdit(m_textPanel);
    m_queryField->setObjectName(QStringLiteral("textQueryField"));
    m_queryField->setPlaceholderText(tr("Catalog number, or artist - title"));
    m_queryField->setAccessibleName(m_queryField->placeholderText());
    queryRow->addWidget(queryIcon);
    queryRow->addWidget(m_queryField, 1);
    panel->addLayout(queryRow);
    bindText(m_queryField, state, &AddRecordState::queryText, &AddRecordState::setQueryText,
        &AddRecordState::queryTextChanged);

    // Page indices 0–3 (spinner, tokens, no text, instruction) are fixed by this insertion order
    // and used as plain numbers in updateReading.
    m_reading = new QStackedWidget(m_textPanel);
    m_reading->setObjectName(QStringLiteral("textReading"));
    auto *readingRow = new QWidget(m_reading);
    readingRow->setObjectName(QStringLiteral("readingRow"));
    auto *readingLayout = new QHBoxLayout(readingRow);
    readingLayout->setContentsMargins(0, 0, 0, 0);
    readingLayout->setSpacing(8);
    readingLayout->addWidget(makeSpinner(readingRow));
    readingLayout->addWidget(secondaryText(
                                 tr("Reading text… The first read after installing or updating "
                                    "Vorla can take up to a minute while text recognition gets "
                                    "ready."),
                                 readingRow),
        1);
    m_reading->addWidget(readingRow);
    auto *scroll = new QScrollArea(m_reading);
    scroll->setObjectName(QStringLiteral("readTokens"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(110);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An empty placeholder; updateReading replaces it with a fresh widget for each result.
    m_tokens = new QWidget;
    scroll->setWidget(m_tokens);
    m_reading->addWidget(scroll);
    auto *noText = secondaryText(tr("No text found. Move closer, improve the lighting, or hold "
                                    "the record steady and capture again."),
        m_reading);
    noText->setObjectName(QStringLiteral("noTextFound"));
    m_reading->addWidget(noText);
    auto *instruction = secondaryText(tr("Hold the spine, centre label or back cover in view and "
                                         "press Capture. The catalog number is usually on the "
                                         "spine and the label."),
        m_reading);
    instruction->setObjectName(QStringLiteral("captureInstruction"));
    m_reading->addWidget(instruction);
    panel->addWidget(m_reading);
    layout->addWidget(m_textPanel);

    m_status = new AddRecordStatusView(state, this);
    layout->addWidget(m_status);

    // Fires while focus is anywhere inside the pane. The line edits consume Ctrl+V themselves, so
    // the event filters below are also needed for them.
    auto *paste = new QShortcut(QKeySequence::Paste, this);
    paste->setContext(Qt::WidgetWithChildrenShortcut);
    connect(paste, &QShortcut::activated, this, &AddRecordCameraPane::pasteImage);
    // The fields take Ctrl+V themselves; a picture on the clipboard is still read.
    m_barcodeField->installEventFilter(this);
    m_queryField->installEventFilter(this);

    // Each state or scanner change reruns only the update methods whose output depends on it; a
    // new reading state affects both the capture button and the reading panel.
    connect(state, &AddRecordState::scanTargetChanged, this, &AddRecordCameraPane::updateTarget);
    connect(state, &AddRecordState::readingTextChanged, this, [this] {
        updateCapture();
        updateReading();
    });
    connect(state, &AddRecordState::recognizedChanged, this, &AddRecordCameraPane::updateReading);
    // Requests are ignored while the pane is hidden. A query request focuses the query field only
    // in text mode, where that field is visible.
    connect(state, &AddRecordState::focusRequested, this, [this](AddRecordState::Field field) {
        if (!isVisible())
            return;
        if (field == AddRecordState::Field::barcode)
            m_barcodeField->setFocus();
        else if (m_state->scanTarget() == AddRecordState::ScanTarget::text)
            m_queryField->setFocus();
    });
    // Both signals are member-function pointers of the same type, so one loop connects each of
    // them. Permission and device changes alter both the camera area page and the menu.
    for (auto signal : { &BarcodeScanner::authorizationChanged, &BarcodeScanner::devicesChanged }) {
        connect(scanner, signal, this, &AddRecordCameraPane::updateCameraArea);
        connect(scanner, signal, this, &AddRecordCameraPane::updateMenu);
    }
    connect(scanner, &BarcodeScanner::activeDeviceIDChanged, this, &AddRecordCameraPane::updateMenu);
    // The hint shows the scanner's error or detected code, so it is rebuilt when either changes.
    for (auto signal : { &BarcodeScanner::errorMessageChanged, &BarcodeScanner::detectedCodeChanged })
        connect(scanner, signal, this, &AddRecordCameraPane::updateHint);
    connect(scanner, &BarcodeScanner::runningChanged, this, &AddRecordCameraPane::updateCapture);
    // updateTarget also runs updateCameraArea, updateHint, updateCapture and updateReading, which
    // covers every view except the menu.
    updateTarget();
    updateMenu();
}

// A scanner error overrides everything, then the text target's fixed instruction. In barcode mode
// a detected code such as "123" gives "Found 123", and otherwise the default prompt.
QString AddRecordCameraPane::scanHint() const
{
    if (m_scanner->errorMessage())
        return *m_scanner->errorMessage();
    if (m_state->scanTarget() == AddRecordState::ScanTarget::text)
        return tr("Hold the spine or label inside the frame, then Capture");
    if (m_scanner->detectedCode())
        return tr("Found %1").arg(*m_scanner->detectedCode());
    return tr("Hold the barcode inside the frame");
}

// Drops lines whose normalized form equals a normalized catalog number, so a number shown as a
// prominent token is not repeated below. Duplicate lines are kept. With no catalog numbers, the
// first 16 lines are returned.
QStringList AddRecordCameraPane::otherLines(const RecognizedText &recognized)
{
    QSet<QString> numbers;
    for (const QString &number : recognized.catalogNumbers)
        numbers.insert(ReleaseQuery::normalizedCatalogNumber(number));
    QStringList lines;
    for (const QString &line : recognized.lines) {
        if (lines.size() == kMaxOtherLines)
            break;
        if (!numbers.contains(ReleaseQuery::normalizedCatalogNumber(line)))
            lines.append(line);
    }
    return lines;
}

// Names the visible camera page. When the message page shows while authorized, the cause must be
// an empty device list, because updateCameraArea shows the preview whenever authorized devices
// exist.
QString AddRecordCameraPane::cameraAreaPage() const
{
    if (m_area->currentWidget() == m_preview)
        return QStringLiteral("preview");
    switch (m_scanner->authorization()) {
    case CameraAuthorization::restricted:
    case CameraAuthorization::denied:
        return QStringLiteral("denied");
    case CameraAuthorization::authorized:
        return QStringLiteral("noCamera");
    case CameraAuthorization::notDetermined:
        break;
    }
    return QStringLiteral("notDetermined");
}

// Focus goes to whichever input field the current target shows.
void AddRecordCameraPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_state->scanTarget() == AddRecordState::ScanTarget::text)
        m_queryField->setFocus();
    else
        m_barcodeField->setFocus();
}

// Returns whether anything was emitted. Sources are tried in order: encoded image bytes, then a
// decoded QImage, then the first local file URL. A null image or a non-local URL yields false.
bool AddRecordCameraPane::pasteImage()
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (!data)
        return false;
    // Image data another program offers goes to the image decoder, which reads it or says why
    // not; a picture this program put there itself is taken as it is.
    if (const QString type = RasterImage::encodedImageType(*data); !type.isEmpty()) {
        emit imageDataPasted(data->data(type));
        return true;
    }
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (image.isNull())
            return false;
        emit imagePasted(image);
        return true;
    }
    if (data->hasUrls() && !data->urls().isEmpty() && data->urls().first().isLocalFile()) {
        emit imageDropped(data->urls().first().toLocalFile());
        return true;
    }
    return false;
}

// A Paste key in a field is taken over only when the clipboard holds no text and pasteImage emits
// something; otherwise it falls through and the field pastes normally. Drag-enter and drop on the
// box are always consumed, but only URL drags are accepted. A drop whose first URL is not a local
// file is accepted but emits nothing.
bool AddRecordCameraPane::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_barcodeField || watched == m_queryField) && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste)) {
        const QMimeData *data = QApplication::clipboard()->mimeData();
        if (data && !data->hasText() && pasteImage())
            return true;
    }
    if (watched == m_box && event->type() == QEvent::DragEnter) {
        auto *drag = static_cast<QDragEnterEvent *>(event);
        if (drag->mimeData()->hasUrls())
            drag->acceptProposedAction();
        return true;
    }
    if (watched == m_box && event->type() == QEvent::Drop) {
        auto *drop = static_cast<QDropEvent *>(event);
        const QList<QUrl> urls = drop->mimeData()->urls();
        if (urls.isEmpty())
            return true;
        drop->acceptProposedAction();
        // Only the first of several files is read.
        if (urls.first().isLocalFile())
            emit imageDropped(urls.first().toLocalFile());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The box height is capped at 300 in text mode so the text panel below gets room, and place is
// rerun because textTarget changes the reticle inset.
void AddRecordCameraPane::updateTarget()
{
    const bool text = m_state->scanTarget() == AddRecordState::ScanTarget::text;
    m_targetBarcode->setChecked(!text);
    m_targetText->setChecked(text);
    auto *box = static_cast<CameraBox *>(m_box);
    box->textTarget = text;
    box->setMaximumHeight(text ? 300 : QWIDGETSIZE_MAX);
    box->place();
    m_imageButton->setText(text ? tr("Read Image File…") : tr("Scan Image File…"));
    m_imageButton->setToolTip(text ? tr("Read text from a photo of the spine, label or back cover")
                                   : tr("Read a barcode from a photo of the back cover"));
    m_capture->setVisible(text);
    m_barcodeRow->setVisible(!text);
    m_textPanel->setVisible(text);
    updateCameraArea();
    updateHint();
    updateCapture();
    updateReading();
}

// With permission and at least one device it switches to the preview and returns early, leaving
// the message labels as they were. The Enable Camera button appears only while permission is
// undetermined.
void AddRecordCameraPane::updateCameraArea()
{
    const bool text = m_state->scanTarget() == AddRecordState::ScanTarget::text;
    QString icon, title, message;
    bool enable = false;
    switch (m_scanner->authorization()) {
    case CameraAuthorization::restricted:
    case CameraAuthorization::denied:
        icon = QStringLiteral("video.slash");
        title = tr("Camera access is off");
        message = tr("Vorla may not open the camera. Check that your user account may use video "
                     "devices and that no other program holds the camera.");
        break;
    case CameraAuthorization::authorized:
        if (!m_scanner->devices().isEmpty()) {
            m_area->setCurrentWidget(m_preview);
            return;
        }
        icon = QStringLiteral("web.camera");
        title = tr("No camera found");
        message = text ? tr("Connect a webcam — or type a search below, or read an image file.")
                       : tr("Connect a webcam — or type the barcode below.");
        break;
    case CameraAuthorization::notDetermined:
        icon = text ? QStringLiteral("text.viewfinder") : QStringLiteral("barcode.viewfinder");
        title = tr("Scan with your camera");
        message = text ? tr("Vorla reads catalog numbers from the spine, centre label or back cover.")
                       : tr("Vorla reads UPC and EAN barcodes on the back of the sleeve.");
        enable = true;
        break;
    }
    // An alpha of 204 of 255 makes the icon white at about 80 percent, matching the dimmed message
    // text.
    m_messageIcon->setPixmap(symbolIcon(icon, QColor(255, 255, 255, 204)).pixmap(34, 34));
    m_messageTitle->setText(title);
    m_messageText->setText(message);
    m_enableCamera->setVisible(enable);
    m_area->setCurrentWidget(m_messagePage);
}

void AddRecordCameraPane::updateHint()
{
    m_hint->setText(scanHint());
    static_cast<CameraBox *>(m_box)->place();
}

// The menu is rebuilt from scratch on each call. The button shows the active device's description,
// or "Camera" when none matches. Each action captures its device id by value. The refresh entry is
// always last.
void AddRecordCameraPane::updateMenu()
{
    m_cameraMenu->clear();
    const QList<CameraDevice> devices = m_scanner->devices();
    QString label = tr("Camera");
    for (const CameraDevice &device : devices) {
        const bool active = m_scanner->activeDeviceID() == device.id;
        if (active)
            label = device.description;
        QAction *action = m_cameraMenu->addAction(device.description, this,
            [this, id = device.id] { m_scanner->start(id); });
        if (active)
            action->setIcon(symbolIcon(QStringLiteral("checkmark")));
    }
    if (devices.isEmpty())
        m_cameraMenu->addAction(tr("No cameras available"))->setEnabled(false);
    m_cameraMenu->addSeparator();
    m_cameraMenu->addAction(tr("Refresh Camera List"), this, [this] { m_scanner->refreshDevices(); });
    m_cameraButton->setText(label);
}

// Capture is only possible while the camera runs and no read is pending, so a second capture
// cannot start during a read.
void AddRecordCameraPane::updateCapture()
{
    m_capture->setEnabled(m_scanner->isRunning() && !m_state->isReadingText());
}

// Catalog-number buttons use highlight colours. When clicked, a catalog number replaces the query,
// while another line is appended with a space, so "Miles Davis" plus "Kind of Blue" becomes "Miles
// Davis Kind of Blue". Either click then requests focus for the query field.
QPushButton *AddRecordCameraPane::tokenButton(const QString &token, bool prominent, QWidget *parent)
{
    // Read text may hold ampersands, which a button would take for a shortcut mark.
    auto shown = [](QString text) { return text.replace(u'&', QStringLiteral("&&")); };
    auto *button = new QPushButton(shown(token), parent);
    button->setObjectName(prominent ? QStringLiteral("catalogToken") : QStringLiteral("lineToken"));
    button->setAutoDefault(false);
    button->setAccessibleName(token);
    // A line too long for the button ends in an ellipsis, with the whole line as its tooltip.
    const int widest = 320;
    if (button->sizeHint().width() > widest) {
        const QFontMetrics metrics = button->fontMetrics();
        // Padding is the button's chrome. For a 400 px size hint with 370 px of text it is 30, so
        // the text is elided to 290 px and the button stays within 320.
        const int padding = button->sizeHint().width()
            - metrics.size(Qt::TextShowMnemonic, shown(token)).width();
        button->setText(shown(metrics.elidedText(token, Qt::ElideRight, widest - padding)));
        button->setToolTip(token);
    }
    button->setMaximumWidth(widest);
    if (prominent) {
        QPalette palette = button->palette();
        palette.setColor(QPalette::Button, palette.color(QPalette::Highlight));
        palette.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
        button->setPalette(palette);
    }
    connect(button, &QPushButton::clicked, this, [this, token, prominent] {
        const QString query = m_state->queryText();
        if (prominent || query.isEmpty())
            m_state->setQueryText(token);
        else
            m_state->setQueryText(query + u' ' + token);
        m_state->focus(AddRecordState::Field::query);
    });
    return button;
}

// A read in progress takes priority over any stored result, and no result at all shows the capture
// instruction.
void AddRecordCameraPane::updateReading()
{
    // 0 reading, 1 tokens, 2 no text, 3 nothing read yet.
    const std::optional<RecognizedText> &recognized = m_state->recognized();
    if (m_state->isReadingText()) {
        m_reading->setCurrentIndex(0);
        return;
    }
    if (!recognized) {
        m_reading->setCurrentIndex(3);
        return;
    }
    if (recognized->lines.isEmpty()) {
        m_reading->setCurrentIndex(2);
        return;
    }
    // A fresh widget each time: the buttons always belong to the last result.
    auto *scroll = static_cast<QScrollArea *>(m_reading->widget(1));
    m_tokens = new QWidget;
    auto *column = new QVBoxLayout(m_tokens);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto caption = [&](const QString &text) {
        auto *label = secondaryText(text, m_tokens);
        QFont font = label->font();
        // 85 percent of the base size, for example 10 pt becomes 8.5 pt.
        font.setPointSizeF(font.pointSizeF() * 0.85);
        label->setFont(font);
        column->addWidget(label);
    };
    auto flow = [&](const QStringList &tokens, bool prominent) {
        auto *holder = new QWidget(m_tokens);
        auto *layout = new FlowLayout(6, holder);
        layout->setContentsMargins(0, 0, 0, 0);
        for (const QString &token : tokens)
            layout->addWidget(tokenButton(token, prominent, holder));
        column->addWidget(holder);
    };
    if (!recognized->catalogNumbers.isEmpty()) {
        caption(tr("Possible catalog numbers"));
        flow(recognized->catalogNumbers, true);
    }
    // The caption and its flow are added even when otherLines returns nothing, for example when
    // every line was a catalog number.
    caption(tr("Other text (click to add to the search)"));
    flow(otherLines(*recognized), false);
    column->addStretch(1);
    scroll->setWidget(m_tokens);
    m_reading->setCurrentIndex(1);
}

} // namespace vorla

/*
 * Builds the input page: a drop zone with the photo layout picker and auto-add checkbox, example
 * line formats, an editor for one record per line, and a footer whose labels follow both the
 * matcher and the editor. Line counts are cached per text block as BlockLines user data:
 * contentsChange drops the cache of the blocks a change touched, and countLines recounts only
 * blocks without it; updateFooter and lineCount both read through countLines. Pasted or dropped
 * text is checked against BatchText::kMaxLines before it is inserted. match() sends the lines that
 * can be searched to the matcher and leaves skipped lines in the editor. The chosen photo layout
 * is stored in AppSettings.
 */
#include "views/batch/batch_input_pane.h"

#include "app/app_settings.h"
#include "app/batch/batch_matcher.h"
#include "views/components/labelled_picker.h"
#include "views/components/symbol_icon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextBlock>
#include <QTextBlockUserData>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace vorla {

namespace {

// The placeholder-text role serves as the muted colour for secondary labels and icons.
QColor secondary(const QPalette &palette)
{
    return palette.color(QPalette::PlaceholderText);
}

QLabel *secondaryLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondary(palette));
    label->setPalette(palette);
    return label;
}

QString layoutLabel(PhotoLayout layout)
{
    switch (layout) {
    case PhotoLayout::automatic:
        return BatchInputPane::tr("Detect Automatically");
    case PhotoLayout::spines:
        return BatchInputPane::tr("Shelf of Spines");
    case PhotoLayout::covers:
        return BatchInputPane::tr("Front or Back Covers");
    }
    // Reached only for a value outside the enum's three cases, which then gets an empty label.
    return {};
}

// The rounded box photos are dropped on; outlined while a drag with files hovers over it.
class PhotoDropZone : public QFrame
{
public:
    PhotoDropZone(std::function<void(const QList<QUrl> &)> dropped, QWidget *parent)
        : QFrame(parent)
        , m_dropped(std::move(dropped))
    {
        setAcceptDrops(true);
    }

    // Optional; buildDropZone sets it to recolour the zone's icon while a drag hovers.
    std::function<void(bool)> targetedChanged;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        // Drags without URLs are not accepted, so they never drop here; any URLs are accepted, and
        // the callback filters them down to image files.
        if (!event->mimeData()->hasUrls())
            return;
        event->acceptProposedAction();
        setTargeted(true);
    }
    void dragLeaveEvent(QDragLeaveEvent *) override { setTargeted(false); }
    void dropEvent(QDropEvent *event) override
    {
        // Clears the outline first, since no dragLeaveEvent follows a drop.
        setTargeted(false);
        event->acceptProposedAction();
        m_dropped(event->mimeData()->urls());
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Inset by one pixel so the two-pixel outline, drawn centred on the path, is not clipped
        // at the widget's edges.
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
        QColor fill = palette().color(QPalette::WindowText);
        // A faint wash of the text colour shows the zone in both light and dark palettes.
        fill.setAlphaF(0.05);
        painter.fillPath(path, fill);
        if (m_targeted) {
            QPen pen(palette().color(QPalette::Highlight), 2);
            pen.setDashPattern({ 3, 3 });
            painter.setPen(pen);
            painter.drawPath(path);
        }
    }

private:
    void setTargeted(bool targeted)
    {
        // Unchanged state returns early, so neither the callback nor a repaint runs again for a
        // repeated enter or leave.
        if (m_targeted == targeted)
            return;
        m_targeted = targeted;
        if (targetedChanged)
            targetedChanged(targeted);
        update();
    }

    std::function<void(const QList<QUrl> &)> m_dropped;
    bool m_targeted = false;
};

// The line counts of one block of the editor, kept with it: a change recounts only the blocks
// it touched, so typing in a long list stays quick.
class BlockLines : public QTextBlockUserData
{
public:
    // The block's line as BatchText::split sees it: counted under queued or under skipped.
    int queued = 0;
    int skipped = 0;
};

// The editor, asking before it takes pasted or dropped text.
class ListEditor : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;

    // Whether `inserted` may replace the selected text `replaced`.
    std::function<bool(const QString &inserted, const QString &replaced)> mayInsert;

protected:
    void insertFromMimeData(const QMimeData *source) override
    {
        // Only text is checked; without a mayInsert callback, or for data without text, the base
        // insert runs unchanged.
        if (source && source->hasText() && mayInsert
            && !mayInsert(source->text(), textCursor().selectedText()))
            return;
        QPlainTextEdit::insertFromMimeData(source);
    }
};

} // namespace

BatchInputPane::BatchInputPane(BatchMatcher *matcher, QWidget *parent)
    : QWidget(parent)
    , m_matcher(matcher)
{
    setObjectName(QStringLiteral("inputPane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *top = new QVBoxLayout;
    top->setContentsMargins(20, 20, 20, 20);
    top->setSpacing(8);
    auto *title = new QLabel(tr("Import Records from Photos or a List"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.55);
    titleFont.setBold(true);
    title->setFont(titleFont);
    top->addWidget(title);
    top->addSpacing(6);
    top->addWidget(buildDropZone());
    top->addSpacing(6);
    auto *about = secondaryLabel(
        tr("Or type or paste one record per line, for example while you flip through a shelf. "
           "Vorla matches each line against Discogs in the background, and you review the "
           "matches before anything is added."),
        this);
    about->setWordWrap(true);
    top->addWidget(about);

    auto *examples = new QGridLayout;
    examples->setHorizontalSpacing(16);
    examples->setVerticalSpacing(3);
    examples->setContentsMargins(0, 4, 0, 0);
    const struct
    {
        const char *line;
        const char *meaning;
    } rows[] = {
        { "Ana Lua - Low Harbour", QT_TR_NOOP("artist and title") },
        { "Ana Lua - Low Harbour - ALM 2041", QT_TR_NOOP("artist, title and catalog number (most precise)") },
        { "ALM 2041", QT_TR_NOOP("catalog number from the spine or label") },
        { "Harbour Records HR 1107", QT_TR_NOOP("label and catalog number") },
        { "Artist \u21e5 Title \u21e5 Cat #", QT_TR_NOOP("columns pasted from a spreadsheet") },
    };
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (int i = 0; i < int(std::size(rows)); ++i) {
        auto *line = new QLabel(QString::fromUtf8(rows[i].line), this);
        line->setFont(mono);
        examples->addWidget(line, i, 0);
        examples->addWidget(secondaryLabel(tr(rows[i].meaning), this), i, 1);
    }
    examples->setColumnStretch(2, 1);
    top->addLayout(examples);
    layout->addLayout(top);

    auto *editorBox = new QVBoxLayout;
    editorBox->setContentsMargins(20, 0, 20, 0);
    auto *editor = new ListEditor(this);
    editor->mayInsert = [this](const QString &inserted, const QString &replaced) {
        // The selected text is taken out of the count because the paste replaces it. Example: 10
        // lines, a selection spanning 2 non-blank lines, 5 pasted lines: 10 - 2 + 5 = 13.
        const int lines = lineCount() - BatchText::nonBlankLines(replaced)
            + BatchText::nonBlankLines(inserted, BatchText::kMaxLines);
        if (lines <= BatchText::kMaxLines)
            return true;
        showNote(BatchText::tooManyLinesMessage());
        return false;
    };
    m_editor = editor;
    m_editor->setObjectName(QStringLiteral("editor"));
    m_editor->setFont(mono);
    m_editor->setPlaceholderText(tr("One record per line…"));
    m_editor->setAccessibleName(m_editor->placeholderText());
    // Tab stays in the editor and types a tab character, which the spreadsheet column format
    // needs.
    m_editor->setTabChangesFocus(false);
    // Only the start of the change and the added length are used; removed text has left no block
    // behind to reset.
    connect(m_editor->document(), &QTextDocument::contentsChange, this,
        [this](int position, int, int added) {
            forgetLineCounts(position, added);
            updateFooter();
        });
    editorBox->addWidget(m_editor, 1);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("note"));
    m_note->setWordWrap(true);
    m_note->setTextFormat(Qt::PlainText);
    m_note->setStyleSheet(QStringLiteral("QLabel { color: #d70015; }"));
    m_note->hide();
    editorBox->addWidget(m_note);
    layout->addLayout(editorBox, 1);

    layout->addSpacing(14);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(14, 14, 14, 14);
    footer->setSpacing(8);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    // Not auto-default, so Return does not press Cancel or Open; the Match button alone is the
    // default.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &BatchInputPane::cancelRequested);
    footer->addWidget(m_cancel);
    auto *open = new QPushButton(tr("Open Text File…"), this);
    open->setObjectName(QStringLiteral("openTextFile"));
    open->setAutoDefault(false);
    connect(open, &QPushButton::clicked, this, &BatchInputPane::openTextFileRequested);
    footer->addWidget(open);
    footer->addStretch(1);
    m_lineCount = secondaryLabel(QString(), this);
    m_lineCount->setObjectName(QStringLiteral("lineCount"));
    footer->addWidget(m_lineCount);
    m_match = new QPushButton(this);
    m_match->setObjectName(QStringLiteral("match"));
    m_match->setDefault(true);
    connect(m_match, &QPushButton::clicked, this, &BatchInputPane::match);
    // Return in the editor starts a new line, so matching has a shortcut of its own. Not the
    // button's: setting its text replaces that with the text's mnemonic.
    auto *matchShortcut = new QShortcut(m_match);
    // Ctrl with either the main Return key or the keypad Enter key.
    matchShortcut->setKeys(
        { QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter) });
    // The enabled check keeps the shortcut from matching when the button is greyed out;
    // animateClick shows the press and emits clicked.
    connect(matchShortcut, &QShortcut::activated, m_match, [this] {
        if (m_match->isEnabled())
            m_match->animateClick();
    });
    // The tooltip names the first key sequence, in the platform's own notation.
    m_match->setToolTip(tr("Search for the lines (%1)")
                            .arg(matchShortcut->key().toString(QKeySequence::NativeText)));
    footer->addWidget(m_match);
    layout->addLayout(footer);

    // The footer follows the matcher so Cancel turns into "Back to Review" once work is queued.
    connect(m_matcher, &BatchMatcher::itemsChanged, this, &BatchInputPane::updateFooter);
    connect(m_matcher, &BatchMatcher::pendingPhotosChanged, this, &BatchInputPane::updateFooter);
    connect(m_matcher, &BatchMatcher::analyzingPhotoChanged, this, &BatchInputPane::updateFooter);
    updateFooter();
}

QWidget *BatchInputPane::buildDropZone()
{
    auto *zone = new PhotoDropZone(
        [this](const QList<QUrl> &urls) {
            // Only local image files are passed on; a drop with none of them emits nothing.
            const QList<QUrl> photos = imageFiles(urls);
            if (!photos.isEmpty())
                emit photosDropped(photos);
        },
        this);
    zone->setObjectName(QStringLiteral("photoDropZone"));
    auto *layout = new QHBoxLayout(zone);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(16);
    auto *icon = new QLabel(zone);
    // Redraws the 40-pixel stack icon in the given colour; the zone's callback uses it to switch
    // to the highlight colour while a drag hovers.
    const auto paintIcon = [icon](const QColor &color) {
        icon->setPixmap(symbolIcon(QStringLiteral("photo.stack"), color).pixmap(QSize(40, 40)));
    };
    paintIcon(secondary(palette()));
    zone->targetedChanged = [this, paintIcon](bool targeted) {
        paintIcon(targeted ? palette().color(QPalette::Highlight) : secondary(palette()));
    };
    layout->addWidget(icon);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto *headline = new QLabel(tr("Drop photos of a shelf of spines, or of front or back covers"), zone);
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    texts->addWidget(headline);
    auto *about = secondaryLabel(tr("Vorla finds each record in the photo, reads its title, artist, "
                                    "catalog number or barcode, and identifies it on Discogs."),
        zone);
    about->setWordWrap(true);
    texts->addWidget(about);
    auto *controls = new QHBoxLayout;
    controls->setSpacing(12);
    auto *photosShow = new QLabel(tr("Photos show"), zone);
    controls->addWidget(photosShow);
    m_layout = new LabelledPicker(zone);
    m_layout->setObjectName(QStringLiteral("photoLayout"));
    photosShow->setBuddy(m_layout);
    for (const PhotoLayout layout : allPhotoLayouts())
        m_layout->addItem(layoutLabel(layout), rawValue(layout));
    // A missing or unknown stored value falls back to automatic. The index comes from
    // allPhotoLayouts, the same order the items were added in.
    const QString stored = AppSettings::shared().value(AppSettings::photoLayoutKey).toString();
    m_layout->setCurrentIndex(
        int(allPhotoLayouts().indexOf(photoLayoutFromRawValue(stored).value_or(PhotoLayout::automatic))));
    // activated fires only on the user's choice, so the setCurrentIndex just above does not write
    // to the settings.
    connect(m_layout, &QComboBox::activated, this, [this] {
        AppSettings::shared().setValue(AppSettings::photoLayoutKey, m_layout->currentData());
    });
    controls->addWidget(m_layout);
    m_autoAdd = new QCheckBox(tr("Add confirmed matches automatically"), zone);
    m_autoAdd->setObjectName(QStringLiteral("autoAdd"));
    m_autoAdd->setToolTip(tr("Adds a record without asking only when the photo itself confirms it: "
                             "its barcode, or its artist and title (or catalog number) were read "
                             "from the spine or cover."));
    // clicked comes only from the user and reaches the matcher; the matcher's change signal sets
    // the box back. setChecked does not emit clicked, so the two do not loop.
    connect(m_autoAdd, &QCheckBox::clicked, m_matcher, &BatchMatcher::setAutoAddCertainPhotoMatches);
    connect(m_matcher, &BatchMatcher::autoAddCertainPhotoMatchesChanged, m_autoAdd,
        [this] { m_autoAdd->setChecked(m_matcher->autoAddCertainPhotoMatches()); });
    m_autoAdd->setChecked(m_matcher->autoAddCertainPhotoMatches());
    controls->addWidget(m_autoAdd);
    controls->addStretch(1);
    texts->addLayout(controls);
    layout->addLayout(texts, 1);

    auto *choose = new QPushButton(tr("Choose Photos…"), zone);
    choose->setObjectName(QStringLiteral("choosePhotos"));
    choose->setAutoDefault(false);
    // Eight pixels taller than its natural height.
    choose->setMinimumHeight(choose->sizeHint().height() + 8);
    connect(choose, &QPushButton::clicked, this, &BatchInputPane::choosePhotosRequested);
    layout->addWidget(choose);
    return zone;
}

QString BatchInputPane::text() const
{
    return m_editor->toPlainText();
}

void BatchInputPane::setText(const QString &text)
{
    m_editor->setPlainText(text);
}

void BatchInputPane::appendText(const QString &fileText)
{
    // Inserted at the end rather than set whole, so only the new lines are counted.
    QTextDocument *document = m_editor->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    // The last block is empty when the editor is empty or ends in a line feed. Example: "A\nB"
    // ends in "B", so the file goes in as "\n" + file; an empty editor gets no blank first line.
    const bool endsWithLineFeed = document->lastBlock().text().isEmpty();
    cursor.insertText(endsWithLineFeed ? fileText : u'\n' + fileText);
}

BatchText::Lines BatchInputPane::lines() const
{
    return BatchText::split(text());
}

int BatchInputPane::lineCount() const
{
    // Counts lines with text, whether they would be queued or skipped.
    return countLines().nonBlank;
}

void BatchInputPane::forgetLineCounts(int position, int added)
{
    const QTextDocument *document = m_editor->document();
    // Drops the cached counts from the block holding the change's start through the block holding
    // its end. For a pure deletion, added is 0 and only the block at position is reset.
    const QTextBlock last = document->findBlock(position + added);
    for (QTextBlock block = document->findBlock(position); block.isValid(); block = block.next()) {
        block.setUserData(nullptr);
        if (block == last)
            break;
    }
}

BatchInputPane::LineCounts BatchInputPane::countLines() const
{
    LineCounts counts;
    for (QTextBlock block = m_editor->document()->firstBlock(); block.isValid();
         block = block.next()) {
        // Assumes these blocks carry only BlockLines user data, which countLines sets; null means
        // the block changed or was never counted.
        auto *lines = static_cast<BlockLines *>(block.userData());
        if (!lines) {
            const BatchText::Lines split = BatchText::split(block.text());
            auto counted = std::make_unique<BlockLines>();
            counted->queued = int(split.queued.size());
            counted->skipped = int(split.skipped.size());
            lines = counted.get();
            // The block owns its data from here on.
            block.setUserData(counted.release());
        }
        // nonBlank counts skipped lines as well, so the kMaxLines check covers every line with
        // text, not only those that will be searched.
        counts.nonBlank += lines->queued + lines->skipped;
        counts.queued += lines->queued;
    }
    return counts;
}

PhotoLayout BatchInputPane::photoLayout() const
{
    // Falls back to automatic if the picker's data is not a known raw value.
    return photoLayoutFromRawValue(m_layout->currentData().toString()).value_or(PhotoLayout::automatic);
}

void BatchInputPane::showNote(const QString &message)
{
    m_note->setText(message);
    // An empty message hides the label, so it takes no room under the editor.
    m_note->setVisible(!message.isEmpty());
}

int BatchInputPane::match()
{
    const BatchText::Lines split = lines();
    // Nothing searchable: the editor, note and matcher are left as they are.
    if (split.queued.isEmpty())
        return 0;
    // Checked again here because match() can be called without the button, which updateFooter
    // disables past the limit.
    if (split.nonBlank > BatchText::kMaxLines) {
        showNote(BatchText::tooManyLinesMessage());
        return 0;
    }
    // The queued lines go to the matcher as a single newline-joined text.
    m_matcher->enqueue(split.queued.join(u'\n'));
    // Only the skipped lines stay, so the user can fix them. This change also refreshes the footer
    // through contentsChange.
    setText(split.skipped.join(u'\n'));
    showNote(split.skipped.isEmpty()
            ? QString()
            : tr("These lines were left out: they name no artist, title, label or catalog number."));
    emit matched();
    return int(split.queued.size());
}

QList<QUrl> BatchInputPane::imageFiles(const QList<QUrl> &urls)
{
    const QMimeDatabase mimes;
    QList<QUrl> images;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        // The type comes from the file name's extension alone, without reading the file:
        // "shelf.JPG" gives image/jpeg, and a URL that is not a local file is dropped.
        const QMimeType type = mimes.mimeTypeForFile(url.toLocalFile(), QMimeDatabase::MatchExtension);
        if (type.name().startsWith(u"image/"))
            images.append(url);
    }
    return images;
}

void BatchInputPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateFooter();
    // The editor takes keystrokes as soon as the page appears, including on return from the
    // review.
    m_editor->setFocus();
}

void BatchInputPane::updateFooter()
{
    m_cancel->setText(m_matcher->hasWork() ? tr("Back to Review") : tr("Cancel"));
    const LineCounts counts = countLines();
    // Example: 3 non-blank lines, 2 of them searchable, read "3 lines" and "Match 2 Records".
    m_lineCount->setText(counts.nonBlank == 1 ? tr("1 line") : tr("%1 lines").arg(counts.nonBlank));
    const int queued = counts.queued;
    m_match->setText(queued == 1 ? tr("Match 1 Record") : tr("Match %1 Records").arg(queued));
    const bool tooMany = counts.nonBlank > BatchText::kMaxLines;
    m_match->setEnabled(queued > 0 && !tooMany);
    if (tooMany)
        showNote(BatchText::tooManyLinesMessage());
    else if (m_note->text() == BatchText::tooManyLinesMessage())
        showNote({});
}

} // namespace vorla

/*
 * Builds the record editor form inside a scroll area around a RecordDraft. build() creates the
 * widgets and connects each user edit to a lambda that writes the matching draft field and calls
 * changed(); load() copies the draft into the widgets with m_loading set, so the signals those
 * updates raise neither write back nor emit draftChanged. A new cover is prepared for saving on a
 * background task, and the form reports busy while that or the cover editor's own work runs. Track
 * rows and list fields are rebuilt from the draft, after which orderTabs() resets the focus order.
 */
#include "views/editor/record_editor_form.h"

#include "app/app_settings.h"
#include "app/run_task.h"
#include "core/number_text.h"
#include "core/text_util.h"
#include "services/collection_csv.h"
#include "views/components/comma_separated_field.h"
#include "views/components/currency_format.h"
#include "views/components/focused_wheel.h"
#include "views/components/labelled_picker.h"
#include "views/components/star_rating.h"
#include "views/components/symbol_icon.h"
#include "views/editor/cover_editor.h"

#include <QApplication>
#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace vorla {

namespace {

constexpr int kCoverWidth = 170;
// Every value of a collection file, the notes included, is at most this long.
constexpr qsizetype kMaxNotesLength = CollectionCSV::kMaxValueLength;

// Names matter: addTrack finds a row's title field by its object name.
QLineEdit *lineEdit(QWidget *parent, const QString &name, const QString &prompt = {})
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(prompt);
    return field;
}

QGroupBox *section(QWidget *parent, const QString &title, const QString &name)
{
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(name);
    return box;
}

QFormLayout *formLayout(QWidget *parent)
{
    auto *form = new QFormLayout(parent);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return form;
}

void fillGrades(QComboBox *picker)
{
    // Items follow allGradings order, with each grade's int value as data, so a combo index equals
    // an allGradings index, which gradeIndex and the activated handler rely on.
    for (Grading grade : allGradings)
        picker->addItem(label(grade), QVariant::fromValue(int(grade)));
}

// The locale's short date with the year written out, so that a typed year is the year meant
// and never lands in another century.
QString fullYearDateFormat(const QLocale &locale)
{
    static const QRegularExpression year(QStringLiteral("y+"));
    // Every run of y, whether yy or yyyy, becomes yyyy; e.g. dd/MM/yy turns into dd/MM/yyyy.
    return locale.dateFormat(QLocale::ShortFormat).replace(year, QStringLiteral("yyyy"));
}

int gradeIndex(Grading grade)
{
    for (size_t i = 0; i < allGradings.size(); ++i) {
        if (allGradings[i] == grade)
            return int(i);
    }
    // An unknown grade shows the first entry.
    return 0;
}

} // namespace

QString RecordEditorForm::nextTrackPosition(const QList<Track> &tracks)
{
    // An empty tracklist starts at A1.
    if (tracks.isEmpty())
        return QStringLiteral("A1");
    const QString &last = tracks.last().position;
    // A last track with no position gives nothing to count on from.
    if (last.isEmpty())
        return {};
    // The first character may be a letter outside the basic plane (two UTF-16 units).
    const qsizetype letterLength
        = last.size() > 1 && last.at(0).isHighSurrogate() && last.at(1).isLowSurrogate() ? 2 : 1;
    const char32_t letter = letterLength == 2 ? QChar::surrogateToUcs4(last.at(0), last.at(1))
                                              : char32_t(last.at(0).unicode());
    // A first character that is no letter, such as a digit, gives no proposal.
    if (!QChar::isLetter(letter))
        return {};
    const QString rest = last.mid(letterLength);
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    // The rest must be a whole number, optionally signed; e.g. B12 gives B13 and A+5 gives A6,
    // while A, A1a or 12 give no proposal.
    if (!integer.match(rest).hasMatch())
        return {};
    bool ok = false;
    // toLongLong reads the sign too; a number past the range fails ok.
    const qlonglong number = rest.toLongLong(&ok);
    // The largest number has no successor: no proposal rather than an overflow.
    if (!ok || number == std::numeric_limits<qlonglong>::max())
        return {};
    // The letter is kept as typed, surrogate pair included.
    return last.left(letterLength) + QString::number(number + 1);
}

RecordEditorForm::RecordEditorForm(AppSettings &settings, QWidget *parent)
    : QScrollArea(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("recordEditorForm"));
    // The scroll area takes the focus (the arrows scroll it): say what it holds.
    setAccessibleName(tr("Record editor"));
    build();
    // build() makes the widgets before load() fills them; a changed currency only reformats the
    // shown price and leaves the stored amount alone.
    load();
    connect(&settings, &AppSettings::currencyCodeChanged, this, &RecordEditorForm::showPrice);
}

RecordEditorForm::~RecordEditorForm()
{
    // Asks a cover preparation still running to stop.
    m_preparation.request_stop();
}

bool RecordEditorForm::isBusy() const
{
    // m_preparing without m_prepared means a preparation was started and has not succeeded yet.
    return m_cover->isBusy() || (m_preparing && !m_prepared);
}

void RecordEditorForm::updateBusy()
{
    // busyChanged is emitted only when the combined state flips.
    if (m_busy == isBusy())
        return;
    m_busy = isBusy();
    emit busyChanged(m_busy);
}

void RecordEditorForm::prepareCover()
{
    // Only a new cover is stored on saving; the record's own stays as it is.
    const std::optional<QByteArray> wanted
        = m_draft.coverChanged ? m_draft.coverImageData : std::nullopt;
    // The same wanted bytes as last time, or none again, start nothing new.
    if (wanted == m_preparing)
        return;
    m_preparation.request_stop();
    m_preparation = std::stop_source();
    m_preparing = wanted;
    // The stale result goes at once, so isBusy holds until the new one arrives.
    m_prepared.reset();
    if (wanted) {
        runTask(
            this, m_preparation.get_token(),
            [source = *wanted](std::stop_token) { return PreparedDraftCover::prepare(source); },
            [this](TaskResult<PreparedDraftCover> result) {
                // A failed result leaves m_preparing empty, so the form stops being busy and a
                // later call with the same bytes starts again.
                if (result.hasValue())
                    m_prepared = std::move(result.get());
                else
                    m_preparing.reset(); // saving prepares it then
                updateBusy();
            });
    }
    // Called in both branches: dropping to no cover can end the busy state at once.
    updateBusy();
}

void RecordEditorForm::build()
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // No horizontal scrolling; the resizable content follows the viewport's width.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(14);

    // Cover and the four main facts.
    auto *header = section(content, QString(), QStringLiteral("headerSection"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setSpacing(18);
    m_cover = new CoverEditor(header);
    m_cover->setFixedWidth(kCoverWidth);
    // A user's cover change is marked as changed, so saving stores it, and its preparation starts
    // before listeners are told.
    connect(
        m_cover, &CoverEditor::coverEdited, this, [this](const std::optional<QByteArray> &cover) {
            m_draft.coverImageData = cover;
            m_draft.coverChanged = true;
            prepareCover();
            changed();
        });
    // The cover editor's busy changes feed the same combined state.
    connect(m_cover, &CoverEditor::busyChanged, this, &RecordEditorForm::updateBusy);
    headerRow->addWidget(m_cover, 0, Qt::AlignTop);
    auto *mainFacts = new QWidget(header);
    auto *mainForm = formLayout(mainFacts);
    mainForm->setContentsMargins(0, 0, 0, 0);
    mainForm->setVerticalSpacing(10);
    m_title = lineEdit(mainFacts, QStringLiteral("titleField"), tr("Album title"));
    m_artist = lineEdit(mainFacts, QStringLiteral("artistField"), tr("Artist"));
    m_year = lineEdit(mainFacts, QStringLiteral("yearField"), tr("e.g. 1977"));
    // Up to four digits, blank allowed; whether it is a real year is checked separately by
    // checkYear.
    m_year->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), m_year));
    m_yearProblem = new QLabel(
        tr("Type the release year in full, after 1800 (e.g. 1977)."), mainFacts);
    m_yearProblem->setObjectName(QStringLiteral("yearProblem"));
    m_yearProblem->setWordWrap(true);
    m_yearProblem->setStyleSheet(QStringLiteral("QLabel { color: #c0392b; }"));
    m_yearProblem->hide();
    m_country = lineEdit(mainFacts, QStringLiteral("countryField"));
    mainForm->addRow(tr("Title"), m_title);
    mainForm->addRow(tr("Artist"), m_artist);
    mainForm->addRow(tr("Year"), m_year);
    mainForm->addRow(QString(), m_yearProblem);
    mainForm->addRow(tr("Country"), m_country);
    headerRow->addWidget(mainFacts, 1, Qt::AlignTop);
    layout->addWidget(header);

    auto *release = section(content, tr("Release"), QStringLiteral("releaseSection"));
    auto *releaseForm = formLayout(release);
    m_label = lineEdit(release, QStringLiteral("labelField"));
    m_catalogNumber = lineEdit(release, QStringLiteral("catalogNumberField"));
    m_format = lineEdit(release, QStringLiteral("formatField"), tr("Vinyl, LP, Album"));
    m_barcode = lineEdit(release, QStringLiteral("barcodeField"), tr("UPC / EAN"));
    m_genresHolder = new QWidget(release);
    m_stylesHolder = new QWidget(release);
    // The holders keep their place in the form while their list fields are replaced.
    for (QWidget *holder : { m_genresHolder, m_stylesHolder }) {
        auto *holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
    }
    releaseForm->addRow(tr("Label"), m_label);
    releaseForm->addRow(tr("Catalog #"), m_catalogNumber);
    releaseForm->addRow(tr("Format"), m_format);
    releaseForm->addRow(tr("Barcode"), m_barcode);
    releaseForm->addRow(tr("Genres"), m_genresHolder);
    releaseForm->addRow(tr("Styles"), m_stylesHolder);
    layout->addWidget(release);

    auto *copy = section(content, tr("Your Copy"), QStringLiteral("copySection"));
    auto *copyForm = formLayout(copy);
    m_media = new LabelledPicker(copy);
    m_media->setObjectName(QStringLiteral("mediaConditionPicker"));
    m_sleeve = new LabelledPicker(copy);
    m_sleeve->setObjectName(QStringLiteral("sleeveConditionPicker"));
    fillGrades(m_media);
    fillGrades(m_sleeve);
    takeWheelOnlyWhenFocused(m_media);
    takeWheelOnlyWhenFocused(m_sleeve);
    m_rating = new StarRating(copy);
    m_rating->setObjectName(QStringLiteral("ratingStars"));
    m_rating->setStarSize(14);
    // Editable, so clicks and keys change the rating and ratingEdited reports them.
    m_rating->setEditable(true);
    m_favorite = new QCheckBox(tr("Favorite"), copy);
    m_favorite->setObjectName(QStringLiteral("favoriteToggle"));
    m_location = lineEdit(copy, QStringLiteral("locationField"), tr("Shelf, box, bin…"));
    m_price = lineEdit(copy, QStringLiteral("priceField"));
    auto *dateRow = new QWidget(copy);
    auto *dateLayout = new QHBoxLayout(dateRow);
    dateLayout->setContentsMargins(0, 0, 0, 0);
    m_dateKnown = new QCheckBox(dateRow);
    m_dateKnown->setObjectName(QStringLiteral("purchaseDateKnown"));
    m_dateKnown->setAccessibleName(tr("Known"));
    m_date = new QDateEdit(dateRow);
    m_date->setObjectName(QStringLiteral("purchaseDatePicker"));
    m_date->setAccessibleName(tr("Purchase date"));
    m_date->setCalendarPopup(true);
    // The picker shows full four-digit years in the locale's date order.
    m_date->setDisplayFormat(fullYearDateFormat(m_date->locale()));
    takeWheelOnlyWhenFocused(m_date);
    dateLayout->addWidget(m_dateKnown);
    dateLayout->addWidget(m_date);
    dateLayout->addStretch(1);
    copyForm->addRow(tr("Media condition"), m_media);
    copyForm->addRow(tr("Sleeve condition"), m_sleeve);
    copyForm->addRow(tr("Rating"), m_rating);
    copyForm->addRow(QString(), m_favorite);
    copyForm->addRow(tr("Location"), m_location);
    copyForm->addRow(tr("Price paid"), m_price);
    copyForm->addRow(tr("Purchase date"), dateRow);
    layout->addWidget(copy);
    // The label columns of the two sections line up.
    QList<QWidget *> labels;
    int labelWidth = 0;
    // Only rows whose label is a widget count, and the widest label's size hint becomes every
    // label's minimum width.
    for (QFormLayout *form : { releaseForm, copyForm }) {
        for (int row = 0; row < form->rowCount(); ++row) {
            if (QLayoutItem *item = form->itemAt(row, QFormLayout::LabelRole);
                item && item->widget()) {
                labels.append(item->widget());
                labelWidth = std::max(labelWidth, item->widget()->sizeHint().width());
            }
        }
    }
    for (QWidget *label : std::as_const(labels)) {
        label->setMinimumWidth(labelWidth);
        if (auto *text = qobject_cast<QLabel *>(label))
            text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }

    auto *tracklist = section(content, tr("Tracklist"), QStringLiteral("tracklistSection"));
    auto *tracklistLayout = new QVBoxLayout(tracklist);
    m_trackRows = new QVBoxLayout;
    m_trackRows->setSpacing(4);
    tracklistLayout->addLayout(m_trackRows);
    m_addTrack = new QPushButton(symbolIcon(QStringLiteral("plus")), tr("Add Track"), tracklist);
    m_addTrack->setObjectName(QStringLiteral("addTrackButton"));
    connect(m_addTrack, &QPushButton::clicked, this, &RecordEditorForm::addTrack);
    tracklistLayout->addWidget(m_addTrack, 0, Qt::AlignLeft);
    layout->addWidget(tracklist);

    auto *notes = section(content, tr("Notes"), QStringLiteral("notesSection"));
    auto *notesLayout = new QVBoxLayout(notes);
    m_notes = new QPlainTextEdit(notes);
    m_notes->setObjectName(QStringLiteral("notesEditor"));
    m_notes->setMinimumHeight(70);
    // Tab leaves the notes instead of typing a tab, so the tab chain goes on.
    m_notes->setTabChangesFocus(true);
    notesLayout->addWidget(m_notes);
    m_notesLimit = new QLabel(
        tr("Notes hold at most %L1 characters, the most a collection file keeps in one value.")
            .arg(kMaxNotesLength),
        notes);
    m_notesLimit->setObjectName(QStringLiteral("notesLimitMessage"));
    m_notesLimit->setWordWrap(true);
    m_notesLimit->setStyleSheet(QStringLiteral("QLabel { color: #e07b00; }"));
    m_notesLimit->hide();
    notesLayout->addWidget(m_notesLimit);
    layout->addWidget(notes);
    layout->addStretch(1);
    setWidget(content);

    // Binds a line field to a QString member of the draft through a member pointer.
    auto text = [this](QLineEdit *field, QString RecordDraft::*member) {
        // textEdited fires only for user typing, so load()'s setText calls never reach the draft
        // and need no m_loading check.
        connect(field, &QLineEdit::textEdited, this, [this, member](const QString &value) {
            m_draft.*member = value;
            changed();
        });
    };
    text(m_title, &RecordDraft::title);
    text(m_artist, &RecordDraft::artist);
    text(m_country, &RecordDraft::country);
    text(m_label, &RecordDraft::label);
    text(m_catalogNumber, &RecordDraft::catalogNumber);
    text(m_format, &RecordDraft::format);
    text(m_barcode, &RecordDraft::barcode);
    text(m_location, &RecordDraft::location);
    // Connected after the field lambdas, so by Qt's connection order m_draft is updated before the
    // seed is rebuilt.
    connect(m_title, &QLineEdit::textEdited, this,
        [this] { m_cover->setSeed(m_draft.artist + m_draft.title); });
    connect(m_artist, &QLineEdit::textEdited, this,
        [this] { m_cover->setSeed(m_draft.artist + m_draft.title); });
    connect(m_year, &QLineEdit::textEdited, this, [this](const QString &value) {
        // Whatever typedYear gives for the text goes into the draft, and checkYear shows the
        // problem when there is one.
        m_draft.year = NumberText::typedYear(value);
        checkYear(value);
        changed();
    });
    // activated fires only on a user's choice, so load()'s setCurrentIndex is not reported.
    auto grade = [this](QComboBox *picker, Grading RecordDraft::*member) {
        connect(picker, &QComboBox::activated, this, [this, member](int index) {
            // An index outside allGradings leaves the grade as it was but still counts as a
            // change.
            if (index >= 0 && size_t(index) < allGradings.size())
                m_draft.*member = allGradings[size_t(index)];
            changed();
        });
    };
    grade(m_media, &RecordDraft::mediaCondition);
    grade(m_sleeve, &RecordDraft::sleeveCondition);
    // ratingEdited comes only from the widget's own edits, so load()'s setRating is not reported.
    connect(m_rating, &StarRating::ratingEdited, this, [this](int rating) {
        m_draft.rating = rating;
        changed();
    });
    connect(m_favorite, &QCheckBox::toggled, this, [this](bool on) {
        // toggled also fires for setChecked during load(), hence the guard.
        if (m_loading)
            return;
        m_draft.isFavorite = on;
        changed();
    });
    connect(m_price, &QLineEdit::textEdited, this, [this](const QString &value) {
        // Text that is no whole price does not count, not even the price it starts with: the
        // price shown before stands until the text is a price again.
        if (value.trimmed().isEmpty()) {
            m_draft.purchasePrice.reset();
        } else {
            const std::optional<double> price
                = CurrencyFormat::parse(value, m_settings.currencyCode());
            // e.g. with 12.50 shown, typing 12.5x keeps 12.50 in the draft until the text parses
            // again.
            m_draft.purchasePrice = price ? price : m_shownPrice;
        }
        changed();
    });
    // When the field is left, the text is rewritten from the draft in the currency's format.
    connect(m_price, &QLineEdit::editingFinished, this, &RecordEditorForm::showPrice);
    connect(m_dateKnown, &QCheckBox::toggled, this, [this](bool on) {
        if (m_loading)
            return;
        if (!on)
            m_draft.purchaseDate.reset();
        else if (!m_draft.purchaseDate)
            m_draft.purchaseDate = QDateTime::currentDateTimeUtc();
        showPurchaseDate();
        changed();
    });
    connect(m_date, &QDateEdit::dateChanged, this, [this](QDate date) {
        // setDate in showPurchaseDate raises this signal too; it is ignored while loading and
        // while no date is known.
        if (m_loading || !m_draft.purchaseDate || !date.isValid())
            return;
        // Only the day is chosen here; the time of day stays.
        QDateTime local = m_draft.purchaseDate->toLocalTime();
        local.setDate(date);
        // Converted through local time, so the chosen day is the user's local day.
        m_draft.purchaseDate = local.toUTC();
        changed();
    });
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        if (m_loading)
            return;
        QString notes = m_notes->toPlainText();
        // Longer notes would export into a file that refuses to import: what goes past the
        // limit is taken back out, and the form says why.
        const bool over = notes.size() > kMaxNotesLength;
        if (over) {
            // e.g. pasting past the limit keeps the first kMaxNotesLength characters and removes
            // the rest from the editor too.
            notes = TextUtil::truncated(notes, kMaxNotesLength);
            // Blocked, so removing the overflow does not re-enter this handler.
            const QSignalBlocker blocker(m_notes);
            QTextCursor cursor(m_notes->document());
            cursor.setPosition(int(notes.size()));
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            // The cursor goes to the end, where the cut was made.
            m_notes->moveCursor(QTextCursor::End);
        }
        // The warning also shows at exactly the limit, when any further typing would be cut.
        m_notesLimit->setVisible(over || notes.size() == kMaxNotesLength);
        m_draft.notes = notes;
        changed();
    });
}

void RecordEditorForm::setDraft(const RecordDraft &draft)
{
    m_draft = draft;
    // prepareCover compares with the last preparation, so a draft with the same new cover bytes
    // starts no second task.
    prepareCover();
    load();
}

void RecordEditorForm::load()
{
    m_loading = true;
    // setCover does not emit coverEdited, so loading a draft never marks the cover changed.
    m_cover->setCover(m_draft.coverImageData);
    m_cover->setSeed(m_draft.artist + m_draft.title);
    m_title->setText(m_draft.title);
    m_artist->setText(m_draft.artist);
    // No year shows as an empty field.
    m_year->setText(m_draft.year ? QString::number(*m_draft.year) : QString());
    checkYear(m_year->text());
    m_country->setText(m_draft.country);
    m_label->setText(m_draft.label);
    m_catalogNumber->setText(m_draft.catalogNumber);
    m_format->setText(m_draft.format);
    m_barcode->setText(m_draft.barcode);
    // The list fields and the track rows are made anew for each load.
    rebuildListFields();
    m_media->setCurrentIndex(gradeIndex(m_draft.mediaCondition));
    m_sleeve->setCurrentIndex(gradeIndex(m_draft.sleeveCondition));
    m_rating->setRating(m_draft.rating);
    m_favorite->setChecked(m_draft.isFavorite);
    m_location->setText(m_draft.location);
    showPrice();
    showPurchaseDate();
    rebuildTracks();
    m_notes->setPlainText(m_draft.notes);
    // Same rule as the notes handler: shown from the limit on.
    m_notesLimit->setVisible(m_draft.notes.size() >= kMaxNotesLength);
    m_loading = false;
}

void RecordEditorForm::focusFirstField()
{
    // Scrolled to the top first, so the title field is in view.
    verticalScrollBar()->setValue(0);
    m_title->setFocus(Qt::OtherFocusReason);
}

void RecordEditorForm::rebuildListFields()
{
    // A comma-separated field reads its list once; a new draft needs new fields.
    auto rebuild = [this](QWidget *holder, CommaSeparatedField *&field, const QString &title,
                       const QString &name, QStringList RecordDraft::*member) {
        // Deleting the old field also drops its valuesChanged connection.
        delete field;
        field = new CommaSeparatedField(title, holder);
        field->setObjectName(name);
        field->setValues(m_draft.*member);
        holder->layout()->addWidget(field);
        connect(field, &CommaSeparatedField::valuesChanged, this,
            [this, member](const QStringList &values) {
                m_draft.*member = values;
                changed();
            });
    };
    rebuild(m_genresHolder, m_genres, tr("Genres"), QStringLiteral("genresField"),
        &RecordDraft::genres);
    rebuild(m_stylesHolder, m_styles, tr("Styles"), QStringLiteral("stylesField"),
        &RecordDraft::styles);
    // The new fields need their place in the tab order again.
    orderTabs();
}

void RecordEditorForm::orderTabs()
{
    // Fields made anew for a draft join the end of the window's focus chain; Tab walks the
    // form from top to bottom instead, and on to whatever follows the notes.
    QList<QWidget *> chain { m_title, m_artist, m_year, m_country, m_label, m_catalogNumber,
        m_format, m_barcode, m_genres, m_styles, m_media, m_sleeve, m_rating, m_favorite,
        m_location, m_price, m_dateKnown, m_date };
    for (int i = 0; i < m_trackRows->count(); ++i) {
        // Each track row adds its direct children in creation order: position, title, time,
        // remove.
        if (QWidget *row = m_trackRows->itemAt(i)->widget())
            chain.append(row->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    }
    chain.append({ m_addTrack, m_notes });
    // Null fields and widgets that take no focus are left out, so each setTabOrder links two
    // focusable widgets.
    chain.removeIf([](QWidget *widget) { return !widget || widget->focusPolicy() == Qt::NoFocus; });
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}

void RecordEditorForm::showPrice()
{
    // m_shownPrice is what the price handler falls back to while the typed text is no price.
    m_shownPrice = m_draft.purchasePrice;
    m_price->setText(m_draft.purchasePrice
            ? CurrencyFormat::format(*m_draft.purchasePrice, m_settings.currencyCode())
            : QString());
}

void RecordEditorForm::showPurchaseDate()
{
    const bool known = m_draft.purchaseDate.has_value();
    const bool wasLoading = m_loading;
    // m_loading is forced on so that setChecked and setDate here do not write back to the draft,
    // then restored, since load() calls this while already loading.
    m_loading = true;
    m_dateKnown->setChecked(known);
    // Dates are picked between 1900 and a year from today; a stored date outside that is
    // shown as it is, since the picker would clamp it and show a date Save does not store.
    QDate earliest(1900, 1, 1);
    QDate latest = QDate::currentDate().addYears(1);
    const QDate stored = known ? m_draft.purchaseDate->toLocalTime().date() : QDate();
    if (stored.isValid()) {
        // e.g. a stored 1850-06-01 moves the earliest date to that day.
        earliest = std::min(earliest, stored);
        latest = std::max(latest, stored);
    }
    m_date->setDateRange(earliest, latest);
    if (stored.isValid())
        m_date->setDate(stored);
    m_loading = wasLoading;
    // The picker is hidden, not cleared, while the date is unknown.
    m_date->setVisible(known);
}

void RecordEditorForm::rebuildTracks()
{
    // takeAt(0) returns null once the layout is empty.
    while (QLayoutItem *item = m_trackRows->takeAt(0)) {
        // Deleting a row widget deletes its fields and the connections they hold.
        delete item->widget();
        delete item;
    }
    QWidget *parent = m_trackRows->parentWidget();
    for (const Track &track : std::as_const(m_draft.tracks)) {
        auto *row = new QWidget(parent);
        row->setObjectName(QStringLiteral("trackRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        // Edits find their track by id, not by index: until the queued rebuild after a removal,
        // old rows with shifted places are still live.
        const QUuid id = track.id;
        auto field = [&](const QString &name, const QString &prompt, const QString &value,
                         QString Track::*member) {
            auto *edit = lineEdit(row, name, prompt);
            edit->setText(value);
            connect(edit, &QLineEdit::textEdited, this, [this, id, member](const QString &text) {
                for (Track &entry : m_draft.tracks) {
                    if (entry.id == id)
                        entry.*member = text;
                }
                changed();
            });
            line->addWidget(edit);
            return edit;
        };
        QLineEdit *position
            = field(QStringLiteral("trackPosition"), tr("Pos"), track.position, &Track::position);
        position->setFixedWidth(46);
        QLineEdit *title
            = field(QStringLiteral("trackTitle"), tr("Title"), track.title, &Track::title);
        QLineEdit *duration
            = field(QStringLiteral("trackDuration"), tr("Time"), track.duration, &Track::duration);
        duration->setFixedWidth(54);
        auto *remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("removeTrackButton"));
        remove->setAutoRaise(true);
        remove->setIcon(symbolIcon(
            QStringLiteral("minus.circle.fill"), palette().color(QPalette::PlaceholderText)));
        remove->setToolTip(tr("Remove track"));
        // Captures the id, not the row, since removeTrack rebuilds every row.
        connect(remove, &QToolButton::clicked, this, [this, id] { removeTrack(id); });
        line->addWidget(remove);
        m_trackRows->addWidget(row);
        // Every row has the same fields: a screen reader tells them apart by the track's
        // position ("Track A1 title"), or by its number while it has none.
        auto name = [position, title, duration, remove, number = m_trackRows->count()] {
            const QString typed = position->text().trimmed();
            const QString track = typed.isEmpty() ? QString::number(number) : typed;
            position->setAccessibleName(tr("Track %1 position").arg(track));
            title->setAccessibleName(tr("Track %1 title").arg(track));
            duration->setAccessibleName(tr("Track %1 time").arg(track));
            remove->setAccessibleName(tr("Remove track %1").arg(track));
        };
        name();
        // Bound to the row, so the connection ends with it.
        connect(position, &QLineEdit::textEdited, row, name);
    }
    orderTabs();
}

void RecordEditorForm::addTrack()
{
    Track track;
    track.position = nextTrackPosition(m_draft.tracks);
    m_draft.tracks.append(track);
    // Every row is rebuilt, the new one last.
    rebuildTracks();
    // The keyboard goes on in the new row, where the title is typed next.
    if (QLayoutItem *last = m_trackRows->itemAt(m_trackRows->count() - 1)) {
        // Found by the object name the field helper gave it.
        if (auto *title = last->widget()->findChild<QLineEdit *>(QStringLiteral("trackTitle"))) {
            // Activated first, so the new row has geometry before it is scrolled into view.
            widget()->layout()->activate();
            title->setFocus(Qt::OtherFocusReason);
            ensureWidgetVisible(title);
        }
    }
    changed();
}

void RecordEditorForm::removeTrack(const QUuid &id)
{
    const auto removed = std::find_if(m_draft.tracks.cbegin(), m_draft.tracks.cend(),
        [&id](const Track &track) { return track.id == id; });
    if (removed == m_draft.tracks.cend())
        return;
    const int index = int(removed - m_draft.tracks.cbegin());
    QWidget *focus = QApplication::focusWidget();
    // Whether the keyboard was anywhere in the tracklist section, Add Track included, decides
    // whether focus is moved after the rebuild.
    const bool hadKeyboard = focus && m_trackRows->parentWidget()->isAncestorOf(focus);
    // The draft drops the track at once; the rows stay until the queued rebuild.
    m_draft.tracks.removeAt(index);
    // The row that asked is deleted after this call returns, not during it.
    QMetaObject::invokeMethod(
        this,
        [this, index, hadKeyboard] {
            rebuildTracks();
            // Every row was made anew: the keyboard goes on from the row that took the removed
            // one's place, else the last row, else Add Track.
            if (hadKeyboard)
                removeButtonNear(index)->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
    // draftChanged goes out now, before the rows are rebuilt.
    changed();
}

QWidget *RecordEditorForm::removeButtonNear(int index) const
{
    const int count = m_trackRows->count();
    // With no rows left, focus falls to Add Track.
    if (count == 0)
        return m_addTrack;
    // e.g. three rows with the last removed leave two, so index 2 falls back to row 1, the new
    // last.
    QWidget *row = m_trackRows->itemAt(std::min(index, count - 1))->widget();
    QWidget *button = row->findChild<QToolButton *>(QStringLiteral("removeTrackButton"));
    return button ? button : m_addTrack;
}

void RecordEditorForm::checkYear(const QString &text)
{
    // A year typed with two digits would be stored as the first century's and file the
    // record under a decade of its own.
    m_invalidYear = !TextUtil::trimmedSpacesAndTabs(text).isEmpty() && !NumberText::typedYear(text);
    // A blank field is allowed; the message shows, and is read out as the field's description,
    // only for text typedYear rejects.
    m_yearProblem->setVisible(m_invalidYear);
    m_year->setAccessibleDescription(m_invalidYear ? m_yearProblem->text() : QString());
}

void RecordEditorForm::changed()
{
    // Programmatic changes made while loading are never reported.
    if (!m_loading)
        emit draftChanged();
}

} // namespace vorla

/*
 * Takes a record from lookup to the collection: the stacked content shows one of five pages and
 * the footer shows the buttons that fit the state's phase and mode. Barcodes from the camera, the
 * typed field or an image, and searches typed or filled from recognized text, all end in run().
 * run() fetches candidates on the shared pool through AddRecordServices and moves to results;
 * choose() fetches details into editing, and save() inserts the record into the model context.
 * AddRecordState is the shared store: the sheet writes it, and its change signals drive the
 * header, page, footer and camera. Two stop sources part the work: m_lookup for candidates and
 * details, m_readings for image reads, text reads and the token check; shutDown stops both.
 */
#include "views/add_record/add_record_sheet.h"

#include "app/commands/debug_hooks.h"
#include "app/resources.h"
#include "app/run_task.h"
#include "core/error.h"
#include "models/model_context.h"
#include "models/record.h"
#include "scanner/barcode_scanner.h"
#include "scanner/image_file.h"
#include "services/barcode.h"
#include "services/lookup_error.h"
#include "services/release_query.h"
#include "views/add_record/add_record_camera_pane.h"
#include "views/add_record/add_record_duplicates.h"
#include "views/add_record/add_record_editor_page.h"
#include "views/add_record/add_record_results_pane.h"
#include "views/add_record/add_record_search_pane.h"
#include "views/add_record/add_record_services.h"
#include "views/add_record/add_record_status_view.h"
#include "views/components/image_file_chooser.h"
#include "views/components/segment_button.h"
#include "views/components/symbol_icon.h"
#include "views/editor/record_editor_form.h"
#include <QProgressBar>

#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSoundEffect>
#include <QStackedWidget>
#include <QTemporaryFile>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorla {

namespace {

// Codes with fewer digits than this are never looked up: lookUpBarcode returns false, the Look Up
// button stays disabled, and an image that yields such a code only reports it.
constexpr int kMinimumBarcodeDigits = 6;

// Only spaces and tabs are cut, unlike QString::trimmed: " \tabc \n" gives "abc \n", since the
// trailing newline stops the backward scan. Search and the Search button's enabling both use this,
// so they agree on what counts as empty.
QString trimmedOfSpacesAndTabs(const QString &text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// With autoDefault off, focusing a button does not make it the dialog's default, so only
// updateFooter decides which button Return presses.
QPushButton *footerButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

// One pool for every sheet, parented to the application so it lasts until the application goes.
// The QPointer turns null if the pool is deleted, and the next call then builds a new one. The
// application object must exist before the first call.
QThreadPool *sheetPool()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        // Lookups and thumbnails wait on the network; they get threads of their own.
        pool->setMaxThreadCount(6);
    }
    return pool;
}

// The error is rethrown to test its type. Only a LookupError of kind missingToken or unauthorized
// gives true; that flag goes with the failure status that run() sets.
bool needsToken(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const LookupError &lookup) {
        return lookup.kind() == LookupError::Kind::missingToken
            || lookup.kind() == LookupError::Kind::unauthorized;
    } catch (...) {
        return false;
    }
}

// what() is read as UTF-8; anything that is no std::exception gets a translated "Unknown error".
QString errorMessage(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QCoreApplication::translate("AddRecordSheet", "Unknown error");
    }
}

// Only CancelledError counts. Callers drop a cancelled task's result without touching the status,
// because the task was stopped on purpose by a newer request or by shutDown.
bool isCancelled(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// Uses default Options, so every dependency comes from the fallbacks in the full constructor.
AddRecordSheet::AddRecordSheet(AddMode initialMode, ModelContext *context, QWidget *parent)
    : AddRecordSheet(initialMode, context, Options(), parent)
{ }

// Each option left unset falls back: services to the shared facade, the scanner to a new
// BarcodeScanner, the environment to DebugHooks::env(). The services pointer is shared with the
// results pane and copied into every worker lambda, so workers keep it alive after the sheet is
// gone.
AddRecordSheet::AddRecordSheet(
    AddMode initialMode, ModelContext *context, Options options, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_services(options.services ? std::move(options.services) : AddRecordServices::facade())
    , m_scanner(options.scanner ? std::move(options.scanner) : std::make_unique<BarcodeScanner>())
    , m_environment(options.environment ? std::move(*options.environment) : DebugHooks::env())
    , m_chime(std::move(options.chime))
    , m_clock(std::move(options.clock))
    , m_state(new AddRecordState(initialMode, this))
    , m_pool(sheetPool())
{
    setObjectName(QStringLiteral("addRecordSheet"));
    setWindowTitle(tr("Add Record"));
    // Window-modal: it blocks input to its parent window only, not to the whole application.
    setWindowModality(Qt::WindowModal);
    setFixedSize(780, 700);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header: the mode picker, or the phase's title, and the count of records added.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(18, 12, 18, 12);
    header->setSpacing(14);
    m_modePicker = new QWidget(this);
    m_modePicker->setObjectName(QStringLiteral("modePicker"));
    m_modePicker->setAccessibleName(tr("Add by"));
    auto *picker = new QHBoxLayout(m_modePicker);
    picker->setContentsMargins(0, 0, 0, 0);
    picker->setSpacing(0);
    // Each mode's button is stored at the index of its AddMode value, so updateHeader can check
    // the button for the current mode. QT_TR_NOOP only marks the texts; tr() translates them when
    // the buttons are made.
    const struct
    {
        AddMode mode;
        const char *name;
        const char *text;
        const char *symbol;
    } modes[] = {
        { AddMode::scan, "modeScan", QT_TR_NOOP("Scan Barcode"), "barcode.viewfinder" },
        { AddMode::search, "modeSearch", QT_TR_NOOP("Search"), "magnifyingglass" },
        { AddMode::manual, "modeManual", QT_TR_NOOP("Enter Manually"), "square.and.pencil" },
    };
    for (const auto &m : modes) {
        auto *button = new SegmentButton(m_modePicker);
        button->setObjectName(QString::fromLatin1(m.name));
        button->setText(tr(m.text));
        button->setIcon(symbolIcon(QString::fromLatin1(m.symbol)));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setCheckable(true);
        // Auto-exclusive buttons uncheck their siblings under the same parent, and all three share
        // m_modePicker.
        button->setAutoExclusive(true);
        button->setMinimumWidth(130);
        picker->addWidget(button);
        m_modeButtons[int(m.mode)] = button;
        // A click only sets the mode in the state; modeChanged() then cancels work and moves the
        // phase.
        connect(
            button, &QToolButton::clicked, this, [this, mode = m.mode] { m_state->setMode(mode); });
    }
    m_headline = new QLabel(this);
    m_headline->setObjectName(QStringLiteral("headline"));
    QFont headlineFont = m_headline->font();
    headlineFont.setBold(true);
    m_headline->setFont(headlineFont);
    // "<n> added" beside a green filled check circle; the two show and hide together.
    auto *addedBox = new QWidget(this);
    auto *addedRow = new QHBoxLayout(addedBox);
    addedRow->setContentsMargins(0, 0, 0, 0);
    addedRow->setSpacing(4);
    m_addedLabel = new QLabel(addedBox);
    m_addedLabel->setObjectName(QStringLiteral("addedCount"));
    // The same green as the check icon below, so the count and the icon read as one callout.
    m_addedLabel->setStyleSheet(QStringLiteral("QLabel { color: #1e8a3c; }"));
    QFont callout = m_addedLabel->font();
    callout.setPointSizeF(callout.pointSizeF() * 0.93);
    m_addedLabel->setFont(callout);
    auto *addedIcon = new QLabel(addedBox);
    addedIcon->setObjectName(QStringLiteral("addedIcon"));
    // The icon's side is the line height of the reduced callout font, so it matches the label's
    // text.
    const int iconSide = QFontMetrics(callout).height();
    addedIcon->setPixmap(
        symbolIcon(QStringLiteral("checkmark.circle.fill"), QColor(0x1e, 0x8a, 0x3c))
            .pixmap(iconSide, iconSide));
    addedRow->addWidget(addedIcon);
    addedRow->addWidget(m_addedLabel);
    header->addWidget(m_modePicker);
    header->addWidget(m_headline);
    header->addStretch(1);
    header->addWidget(addedBox);
    layout->addLayout(header);
    layout->addWidget(divider(this));

    // Content by phase.
    m_content = new QStackedWidget(this);
    m_content->setObjectName(QStringLiteral("content"));
    // The panes share m_state with the sheet. The results pane also gets the services and pool,
    // which it uses for thumbnails that shutDown stops through stopThumbnails.
    m_cameraPane = new AddRecordCameraPane(m_state, m_scanner.get(), m_content);
    m_searchPane = new AddRecordSearchPane(m_state, m_content);
    m_resultsPane = new AddRecordResultsPane(m_state, m_context, m_services, m_pool, m_content);
    m_loadingPage = new QWidget(m_content);
    m_loadingPage->setObjectName(QStringLiteral("loadingPage"));
    {
        auto *loading = new QVBoxLayout(m_loadingPage);
        loading->addStretch(1);
        auto *spinner = makeSpinner(m_loadingPage);
        spinner->setFixedWidth(120);
        loading->addWidget(spinner, 0, Qt::AlignHCenter);
        auto *text = new QLabel(tr("Fetching release details and artwork…"), m_loadingPage);
        text->setAlignment(Qt::AlignCenter);
        loading->addWidget(text);
        loading->addStretch(1);
    }
    m_editorPage = new AddRecordEditorPage(m_content);
    // The order of the pages in the stack does not matter: updatePage picks each page by widget,
    // not by index.
    for (QWidget *page : { static_cast<QWidget *>(m_cameraPane),
             static_cast<QWidget *>(m_searchPane), static_cast<QWidget *>(m_resultsPane),
             m_loadingPage, static_cast<QWidget *>(m_editorPage) })
        m_content->addWidget(page);
    layout->addWidget(m_content, 1);
    layout->addWidget(divider(this));

    // Footer.
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(14, 14, 14, 14);
    footer->setSpacing(8);
    m_cancel = footerButton(QStringLiteral("cancelButton"), tr("Cancel"), this);
    m_lookUp = footerButton(QStringLiteral("lookUpButton"), tr("Look Up"), this);
    m_search = footerButton(QStringLiteral("searchButton"), tr("Search"), this);
    m_resultsBack = footerButton(QStringLiteral("resultsBackButton"), tr("Back"), this);
    m_enterManually
        = footerButton(QStringLiteral("enterManuallyButton"), tr("Enter Manually"), this);
    m_useRelease = footerButton(QStringLiteral("useReleaseButton"), tr("Use This Release"), this);
    m_editingBack = footerButton(QStringLiteral("editingBackButton"), tr("Back"), this);
    // The text is left empty here because updateFooter sets it by mode on every update.
    m_addNext = footerButton(QStringLiteral("addNextButton"), QString(), this);
    m_addNext->setToolTip(tr("Add this record and start on the next one (Ctrl+Return)"));
    m_add = footerButton(QStringLiteral("addButton"), tr("Add to Collection"), this);
    footer->addWidget(m_cancel);
    footer->addStretch(1);
    for (QPushButton *button : { m_lookUp, m_search, m_resultsBack, m_enterManually, m_useRelease,
             m_editingBack, m_addNext, m_add })
        footer->addWidget(button);
    // A click on these leaves the focus in the field being typed in, so a space typed next
    // never presses them; Tab still reaches them.
    for (QPushButton *button :
        { m_cancel, m_resultsBack, m_enterManually, m_editingBack, m_addNext })
        button->setFocusPolicy(Qt::TabFocus);
    layout->addLayout(footer);

    // reject() goes through done(), which this class overrides to shut down workers and camera
    // before the dialog closes.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Looks up the state's barcode text; a code too short is ignored, and the button is disabled
    // in that case anyway.
    connect(
        m_lookUp, &QPushButton::clicked, this, [this] { lookUpBarcode(m_state->barcodeText()); });
    connect(m_search, &QPushButton::clicked, this, &AddRecordSheet::searchText);
    connect(m_resultsBack, &QPushButton::clicked, this, &AddRecordSheet::back);
    // Prefills the last barcode that was looked up; searchText clears it, so after a text search
    // the draft starts without one.
    connect(m_enterManually, &QPushButton::clicked, this,
        [this] { startManual(m_state->lastBarcode()); });
    connect(m_useRelease, &QPushButton::clicked, this, [this] {
        if (const std::optional<ReleaseCandidate> candidate = m_state->selected())
            choose(*candidate);
    });
    // Goes back to the results while candidates remain, and to the lookup page when there are none
    // to choose from.
    connect(m_editingBack, &QPushButton::clicked, this, [this] {
        m_state->setPhase(m_state->candidates().isEmpty() ? AddRecordState::Phase::lookup
                                                          : AddRecordState::Phase::results);
    });
    // true keeps the sheet open and resets it for the next record; false accepts and closes it.
    connect(m_addNext, &QPushButton::clicked, this, [this] { save(true); });
    connect(m_add, &QPushButton::clicked, this, [this] { save(false); });

    // The panes' requests.
    for (AddRecordStatusView *status : { m_cameraPane->statusView(), m_searchPane->statusView() }) {
        connect(status, &AddRecordStatusView::enterManuallyRequested, this,
            [this] { startManual(m_state->lastBarcode()); });
        connect(status, &AddRecordStatusView::openSettingsRequested, this,
            &AddRecordSheet::openSettingsRequested);
    }
    connect(m_resultsPane, &AddRecordResultsPane::chooseRequested, this, &AddRecordSheet::choose);
    // The file dialog is window-modal and deletes itself on close. fileSelected fires only for an
    // accepted choice, and that path goes through the same reader as a dropped file.
    connect(m_cameraPane, &AddRecordCameraPane::chooseImageRequested, this, [this] {
        auto *dialog = new QFileDialog(this, tr("Choose a photo showing the record's barcode"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFile);
        offerImageFiles(*dialog);
        connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString &path) { scanImage(path); });
        dialog->open();
    });
    connect(m_cameraPane, &AddRecordCameraPane::imageDropped, this,
        [this](const QString &path) { scanImage(path); });
    connect(m_cameraPane, &AddRecordCameraPane::imagePasted, this,
        [this](const QImage &image) { scanImage(image); });
    connect(m_cameraPane, &AddRecordCameraPane::imageDataPasted, this,
        &AddRecordSheet::scanImageData);
    connect(
        m_cameraPane, &AddRecordCameraPane::captureRequested, this, &AddRecordSheet::captureText);
    // Typing in the barcode field by hand forgets the code that last missed, so the camera may
    // look it up again at once.
    connect(m_cameraPane->barcodeField(), &QLineEdit::textEdited, this,
        [this] { m_missedDigits.clear(); });
    // The filter takes plain Return or Enter in these three fields; see eventFilter.
    for (QLineEdit *field :
        { m_cameraPane->barcodeField(), m_cameraPane->queryField(), m_searchPane->field() })
        field->installEventFilter(this);
    // A busy editor disables adding, so the footer must follow each busy change.
    connect(m_editorPage->editor(), &RecordEditorForm::busyChanged, this,
        &AddRecordSheet::updateFooter);
    // The flag is raised only around setDraft, so the synchronous draftChanged handler knows the
    // edit came from the form and does not reload it.
    connect(m_editorPage, &AddRecordEditorPage::draftEdited, this, [this] {
        m_draftFromEditor = true;
        m_state->setDraft(m_editorPage->draft());
        m_draftFromEditor = false;
        // A year the form refuses leaves the draft as it was.
        updateFooter();
    });

    // Following the state.
    connect(m_state, &AddRecordState::modeChanged, this, &AddRecordSheet::modeChanged);
    // The camera follows the phase only once the sheet has appeared, because appeared() installs
    // the detect callback and starts the camera itself.
    connect(m_state, &AddRecordState::phaseChanged, this, [this] {
        updateHeader();
        updatePage();
        updateFooter();
        if (m_appeared)
            updateCamera();
    });
    connect(m_state, &AddRecordState::scanTargetChanged, this, &AddRecordSheet::scanTargetChanged);
    connect(m_state, &AddRecordState::addedCountChanged, this, &AddRecordSheet::updateHeader);
    // All four signals only affect button visibility or enabling, so each one just refreshes the
    // footer.
    for (auto signal : { &AddRecordState::statusChanged, &AddRecordState::barcodeTextChanged,
             &AddRecordState::queryTextChanged, &AddRecordState::selectedCandidateChanged })
        connect(m_state, signal, this, &AddRecordSheet::updateFooter);
    connect(m_state, &AddRecordState::draftChanged, this, [this] {
        // The form already shows what the user typed; reloading it would move the cursor.
        if (!m_draftFromEditor)
            m_editorPage->setDraft(m_state->draft());
        updateWarning();
        updateFooter();
    });
    // Records added or removed change how many match the draft even when its ids are unchanged;
    // resetting the key forces updateWarning to count again.
    connect(m_context, &ModelContext::recordsInserted, this, [this] {
        m_warningKey.reset();
        updateWarning();
    });
    connect(m_context, &ModelContext::recordsRemoved, this, [this] {
        m_warningKey.reset();
        updateWarning();
    });

    // The change signals fire only on changes, so the initial state is applied by hand. The note
    // starts with the token unknown until checkDiscogsToken answers.
    updateHeader();
    updatePage();
    updateFooter();
    m_editorPage->setDraft(m_state->draft());
    updateWarning();
    m_searchPane->setNoteInputs(m_services->useMusicBrainz(), std::nullopt);
    checkDiscogsToken();
}

// Asks on the pool whether a token is in use, under m_readings so shutDown drops the answer. A
// failed or cancelled check keeps the last known value, and the note is rebuilt only on success.
void AddRecordSheet::checkDiscogsToken()
{
    runTask(
        this, m_readings.get_token(),
        [services = m_services](std::stop_token) { return services->hasDiscogsToken(); },
        [this](TaskResult<bool> result) {
            if (!result.hasValue())
                return;
            m_hasDiscogsToken = result.get();
            m_searchPane->setNoteInputs(m_services->useMusicBrainz(), m_hasDiscogsToken);
        },
        m_pool);
}

// Checks again each time the window becomes active after it has appeared and before it closes, so
// a token stored while another window had focus shows in the note.
void AddRecordSheet::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_appeared && !m_closed)
        checkDiscogsToken();
}

AddRecordSheet::~AddRecordSheet()
{
    // The workers hold no reference to the sheet; their late results are dropped.
    shutDown();
}

// Stopping both sources makes pending results be dropped. m_closed turns run, choose and the image
// readers into no-ops, and clearing the detect callback keeps the scanner from calling into the
// sheet. done() and the destructor both call this; repeating it does no harm, since requesting a
// stop twice changes nothing.
void AddRecordSheet::shutDown()
{
    m_lookup.request_stop();
    m_readings.request_stop();
    m_resultsPane->stopThumbnails();
    m_closed = true;
    m_scanner->setOnDetect({});
    m_scanner->stop();
}

void AddRecordSheet::done(int result)
{
    shutDown();
    QDialog::done(result);
}

// Only the first show that the application caused counts; spontaneous shows come from the window
// system, and m_appeared keeps a later show from starting everything twice.
void AddRecordSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_appeared && !event->spontaneous())
        appeared();
}

// Only Return or Enter with no modifier besides the keypad one is taken. Shift or Ctrl with Return
// passes on, so Ctrl+Return still reaches the Add & Next shortcut. Returning true consumes the
// key, so the dialog's default button does not fire as well.
bool AddRecordSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QDialog::eventFilter(watched, event);
    // The field starts the lookup for what it holds, also while another one runs: a barcode
    // scanner types the next sleeve's code and Return then. The default button is disabled
    // while a lookup works, so it cannot do this.
    if (watched == m_cameraPane->barcodeField()) {
        // The next code typed or scanned replaces the one looked up instead of running on
        // after it; a code too short to look up is typed on.
        if (lookUpBarcode(m_state->barcodeText()))
            m_cameraPane->barcodeField()->selectAll();
    } else {
        // The query field and the search page's field both run a text search.
        searchText();
    }
    return true;
}

// Installs the detect callback, sets what the scanner reads from the scan target, and starts the
// camera if the phase calls for it. Two environment entries then drive the sheet:
// VORLA_SNAPSHOT_READ_TEXT names an image read for text in scan mode, and VORLA_SNAPSHOT_QUERY
// runs a search in search mode.
void AddRecordSheet::appeared()
{
    m_appeared = true;
    m_closed = false;
    m_scanner->setOnDetect([this](const QString &code) { detected(code); });
    m_scanner->setReadsBarcodes(m_state->scanTarget() == AddRecordState::ScanTarget::barcode);
    TextRecognizer::warmUpOnce();
    updateCamera();

    const auto readText = m_environment.constFind(QStringLiteral("VORLA_SNAPSHOT_READ_TEXT"));
    if (readText != m_environment.constEnd() && m_state->mode() == AddMode::scan) {
        m_state->setScanTarget(AddRecordState::ScanTarget::text);
        scanImage(*readText);
    }
    const auto query = m_environment.constFind(QStringLiteral("VORLA_SNAPSHOT_QUERY"));
    if (query != m_environment.constEnd() && m_state->mode() == AddMode::search) {
        m_state->setQueryText(*query);
        searchText();
    }
}

// An injected chime replaces the sound. The sound effect is made on first use, after initResources
// so that the sound's URL can be resolved.
void AddRecordSheet::chime()
{
    if (m_chime) {
        m_chime();
        return;
    }
    if (!m_sound) {
        initResources();
        m_sound = new QSoundEffect(this);
        m_sound->setSource(tinkSoundURL());
    }
    m_sound->play();
}

// Lookups ------------------------------------------------------------------------------

void AddRecordSheet::detected(const QString &code)
{
    // If the camera reports the digits that last found nothing, within kRepeatPause of that miss,
    // the scanner is resumed and no lookup runs. Any other code clears the miss, fills the field,
    // chimes and is looked up; a code too short still chimes but is not looked up.
    const QString digits = Barcode::digits(code);
    if (!m_missedDigits.isEmpty() && digits == m_missedDigits
        && m_clock() - m_missedAt < kRepeatPause) {
        // The same unknown code is still in front of the camera: let the next one through.
        m_scanner->resume();
        return;
    }
    m_missedDigits.clear();
    m_state->setBarcodeText(code);
    chime();
    lookUpBarcode(code);
}

bool AddRecordSheet::lookUpBarcode(const QString &code)
{
    // A code with five digits returns false here and leaves the state untouched, so the Return
    // handler does not select the field's text and typing goes on.
    const QString digits = Barcode::digits(code);
    if (digits.size() < kMinimumBarcodeDigits)
        return false;
    // Stored before run(), which captures it for miss suppression and for the draft's barcode
    // after a chosen release.
    m_state->setLastBarcode(digits);
    run(
        tr("Looking up %1…").arg(digits),
        [services = m_services, digits](
            std::stop_token stop) { return services->lookup(digits, stop); },
        tr("No releases found for barcode %1.").arg(digits));
    return true;
}

void AddRecordSheet::searchText()
{
    // A query of only spaces and tabs does nothing; no status is set.
    const QString q = trimmedOfSpacesAndTabs(m_state->queryText());
    if (q.isEmpty())
        return;
    // Cleared so a text search's miss is not tied to an earlier barcode and its draft does not
    // inherit one.
    m_state->setLastBarcode(QString());
    const ReleaseQuery query = ReleaseQuery::parse(q);
    run(
        tr("Searching for “%1”…").arg(q),
        [services = m_services, query](std::stop_token stop) -> QList<ReleaseCandidate> {
            // A query with no free text, say one holding only a catalog number, yields no
            // candidates, so the "No releases matched" note shows without a network call.
            if (query.freeText().isEmpty())
                return {};
            return services->search(query, stop);
        },
        tr("No releases matched “%1”.").arg(q), query);
}

// A stop_source cannot be reset once stopped, so a fresh one replaces it; tasks started afterwards
// get the new token, while the old ones see their stop.
void AddRecordSheet::cancelLookup()
{
    m_lookup.request_stop();
    m_lookup = std::stop_source();
}

void AddRecordSheet::run(
    const QString &message, Fetch fetch, const QString &empty, const ReleaseQuery &query)
{
    // After shutDown no new work starts.
    if (m_closed)
        return;
    // Only the newest request may land: the running one is stopped, and its result is dropped as
    // cancelled.
    cancelLookup();
    m_state->setStatus(AddRecordState::Status::working(message));
    // Captured now, since lastBarcode may change before the result arrives.
    const QString digits = m_state->lastBarcode();
    runTask(
        this, m_lookup.get_token(), std::move(fetch),
        [this, empty, digits, query](TaskResult<QList<ReleaseCandidate>> result) {
            // Candidates found: store them, select one, clear the status and show the results. An
            // empty list falls through to the info note below.
            if (result.hasValue() && !result.get().isEmpty()) {
                const QList<ReleaseCandidate> &candidates = result.get();
                m_state->setCandidates(candidates);
                // Return takes the selected one: the pressing whose catalog number was typed.
                const std::optional<ReleaseCandidate> named = query.namedPressing(candidates);
                // A barcode lookup passes the default query, which names no pressing, so the first
                // candidate is selected.
                m_state->setSelectedCandidate(named ? named->id() : candidates.first().id());
                m_state->setStatus(AddRecordState::Status::idle());
                m_state->setPhase(AddRecordState::Phase::results);
                return;
            }
            // A stopped lookup leaves the status and the scanner as the newer request set them.
            if (!result.hasValue() && isCancelled(result.error()))
                return;
            if (result.hasValue()) {
                m_state->setStatus(AddRecordState::Status::info(empty));
            } else {
                m_state->setStatus(AddRecordState::Status::failure(
                    errorMessage(result.error()), needsToken(result.error())));
            }
            // After a text search digits is empty, and detected() never suppresses an empty miss.
            ignoreAfterMiss(digits);
            // Resumed so the camera can report a code again after a lookup that found nothing or
            // failed.
            m_scanner->resume();
        },
        m_pool);
}

void AddRecordSheet::ignoreAfterMiss(const QString &digits)
{
    m_missedDigits = digits;
    m_missedAt = m_clock();
}

// Shows the loading page, then fetches the release's details under m_lookup, so a mode change or a
// new lookup during loading drops the result.
void AddRecordSheet::choose(const ReleaseCandidate &candidate)
{
    if (m_closed)
        return;
    m_state->setPhase(AddRecordState::Phase::loading);
    cancelLookup();
    runTask(
        this, m_lookup.get_token(),
        [services = m_services, candidate](std::stop_token stop) {
            try {
                // CancelledError is rethrown so the result handler sees the stop. Any other Error
                // falls back to the candidate's own facts with its cover; exceptions that are no
                // Error leave the worker, and the handler then builds the draft from the candidate
                // without a cover.
                return services->details(candidate, stop);
            } catch (const CancelledError &) {
                throw;
            } catch (const Error &) {
                // The user reviews the candidate's own facts instead; nothing to report.
                RecordDraft fallback = draftFromCandidate(candidate);
                services->attachCover(fallback, stop);
                return fallback;
            }
        },
        [this, candidate](TaskResult<RecordDraft> result) {
            if (!result.hasValue() && isCancelled(result.error()))
                return;
            RecordDraft draft = result.hasValue() ? result.get() : draftFromCandidate(candidate);
            // Details without a barcode take the digits that were looked up; after a text search
            // those are empty.
            if (draft.barcode.isEmpty())
                draft.barcode = m_state->lastBarcode();
            // carryOver holds the location and both conditions of the last record added, which are
            // applied to the new draft.
            m_state->setDraft(m_state->carryOver().applied(draft));
            m_state->setPhase(AddRecordState::Phase::editing);
        },
        m_pool);
}

// The draft is set before the mode, so it is in place when modeChanged moves to editing; the
// explicit phase covers the case where the mode was already manual.
void AddRecordSheet::startManual(const QString &prefillBarcode)
{
    RecordDraft draft;
    draft.barcode = prefillBarcode;
    m_state->setDraft(m_state->carryOver().applied(draft));
    m_state->setMode(AddMode::manual);
    m_state->setPhase(AddRecordState::Phase::editing);
}

// Candidates and the selection are cleared, so Back from editing and modeChanged later find none
// to return to.
void AddRecordSheet::back()
{
    m_state->setCandidates({});
    m_state->setSelectedCandidate(std::nullopt);
    m_state->setStatus(AddRecordState::Status::idle());
    m_state->setPhase(AddRecordState::Phase::lookup);
}

// Saving -------------------------------------------------------------------------------

void AddRecordSheet::save(bool addNext)
{
    // The same rule that enables the Add buttons; a save that reaches here anyway is ignored.
    const RecordDraft draft = m_state->draft();
    if (!draft.isValid() || m_editorPage->editor()->isBusy()
        || m_editorPage->editor()->hasInvalidYear())
        return;
    auto owned = std::make_unique<Record>();
    draft.apply(*owned, m_editorPage->editor()->preparedCover());
    // The id is read before the record moves into the context, since owned is empty afterwards.
    const QUuid id = owned->id();
    m_context->insert(std::move(owned));
    try {
        m_context->save();
    } catch (const Error &failure) {
        // Not added: take the record back out, so that it neither shows in the collection nor
        // reaches the file later, and leave the draft in the form to try again.
        m_context->remove(id);
        m_editorPage->setSaveFailure(
            tr("Couldn't add the record: %1").arg(QString::fromUtf8(failure.what())));
        return;
    }
    m_editorPage->setSaveFailure(std::nullopt);
    emit added(id);
    m_state->setAddedCount(m_state->addedCount() + 1);
    // The location and conditions of this record prefill the next draft.
    m_state->setCarryOver({ draft.location, draft.mediaCondition, draft.sleeveCondition });
    if (!addNext) {
        accept();
        return;
    }
    // For Add & Next every input goes blank. Manual mode stays in editing with a fresh
    // carried-over draft; the other modes return to lookup and focus the field the next record
    // will be entered in.
    m_state->setBarcodeText(QString());
    m_state->setQueryText(QString());
    m_state->setRecognized(std::nullopt);
    m_state->setLastBarcode(QString());
    if (m_state->mode() == AddMode::manual) {
        m_state->setDraft(m_state->carryOver().applied(RecordDraft()));
        m_editorPage->editor()->focusFirstField();
        return;
    }
    m_state->setDraft(RecordDraft());
    m_state->setCandidates({});
    m_state->setSelectedCandidate(std::nullopt);
    m_state->setStatus(AddRecordState::Status::idle());
    m_state->setPhase(AddRecordState::Phase::lookup);
    // In search mode, or when the camera reads text, the next record starts from the query field;
    // otherwise from the barcode field.
    const bool query = m_state->mode() == AddMode::search
        || m_state->scanTarget() == AddRecordState::ScanTarget::text;
    m_state->focus(query ? AddRecordState::Field::query : AddRecordState::Field::barcode);
}

std::optional<QString> AddRecordSheet::duplicateWarning() const
{
    return m_warning;
}

void AddRecordSheet::updateWarning()
{
    const RecordDraft &draft = m_state->draft();
    // Only the release ids and the barcode change the count: typing a title keeps the key, so the
    // records are not scanned again on every keystroke.
    const WarningKey key { draft.discogsReleaseID, draft.musicBrainzID, draft.barcode };
    // The form changes the draft with every keystroke; the count only follows the ids and
    // the barcode.
    if (m_warningKey != key) {
        m_warningKey = key;
        // Counts the collection's records that match the draft and turns the count into the
        // warning text, or none.
        m_warning = vorla::duplicateWarning(matchingRecordCount(m_context->records(), draft));
    }
    m_editorPage->setDuplicateWarning(m_warning);
}

// Images and text ----------------------------------------------------------------------

void AddRecordSheet::scanImage(const QString &path)
{
    // A null image tells readImage to read the file at path.
    readImage(path, QImage());
}

void AddRecordSheet::scanImage(const QImage &image)
{
    readImage(QString(), image);
}

// The bytes are decoded on the pool; a decoded picture goes on as a pasted image, and a failure
// shows as a failure status.
void AddRecordSheet::scanImageData(const QByteArray &bytes)
{
    if (m_closed)
        return;
    runTask(
        this, m_readings.get_token(),
        [bytes](std::stop_token) { return decodeUprightImage(bytes, 0); },
        [this](TaskResult<QImage> result) {
            if (result.hasValue())
                scanImage(result.get());
            else
                m_state->setStatus(AddRecordState::Status::failure(
                    tr("Couldn't read that image: %1").arg(errorMessage(result.error())), false));
        },
        m_pool);
}

// Reads an image file, or a pasted image saved to a temporary PNG first, for text or for barcodes
// by the scan target. Both reads run under m_readings and are dropped after shutDown.
void AddRecordSheet::readImage(const QString &path, const QImage &image)
{
    if (m_closed)
        return;
    const auto readError = [this](const std::exception_ptr &error) {
        m_state->setStatus(AddRecordState::Status::failure(
            tr("Couldn't read that image: %1").arg(errorMessage(error)), false));
    };
    // A pasted picture is read from a file of its own, as a chosen one is.
    auto withFile = [path, image](auto read) {
        if (image.isNull())
            return read(path);
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/vorla-pasted-XXXXXX.png"));
        if (!file.open() || !image.save(&file, "PNG"))
            throw Error(QCoreApplication::translate(
                "AddRecordSheet", "The pasted picture could not be kept."));
        file.close();
        return read(file.fileName());
    };

    // Text is read with the reading flag on, and the flag is cleared whether the read succeeds or
    // fails.
    if (m_state->scanTarget() == AddRecordState::ScanTarget::text) {
        m_state->setReadingText(true);
        runTask(
            this, m_readings.get_token(),
            [services = m_services, withFile](std::stop_token) {
                return withFile([&](const QString &file) { return services->recognize(file); });
            },
            [this, readError](TaskResult<RecognizedText> result) {
                if (result.hasValue())
                    apply(result.get());
                else
                    readError(result.error());
                m_state->setReadingText(false);
            },
            m_pool);
        return;
    }

    m_state->setStatus(AddRecordState::Status::working(tr("Reading barcode from image…")));
    runTask(
        this, m_readings.get_token(),
        [services = m_services, withFile](std::stop_token) {
            return withFile([&](const QString &file) { return services->scanImage(file); });
        },
        [this, readError](TaskResult<QStringList> result) {
            if (!result.hasValue()) {
                readError(result.error());
                return;
            }
            const QStringList &codes = result.get();
            if (codes.isEmpty()) {
                m_state->setStatus(
                    AddRecordState::Status::info(tr("No barcode found in that image.")));
                return;
            }
            // The first code that passes the checksum wins; if none does, the first one read is
            // taken. For a list whose second code alone passes, the second is chosen.
            QString chosen = codes.first();
            for (const QString &code : codes) {
                if (Barcode::hasValidChecksum(code)) {
                    chosen = code;
                    break;
                }
            }
            // The code goes into the field even when too short, so the user sees what was read.
            m_state->setBarcodeText(chosen);
            if (Barcode::digits(chosen).size() < kMinimumBarcodeDigits) {
                m_state->setStatus(AddRecordState::Status::info(
                    tr("The code in that image, %1, is too short to look up.").arg(chosen)));
                return;
            }
            lookUpBarcode(chosen);
        },
        m_pool);
}

// Asks the scanner for one frame and reads its text on the pool. The token is taken before the
// capture, so a shutDown before the frame arrives drops it.
void AddRecordSheet::captureText()
{
    if (m_closed)
        return;
    m_state->setReadingText(true);
    m_state->setStatus(AddRecordState::Status::idle());
    const std::stop_token stop = m_readings.get_token();
    m_scanner->captureFrame(this, [this, stop](const QImage &frame) {
        if (stop.stop_requested())
            return;
        if (frame.isNull()) {
            m_state->setStatus(AddRecordState::Status::failure(
                tr("The camera didn't deliver a picture. Try again, or choose another camera."),
                false));
            m_state->setReadingText(false);
            return;
        }
        // Recognizing a frame never throws, so a failed result only clears the reading flag.
        runTask(
            this, stop,
            [services = m_services, frame](std::stop_token) { return services->recognize(frame); },
            [this](TaskResult<RecognizedText> result) {
                if (result.hasValue())
                    apply(result.get());
                m_state->setReadingText(false);
            },
            m_pool);
    });
}

// Chimes, stores the recognized text, and puts the first catalog number into the query when there
// is one; the focus moves to the query either way.
void AddRecordSheet::apply(const RecognizedText &recognized)
{
    chime();
    m_state->setRecognized(recognized);
    if (!recognized.catalogNumbers.isEmpty())
        m_state->setQueryText(recognized.catalogNumbers.first());
    m_state->focus(AddRecordState::Field::query);
}

// Mode, camera and the frame -----------------------------------------------------------

void AddRecordSheet::modeChanged()
{
    // A new mode drops any running lookup and its status. Manual goes straight to editing;
    // editing, or results with no candidates, go back to lookup; results with candidates are kept.
    cancelLookup();
    m_state->setStatus(AddRecordState::Status::idle());
    const AddRecordState::Phase phase = m_state->phase();
    if (m_state->mode() == AddMode::manual) {
        m_state->setPhase(AddRecordState::Phase::editing);
    } else if (phase == AddRecordState::Phase::editing
        || (phase == AddRecordState::Phase::results && m_state->candidates().isEmpty())) {
        m_state->setPhase(AddRecordState::Phase::lookup);
    }
    // setPhase refreshes only when the phase changes, so a mode change within the same phase still
    // needs these.
    updateHeader();
    updatePage();
    updateFooter();
    if (m_appeared)
        updateCamera();
}

// The scanner reads barcodes only for the barcode target. Text recognized and the status under the
// old target are cleared.
void AddRecordSheet::scanTargetChanged()
{
    m_scanner->setReadsBarcodes(m_state->scanTarget() == AddRecordState::ScanTarget::barcode);
    m_scanner->resume();
    m_state->setRecognized(std::nullopt);
    m_state->setStatus(AddRecordState::Status::idle());
    updateFooter();
}

void AddRecordSheet::updateCamera()
{
    if (m_closed)
        return;
    // With VORLA_NO_CAMERA set to 1 the camera is left alone entirely: neither started nor
    // stopped.
    const auto noCamera = m_environment.constFind(QStringLiteral("VORLA_NO_CAMERA"));
    if (noCamera != m_environment.constEnd() && *noCamera == u"1")
        return;
    // The camera runs only in scan mode on the lookup page and when access is not denied; a
    // running camera is resumed instead of started again.
    if (m_state->mode() == AddMode::scan && m_state->phase() == AddRecordState::Phase::lookup
        && m_scanner->authorization() != CameraAuthorization::denied) {
        if (m_scanner->isRunning())
            m_scanner->resume();
        else
            m_scanner->start();
    } else {
        m_scanner->stop();
    }
}

void AddRecordSheet::updateHeader()
{
    using Phase = AddRecordState::Phase;
    const Phase phase = m_state->phase();
    // The mode picker shows on the lookup page and throughout manual mode; otherwise the headline
    // reads "Choose a Release" in results and "Review & Add" when loading or editing.
    const bool picker = phase == Phase::lookup || m_state->mode() == AddMode::manual;
    m_modePicker->setVisible(picker);
    m_headline->setVisible(!picker);
    m_headline->setText(phase == Phase::results ? tr("Choose a Release") : tr("Review & Add"));
    m_modeButtons[int(m_state->mode())]->setChecked(true);
    const int added = m_state->addedCount();
    // The count and its icon share one parent, which stays hidden until at least one record has
    // been added.
    m_addedLabel->parentWidget()->setVisible(added >= 1);
    m_addedLabel->setText(tr("%1 added").arg(added));
}

void AddRecordSheet::updatePage()
{
    using Phase = AddRecordState::Phase;
    switch (m_state->phase()) {
    case Phase::lookup:
        if (m_state->mode() == AddMode::scan) {
            m_content->setCurrentWidget(m_cameraPane);
        } else {
            // The note is rebuilt on each entry to the search page, so a fallback setting changed
            // meanwhile shows.
            m_searchPane->setNoteInputs(m_services->useMusicBrainz(), m_hasDiscogsToken);
            m_content->setCurrentWidget(m_searchPane);
        }
        break;
    case Phase::results:
        m_content->setCurrentWidget(m_resultsPane);
        // The list takes focus so Return reaches the default button, Use This Release.
        m_resultsPane->list()->setFocus();
        break;
    case Phase::loading:
        m_content->setCurrentWidget(m_loadingPage);
        break;
    case Phase::editing:
        m_content->setCurrentWidget(m_editorPage);
        m_editorPage->editor()->focusFirstField();
        break;
    }
}

void AddRecordSheet::updateFooter()
{
    using Phase = AddRecordState::Phase;
    const Phase phase = m_state->phase();
    const AddMode mode = m_state->mode();
    const bool working = m_state->status().isWorking();
    // Look Up shows only in scan mode on the lookup page while reading barcodes. In scan mode
    // reading text, or in search mode, Search shows in its place.
    const bool lookUp = phase == Phase::lookup && mode == AddMode::scan
        && m_state->scanTarget() == AddRecordState::ScanTarget::barcode;

    m_lookUp->setVisible(lookUp);
    m_lookUp->setEnabled(
        Barcode::digits(m_state->barcodeText()).size() >= kMinimumBarcodeDigits && !working);
    m_search->setVisible(phase == Phase::lookup && !lookUp);
    m_search->setEnabled(!trimmedOfSpacesAndTabs(m_state->queryText()).isEmpty() && !working);
    m_resultsBack->setVisible(phase == Phase::results);
    m_enterManually->setVisible(phase == Phase::results);
    m_useRelease->setVisible(phase == Phase::results);
    m_useRelease->setEnabled(m_state->selectedCandidate().has_value());
    m_editingBack->setVisible(phase == Phase::editing && mode != AddMode::manual);
    m_addNext->setVisible(phase == Phase::editing);
    m_add->setVisible(phase == Phase::editing);
    // A cover still being reduced is not in the draft yet, and one still being prepared for
    // storing would be decoded again on this thread.
    const bool valid = m_state->draft().isValid() && !m_editorPage->editor()->isBusy()
        && !m_editorPage->editor()->hasInvalidYear();
    m_addNext->setEnabled(valid);
    m_add->setEnabled(valid);
    // A doubled ampersand shows as a literal "&" rather than a mnemonic.
    m_addNext->setText(mode == AddMode::scan ? tr("Add && Scan Next")
            : mode == AddMode::search        ? tr("Add && Search Next")
                                             : tr("Add && New"));
    // Setting the text replaces the shortcut with the text's mnemonic.
    m_addNext->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));

    // The primary button becomes the dialog's default: Look Up or Search on the lookup page, Use
    // This Release in results, Add to Collection in editing, and none while loading.
    QPushButton *primary = nullptr;
    switch (phase) {
    case Phase::lookup:
        primary = lookUp ? m_lookUp : m_search;
        break;
    case Phase::results:
        primary = m_useRelease;
        break;
    case Phase::loading:
        break;
    case Phase::editing:
        primary = m_add;
        break;
    }
    for (QPushButton *button : { m_lookUp, m_search, m_useRelease, m_add })
        button->setDefault(button == primary);
}

} // namespace vorla

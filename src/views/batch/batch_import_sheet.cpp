/*
 * Builds the batch import dialog as a stack of two pages, the input pane and the review pane, both
 * bound to the same matcher, and decides which page is current. updatePage shows the review only
 * while the matcher has work and m_showingInput is false. The panes' signals and the matcher's
 * itemsChanged, pendingPhotosChanged and analyzingPhotoChanged all lead back to it, so the page
 * follows both the user's choices and the matcher's state. Photos reach the matcher through
 * importPhotos, whether picked in a file panel or dropped. Text files are read by a cancellable
 * background task whose result is appended to the input editor.
 */
#include "views/batch/batch_import_sheet.h"

#include "app/batch/batch_matcher.h"
#include "app/run_task.h"
#include "core/error.h"
#include "views/add_record/add_record_services.h"
#include "views/batch/batch_input_pane.h"
#include "views/batch/batch_review_pane.h"
#include "views/components/image_file_chooser.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QShowEvent>
#include <QStackedWidget>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>

namespace vorla {

namespace {

// Default options for the shorter constructor: the facade is fetched once here and held by the
// thumbnail lambda, and pool stays null so the constructor falls back to the global pool.
BatchImportSheet::Options facadeOptions()
{
    BatchImportSheet::Options options;
    options.thumbnail = [services = AddRecordServices::facade()](
                            const QUrl &url, std::stop_token stop) {
        return services->thumbnail(url, stop);
    };
    return options;
}

} // namespace

BatchImportSheet::BatchImportSheet(
    BatchMatcher *matcher, bool startWithPhotoPicker, QWidget *parent)
    : BatchImportSheet(matcher, startWithPhotoPicker, facadeOptions(), parent)
{
}

BatchImportSheet::BatchImportSheet(
    BatchMatcher *matcher, bool startWithPhotoPicker, Options options, QWidget *parent)
    : QDialog(parent)
    , m_matcher(matcher)
    , m_startWithPhotoPicker(startWithPhotoPicker)
{
    setObjectName(QStringLiteral("batchImportSheet"));
    setWindowTitle(tr("Import Records"));
    // Window-modal: only the parent window is blocked, not the whole application.
    setWindowModality(Qt::WindowModal);
    setFixedSize(900, 720);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pages = new QStackedWidget(this);
    m_input = new BatchInputPane(matcher, m_pages);
    m_review = new BatchReviewPane(matcher, std::move(options.thumbnail),
        options.pool ? options.pool : QThreadPool::globalInstance(), m_pages);
    m_pages->addWidget(m_input);
    m_pages->addWidget(m_review);
    layout->addWidget(m_pages);

    // Goes through the reject override, so while the matcher has work the input's Cancel, labelled
    // "Back to Review" there, returns to the review instead of closing.
    connect(m_input, &BatchInputPane::cancelRequested, this, &BatchImportSheet::reject);
    connect(m_input, &BatchInputPane::choosePhotosRequested, this, &BatchImportSheet::choosePhotos);
    connect(m_input, &BatchInputPane::openTextFileRequested, this, &BatchImportSheet::openTextFile);
    connect(m_input, &BatchInputPane::photosDropped, this, &BatchImportSheet::importPhotos);
    // Clearing m_showingInput alone is not enough: updatePage still needs hasWork() to be true
    // before it shows the review.
    connect(m_input, &BatchInputPane::matched, this, [this] {
        m_showingInput = false;
        updatePage();
    });
    // Bound to the base reject, so the review's Close always closes the dialog and skips the
    // override's return to the review.
    connect(m_review, &BatchReviewPane::closeRequested, this, &QDialog::reject);
    connect(m_review, &BatchReviewPane::addMoreRequested, this, [this] {
        m_showingInput = true;
        updatePage();
    });
    connect(m_review, &BatchReviewPane::allAdded, this, &QDialog::accept);
    // The page is recomputed whenever the matcher's work changes, e.g. the review falls back to
    // the input once the matcher has no work left.
    for (auto signal : { &BatchMatcher::itemsChanged, &BatchMatcher::pendingPhotosChanged,
             &BatchMatcher::analyzingPhotoChanged })
        connect(m_matcher, signal, this, &BatchImportSheet::updatePage);
    updatePage();
}

BatchImportSheet::~BatchImportSheet()
{
    // Stops any text file read still running; its token comes from this source.
    m_textFileReading.request_stop();
}

bool BatchImportSheet::isShowingReview() const
{
    return m_pages->currentWidget() == m_review;
}

void BatchImportSheet::updatePage()
{
    // Example: hasWork() true after "Add More" set m_showingInput, so the input shows; hasWork()
    // false always shows the input.
    m_pages->setCurrentWidget(m_matcher->hasWork() && !m_showingInput
            ? static_cast<QWidget *>(m_review)
            : static_cast<QWidget *>(m_input));
}

void BatchImportSheet::reject()
{
    // On the input screen with work queued, Escape goes back to the review; on the review, or with
    // nothing queued, the dialog closes.
    if (!isShowingReview() && m_matcher->hasWork()) {
        m_showingInput = false;
        updatePage();
        return;
    }
    QDialog::reject();
}

void BatchImportSheet::closeEvent(QCloseEvent *event)
{
    // Calls the base reject directly so the override cannot send the window's own close back to
    // the review; once hidden, the base closeEvent no longer rejects again.
    if (isVisible())
        QDialog::reject();
    QDialog::closeEvent(event);
}

void BatchImportSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The picker opens once, on the first show the program asks for; shows from the window system,
    // such as restoring a minimized window, are ignored.
    if (m_shown || event->spontaneous())
        return;
    m_shown = true;
    if (m_startWithPhotoPicker)
        choosePhotos();
}

void BatchImportSheet::choosePhotos()
{
    // open() shows the panel without blocking, and WA_DeleteOnClose frees it when it closes.
    auto *panel = new QFileDialog(this, tr("Choose photos of record spines or covers"));
    panel->setObjectName(QStringLiteral("photoPanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::ExistingFiles);
    offerImageFiles(*panel);
    connect(panel, &QFileDialog::filesSelected, this, [this](const QStringList &files) {
        QList<QUrl> photos;
        for (const QString &file : files)
            photos.append(QUrl::fromLocalFile(file));
        // An empty selection imports nothing and leaves the page as it is.
        if (!photos.isEmpty())
            importPhotos(photos);
    });
    panel->open();
}

void BatchImportSheet::openTextFile()
{
    auto *panel = new QFileDialog(this, tr("Open a list of records"));
    panel->setObjectName(QStringLiteral("textFilePanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setNameFilters({ tr("Text files (*.txt *.text *.csv *.tsv *.tab)"), tr("All files (*)") });
    connect(panel, &QFileDialog::fileSelected, this, &BatchImportSheet::appendTextFile);
    panel->open();
}

void BatchImportSheet::importPhotos(const QList<QUrl> &photos)
{
    QList<QUrl> sorted = photos;
    // Stable sort by file name only: "b.jpg", "a.jpg" become "a.jpg", "b.jpg", and two files named
    // alike in different folders keep the order they came in.
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const QUrl &a, const QUrl &b) { return a.fileName() < b.fileName(); });
    m_matcher->enqueue(sorted, m_input->photoLayout());
    m_showingInput = false;
    // Resets the review filter so rows for the new photos are not hidden by an earlier filter.
    m_review->setFilter(Filter::all);
    updatePage();
}

void BatchImportSheet::appendTextFile(const QString &path)
{
    // Stops the read still running and starts a fresh source, so only the latest file's result can
    // reach the editor.
    m_textFileReading.request_stop();
    m_textFileReading = std::stop_source();
    m_readingTextFile = true;
    runTask(
        this, m_textFileReading.get_token(),
        [path](std::stop_token stop) { return BatchText::readListFile(path, stop); },
        [this](TaskResult<BatchText::ListFile> result) {
            m_readingTextFile = false;
            try {
                const BatchText::ListFile &list = result.get();
                // The file's lines are counted together with the editor's current non-blank lines,
                // so a file that fits alone is still refused if the two together pass kMaxLines.
                if (m_input->lineCount() + list.lines > BatchText::kMaxLines)
                    throw Error(BatchText::tooManyLinesMessage());
                // Clears any earlier note, such as a previous refusal, before the text goes in.
                m_input->showNote({});
                m_input->appendText(list.text);
            } catch (const CancelledError &) {
                // Vorla is quitting.
                return;
            } catch (const Error &error) {
                // The refusal reason stays under the editor and nothing is appended.
                m_input->showNote(error.message());
                emit textFileRead(false);
                return;
            }
            emit textFileRead(true);
        });
}

int BatchImportSheet::addIncluded()
{
    return m_review->addIncluded();
}

} // namespace vorla

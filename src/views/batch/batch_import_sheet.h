// The sheet through which many records enter the collection at once: photos of shelves and
// covers, typed or pasted lines, or a text file go to the shared batch matcher, which matches
// them in the background; the review screen then shows its list. The sheet keeps nothing of
// its own between presentations: closing it leaves matching running.
#pragma once

#include "views/batch/batch_item_row.h"
#include "views/batch/batch_review_filter.h"
#include "views/batch/batch_text.h"

#include <QDialog>
#include <QList>
#include <QUrl>

#include <stop_token>

class QFileDialog;
class QStackedWidget;
class QThreadPool;

namespace vorla {

class BatchInputPane;
class BatchMatcher;
class BatchReviewPane;

class BatchImportSheet : public QDialog
{
    Q_OBJECT

public:
    using Filter = BatchReview::Filter;

    struct Options
    {
        // Null: no thumbnails are downloaded.
        BatchItemRow::ThumbnailFetch thumbnail;
        // Null: the global pool.
        QThreadPool *pool = nullptr;
    };

    // Text files larger than this are refused: a list of records is far smaller.
    static constexpr qint64 kMaxTextFileBytes = BatchText::kMaxFileBytes;

    // Thumbnails come from the lookup facade's image cache.
    BatchImportSheet(BatchMatcher *matcher, bool startWithPhotoPicker, QWidget *parent = nullptr);
    BatchImportSheet(BatchMatcher *matcher, bool startWithPhotoPicker, Options options,
        QWidget *parent = nullptr);
    ~BatchImportSheet() override;

    BatchInputPane *inputPane() const { return m_input; }
    BatchReviewPane *reviewPane() const { return m_review; }
    bool isShowingReview() const;

    // Runs the photo open panel; the chosen files are imported.
    void choosePhotos();
    // Runs the text-file open panel; the chosen file's text is appended to the editor.
    void openTextFile();
    // Queues the photos, sorted by file name, with the chosen layout and shows the whole list.
    void importPhotos(const QList<QUrl> &photos);
    // Reads a text file off the GUI thread and appends its lines that are not blank to the
    // editor when they arrive. A file that is not a regular file, too large, not UTF-8 text,
    // or that would take the list past BatchText::kMaxLines lines is refused with a message
    // under the editor. A file chosen while another is still being read replaces it.
    void appendTextFile(const QString &path);
    bool isReadingTextFile() const { return m_readingTextFile; }
    int addIncluded();

    // Escape: back to the review from the input screen while the matcher has work.
    void reject() override;

signals:
    // The text file given to appendTextFile() was appended (taken) or refused.
    void textFileRead(bool taken);

protected:
    void showEvent(QShowEvent *event) override;
    // The window's own close closes it on either screen, as the review's Close does; only
    // Escape and "Back to Review" go from the input screen back to the review.
    void closeEvent(QCloseEvent *event) override;

private:
    void updatePage();

    BatchMatcher *m_matcher;
    bool m_startWithPhotoPicker;
    bool m_shown = false;
    bool m_showingInput = false;
    bool m_readingTextFile = false;
    std::stop_source m_textFileReading;
    QStackedWidget *m_pages = nullptr;
    BatchInputPane *m_input = nullptr;
    BatchReviewPane *m_review = nullptr;
};

} // namespace vorla

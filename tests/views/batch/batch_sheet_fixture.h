// The batch import sheet over a real batch matcher whose lookups and photo analysis are
// scripted, with items in any state and a store a second connection can check.
#pragma once

#include "app/app_settings.h"
#include "app/batch/batch_matcher_fixture.h"
#include "isolated_settings.h"
#include "views/batch/batch_import_sheet.h"
#include "views/batch/batch_input_pane.h"
#include "views/batch/batch_review_pane.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace vorla::test {

// Builds on the batch matcher fixture: tests make items with item or added, open the sheet lazily
// through sheet, and look up its child widgets by object name.
class BatchSheetTest : public BatchMatcherTest
{
protected:
    using Kind = BatchItem::Status::Kind;

    static BatchItem item(const char *line, BatchItem::Status status, bool include = true,
        QList<ReleaseCandidate> candidates = {})
    {
        BatchItem result;
        result.line = QString::fromUtf8(line);
        result.query = ReleaseQuery::parse(result.line);
        result.status = status;
        result.include = include;
        result.candidates = std::move(candidates);
        // A non-empty candidate list preselects its first entry, so an item made with candidates
        // starts with a choice.
        if (!result.candidates.isEmpty())
            result.chosenID = result.candidates.first().id();
        return result;
    }
    static BatchItem added(const char *line, const QUuid &record = QUuid::createUuid())
    {
        // An already-added item is matched and left out of the import; its single candidate's
        // title is the line itself, and chosenID is that candidate's id.
        BatchItem result = item(line, BatchItem::Status::matched(), false,
            { candidate(QStringLiteral("9"), QStringLiteral("A"), QString::fromUtf8(line)) });
        result.addedRecordID = record;
        return result;
    }

    BatchImportSheet &sheet(bool startWithPhotoPicker = false)
    {
        // Only the first call creates and shows the sheet, so startWithPhotoPicker counts only
        // then and is ignored afterwards.
        if (!m_sheet) {
            m_sheet = std::make_unique<BatchImportSheet>(
                &matcher, startWithPhotoPicker, BatchImportSheet::Options {});
            m_sheet->show();
        }
        return *m_sheet;
    }
    BatchReviewPane &review() { return *sheet().reviewPane(); }
    BatchInputPane &input() { return *sheet().inputPane(); }

    template <typename T = QWidget> T *find(QWidget *in, const char *name)
    {
        T *found = in->findChild<T *>(QString::fromLatin1(name));
        // A missing child records a failure that names it but still returns null, so the callers
        // below check it before use.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString text(QWidget *in, const char *name)
    {
        if (auto *label = find<QLabel>(in, name))
            return label->text();
        return {};
    }
    QString buttonText(QWidget *in, const char *name)
    {
        if (auto *button = find<QAbstractButton>(in, name))
            return button->text();
        return {};
    }
    QStringList filterTitles()
    {
        QStringList titles;
        // Titles follow allFilters order; each button is found by "filter" plus the filter's
        // integer value, so a filter whose value is 3 is looked up as filter3, and a missing
        // button gives an empty title.
        for (const auto filter : BatchReview::allFilters)
            titles.append(buttonText(&review(), QStringLiteral("filter%1").arg(int(filter)).toLatin1().constData()));
        return titles;
    }
    // Hands the sheet a text file and waits until it is appended or refused; returns whether
    // it was taken.
    bool appendTextFile(const QString &path)
    {
        // The spy is attached before the call so that a signal emitted before appendTextFile
        // returns is still counted.
        QSignalSpy read(&sheet(), &BatchImportSheet::textFileRead);
        sheet().appendTextFile(path);
        if (!QTest::qWaitFor([&read] { return read.count() > 0; }, 10000)) {
            ADD_FAILURE() << "the file was never read: " << path.toStdString();
            return false;
        }
        // The first argument of the first textFileRead emission is the flag for whether the file
        // was taken.
        return read.at(0).at(0).toBool();
    }
    QStringList itemLines() const
    {
        QStringList lines;
        for (const BatchItem &i : matcher.items())
            lines.append(i.line);
        return lines;
    }

    IsolatedSettings settings;
    std::unique_ptr<BatchImportSheet> m_sheet;
};

} // namespace vorla::test

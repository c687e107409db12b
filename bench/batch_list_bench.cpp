// The batch sheet's list of typed lines at its cap: opening a 10,000-line text file (read off
// the GUI thread, appended, counted and painted), one keystroke in the 10,000-line editor (the
// edit, the footer's count and the painted frame), and the refusal of a file of a million
// lines. Plain timing, printed per run.
#include "app/batch/batch_matcher.h"
#include "views/batch/batch_import_sheet.h"
#include "views/batch/batch_input_pane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextCursor>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vorla;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
}

// Milliseconds from handing the sheet the file to the answer on the GUI thread and the
// painted sheet; `taken` says whether it was appended.
double open(BatchImportSheet &sheet, const QString &path, bool &taken)
{
    QEventLoop loop;
    const auto connection
        = QObject::connect(&sheet, &BatchImportSheet::textFileRead, [&](bool wasTaken) {
              taken = wasTaken;
              loop.quit();
          });
    QElapsedTimer timer;
    timer.start();
    sheet.appendTextFile(path);
    loop.exec();
    sheet.repaint();
    const double elapsed = timer.nsecsElapsed() / 1e6;
    QObject::disconnect(connection);
    return elapsed;
}

void key(QWidget *target, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    QApplication app(argc, argv);

    QByteArray lines;
    for (int i = 0; i < BatchText::kMaxLines; ++i)
        lines += "Artist " + QByteArray::number(i) + " - Album " + QByteArray::number(i)
            + (i % 3 == 0 ? " - CAT " + QByteArray::number(i) : QByteArray()) + '\n';
    const QString list = home.filePath(QStringLiteral("list.txt"));
    write(list, lines);
    // Both within the 8 MB a list file may have.
    QByteArray million;
    million.reserve(8'000'000);
    for (int i = 0; i < 1'000'000; ++i)
        million += "A - " + QByteArray::number(i % 100) + '\n';
    const QString millionPath = home.filePath(QStringLiteral("million.txt"));
    write(millionPath, million);
    QByteArray fourMillion;
    fourMillion.reserve(8'000'000);
    for (int i = 0; i < 4'000'000; ++i)
        fourMillion += "a\n";
    const QString fourMillionPath = home.filePath(QStringLiteral("four-million.txt"));
    write(fourMillionPath, fourMillion);

    std::printf("batch list: a file of %d lines (%lld bytes), one of 1,000,000 lines (%lld "
                "bytes), one of 4,000,000 one-letter lines (%lld bytes)\n",
        BatchText::kMaxLines, qlonglong(lines.size()), qlonglong(million.size()),
        qlonglong(fourMillion.size()));
    for (int run = 0; run < 3; ++run) {
        BatchMatcher matcher(BatchMatcher::Backend {});
        BatchImportSheet sheet(&matcher, false, BatchImportSheet::Options {});
        sheet.show();
        QApplication::processEvents();

        bool taken = false;
        const double refusal = open(sheet, millionPath, taken);
        bool refused = !taken;
        const double fourRefusal = open(sheet, fourMillionPath, taken);
        refused = refused && !taken;
        const double opening = open(sheet, list, taken);
        const int count = sheet.inputPane()->lineCount();

        auto *editor = sheet.inputPane()->findChild<QPlainTextEdit *>(QStringLiteral("editor"));
        editor->setFocus();
        std::vector<double> keys;
        // Typing at the end, then in the middle of the list: a letter, a new line, a deletion.
        for (const auto place : { QTextCursor::End, QTextCursor::Start }) {
            editor->moveCursor(place);
            if (place == QTextCursor::Start) {
                QTextCursor middle = editor->textCursor();
                middle.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, count / 2);
                editor->setTextCursor(middle);
            }
            for (int i = 0; i < 20; ++i) {
                QElapsedTimer timer;
                timer.start();
                if (i % 4 == 3)
                    key(editor, Qt::Key_Backspace, QString());
                else if (i % 4 == 2)
                    key(editor, Qt::Key_Return, QStringLiteral("\r"));
                else
                    key(editor, Qt::Key_A, QStringLiteral("a"));
                sheet.repaint();
                keys.push_back(timer.nsecsElapsed() / 1e6);
            }
        }
        std::printf("run %d: open %.1f ms (%d lines counted); keystroke median %.2f ms, worst "
                    "%.2f ms (%zu keys); million-line files %s in %.1f ms and %.1f ms\n",
            run + 1, opening, count, median(keys), *std::max_element(keys.begin(), keys.end()),
            keys.size(), refused ? "refused" : "TAKEN", refusal, fourRefusal);
    }
    return 0;
}

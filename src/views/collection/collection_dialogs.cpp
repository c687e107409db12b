#include "views/collection/collection_dialogs.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardPaths>

#include <algorithm>

namespace vorla {

namespace {

// Widths of an alert, in average characters: the longest line of its message, and the least
// it takes so that its title fits the title bar.
constexpr int kReadingWidth = 60;
constexpr int kTitleWidth = 40;

QString importFilter()
{
    return QFileDialog::tr("CSV or text files (*.csv *.txt)");
}

QString exportFilter()
{
    return QFileDialog::tr("CSV files (*.csv)");
}

// Window-modal; `done` gets the chosen path, or none when the panel is cancelled.
void openFileDialog(QFileDialog *dialog, std::function<void(std::optional<QString>)> done)
{
    dialog->setWindowModality(Qt::WindowModal);
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done, answered](const QString &path) {
        *answered = true;
        done(path);
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [done, answered] {
        if (!*answered)
            done(std::nullopt);
    });
    dialog->open();
}

} // namespace

void CollectionDialogs::chooseImportFile(QWidget *parent, std::function<void(std::optional<QString>)> done)
{
    auto *dialog = new QFileDialog(parent, QFileDialog::tr("Import CSV"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(importFilter());
    openFileDialog(dialog, std::move(done));
}

void CollectionDialogs::chooseExportFile(QWidget *parent, const QString &fileName,
                                         std::function<void(std::optional<QString>)> done)
{
    auto *dialog = new QFileDialog(parent, QFileDialog::tr("Export CSV"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(exportFilter());
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog->selectFile(fileName);
    openFileDialog(dialog, std::move(done));
}

void CollectionDialogs::showAlert(QWidget *parent, const QString &title, const QString &message)
{
    auto *box = new QMessageBox(QMessageBox::NoIcon, title, title, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(message);
    box->setWindowModality(Qt::WindowModal);
    // The box takes the width of its short title line and wraps the message into it, a few
    // words a line. The message gets a line of reading width instead (its own width when
    // shorter), and the title bar room for the title.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout())) {
        const QFontMetrics metrics = box->fontMetrics();
        const int character = metrics.averageCharWidth();
        const int width = std::clamp(metrics.horizontalAdvance(message), kTitleWidth * character,
            kReadingWidth * character);
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
            grid->rowCount(), 0, 1, grid->columnCount());
    }
    box->open();
}

void CollectionDialogs::confirmDelete(QWidget *parent, const QString &title, const QString &message,
                                      std::function<void(bool)> done)
{
    auto *box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(message);
    QPushButton *remove = box->addButton(QMessageBox::tr("Delete"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    QObject::connect(box, &QMessageBox::finished, box, [box, remove, done] {
        done(box->clickedButton() == remove);
    });
    box->open();
}

} // namespace vorla

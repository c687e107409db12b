/*
 * Saves the model context's unsaved changes when the watched window is about to close, and lets
 * the close go on when that works or nothing needs saving. If save() throws StoreError, the close
 * is refused and a window-modal warning offers Retry, Quit Without Saving or Cancel. The chosen
 * button closes the window again through a queued call. Quit Without Saving first discards the
 * changes and sets m_leaving, so the filter lets the next close pass untouched; m_question keeps
 * the question to one box at a time.
 */
#include "app/quit_guard.h"

#include "core/error.h"
#include "models/model_context.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace vorla {

QuitGuard::QuitGuard(QWidget *window, ModelContext *context, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_context(context)
{
    m_window->installEventFilter(this);
}

bool QuitGuard::eventFilter(QObject *watched, QEvent *event)
{
    // Events of other objects, other event types and the close that follows a discard all pass
    // through unchanged.
    if (watched != m_window || event->type() != QEvent::Close || m_leaving)
        return false;
    if (m_context->hasChanges()) {
        try {
            m_context->save();
        } catch (const StoreError &) {
            event->ignore();
            ask();
            // Returning true keeps the window's own close handling from running, so the window
            // stays open until a button in the box closes it again.
            return true;
        }
    }
    return false;
}

void QuitGuard::ask()
{
    if (m_question)
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Vorla"),
                                tr("Your latest changes could not be saved."),
                                QMessageBox::NoButton, m_window);
    box->setObjectName(QStringLiteral("quitGuardQuestion"));
    box->setInformativeText(m_context->saveError() + u' '
                            + tr("If you quit without saving, they are lost."));
    QPushButton *retry = box->addButton(tr("Retry"), QMessageBox::AcceptRole);
    retry->setObjectName(QStringLiteral("quitGuardRetry"));
    QPushButton *discard = box->addButton(tr("Quit Without Saving"), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("quitGuardDiscard"));
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("quitGuardCancel"));
    box->setDefaultButton(retry);
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QMessageBox::buttonClicked, this, [this, retry, discard](QAbstractButton *button) {
        m_question = nullptr; // it is closing; a new close may ask again
        if (button == retry) {
            // Closing again saves again, and asks again when that fails too.
            QMetaObject::invokeMethod(m_window, &QWidget::close, Qt::QueuedConnection);
        } else if (button == discard) {
            m_context->discardChanges();
            m_leaving = true;
            QMetaObject::invokeMethod(m_window, &QWidget::close, Qt::QueuedConnection);
        }
    });
    m_question = box;
    // open() returns at once, so the filter finishes before any button is clicked.
    box->open();
}

} // namespace vorla

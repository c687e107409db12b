/*
 * Builds the status line widget and two free helpers declared beside it. The widget keeps no
 * status of its own and rebuilds its whole look from the state on each statusChanged. The status
 * kind decides visibility, spinner or icon, colours, padding and which buttons show. Its buttons
 * only re-emit their clicks as signals for the sheet. makeSpinner gives a small busy bar. bindText
 * ties a QLineEdit to one text property of the state through that property's getter, setter and
 * change signal.
 */
#include "views/add_record/add_record_status_view.h"

#include "views/components/symbol_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace vorla {

QProgressBar *makeSpinner(QWidget *parent)
{
    auto *spinner = new QProgressBar(parent);
    // A range of 0 to 0 makes QProgressBar indeterminate, so it draws a busy animation instead of
    // a fill.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 8);
    return spinner;
}

void bindText(QLineEdit *field, AddRecordState *state, QString (AddRecordState::*get)() const,
    void (AddRecordState::*set)(const QString &), void (AddRecordState::*changed)())
{
    field->setText((state->*get)());
    // textEdited fires only for user edits, not for setText, so the state's echo below never feeds
    // back into the setter.
    QObject::connect(field, &QLineEdit::textEdited, state, set);
    QObject::connect(state, changed, field, [field, state, get] {
        // The comparison skips setText when the field already holds the text, as right after the
        // user's own edit comes back through the change signal. This keeps the cursor from jumping
        // to the end.
        if (field->text() != (state->*get)())
            field->setText((state->*get)());
    });
}

AddRecordStatusView::AddRecordStatusView(AddRecordState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("statusView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("statusBox"));
    // Without this attribute, a plain QWidget does not paint the stylesheet background and rounded
    // corners set in update().
    m_box->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(m_box);

    auto *row = new QHBoxLayout(m_box);
    m_spinner = makeSpinner(m_box);
    m_icon = new QLabel(m_box);
    m_message = new QLabel(m_box);
    m_message->setObjectName(QStringLiteral("statusMessage"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_settings = new QPushButton(tr("Open Settings…"), m_box);
    m_settings->setObjectName(QStringLiteral("statusOpenSettings"));
    m_manual = new QPushButton(tr("Enter Manually"), m_box);
    m_manual->setObjectName(QStringLiteral("statusEnterManually"));
    // A click leaves the keyboard in the field being typed in, where Return searches again
    // after Settings closes; Tab still reaches them.
    for (QPushButton *button : { m_settings, m_manual }) {
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::TabFocus);
    }
    row->addWidget(m_spinner);
    row->addWidget(m_icon);
    row->addWidget(m_message, 1);
    row->addWidget(m_settings);
    row->addWidget(m_manual);

    connect(m_settings, &QPushButton::clicked, this, &AddRecordStatusView::openSettingsRequested);
    connect(m_manual, &QPushButton::clicked, this, &AddRecordStatusView::enterManuallyRequested);
    connect(state, &AddRecordState::statusChanged, this, &AddRecordStatusView::update);
    // One call here makes the view match the current status at once, which hides it when the
    // status is idle.
    update();
}

void AddRecordStatusView::update()
{
    using Kind = AddRecordState::Status::Kind;
    const AddRecordState::Status &status = m_state->status();
    // By kind: idle hides the whole view, and working shows only the spinner and message. Info
    // adds the icon and Enter Manually. Failure also shows Open Settings, but only when needsToken
    // is set.
    setVisible(status.kind != Kind::idle);
    m_message->setText(status.message);
    m_spinner->setVisible(status.kind == Kind::working);
    m_icon->setVisible(status.kind != Kind::working);
    m_manual->setVisible(status.kind == Kind::info || status.kind == Kind::failure);
    m_settings->setVisible(status.kind == Kind::failure && status.needsToken);

    const bool failed = status.kind == Kind::failure;
    const QColor orange(0xE0, 0x7B, 0x00);
    // The icon is left alone while working because it is hidden then; the next other status
    // replaces it.
    if (status.kind != Kind::working) {
        m_icon->setPixmap(failed ? symbolIcon(QStringLiteral("exclamationmark.triangle"), orange)
                                       .pixmap(16, 16)
                                 : symbolIcon(QStringLiteral("info.circle")).pixmap(16, 16));
    }
    // The message colour goes through its own palette, orange on failure and otherwise the view's
    // text colour, so a later info status loses the orange again.
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::WindowText,
        failed ? orange : this->palette().color(QPalette::WindowText));
    m_message->setPalette(palette);
    m_box->layout()->setContentsMargins(
        status.kind == Kind::working ? QMargins(0, 0, 0, 0) : QMargins(10, 10, 10, 10));
    // While working, the box loses its tinted background and padding, and the message switches to
    // the placeholder colour, reading as a quiet caption beside the spinner.
    if (status.kind == Kind::working) {
        m_box->setStyleSheet({});
        m_message->setForegroundRole(QPalette::PlaceholderText);
    } else {
        m_message->setForegroundRole(QPalette::WindowText);
        m_box->setStyleSheet(failed
                ? QStringLiteral("#statusBox { background: rgba(224, 123, 0, 20); border-radius: 8px; }")
                : QStringLiteral("#statusBox { background: rgba(128, 128, 128, 28); border-radius: 8px; }"));
    }
}

} // namespace vorla

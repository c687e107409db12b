/*
 * Builds the settings dialog and ties each control to where its value lives: the token field to
 * the keyring and a Discogs identity check, the MusicBrainz box and currency picker to
 * AppSettings, and a button that reveals the library file. Keyring and network work goes through
 * runTask with the window's stop source, so the destructor can ask pending work to stop.
 * setTokenStatus is the only place that turns a TokenStatus into the status line, the button state
 * and the tokenStatusChanged signal. The identity check and the reveal are injected functions, and
 * the constructor fills in real defaults for empty ones.
 */
#include "views/settings/settings_window.h"

#include "app/app_settings.h"
#include "app/run_task.h"
#include "models/persistence.h"
#include "services/discogs_client.h"
#include "services/discogs_token.h"
#include "services/lookup_error.h"
#include "services/metadata_service.h"
#include "core/text_util.h"
#include "views/components/busy_indicator.h"
#include "views/components/labelled_picker.h"
#include "views/components/symbol_icon.h"
#include "views/components/currency_format.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace vorla {

namespace {

// Initial dialog size in pixels, passed to resize in the constructor.
constexpr int kWidth = 520;
constexpr int kHeight = 470;
// Text and icon colours for the valid and invalid token states; the other states use dimmed window
// text.
const QColor kConnectedGreen(40, 160, 70);
const QColor kRejectedRed(210, 45, 45);

// A function-local static builds the URL once, on first call; the link's href and its visible
// host-plus-path text both read it.
const QUrl &tokenPage()
{
    static const QUrl page(QStringLiteral("https://www.discogs.com/settings/developers"));
    return page;
}

// The hint under each group: word-wrapped, at 90% of the label font's size, in window text at 60%
// opacity.
QLabel *footer(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Plain text, so a translation containing angle brackets is shown as typed rather than read as
    // markup.
    label->setTextFormat(Qt::PlainText);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    label->setFont(small);
    QPalette palette = label->palette();
    QColor secondary = palette.color(QPalette::WindowText);
    secondary.setAlphaF(0.6);
    palette.setColor(QPalette::WindowText, secondary);
    label->setPalette(palette);
    return label;
}

// A label holding one link that Tab reaches: the link itself takes the focus, so Return opens
// it at once and the next Tab moves on.
class LinkLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    // Only Tab and Backtab are passed on, and the argument is true for Tab, so focus moves into
    // the link in the direction the user is going; mouse and other focus reasons leave the label
    // as it is.
    void focusInEvent(QFocusEvent *event) override
    {
        QLabel::focusInEvent(event);
        if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
            QLabel::focusNextPrevChild(event->reason() == Qt::TabFocusReason);
    }
};

// What a save and check came to, on the worker.
struct TokenOutcome
{
    // Why the keyring did not take the change; none when it did.
    std::optional<QString> keyringFailure;
    // Set when the trimmed token was blank, so the save was a removal.
    bool removed = false;
    // Filled only when the keyring accepted a non-blank token and the identity check returned;
    // otherwise empty.
    QString userName;
};

// The keyring's reason, to stand inside a sentence.
QString withoutFullStop(QString reason)
{
    // Example: " Keyring is locked. " becomes "Keyring is locked", which then sits before ". It
    // will be used…" without a doubled full stop. Only one trailing full stop is removed, so
    // "Done.." becomes "Done.".
    reason = reason.trimmed();
    if (reason.endsWith(u'.'))
        reason.chop(1);
    return reason;
}

} // namespace

// Cached for the default locale on first call; a later change of default locale does not alter the
// list.
QStringList SettingsWindow::currencies()
{
    static const QStringList list = currencies(QLocale());
    return list;
}

QStringList SettingsWindow::currencies(const QLocale &locale)
{
    // Offered in this order, ahead of any locale code.
    QStringList codes { QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("GBP"),
        QStringLiteral("CAD"), QStringLiteral("AUD"), QStringLiteral("JPY"), QStringLiteral("SEK"),
        QStringLiteral("NOK"), QStringLiteral("DKK"), QStringLiteral("CHF"),
        QStringLiteral("NZD") };
    // The locale's ISO code is appended last only when it is non-empty and not already listed, so
    // a locale whose code is "USD" adds nothing.
    const QString local = locale.currencySymbol(QLocale::CurrencyIsoCode);
    if (!local.isEmpty() && !codes.contains(local))
        codes.append(local);
    return codes;
}

QString SettingsWindow::currencyRowText(const QString &code)
{
    // The picker shows this text, while its item data keeps the bare code that AppSettings stores.
    return code + QStringLiteral(" — ") + CurrencyFormat::name(code);
}

void SettingsWindow::revealInFileManager(
    const QUrl &file, std::function<void(bool handedOver)> done)
{
    // The containing folder is the fallback target when the file manager service cannot be asked.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no session bus, the folder is opened directly and `done` is called before this function
    // returns.
    if (!bus.isConnected()) {
        done(QDesktopServices::openUrl(folder));
        return;
    }
    QDBusMessage call
        = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, which is passed empty here.
    call << QStringList { file.toString(QUrl::FullyEncoded) } << QString();
    // The call times out after 5000 ms. The watcher has no parent and deletes itself in its own
    // finished handler.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    // The watcher is the context object, so the handler runs only while the watcher exists. `done`
    // is moved into the lambda.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
        [watcher, folder, done = std::move(done)] {
            // A D-Bus error, such as no service or a timeout, falls back to opening the folder, so
            // `done` is false only when both fail.
            done(!watcher->isError() || QDesktopServices::openUrl(folder));
            watcher->deleteLater();
        });
}

SettingsWindow::SettingsWindow(
    AppSettings &settings, IdentityCheck checkIdentity, Reveal reveal, QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_checkIdentity(std::move(checkIdentity))
    , m_reveal(std::move(reveal))
{
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(tr("Settings"));
    resize(kWidth, kHeight);
    // The default check builds a fresh DiscogsClient for each call, on the worker thread where it
    // runs.
    if (!m_checkIdentity) {
        m_checkIdentity = [](const QString &token, std::stop_token stop) {
            return DiscogsClient { token, MetadataService::kDiscogsRoot }.identity(stop);
        };
    }
    // Without an injected reveal, the static desktop implementation is used.
    if (!m_reveal)
        m_reveal = &SettingsWindow::revealInFileManager;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto *discogs = new QGroupBox(tr("Discogs"), this);
    auto *discogsLayout = new QVBoxLayout(discogs);
    auto *tokenForm = new QFormLayout;
    tokenForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_token = new QLineEdit(discogs);
    m_token->setObjectName(QStringLiteral("tokenField"));
    m_token->setEchoMode(QLineEdit::Password);
    m_token->setPlaceholderText(tr("Paste your Discogs token"));
    // textEdited fires only for user edits, not for setText. This lets the late keyring read tell
    // whether it would overwrite typing.
    connect(m_token, &QLineEdit::textEdited, this, [this] { m_tokenEdited = true; });
    tokenForm->addRow(tr("Personal access token"), m_token);
    discogsLayout->addLayout(tokenForm);

    auto *statusRow = new QHBoxLayout;
    m_statusLine = new QWidget(discogs);
    m_statusLine->setObjectName(QStringLiteral("tokenStatus"));
    auto *statusLayout = new QHBoxLayout(m_statusLine);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(6);
    m_statusSpinner = new BusyIndicator(14, m_statusLine);
    m_statusIcon = new QLabel(m_statusLine);
    m_statusText = new QLabel(m_statusLine);
    m_statusText->setObjectName(QStringLiteral("tokenStatusText"));
    m_statusText->setTextFormat(Qt::PlainText);
    m_statusText->setWordWrap(true);
    statusLayout->addWidget(m_statusSpinner, 0, Qt::AlignTop);
    statusLayout->addWidget(m_statusIcon, 0, Qt::AlignTop);
    statusLayout->addWidget(m_statusText, 1);
    statusRow->addWidget(m_statusLine, 1);
    // "&&" shows one ampersand instead of marking a shortcut letter.
    m_saveToken = new QPushButton(tr("Save && Verify"), discogs);
    // A fixed size keeps the button from stretching against the status line, which takes the row's
    // spare width.
    m_saveToken->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_saveToken->setObjectName(QStringLiteral("saveTokenButton"));
    // Return in the token field saves it; anywhere else it presses nothing.
    m_saveToken->setAutoDefault(false);
    connect(m_saveToken, &QPushButton::clicked, this, &SettingsWindow::saveAndVerify);
    // The isEnabled check makes Return do nothing while a check is running, matching the disabled
    // button.
    connect(m_token, &QLineEdit::returnPressed, this, [this] {
        if (m_saveToken->isEnabled())
            saveAndVerify();
    });
    statusRow->addWidget(m_saveToken, 0, Qt::AlignRight | Qt::AlignTop);
    discogsLayout->addLayout(statusRow);

    auto *link = new LinkLabel(discogs);
    link->setObjectName(QStringLiteral("tokenPageLink"));
    // Rich text is needed for the anchor, so both the href and the visible text are HTML-escaped.
    link->setTextFormat(Qt::RichText);
    link->setOpenExternalLinks(true);
    // Keyboard-accessible links give LinkLabel's focus forwarding a link to land on.
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    QFont callout = link->font();
    callout.setPointSizeF(callout.pointSizeF() * 0.93);
    link->setFont(callout);
    link->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                      .arg(tokenPage().toString(QUrl::FullyEncoded).toHtmlEscaped(),
                          tr("Generate a token at %1")
                              .arg(tokenPage().host() + tokenPage().path())
                              .toHtmlEscaped()));
    discogsLayout->addWidget(link);
    // The hint names the host of the Discogs root that the identity check talks to.
    discogsLayout->addWidget(footer(
        tr("Optional but recommended: a free token adds cover thumbnails to search results and "
           "raises the rate limit from 25 to 60 lookups a minute. It's stored in your system "
           "keyring and only sent to %1.")
            .arg(QUrl(MetadataService::kDiscogsRoot).host()),
        discogs));
    layout->addWidget(discogs);

    auto *sources = new QGroupBox(tr("Other Sources"), this);
    auto *sourcesLayout = new QVBoxLayout(sources);
    m_useMusicBrainz = new QCheckBox(tr("Fall back to MusicBrainz"), sources);
    m_useMusicBrainz->setObjectName(QStringLiteral("useMusicBrainzToggle"));
    m_useMusicBrainz->setChecked(settings.useMusicBrainz());
    // setChecked in the valueChanged handler below also emits toggled when the state changes,
    // which writes back the value just read.
    connect(m_useMusicBrainz, &QCheckBox::toggled, this,
        [this](bool on) { m_settings.setUseMusicBrainz(on); });
    sourcesLayout->addWidget(m_useMusicBrainz);
    sourcesLayout->addWidget(footer(tr("MusicBrainz and the Cover Art Archive need no account. "
                                       "They're used when Discogs has no match."),
        sources));
    layout->addWidget(sources);

    auto *collection = new QGroupBox(tr("Collection"), this);
    auto *collectionForm = new QFormLayout(collection);
    m_currency = new LabelledPicker(collection);
    m_currency->setObjectName(QStringLiteral("currencyPicker"));
    // Each row's data is the bare code, which findData in showCurrency looks up.
    for (const QString &code : currencies())
        m_currency->addItem(currencyRowText(code), code);
    // activated fires only on a user choice, not on setCurrentIndex in showCurrency, so showing an
    // outside change does not store it again.
    connect(m_currency, &QComboBox::activated, this,
        [this](int index) { m_settings.setCurrencyCode(m_currency->itemData(index).toString()); });
    collectionForm->addRow(tr("Currency"), m_currency);
    auto *showLibrary = new QPushButton(tr("Show in File Manager"), collection);
    showLibrary->setObjectName(QStringLiteral("showLibraryButton"));
    showLibrary->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    showLibrary->setAutoDefault(false);
    connect(showLibrary, &QPushButton::clicked, this, &SettingsWindow::revealLibrary);
    collectionForm->addRow(tr("Library"), showLibrary);
    // Hidden until a reveal reports that nothing took the request.
    m_revealFailure = new QWidget(collection);
    m_revealFailure->setObjectName(QStringLiteral("revealFailure"));
    auto *failureLayout = new QVBoxLayout(m_revealFailure);
    failureLayout->setContentsMargins(0, 0, 0, 0);
    failureLayout->setSpacing(4);
    auto *failureText = new QLabel(
        tr("No file manager could be opened. The library is kept in this file:"), m_revealFailure);
    failureText->setObjectName(QStringLiteral("revealFailureText"));
    failureText->setWordWrap(true);
    failureText->setTextFormat(Qt::PlainText);
    m_libraryLocation = new QLineEdit(m_revealFailure);
    m_libraryLocation->setObjectName(QStringLiteral("libraryLocation"));
    // Read-only, so the path can be selected and copied but not edited.
    m_libraryLocation->setReadOnly(true);
    m_libraryLocation->setAccessibleName(tr("Library location"));
    failureLayout->addWidget(failureText);
    failureLayout->addWidget(m_libraryLocation);
    m_revealFailure->hide();
    collectionForm->addRow(m_revealFailure);
    layout->addWidget(collection);
    layout->addStretch(1);

    // Keeps the picker in step with currency changes made elsewhere.
    connect(&settings, &AppSettings::currencyCodeChanged, this, &SettingsWindow::showCurrency);
    // valueChanged carries the key, and only the MusicBrainz key concerns this window.
    connect(&settings, &AppSettings::valueChanged, this, [this](const QString &key) {
        if (key == AppSettings::useMusicBrainzKey)
            m_useMusicBrainz->setChecked(m_settings.useMusicBrainz());
    });
    // Sets the initial selection and hides the status line, since unknown shows nothing.
    showCurrency();
    setTokenStatus(TokenStatus::unknown);

    // The keyring may take a moment to answer; the window does not wait for it.
    runTask(
        this, m_stop.get_token(), [](std::stop_token) { return DiscogsToken::value(); },
        [this](TaskResult<std::optional<QString>> result) {
            // Skipped when the user has already typed or the keyring read failed, so neither case
            // overwrites the field.
            if (m_tokenEdited || !result.hasValue())
                return;
            // No stored token (nullopt) leaves the field empty.
            m_token->setText(result.get().value_or(QString()));
            // Brought here to fix the token: typing or pasting replaces the stored one.
            if (focusWidget() == m_token)
                m_token->selectAll();
        });
}

SettingsWindow::~SettingsWindow()
{
    // Signals the stop token handed to each runTask here; the identity check receives the same
    // token.
    m_stop.request_stop();
}

void SettingsWindow::focusToken()
{
    m_token->setFocus(Qt::OtherFocusReason);
    // The keyring read in the constructor selects again if the stored token arrives after this.
    m_token->selectAll();
}

void SettingsWindow::revealLibrary()
{
    // The file shown, or its folder, is the library store.
    const QUrl library = Persistence::storeURL();
    // The QPointer is captured because `done` may run after a D-Bus reply, when the window could
    // already be gone; the check below then drops the result.
    m_reveal(library, [self = QPointer(this), library](bool handedOver) {
        if (!self)
            return;
        // Without a file manager the collector still needs to know where the file is.
        self->m_libraryLocation->setText(QDir::toNativeSeparators(library.toLocalFile()));
        // The cursor goes to the start, so a long path shows its beginning.
        self->m_libraryLocation->setCursorPosition(0);
        // Shown only on failure, so a later successful reveal hides it again.
        self->m_revealFailure->setVisible(!handedOver);
    });
}

void SettingsWindow::showCurrency()
{
    // findData returns -1 for a code that is not listed, and setCurrentIndex(-1) leaves the picker
    // with no selection.
    m_currency->setCurrentIndex(m_currency->findData(m_settings.currencyCode()));
}

void SettingsWindow::setTokenStatus(TokenStatus status, const QString &detail)
{
    m_status = status;
    m_statusDetail = detail;
    // Disabling the button while checking, together with the guard in saveAndVerify, keeps two
    // saves from overlapping.
    m_saveToken->setEnabled(status != TokenStatus::checking);
    m_statusSpinner->setVisible(status == TokenStatus::checking);
    QString text;
    QString symbol;
    // The default dimmed colour serves the unknown, checking and saved states.
    QColor color = palette().color(QPalette::WindowText);
    color.setAlphaF(0.6);
    switch (status) {
    case TokenStatus::unknown:
        break;
    case TokenStatus::checking:
        text = tr("Checking…");
        break;
    case TokenStatus::valid:
        // For valid, the detail is the Discogs user name.
        text = tr("Connected as %1").arg(detail);
        symbol = QStringLiteral("checkmark.circle.fill");
        color = kConnectedGreen;
        break;
    case TokenStatus::invalid:
        // For invalid, the detail is the whole message to show.
        text = detail;
        symbol = QStringLiteral("xmark.octagon.fill");
        color = kRejectedRed;
        break;
    // saveAndVerify reaches saved only after a successful removal.
    case TokenStatus::saved:
        text = tr("Token removed");
        symbol = QStringLiteral("checkmark.circle");
        break;
    }
    m_statusText->setText(text);
    QPalette palette = m_statusText->palette();
    palette.setColor(QPalette::WindowText, color);
    m_statusText->setPalette(palette);
    // At most two lines of a long message.
    m_statusText->setMaximumHeight(2 * m_statusText->fontMetrics().lineSpacing() + 2);
    // The icon is square and one text line high.
    const int side = m_statusText->fontMetrics().height();
    m_statusIcon->setVisible(!symbol.isEmpty());
    if (!symbol.isEmpty())
        m_statusIcon->setPixmap(symbolIcon(symbol, color).pixmap(side, side));
    // Hidden for unknown, so the row collapses until a save starts.
    m_statusLine->setVisible(status != TokenStatus::unknown);
    // Emitted on every call, even when the status has not changed.
    emit tokenStatusChanged();
}

void SettingsWindow::saveAndVerify()
{
    // Ignores a second request while one is in flight, for example from Return before the button
    // is disabled.
    if (m_status == TokenStatus::checking)
        return;
    // Pasted text such as "abc123\n" becomes "abc123" and is written back, so the field shows
    // exactly what is stored.
    const QString token = TextUtil::trimmedWhitespaceAndNewlines(m_token->text());
    m_token->setText(token);
    setTokenStatus(TokenStatus::checking);
    // The worker captures a copy of the function, so it does not read the window's member.
    IdentityCheck check = m_checkIdentity;
    // The keyring and Discogs both answer on the worker; the window stays responsive.
    runTask(
        this, m_stop.get_token(),
        [token, check](std::stop_token stop) {
            TokenOutcome outcome;
            // A blank token asks the keyring to remove the entry; the result is the keyring's
            // failure reason, or none.
            outcome.keyringFailure = DiscogsToken::set(token);
            outcome.removed = token.isEmpty();
            // After a keyring failure or a removal there is nothing to check against Discogs.
            if (outcome.keyringFailure || outcome.removed)
                return outcome;
            // The check may throw. The handlers below catch this as an exception from
            // result.get().
            outcome.userName = check(token, stop);
            return outcome;
        },
        [this](TaskResult<TokenOutcome> result) {
            // The removal-failure case is tested first, because keyringFailure alone would also
            // match it.
            try {
                const TokenOutcome &outcome = result.get();
                if (outcome.keyringFailure && outcome.removed)
                    setTokenStatus(TokenStatus::invalid,
                        tr("Couldn't remove the token from your system keyring: %1. It won't be "
                           "used until Vorla quits.")
                            .arg(withoutFullStop(*outcome.keyringFailure)));
                else if (outcome.keyringFailure)
                    setTokenStatus(TokenStatus::invalid,
                        tr("Couldn't save the token in your system keyring: %1. It will be used "
                           "until Vorla quits.")
                            .arg(withoutFullStop(*outcome.keyringFailure)));
                else if (outcome.removed)
                    setTokenStatus(TokenStatus::saved);
                else
                    setTokenStatus(TokenStatus::valid, outcome.userName);
            } catch (const LookupError &error) {
                // The general message sends the user to Settings, where they already are.
                setTokenStatus(TokenStatus::invalid,
                    error.kind() == LookupError::Kind::unauthorized
                        ? tr("Discogs rejected the access token.")
                        : QString::fromUtf8(error.what()));
            } catch (const std::exception &error) {
                // Any other exception's message is shown as it is.
                setTokenStatus(TokenStatus::invalid, QString::fromUtf8(error.what()));
            }
        });
}

} // namespace vorla

/*
 * Holds the sheet's state and its change signals. Most setters hand their field and signal to
 * assignAndNotify; setDraft emits on every call, and the carry-over and last barcode change
 * without any signal. The scan target is not stored here. It lives in the shared application
 * settings, is read afresh on each call and is written by setScanTarget. The constructor's
 * connection turns a settings change of that key into scanTargetChanged. selected() looks up the
 * stored candidate identity in the current candidate list.
 */
#include "views/add_record/add_record_state.h"

#include "app/app_settings.h"
#include "core/assign_and_notify.h"

namespace vorla {

// Example: a draft with an empty location and a graded media condition keeps its media grade but
// takes the carried location. If its sleeve is notGraded, it also takes the carried sleeve grade.
// A carried notGraded or empty location leaves the field as it was.
RecordDraft AddRecordState::CarryOver::applied(RecordDraft draft) const
{
    if (draft.location.isEmpty())
        draft.location = location;
    if (draft.mediaCondition == Grading::notGraded)
        draft.mediaCondition = mediaCondition;
    if (draft.sleeveCondition == Grading::notGraded)
        draft.sleeveCondition = sleeveCondition;
    return draft;
}

AddRecordState::AddRecordState(AddMode initialMode, QObject *parent)
    : QObject(parent)
    , m_mode(initialMode)
    , m_phase(initialMode == AddMode::manual ? Phase::editing : Phase::lookup)
{
    // Every write of the scanTarget setting reaches this state's listeners through this
    // connection, whether it comes from setScanTarget below or from elsewhere. Other keys are
    // ignored. With the state as context object, Qt drops the connection when the state is
    // destroyed.
    connect(&AppSettings::shared(), &AppSettings::valueChanged, this, [this](const QString &key) {
        if (key == AppSettings::scanTargetKey)
            emit scanTargetChanged();
    });
}

AddRecordState::ScanTarget AddRecordState::scanTarget() const
{
    return AppSettings::shared().value(AppSettings::scanTargetKey).toString() == u"text" ? ScanTarget::text
                                                                              : ScanTarget::barcode;
}

void AddRecordState::setMode(AddMode mode)
{
    assignAndNotify(this, m_mode, mode, &AddRecordState::modeChanged);
}

void AddRecordState::setPhase(Phase phase)
{
    assignAndNotify(this, m_phase, phase, &AddRecordState::phaseChanged);
}

void AddRecordState::setBarcodeText(const QString &text)
{
    assignAndNotify(this, m_barcodeText, text, &AddRecordState::barcodeTextChanged);
}

void AddRecordState::setQueryText(const QString &text)
{
    assignAndNotify(this, m_queryText, text, &AddRecordState::queryTextChanged);
}

void AddRecordState::setCandidates(const QList<ReleaseCandidate> &candidates)
{
    assignAndNotify(this, m_candidates, candidates, &AddRecordState::candidatesChanged);
}

void AddRecordState::setSelectedCandidate(const std::optional<QString> &id)
{
    assignAndNotify(this, m_selectedCandidate, id, &AddRecordState::selectedCandidateChanged);
}

void AddRecordState::setStatus(const Status &status)
{
    assignAndNotify(this, m_status, status, &AddRecordState::statusChanged);
}

void AddRecordState::setDraft(const RecordDraft &draft)
{
    // Unlike the assignAndNotify setters, this emits even when the new draft equals the old one.
    m_draft = draft;
    emit draftChanged();
}

void AddRecordState::setAddedCount(int count)
{
    assignAndNotify(this, m_addedCount, count, &AddRecordState::addedCountChanged);
}

void AddRecordState::setCarryOver(const CarryOver &carryOver)
{
    // No signal is emitted, so anything showing the carry-over must read it again itself.
    m_carryOver = carryOver;
}

void AddRecordState::setRecognized(const std::optional<RecognizedText> &recognized)
{
    assignAndNotify(this, m_recognized, recognized, &AddRecordState::recognizedChanged);
}

void AddRecordState::setReadingText(bool reading)
{
    assignAndNotify(this, m_isReadingText, reading, &AddRecordState::readingTextChanged);
}

void AddRecordState::setScanTarget(ScanTarget target)
{
    // An unchanged target writes nothing to the settings.
    if (scanTarget() == target)
        return;
    // The settings object announces the change, and the connection above passes it on.
    AppSettings::shared().setValue(
        AppSettings::scanTargetKey, target == ScanTarget::text ? QStringLiteral("text") : QStringLiteral("barcode"));
}

void AddRecordState::setLastBarcode(const QString &digits)
{
    m_lastBarcode = digits;
}

void AddRecordState::focus(Field field)
{
    emit focusRequested(field);
}

std::optional<ReleaseCandidate> AddRecordState::selected() const
{
    if (!m_selectedCandidate)
        return std::nullopt;
    // Yields nothing when no identity is selected or when the current list no longer holds it, for
    // example after setCandidates replaced the list. With repeated identities, the first one in
    // list order wins.
    for (const ReleaseCandidate &candidate : m_candidates) {
        if (candidate.id() == *m_selectedCandidate)
            return candidate;
    }
    return std::nullopt;
}

} // namespace vorla

/*
 * Shows a RecordEditorForm in a fixed-size, window-modal dialog to edit one stored record, and
 * saves only the fields the user changed. The constructor keeps the record as it was when opened
 * in m_original and hands that draft to the form. Save stays enabled only while the form's draft
 * is valid, the form is not busy and no year is refused. Saving merges the edits over the record
 * as it is then, applies them with the form's prepared cover and accepts the dialog.
 */
#include "views/editor/record_editor_sheet.h"

#include "models/model_context.h"
#include "models/record.h"
#include "views/editor/record_editor_form.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorla {

RecordEditorSheet::RecordEditorSheet(
    ModelContext *context, const QUuid &id, AppSettings &settings, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_id(id)
{
    setObjectName(QStringLiteral("recordEditorSheet"));
    setWindowTitle(tr("Edit Record"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(kWidth, kHeight);
    // m_original is the baseline applyChanges compares against; when the id names no record it
    // keeps its default value.
    if (const Record *record = context->record(id))
        m_original = RecordDraft(*record);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_form = new RecordEditorForm(settings, this);
    m_form->setDraft(m_original);
    m_form->focusFirstField();
    layout->addWidget(m_form, 1);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(14, 14, 14, 14);
    buttons->addStretch(1);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Cancel never takes the default role on focus, so Return keeps going to Save.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_save = new QPushButton(tr("Save"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &RecordEditorSheet::save);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    // Every draft or busy change re-checks Save, and the call below sets it for the loaded draft.
    connect(m_form, &RecordEditorForm::draftChanged, this, &RecordEditorSheet::updateSaveEnabled);
    connect(m_form, &RecordEditorForm::busyChanged, this, &RecordEditorSheet::updateSaveEnabled);
    updateSaveEnabled();
}

void RecordEditorSheet::updateSaveEnabled()
{
    // An image still being reduced would be lost by saving now, and one still being
    // prepared for storing would be decoded again on this thread. A year the form refuses
    // is not saved as no year either: the user is still typing it.
    m_save->setEnabled(m_form->draft().isValid() && !m_form->isBusy() && !m_form->hasInvalidYear());
}

void RecordEditorSheet::save()
{
    // Refuses a save that updateSaveEnabled has ruled out.
    if (!m_save->isEnabled())
        return;
    // The record is looked up again here; without a context or record nothing is written, yet the
    // dialog still closes as accepted.
    if (Record *record = m_context ? m_context->record(m_id) : nullptr)
        applyChanges(m_original, m_form->draft(), *record, m_form->preparedCover());
    accept();
}

void RecordEditorSheet::applyChanges(const RecordDraft &original, const RecordDraft &edited,
    Record &record, const std::optional<PreparedDraftCover> &prepared)
{
    // Start from the record as it is now and take only what the user changed.
    RecordDraft merged(record);
    // A member is copied only when the user changed it, so a newer stored value survives untouched
    // fields: original title "A", stored now "B", edited "A" keeps "B".
    auto take = [&](auto RecordDraft::*member) {
        if (!(edited.*member == original.*member))
            merged.*member = edited.*member;
    };
    take(&RecordDraft::title);
    take(&RecordDraft::artist);
    take(&RecordDraft::year);
    take(&RecordDraft::label);
    take(&RecordDraft::catalogNumber);
    take(&RecordDraft::format);
    take(&RecordDraft::country);
    take(&RecordDraft::genres);
    take(&RecordDraft::styles);
    take(&RecordDraft::barcode);
    take(&RecordDraft::tracks);
    take(&RecordDraft::mediaCondition);
    take(&RecordDraft::sleeveCondition);
    take(&RecordDraft::notes);
    take(&RecordDraft::location);
    take(&RecordDraft::purchasePrice);
    take(&RecordDraft::purchaseDate);
    take(&RecordDraft::rating);
    take(&RecordDraft::isFavorite);
    take(&RecordDraft::dateAdded);
    take(&RecordDraft::discogsReleaseID);
    take(&RecordDraft::musicBrainzID);
    take(&RecordDraft::sourceURL);
    // The cover is not compared like the other members: the form's own flag decides.
    merged.coverChanged = edited.coverChanged;
    // Without a cover edit the stored cover stays exactly as it is.
    merged.coverImageData = edited.coverChanged ? edited.coverImageData : std::nullopt;
    // The prepared cover spares apply from decoding the new image again on this thread.
    merged.apply(record, prepared);
}

} // namespace vorla

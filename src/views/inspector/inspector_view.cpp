/*
 * Picks one of three pages from the selected ids: the collection statistics for none, the
 * multi-selection view for several, and a record detail view for one. The statistics and
 * multi-selection pages last as long as the widget. A detail view is made for each record and
 * deleted when the selection moves off it. update() works out the page from m_selection and runs
 * again when the selection changes, or when records whose ids are selected are inserted or
 * removed.
 */
#include "views/inspector/inspector_view.h"

#include "models/model_context.h"
#include "models/record.h"
#include "views/collection/collection_filter.h"
#include "views/inspector/collection_statistics_view.h"
#include "views/inspector/multi_selection_view.h"
#include "views/inspector/record_detail_view.h"

#include <algorithm>

namespace vorla {

InspectorView::InspectorView(ModelContext *context, AppSettings &settings, RecordActions actions,
    MetadataRefresher::LookupFactory makeLookup, QWidget *parent)
    : QStackedWidget(parent)
    , m_context(context)
    , m_settings(settings)
    , m_actions(std::move(actions))
    , m_makeLookup(std::move(makeLookup))
{
    setObjectName(QStringLiteral("inspector"));
    m_statistics = new CollectionStatsView(context, settings, this);
    addWidget(m_statistics);
    m_multi = new MultiSelectionView(context, m_actions, this);
    addWidget(m_multi);
    // Rebuilds only when an inserted or removed id is selected, so a selected record that comes
    // back shows again; the first match is enough.
    auto reconsider = [this](const QList<QUuid> &ids) {
        for (const QUuid &id : ids) {
            if (m_selection.contains(id)) {
                update();
                return;
            }
        }
    };
    connect(context, &ModelContext::recordsRemoved, this, reconsider);
    connect(context, &ModelContext::recordsInserted, this, reconsider);
    update();
}

void InspectorView::setSelection(const QSet<QUuid> &ids)
{
    if (m_selection == ids)
        return;
    m_selection = ids;
    update();
}

void InspectorView::update()
{
    QList<Record *> selected;
    if (m_context) {
        for (const QUuid &id : std::as_const(m_selection)) {
            if (Record *record = m_context->record(id))
                selected.append(record);
        }
    }
    // Newest first, as the library lists them; ties must not follow the set's hash order.
    std::sort(selected.begin(), selected.end(),
        [](const Record *a, const Record *b) { return a->id() < b->id(); });
    selected = newestFirst(selected);

    if (selected.size() == 1) {
        const QUuid id = selected.first()->id();
        // A new record starts with a fresh view; the same one keeps its state.
        if (!m_detail || m_detail->recordID() != id) {
            // The fresh view is added and made current before the old one is removed, so the stack
            // does not fall back to another page meanwhile. The old view is deleted through the
            // event loop.
            auto *fresh
                = new RecordDetailView(m_context, id, m_actions, m_makeLookup, m_settings, this);
            addWidget(fresh);
            setCurrentWidget(fresh);
            if (m_detail) {
                removeWidget(m_detail);
                m_detail->deleteLater();
            }
            m_detail = fresh;
        }
        setCurrentWidget(m_detail);
        m_page = Page::detail;
        return;
    }
    // Any other page drops the detail view, so returning to a single record makes a fresh one.
    if (m_detail) {
        removeWidget(m_detail);
        m_detail->deleteLater();
        m_detail = nullptr;
    }
    if (selected.size() > 1) {
        // The ids are passed in the sorted order worked out above.
        QList<QUuid> ids;
        ids.reserve(selected.size());
        for (const Record *record : std::as_const(selected))
            ids.append(record->id());
        m_multi->setRecords(ids);
        setCurrentWidget(m_multi);
        m_page = Page::multiSelection;
        return;
    }
    setCurrentWidget(m_statistics);
    m_page = Page::statistics;
}

} // namespace vorla

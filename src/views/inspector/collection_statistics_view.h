// The inspector when nothing is selected: four figures about the whole collection (records,
// artists, favourites, money spent), the most frequent genres and the newest covers.
// It follows the library and the currency setting; it changes nothing.
#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <utility>
#include <vector>

class QGridLayout;
class QLabel;

namespace vorla {

class AppSettings;
class DetailSection;
class ModelContext;
class Record;
class StatTile;

struct CollectionStatistics
{
    qsizetype records = 0;
    // Distinct lower-cased artist texts (untrimmed; the empty artist counts once).
    qsizetype artists = 0;
    qsizetype favorites = 0;
    // Sum of the prices that are set.
    double spent = 0;
    // At most six, by count, ties by name.
    QList<std::pair<QString, int>> topGenres;
    // The six newest records, newest first.
    QList<QUuid> recent;

    static CollectionStatistics of(const QList<Record *> &records);
};

// The counts behind the figures, kept so that removed records are taken off without
// visiting the rest of the library.
class CollectionTally
{
public:
    // How many of the newest records are kept in order, for finding the newest again.
    static constexpr int kKeptNewest = 1024;

    void count(const QList<Record *> &records);
    // `removed` are still alive; the rest of the library is not visited. False when too few
    // of the newest records kept are left to tell the newest of the rest: count again.
    [[nodiscard]] bool remove(const QList<Record *> &removed);
    CollectionStatistics statistics() const;

private:
    // When a record was added, as a number, beside the record: finding the newest again after
    // a deletion reads these instead of every record scattered through the memory (only
    // records added at the same moment are read, for their ids).
    struct Added
    {
        qint64 msecs;
        const Record *record;
    };
    static bool newer(const Added &a, const Added &b);
    struct Newest
    {
        QUuid id;
        const Record *record; // only compared: it is not read after the count
    };

    // An artist as the count compares it: ASCII letters without regard to case, everything
    // else lower-cased. Two different artists whose 64-bit hashes met would count once, which
    // is far less likely than anything else going wrong here.
    static quint64 artistHash(const Record &record);
    void add(const Record &record, int sign);

    qsizetype m_records = 0;
    qsizetype m_favorites = 0;
    qsizetype m_priced = 0;
    double m_spent = 0;
    // Every record's artist hash, sorted: a fifth of the memory of a table of the texts.
    std::vector<quint64> m_artistHashes;
    qsizetype m_artists = 0;
    QHash<QString, int> m_genres;
    // The newest records, newest first; every other record left is older than the last.
    std::vector<Newest> m_newest;
};

class CollectionStatsView : public QWidget
{
    Q_OBJECT

public:
    CollectionStatsView(ModelContext *context, AppSettings &settings, QWidget *parent = nullptr);

    const CollectionStatistics &statistics() const { return m_statistics; }
    // Recomputes now (otherwise it follows the library's changes while shown).
    void reload();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void scheduleReload();
    void recordsRemoved(const QList<Record *> &removed);
    // Shows m_statistics; the genre rows and covers are made again only when they changed.
    void showStatistics(bool rebuildAll);
    void showGenres();
    void showRecent();
    void showSpent();

    QPointer<ModelContext> m_context;
    AppSettings &m_settings;
    CollectionTally m_tally;
    CollectionStatistics m_statistics;
    bool m_stale = true;
    QTimer m_reloadTimer;

    StatTile *m_recordsTile = nullptr;
    StatTile *m_artistsTile = nullptr;
    StatTile *m_favoritesTile = nullptr;
    StatTile *m_spentTile = nullptr;
    DetailSection *m_genres = nullptr;
    DetailSection *m_recent = nullptr;
    QGridLayout *m_recentGrid = nullptr;
};

// One figure with its caption in a filled box; a long figure shrinks to 60 % before it is
// cut short.
class StatTile : public QWidget
{
    Q_OBJECT

public:
    StatTile(const QString &label, QWidget *parent = nullptr);

    QString value() const { return m_value; }
    void setValue(const QString &value);
    QString label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont valueFont() const;
    QFont labelFont() const;

    QString m_label;
    QString m_value;
};

} // namespace vorla

/*
 * Checks the view shown when the collection holds no records. It has five buttons, and each must
 * have its label, a non-null icon and a signal that one click emits exactly once, with Scan
 * Barcode as the default button. Among its labels there must be a picture, a heading and an
 * explanation. At three window widths, the explanation must wrap within 460 pixels and get the
 * whole height its wrapped text needs.
 */
#include "views/collection/empty_collection_view.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vorla;

namespace {

// Takes the explanation to be the first child label that word-wraps, and returns null when no
// label does, which the width test asserts against before reading it.
QLabel *description(const EmptyCollectionView &view)
{
    for (QLabel *label : view.findChildren<QLabel *>()) {
        if (label->wordWrap())
            return label;
    }
    return nullptr;
}

} // namespace

TEST(EmptyCollectionView, OffersFiveWaysInEachWithItsSymbolAndRequest)
{
    EmptyCollectionView view;
    const struct
    {
        QPushButton *button;
        const char *text;
        // A pointer to the view's signal, so that one QSignalSpy per row can watch the request
        // that row's button should raise.
        void (EmptyCollectionView::*request)();
    } buttons[] = {
        { view.scanButton(), "Scan Barcode", &EmptyCollectionView::scanRequested },
        { view.manualButton(), "Add Manually", &EmptyCollectionView::addManuallyRequested },
        { view.importPhotosButton(), "Import Photos", &EmptyCollectionView::importPhotosRequested },
        { view.importListButton(), "Import List", &EmptyCollectionView::importListRequested },
        { view.importCSVButton(), "Import CSV", &EmptyCollectionView::importCSVRequested },
    };
    for (const auto &b : buttons) {
        SCOPED_TRACE(b.text);
        EXPECT_EQ(b.button->text(), QString::fromUtf8(b.text));
        EXPECT_FALSE(b.button->icon().isNull());
        QSignalSpy requested(&view, b.request);
        b.button->click();
        EXPECT_EQ(requested.count(), 1);
    }
    // Scan Barcode is the button Enter presses.
    EXPECT_TRUE(view.scanButton()->isDefault());

    QStringList texts;
    bool pictured = false;
    for (const QLabel *label : view.findChildren<QLabel *>()) {
        texts.append(label->text());
        pictured = pictured || !label->pixmap().isNull();
    }
    EXPECT_TRUE(pictured);
    EXPECT_TRUE(texts.contains(QStringLiteral("Your collection is empty")));
    EXPECT_TRUE(texts.contains(QStringLiteral(
        "Scan a record's barcode or its spine, paste a list of records, or add one by hand. "
        "Vorla pulls in artwork, tracklists and pressing details from Discogs.")));
}

TEST(EmptyCollectionView, ExplanationIsNeverCutOff)
{
    for (const int width : { 700, 1000, 1400 }) {
        SCOPED_TRACE(width);
        EmptyCollectionView view;
        view.resize(width, 600);
        view.show();
        QApplication::processEvents();
        QLabel *text = description(view);
        ASSERT_NE(text, nullptr);
        EXPECT_LE(text->width(), 460);
        // heightForWidth gives the height the wrapped text needs at the label's actual width, so
        // any smaller height would clip the last lines.
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        // Wrapped onto several lines, and every one of them shown.
        EXPECT_GE(text->height(), 2 * text->fontMetrics().height());
    }
}

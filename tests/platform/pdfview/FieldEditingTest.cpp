/*
 * Drives the form editing of PDFView with simulated mouse and keyboard on a shown window holding
 * the form fixture. Clicking a text field opens a QLineEdit named "formFieldBox" over it. Return,
 * Tab or a click elsewhere commits the box, while Escape drops it. Check boxes and radio buttons
 * change the document at once and on screen after the redraw. A choice field opens a popup QMenu.
 * Each check reads the result back from the document's widget, and for toggles also counts dark
 * pixels in the grabbed viewport.
 */
#include "platform/pdf/document/Annotation.h"
#include "platform/pdf/annotations/FormField.h"
#include "platform/pdf/annotations/FormFixture.h"
#include "platform/pdf/document/Page.h"
#include "platform/pdfview/PDFView.h"
#include "platform/pdfview/ViewTestSupport.h"
#include "support/Slowdown.h"
#include "support/Wait.h"

#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace vmk;
using namespace vmk::pdfview;
using vmk::test::waitUntil;
namespace formRects = vmk::test::formRects;

namespace {

// Every test starts from a fresh 700 × 800 view at scale 1.0 that has finished rendering. Click
// points and pixel counts depend on that size and scale.
struct FieldView : ::testing::Test {
    PDFView view;
    pdf::DocumentPtr document;
    void SetUp() override
    {
        view.resize(700, 800);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        document = test::openPdf(test::formPdf());
        ASSERT_TRUE(document);
        view.setDocument(document);
        view.setScaleFactor(1.0);
        ASSERT_TRUE(rendered());
    }
    bool rendered() { return waitUntil([&] { return view.isFullyRendered(); }); }
    QPoint at(const QRectF& rect, int page = 0) { return view.convertPointFromPage(rect.center(), page).toPoint(); }
    QRect inside(const QRectF& rect, int page = 0)
    {
        // Shrinking the rect by 3 px on each side keeps the field's border out of the pixel count.
        return view.convertRectFromPage(rect, page).toAlignedRect().adjusted(3, 3, -3, -3);
    }
    int ink(const QRectF& rect) { return test::darkPixels(view.viewport()->grab().toImage(), inside(rect)); }
    // The box is looked up by object name under the viewport. It is null whenever no box exists.
    QLineEdit* box() { return view.viewport()->findChild<QLineEdit*>(QStringLiteral("formFieldBox")); }
    QString value(const QRectF& rect, int page = 0)
    {
        // The value is read from the document's widget, not from the box or the screen, so it
        // shows only what was committed.
        return pdf::form::facts(*test::widgetAt(document, page, rect)).value;
    }
};

} // namespace

TEST_F(FieldView, ClickingATextFieldOpensABoxWhoseTextReturnPutsIntoTheDocument)
{
    QSignalSpy changed(&view, &PDFView::formWidgetActivated);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at(formRects::name));
    // The box is created after the click is handled, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return box() && box()->isVisible() && box()->hasFocus(); }));
    // The box covers the field and starts with its text selected, so typing replaces it.
    EXPECT_TRUE(box()->geometry().contains(at(formRects::name)));
    EXPECT_EQ(box()->selectedText(), QStringLiteral("Ada Lovelace"));
    QTest::keyClicks(box(), QStringLiteral("Grace Hopper"));
    QTest::keyClick(box(), Qt::Key_Return);
    // Return both commits the text and hides the box.
    EXPECT_FALSE(box() && box()->isVisible());
    EXPECT_EQ(value(formRects::name), QStringLiteral("Grace Hopper"));
    EXPECT_GE(changed.count(), 2) << "the press and the new value each count as a change";
    // Waits for the redraw of the new value before clicking again.
    ASSERT_TRUE(rendered());

    // Esc leaves the field as it was.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at(formRects::name));
    ASSERT_TRUE(waitUntil([&] { return box() && box()->hasFocus(); }));
    QTest::keyClicks(box(), QStringLiteral("Nobody"));
    QTest::keyClick(box(), Qt::Key_Escape);
    EXPECT_EQ(value(formRects::name), QStringLiteral("Grace Hopper"));

    // A click elsewhere on the page keeps what was typed.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at(formRects::name));
    ASSERT_TRUE(waitUntil([&] { return box() && box()->hasFocus(); }));
    QTest::keyClicks(box(), QStringLiteral("Ada"));
    // Page point (500, 300) lies outside every field, so the click only ends editing.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.convertPointFromPage(QPointF(500, 300), 0).toPoint());
    // This commit is awaited rather than checked at once.
    EXPECT_TRUE(waitUntil([&] { return value(formRects::name) == QStringLiteral("Ada"); }));
}

TEST_F(FieldView, TabGoesOnToTheNextTextFieldPassingButtonsAndReadOnlyFieldsAndCrossingPages)
{
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at(formRects::name));
    ASSERT_TRUE(waitUntil([&] { return box() && box()->hasFocus(); }));
    QTest::keyClicks(box(), QStringLiteral("Alan Turing"));
    // Tab commits the current text before moving on.
    QTest::keyClick(box(), Qt::Key_Tab);
    EXPECT_EQ(value(formRects::name), QStringLiteral("Alan Turing"));
    ASSERT_TRUE(waitUntil([&] { return box() && box()->hasFocus(); }));
    EXPECT_EQ(box()->text(), QStringLiteral("Paris")); // the city's first widget
    QTest::keyClicks(box(), QStringLiteral("Wilmslow"));
    // The next text field that can be changed is the city's widget on the next page ("id" is read-only).
    QTest::keyClick(box(), Qt::Key_Tab);
    // Reaching page 1's widget also scrolls the view, so the current page becomes 1.
    ASSERT_TRUE(waitUntil([&] { return box() && box()->hasFocus(); }));
    EXPECT_EQ(box()->text(), QStringLiteral("Wilmslow"));
    EXPECT_EQ(view.currentPageIndex(), 1);
    QTest::keyClick(box(), Qt::Key_Backtab);
    ASSERT_TRUE(waitUntil([&] { return box() && box()->hasFocus(); }));
    EXPECT_EQ(view.currentPageIndex(), 0);
}

TEST_F(FieldView, ClickingACheckBoxOrRadioButtonFlipsItOnScreen)
{
    // This is the off state's pixel count. The document changes synchronously, which is checked
    // right after the click, but the drawing follows later.
    const int offInk = ink(formRects::agree);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at(formRects::agree));
    EXPECT_TRUE(pdf::form::facts(*test::widgetAt(document, 0, formRects::agree)).isOn);
    ASSERT_TRUE(waitUntil([&] { return view.isFullyRendered() && ink(formRects::agree) > offInk + 40; }))
        << "the check box is drawn on";
    // sizeS is taken to be on here. Choosing sizeL must lower sizeS's count below this value.
    const int smallOn = ink(formRects::sizeS);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at(formRects::sizeL));
    ASSERT_TRUE(waitUntil([&] {
        return view.isFullyRendered() && ink(formRects::sizeL) > ink(formRects::sizeS) + 40 && ink(formRects::sizeS) < smallOn;
    })) << "the other radio button of the group is drawn off";
}

TEST_F(FieldView, AChoiceFieldListsItsValuesAndTakesTheOneChosen)
{
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at(formRects::country));
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    }));
    ASSERT_EQ(menu->actions().size(), 2);
    // The checked entry marks the field's current value.
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Germany"));
    menu->actions()[1]->trigger();
    menu->close();
    // The stored value "de" differs from the label chosen, "Germany".
    EXPECT_EQ(value(formRects::country), QStringLiteral("de"));
}

TEST_F(FieldView, AReadOnlyFieldOpensNoBox)
{
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at(formRects::id));
    // Pending events are processed so that any box a click would create already exists.
    vmk::test::runPendingEvents();
    EXPECT_FALSE(box());
    EXPECT_EQ(value(formRects::id), QStringLiteral("X-1"));
}

// What a dark appearance must still show: the chosen compression preset, the whole of the password sheet's
// option, and the red of an action that destroys something. Drawn pixels, not the palette's word for them.
#include "SheetTestSupport.h"

#include "chrome/ActionMenu.h"
#include "panels/CompressSheet.h"
#include "panels/PasswordSheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QStyleOptionMenuItem>
#include <QTest>
#include <gtest/gtest.h>

using namespace vmk;
using namespace vmk::panels;
using namespace vmk::panels::test;

namespace {

// Only these roles are set; light text on dark grounds, with a blue highlight and white
// highlighted text.
QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(40, 40, 40));
    p.setColor(QPalette::WindowText, QColor(235, 235, 235));
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::Text, QColor(235, 235, 235));
    p.setColor(QPalette::Button, QColor(60, 60, 60));
    p.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    p.setColor(QPalette::Highlight, QColor(10, 132, 255));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

// Sets the application palette for as long as it lives.
struct Appearance {
    // The palette is saved on construction and restored on destruction, so each loop pass and each
    // test leaves the application palette as it found it.
    explicit Appearance(const QPalette& p) : saved(QApplication::palette()) { QApplication::setPalette(p); }
    ~Appearance() { QApplication::setPalette(saved); }
    QPalette saved;
};

// The mean lightness of the middle of a widget as drawn.
double drawnLightness(QWidget* w)
{
    // Averages over the middle half in each direction so borders and edges don't count: a 100 by
    // 40 widget samples columns 25..74 and rows 10..29, which is 1000 pixels. An empty grab gives
    // 0.
    const QImage image = w->grab().toImage();
    double sum = 0;
    int n = 0;
    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
        for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x, ++n)
            sum += QColor(image.pixel(x, y)).lightnessF();
    return n ? sum / n : 0;
}

class MenuProbe : public chrome::ActionMenu {
public:
    // Calls the protected initStyleOption to read the text colour the menu would draw the action
    // with.
    QColor textOf(const QAction* action)
    {
        QStyleOptionMenuItem option;
        initStyleOption(&option, action);
        return option.palette.color(QPalette::Text);
    }
};

} // namespace

TEST(DarkAppearance, TheChosenCompressionPresetStandsOutFromTheOthers)
{
    for (const bool dark : {false, true}) {
        // The light case uses a palette derived from a single grey; each appearance gets a fresh
        // fixture and sheet.
        Appearance appearance(dark ? darkPalette() : QPalette(QColor(236, 236, 236)));
        PanelFixture f;
        CompressSheet sheet(f.editor.get(), [] {});
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        const QList<QAbstractButton*> presets = sheet.presetButtons();
        ASSERT_GE(presets.size(), 2);
        QAbstractButton* chosen = nullptr;
        QAbstractButton* other = nullptr;
        for (QAbstractButton* b : presets)
            (b->isChecked() ? chosen : other) = b;
        ASSERT_TRUE(chosen && other);
        // Mean lightness is on a 0..1 scale, so the chosen preset must differ from another by more
        // than 0.15.
        EXPECT_GT(std::abs(drawnLightness(chosen) - drawnLightness(other)), 0.15)
            << (dark ? "dark" : "light") << ": the chosen preset looks like the others";
    }
}

TEST(DarkAppearance, ThePasswordSheetShowsItsWholeOption)
{
    Appearance appearance(darkPalette());
    // A desktop with a larger interface font, as many set.
    const QFont savedFont = QApplication::font();
    QFont larger = savedFont;
    larger.setPointSizeF(13);
    QApplication::setFont(larger);
    // The destructor restores the saved font even when an assertion below ends the test early.
    struct RestoreFont {
        QFont font;
        ~RestoreFont() { QApplication::setFont(font); }
    } restore{savedFont};
    PanelFixture f;
    PasswordSheet sheet(f.editor.get(), [] {});
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    const auto boxes = sheet.findChildren<QCheckBox*>();
    ASSERT_EQ(boxes.size(), 1);
    QCheckBox* option = boxes.first();
    EXPECT_GE(option->width(), option->sizeHint().width()) << "its sentence is cut off";
    // The checkbox's right edge, mapped into sheet coordinates, must not pass the sheet's width.
    EXPECT_LE(option->mapTo(&sheet, QPoint(option->width(), 0)).x(), sheet.width());
}

TEST(DarkAppearance, ADestructiveMenuItemIsRedInBothAppearances)
{
    for (const bool dark : {false, true}) {
        Appearance appearance(dark ? darkPalette() : QPalette(QColor(236, 236, 236)));
        MenuProbe menu;
        QAction* keep = menu.addAction(QStringLiteral("Rename"));
        QAction* remove = menu.addAction(QStringLiteral("Delete Signature"));
        remove->setProperty("destructive", true);
        const QColor red = menu.textOf(remove);
        // Red must exceed the larger of green and blue by over 0.5: (0.9, 0.2, 0.2) passes at 0.7,
        // and (0.6, 0.3, 0.3) fails at 0.3.
        EXPECT_GT(red.redF() - std::max(red.greenF(), red.blueF()), 0.5) << (dark ? "dark" : "light");
        // An ordinary item must not get the same colour.
        EXPECT_NE(menu.textOf(keep), red);
        // Against the menu's own ground, the red stays readable.
        const double ground = menu.palette().color(QPalette::Window).lightnessF();
        EXPECT_GT(std::abs(red.lightnessF() - ground), 0.25) << (dark ? "dark" : "light");
    }
}

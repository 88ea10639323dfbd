// The document window's own alerts: the answer is the index of the button clicked.

#include "editor/EditorWindowHost.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vmk;

namespace {

// Stub host that owns the widget its alerts attach to; the other overrides do nothing, so only
// runAlert's behaviour is exercised.
class Window : public EditorWindowHost {
public:
    QWidget* window() const override { return m_widget.get(); }
    void updateSubtitle() override {}
    void modeDidChange(EditorMode) override {}
    void revealSidebar() override {}

private:
    std::unique_ptr<QWidget> m_widget = std::make_unique<QWidget>();
};

} // namespace

TEST(EditorWindowHost, AnAlertAnswersWithTheIndexOfTheButtonClicked)
{
    const AlertRequest request{QStringLiteral("Delete the page?"), {}, {QStringLiteral("Delete"), QStringLiteral("Cancel")}};
    // Each pass uses a fresh host and clicks one button, so the callback must fire exactly once:
    // clicking "Delete" must answer 0, clicking "Cancel" must answer 1.
    for (int clicked = 0; clicked < 2; ++clicked) {
        Window host;
        QList<int> answers;
        host.runAlert(request, [&](int button) { answers << button; });
        // The box is looked up as a child of the host's window, so runAlert has to parent its
        // message box there for the test to find it.
        auto* box = host.window()->findChild<QMessageBox*>();
        ASSERT_TRUE(box);
        for (QAbstractButton* button : box->buttons())
            if (button->text() == request.buttons[clicked])
                button->click();
        EXPECT_EQ(answers, QList<int>{clicked});
    }
}

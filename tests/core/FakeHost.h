/*
 * A test double that stands in for both the window and the document host. Showing and closing the
 * window do nothing, while commits, saves, reverts and counts of left-out objects are recorded in
 * public fields that a test reads afterwards.
 */
#pragma once

#include "core/DocumentHost.h"

#include "platform/doc/WindowController.h"

#include <functional>
#include <vector>

namespace vmk::coretest {

// A window that records what its document asks of it.
class FakeHost : public platform::WindowController, public core::DocumentHost {
public:
    void showWindow() override {}
    void closeWindow() override {}
    void commitPendingEdits() override
    {
        ++commits;
        if (onCommit)
            onCommit();
    }
    void didSave(bool userInitiated) override { saves.push_back(userInitiated); }
    void didRevert() override { ++reverts; }
    void didLeaveOutUnreadableObjects(int count) override { leftOut.push_back(count); }

    int commits = 0;
    int reverts = 0;
    std::vector<bool> saves;
    std::vector<int> leftOut;
    // Runs after commits has been raised, so a test can act in the middle of a commit.
    std::function<void()> onCommit;
};

} // namespace vmk::coretest

/*
 * Reads the text of pages off the window's thread and hands it back to the page. ready() runs on
 * the owner's thread: it copies the page, keeps a Job in m_running keyed by page, and starts a
 * read on the single-thread pool. The worker posts its result back through the OwnerLink to
 * finished(), which keeps it only if that Job is still the page's current one. A process-wide
 * watcher is told each outcome on the worker.
 */
#include "platform/pdfview/PageTexts.h"

#include "platform/pdf/document/Document.h"
#include "platform/pdf/document/Page.h"

#include <mutex>
#include <utility>

namespace vmk::pdfview {

namespace {

std::mutex watcherLock;
std::function<void(int, pdf::RecordOutcome)>& readWatcher()
{
    static std::function<void(int, pdf::RecordOutcome)> watcher;
    return watcher;
}

// The watcher is copied under the lock and called outside it, so a watcher that calls
// setReadWatcher cannot deadlock, and a replacement cannot destroy it mid-call.
void tellWatcher(int page, pdf::RecordOutcome outcome)
{
    std::function<void(int, pdf::RecordOutcome)> watcher;
    {
        const std::lock_guard<std::mutex> hold(watcherLock);
        watcher = readWatcher();
    }
    if (watcher)
        watcher(page, outcome);
}

} // namespace

void PageTexts::setReadWatcher(std::function<void(int page, pdf::RecordOutcome outcome)> watcher)
{
    const std::lock_guard<std::mutex> hold(watcherLock);
    readWatcher() = std::move(watcher);
}

PageTexts::PageTexts(QObject* parent) : QObject(parent), m_pool(QStringLiteral("Vellumark.pagetext"), 1) {}

PageTexts::~PageTexts()
{
    // Closing the link first makes a read that ends after this post nothing to the destroyed
    // object.
    m_link->close();
    forgetAll();
}

bool PageTexts::ready(int page, std::uint32_t generation, const pdf::PagePtr& handle)
{
    if (!handle)
        return false;
    if (handle->hasLoadedText())
        return true;
    if (failed(page, generation))
        return false;
    if (auto it = m_running.find(page); it != m_running.end()) {
        // Same generation and handle means this read is already under way; otherwise the old read
        // is cancelled and replaced.
        if (it->second->generation == generation && it->second->handle == handle)
            return false;
        it->second->cancel->cancel();
        m_running.erase(it);
    }
    // Copying would wait for the writer and hold the window meanwhile.
    if (pdf::Document::isWritingUnderWay()) {
        m_putOff.add(page);
        return false;
    }
    // Copying is all this thread does; the copy holds the page's own content only.
    std::shared_ptr<pdf::PageCapture> capture = pdf::PageCapture::take(*handle, false);
    if (!capture) {
        // A page that cannot be copied counts as failed for this generation, so it is not tried
        // again until the generation changes.
        m_failed[page] = generation;
        return false;
    }
    auto job = std::make_shared<Job>();
    job->page = page;
    job->generation = generation;
    job->handle = handle;
    m_running.emplace(page, job);
    const pdf::RecordBudget budget = m_budget;
    // The worker holds only a weak reference to the job, so a job erased by removePage or
    // forgetAll makes finished() return early.
    m_pool.start([this, link = m_link, weak = std::weak_ptr<Job>(job), cancel = job->cancel, capture, budget, page] {
        if (cancel->isCancelled()) {
            tellWatcher(page, pdf::RecordOutcome::cancelled);
            return;
        }
        pdf::TextResult result = capture->readText(budget, cancel.get());
        tellWatcher(page, result.outcome);
        link->post([this, weak, result] { finished(weak, result); });
    });
    return false;
}

void PageTexts::finished(const std::weak_ptr<Job>& weak, const pdf::TextResult& result)
{
    const std::shared_ptr<Job> job = weak.lock();
    if (!job)
        return;
    auto it = m_running.find(job->page);
    // A job replaced by a newer one for the same page is ignored.
    if (it == m_running.end() || it->second != job)
        return;
    m_running.erase(it);
    // A cancelled read records no failure and emits nothing, so a later ready() tries again.
    if (result.outcome == pdf::RecordOutcome::cancelled)
        return;
    if (result.outcome == pdf::RecordOutcome::recorded && result.text)
        job->handle->adoptText(result.text);
    else
        m_failed[job->page] = job->generation;
    emit pageRead(job->page);
}

bool PageTexts::failed(int page, std::uint32_t generation) const
{
    const auto it = m_failed.find(page);
    // A failure counts only at its own generation: failed at 3, ready() at 4 reads again.
    return it != m_failed.end() && it->second == generation;
}

void PageTexts::removePage(int page)
{
    if (auto it = m_running.find(page); it != m_running.end()) {
        it->second->cancel->cancel();
        m_running.erase(it);
    }
}

void PageTexts::forgetAll()
{
    for (auto& [page, job] : m_running)
        job->cancel->cancel();
    m_running.clear();
    m_failed.clear();
    m_pool.clear();
}

} // namespace vmk::pdfview

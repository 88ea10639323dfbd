/*
 * Answers document questions from per-question queues for tests. Each method first appends its tag
 * to asked, then takes the oldest queued answer, or a fixed fallback when that queue is empty.
 * chooseKeptOriginal and tellOtherNamesKeepOldContent also record what they were shown, so a test
 * can inspect it afterwards. The single shared instance from scriptedQuestions() is installed when
 * this file's statics are initialized.
 */
#include "ScriptedQuestions.h"

namespace vmk::app::test {

namespace {
// Taking from the front returns answers in the order a test queued them; an empty queue gives
// nullopt instead of calling takeFirst on an empty list.
template <class T> std::optional<T> take(QList<T>& queue)
{
    if (queue.isEmpty())
        return std::nullopt;
    return queue.takeFirst();
}
} // namespace

DocumentQuestions::SaveAnswer ScriptedQuestions::askToSave(const QString&, QWidget*)
{
    asked << "save";
    return take(save).value_or(SaveAnswer::DontSave);
}

std::optional<QString> ScriptedQuestions::chooseSavePath(const QString&, QWidget*)
{
    asked << "savePath";
    // savePaths holds optional paths, so take yields a doubly wrapped optional; value_or(nullopt)
    // flattens it, and both a queued nullopt and an empty queue mean no path was chosen.
    return take(savePaths).value_or(std::nullopt);
}

DocumentQuestions::DiskChangeAnswer ScriptedQuestions::askAboutDiskChange(const QString&, const QString&, QWidget*)
{
    asked << "diskChange";
    return take(diskChange).value_or(DiskChangeAnswer::Cancel);
}

std::optional<QString> ScriptedQuestions::chooseNewName(const QString&, QWidget*)
{
    asked << "name";
    return take(names);
}

std::optional<QString> ScriptedQuestions::chooseFolder(const QString&, QWidget*)
{
    asked << "folder";
    return take(folders);
}

std::optional<int> ScriptedQuestions::chooseKeptOriginal(const QStringList& labels, QWidget*)
{
    asked << "kept";
    lastKeptLabels = labels;
    return take(keptChoices);
}

void ScriptedQuestions::tellOtherNamesKeepOldContent(const QString&, const QStringList& otherPaths, int otherCount,
                                                     QWidget*)
{
    asked << "otherNames";
    lastOtherNames = otherPaths;
    // With otherCount 5 and two paths, the list becomes the two paths followed by "+3".
    if (otherCount > otherPaths.size())
        lastOtherNames << QStringLiteral("+%1").arg(otherCount - otherPaths.size());
}

ScriptedQuestions& scriptedQuestions()
{
    static ScriptedQuestions questions;
    return questions;
}

// Every test of this binary runs with scripted answers: a message box would wait forever off screen.
static const bool installed = [] {
    setDocumentQuestions(&scriptedQuestions());
    return true;
}();

} // namespace vmk::app::test

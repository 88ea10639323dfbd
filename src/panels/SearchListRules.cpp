/*
 * Pure functions that turn the window's find state into what the search list shows: the trimmed
 * query, which of three list states applies, the header's count text, the advice under an empty
 * result, a page label and a snippet as rich text with its match in semibold. They keep no state
 * of their own. searchListState judges the query through searchQuery, so a query of only spaces or
 * tabs counts as none.
 */
#include "panels/SearchListRules.h"

#include <QCoreApplication>

namespace vmk::panels {

QString searchQuery(const QString& searchText)
{
    // Only spaces and tabs are trimmed, so "  a\n " becomes "a\n".
    auto trimmable = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype begin = 0;
    qsizetype end = searchText.size();
    while (begin < end && trimmable(searchText[begin]))
        ++begin;
    while (end > begin && trimmable(searchText[end - 1]))
        --end;
    return searchText.mid(begin, end - begin);
}

SearchListState searchListState(const QString& searchText, int hitCount, bool isSearching)
{
    if (searchQuery(searchText).isEmpty())
        return SearchListState::prompt;
    // A running search with no hits yet stays in results, so its header can say "Searching…".
    if (hitCount == 0 && !isSearching)
        return SearchListState::noResults;
    return SearchListState::results;
}

QString matchCountText(int hitCount, bool isSearching)
{
    if (isSearching)
        return QCoreApplication::translate("SearchSidebar", "Searching…");
    // With 1 the ending is empty ("1 match"); with 0 or 5 it is "es" ("0 matches", "5 matches").
    const QString ending = hitCount == 1 ? QString() : QStringLiteral("es");
    return QCoreApplication::translate("SearchSidebar", "%1 match%2").arg(hitCount).arg(ending);
}

QString noResultsAdvice(int unreadPages)
{
    if (unreadPages <= 0)
        return QCoreApplication::translate("SearchSidebar", "Check the spelling or try a new search.");
    // Nothing found is not the same as nothing there: say which part was never looked at.
    if (unreadPages == 1)
        return QCoreApplication::translate("SearchSidebar", "1 page has too much text to search.");
    return QCoreApplication::translate("SearchSidebar", "%1 pages have too much text to search.").arg(unreadPages);
}

QString hitPageText(int pageIndex)
{
    // Widened before adding 1 so the largest int still gives its page number; index 0 gives "Page
    // 1".
    return QCoreApplication::translate("SearchSidebar", "Page %1").arg(qint64(pageIndex) + 1);
}

QString snippetHtml(const SearchHit& hit)
{
    const QString& s = hit.snippet;
    const qsizetype start = std::clamp<qsizetype>(hit.matchStart, 0, s.size());
    // Clamped so the match stays inside the snippet: with a 10-character snippet, matchStart 8 and
    // matchLength 5 give start 8 and length 2.
    const qsizetype length = std::clamp<qsizetype>(hit.matchLength, 0, s.size() - start);
    return s.left(start).toHtmlEscaped() + QStringLiteral("<span style=\"font-weight:600\">")
        + s.mid(start, length).toHtmlEscaped() + QStringLiteral("</span>") + s.mid(start + length).toHtmlEscaped();
}

} // namespace vmk::panels

#pragma once

// The walk behind RedactionScrub: what it looks at and how it records the changes. Split over
// RedactionScrub.cpp (metadata, outline, annotations, fields, structure), ScrubCatalog.cpp (what the
// document keeps beside its pages) and ScrubAnnotationPlaces.cpp (what annotations and fields carry
// beyond their texts).

#include "platform/pdf/scrub/ObjectEdits.h"
#include "platform/pdf/scrub/RedactionScrub.h"

#include <QByteArray>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <functional>
#include <vector>

namespace vmk::pdf::detail {

// Deeper than any real file nests its trees.
constexpr int kMaxDepth = 64;

// What an entry is called when none of its name is left.
inline QString redactedTitle() { return QStringLiteral("Redacted"); }

inline pdf_obj* newText(fz_context* c, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return pdf_new_text_string(c, utf8.constData());
}

// Where a dictionary is, as ObjectEdits records it: below an indirect object (or the trailer) by a path
// of keys.
struct Place {
    pdf_obj* root = nullptr;
    QByteArray path;
    // The place of `child`, found as `key` of this place's dictionary.
    Place below(fz_context* c, pdf_obj* child, const char* key) const
    {
        if (pdf_is_indirect(c, child))
            return Place{child, {}};
        return Place{root, path.isEmpty() ? QByteArray(key) : path + '/' + key};
    }
};

class Scrubber {
public:
    // `document` (whose engine document is `doc`) outlives the scrubber.
    Scrubber(const Document& document, pdf_document* doc, ObjectEdits::Impl& edits)
        : m_document(document), m_doc(doc), m_edits(edits)
    {
    }
    ~Scrubber();
    Scrubber(const Scrubber&) = delete;
    Scrubber& operator=(const Scrubber&) = delete;

    // What costs as much as the marks: their widgets and dropped annotations, the words to look for, and
    // what the document keeps beside its pages. The walk through the rest is queued for step().
    void start(QStringList words, const std::vector<AnnotationPtr>& emptiedWidgets,
               const std::vector<AnnotationPtr>& dropped);
    // Walks on until the walk is done (true) or the time is up.
    bool step(const QDeadlineTimer& deadline);
    const ScrubCounts& counts() const { return m_counts; }

private:
    // ---- RedactionScrub.cpp
    bool cleanText(fz_context* c, pdf_obj* root, const char* path, pdf_obj* dict, const char* key, bool xml,
                   const QString& whenEmpty = QString());
    void documentInformation(fz_context* c);
    void metadata(fz_context* c);
    void outline(fz_context* c, pdf_obj* item, int depth);
    void annotations(fz_context* c, int page);
    void xobjectMetadata(fz_context* c, pdf_obj* resources, int depth);
    void strip(fz_context* c, pdf_obj* annotation);
    void structureElement(fz_context* c, pdf_obj* node, int depth);
    static pdf_obj* fieldOf(fz_context* c, pdf_obj* widget);
    static std::vector<pdf_obj*> widgetsOf(fz_context* c, pdf_obj* field);
    void emptyField(fz_context* c, pdf_obj* widget, QStringList& values);
    bool cleanValueArray(fz_context* c, pdf_obj* field, pdf_obj* array);
    void formFields(fz_context* c, pdf_obj* fields, int depth);
    void needAppearances(fz_context* c);

    // ---- ScrubCatalog.cpp
    void catalogPlaces(fz_context* c);
    void scripts(fz_context* c, const Place& catalog, pdf_obj* root);
    void namedDestinations(fz_context* c, const Place& catalog, pdf_obj* root);
    void embeddedFiles(fz_context* c, const Place& catalog, pdf_obj* root);
    void pageLabels(fz_context* c, const Place& catalog, pdf_obj* root);
    void layers(fz_context* c, const Place& catalog, pdf_obj* root);
    // A copy of a layer list's order whose labels (the strings that head its groups) are cleaned of the
    // words, or null when none carries one; the layers stay in it as references.
    pdf_obj* cleanedOrder(fz_context* c, pdf_obj* order, int depth);
    void threads(fz_context* c, pdf_obj* root);
    // Keeps the pairs of a name tree that `drop` does not take out; the limits of the nodes that change
    // follow what is left. Returns how many pairs left.
    struct TreeLeft {
        int pairs = 0;
        pdf_obj* first = nullptr; // the first and last keys left (borrowed)
        pdf_obj* last = nullptr;
    };
    TreeLeft filterNameTree(fz_context* c, pdf_obj* node, const Place& where, int depth,
                            const std::function<bool(pdf_obj*, pdf_obj*)>& drop);
    void cleanPageLabels(fz_context* c, pdf_obj* node, const Place& where, int depth);

    // ---- ScrubAnnotationPlaces.cpp
    // What an annotation carries beyond its texts: its name, appearance, action, file and captions.
    // Returns whether it changed.
    bool annotationPlaces(fz_context* c, int page, pdf_obj* annot, pdf_obj* dict, bool widget);
    // What a field carries beyond its value: its tooltip, mapping name and choices. Returns whether its
    // appearances must be drawn anew.
    bool fieldPlaces(fz_context* c, pdf_obj* field, pdf_obj* dict);
    // An annotation on page `page` whose appearance the edits take away, to be drawn anew from its
    // cleaned texts once they apply.
    void redrawLater(fz_context* c, int page, pdf_obj* annot);
    // A destination (of a link, an action or an outline entry) named with a word becomes the place the
    // name stood for.
    bool replaceNamedDestination(fz_context* c, const Place& where, pdf_obj* dict, const char* key);
    // Whether a string or name holds a word.
    bool carries(fz_context* c, pdf_obj* obj);
    // Whether anything reachable from obj (strings, stream data) holds a word; pages, annotations and
    // parents are not followed.
    bool reachCarries(fz_context* c, pdf_obj* obj);
    bool reachCarries(fz_context* c, pdf_obj* obj, int depth, QSet<int>& seen);
    // Whether a stream's data holds a word (`content`: as a content stream shows it). A stream that
    // cannot be read cannot be told apart from one that does.
    bool streamCarries(fz_context* c, pdf_obj* stream, bool content);
    // Whether an appearance (its streams, every state, and the forms they draw) shows a word.
    bool appearanceCarries(fz_context* c, pdf_obj* ap);
    // Whether an embedded or linked file's entry names, describes or holds a word.
    bool fileCarries(fz_context* c, pdf_obj* file);

    // A piece of the walk. Objects are held while queued: the document may change between steps.
    struct Work {
        enum class Kind { outline, page, fields, structure };
        Kind kind;
        pdf_obj* obj = nullptr;
        int depth = 0; // the page's index for a page
    };
    // Throws MuPDF errors.
    void queue(fz_context* c, Work::Kind kind, pdf_obj* obj, int depth);

    const Document& m_document;
    pdf_document* m_doc;
    QRegularExpression m_pattern;
    ObjectEdits::Impl& m_edits;
    ScrubCounts m_counts;
    std::vector<Work> m_work;
    // What the walk has visited, by object number.
    QSet<int> m_seenOutline;
    QSet<int> m_seenFields;
    QSet<int> m_seenStructure;
    QSet<int> m_seenXObjects;
    QSet<int> m_emptiedFields;
};

} // namespace vmk::pdf::detail

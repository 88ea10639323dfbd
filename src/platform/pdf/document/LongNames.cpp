/*
 * Cuts the long names in the content of pages, form XObjects and tiling patterns whose resources
 * hold a name of 127 bytes or more, and later puts the original stream bytes back. cut() walks the
 * object table, and for each such holder cutStream() decodes the stream and runs the
 * cutLongNames() tokenizer over it. Only a stream that actually changed has its raw bytes and
 * filters kept in m_kept before being replaced. restore() and the destructor write the kept bytes
 * back. cut() sets m_ctx and m_doc, which cutStream() and restore() rely on.
 */
#include "platform/pdf/document/LongNames.h"

#include <cstring>

namespace vmk::pdf::detail {

namespace {

constexpr size_t kLongest = 127; // the longest name the engine and the format's readers take

bool isWhite(unsigned char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == 0;
}

bool isDelimiter(unsigned char ch)
{
    // std::strchr also finds the string's terminating zero, so without the ch != 0 test a NUL byte
    // would count as a delimiter.
    return std::strchr("()<>[]{}/%", ch) != nullptr && ch != 0;
}

bool isRegular(unsigned char ch)
{
    return !isWhite(ch) && !isDelimiter(ch);
}

int hexValue(unsigned char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// A name's bytes as read: #xx stands for one byte. Answers the length; the first `room` bytes go to `out`.
size_t decodeName(const unsigned char* s, size_t n, unsigned char* out, size_t room)
{
    size_t length = 0;
    for (size_t i = 0; i < n; ++i) {
        unsigned char ch = s[i];
        // An escape needs two more bytes, and only valid hex digits are read: "#4" at the end, or
        // "#zz", stays a literal '#'.
        if (ch == '#' && i + 2 < n) {
            const int hi = hexValue(s[i + 1]);
            const int lo = hexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                ch = static_cast<unsigned char>(hi * 16 + lo);
                i += 2;
            }
        }
        // Bytes are counted past `room` without being stored, so a result above `room` means the
        // name is too long. A 130-byte name returns 130 against a room of 127.
        if (length < room)
            out[length] = ch;
        ++length;
    }
    return length;
}

void appendName(fz_context* c, fz_buffer* out, const unsigned char* name, size_t length)
{
    fz_append_byte(c, out, '/');
    for (size_t i = 0; i < length; ++i) {
        const unsigned char ch = name[i];
        // Anything outside printable ASCII, and any '#', white-space or delimiter byte, is written
        // as an uppercase #XX escape, so a space becomes "#20".
        if (ch > 32 && ch < 127 && ch != '#' && isRegular(ch))
            fz_append_byte(c, out, ch);
        else {
            static const char hex[] = "0123456789ABCDEF";
            fz_append_byte(c, out, '#');
            fz_append_byte(c, out, hex[ch >> 4]);
            fz_append_byte(c, out, hex[ch & 15]);
        }
    }
}

bool isContentHolder(fz_context* c, pdf_obj* obj, bool stream)
{
    // A page counts as a holder without being a stream. A stream counts only as a Form XObject or
    // a pattern of PatternType 1.
    if (pdf_name_eq(c, pdf_dict_get(c, obj, PDF_NAME(Type)), PDF_NAME(Page)))
        return true;
    return stream
           && (pdf_name_eq(c, pdf_dict_get(c, obj, PDF_NAME(Subtype)), PDF_NAME(Form))
               || pdf_dict_get_int(c, obj, PDF_NAME(PatternType)) == 1);
}

// Whether a resource dictionary names something with a name the engine cut.
bool holdsCutName(fz_context* c, pdf_obj* resources)
{
    static const char* const kinds[] = {"Font", "XObject", "ExtGState", "ColorSpace", "Pattern", "Shading", "Properties"};
    for (const char* kind : kinds) {
        pdf_obj* named = pdf_dict_gets(c, resources, kind);
        const int n = pdf_dict_len(c, named);
        for (int i = 0; i < n; ++i)
            if (std::strlen(pdf_to_name(c, pdf_dict_get_key(c, named, i))) >= kLongest)
                return true;
    }
    return false;
}

} // namespace

bool cutLongNames(fz_context* c, const unsigned char* s, size_t n, fz_buffer* out)
{
    bool cut = false;
    size_t i = 0;
    while (i < n) {
        const unsigned char ch = s[i];
        size_t j = i + 1;
        // Comments, literal strings, hex strings and inline image data are skipped as whole tokens
        // so that a '/' inside them is never taken for a name.
        if (ch == '%') {
            while (j < n && s[j] != '\r' && s[j] != '\n')
                ++j;
        } else if (ch == '(') {
            for (int depth = 1; j < n && depth > 0; ++j) {
                // A backslash skips the byte after it, so an escaped parenthesis does not change
                // the depth. That skip can push j to n + 1, which the next clamp undoes.
                if (s[j] == '\\')
                    ++j;
                else if (s[j] == '(')
                    ++depth;
                else if (s[j] == ')')
                    --depth;
            }
            j = j > n ? n : j;
        } else if (ch == '<' && j < n && s[j] != '<') {
            while (j < n && s[j] != '>')
                ++j;
            j = j < n ? j + 1 : n;
        } else if (ch == '/') {
            while (j < n && isRegular(s[j]))
                ++j;
            unsigned char name[kLongest];
            // Only the first 127 decoded bytes land in `name`; a shorter name falls through and is
            // copied byte for byte.
            if (decodeName(s + i + 1, j - i - 1, name, kLongest) > kLongest) {
                appendName(c, out, name, kLongest);
                cut = true;
                i = j;
                continue;
            }
        } else if (isRegular(ch)) {
            while (j < n && isRegular(s[j]))
                ++j;
            // An inline picture's data runs from one white space after ID to EI standing alone.
            if (j - i == 2 && s[i] == 'I' && s[i + 1] == 'D') {
                // The search starts one byte past ID. It stops at an EI that has white space
                // before it and white space, a delimiter or the end after it. When none is found,
                // the rest of the content is copied as image data.
                size_t k = j + 1;
                while (k + 1 < n && !(isWhite(s[k - 1]) && s[k] == 'E' && s[k + 1] == 'I'
                                      && (k + 2 == n || isWhite(s[k + 2]) || isDelimiter(s[k + 2]))))
                    ++k;
                j = k + 1 < n ? k + 2 : n;
            }
        }
        fz_append_data(c, out, s + i, j - i);
        i = j;
    }
    return cut;
}

LongNames::~LongNames()
{
    restore();
}

void LongNames::cutStream(pdf_obj* stream)
{
    fz_context* c = m_ctx;
    const int num = pdf_to_num(c, stream);
    if (num <= 0)
        return;
    // A stream shared by several pages or forms is cut once; a second pass would keep the already
    // cut bytes as its "original".
    for (const Kept& k : m_kept)
        if (k.num == num)
            return;
    fz_buffer* decoded = nullptr;
    fz_buffer* rewritten = nullptr;
    fz_buffer* raw = nullptr;
    fz_var(decoded);
    fz_var(rewritten);
    fz_var(raw);
    fz_try(c)
    {
        decoded = pdf_load_stream(c, stream);
        unsigned char* data = nullptr;
        const size_t size = fz_buffer_storage(c, decoded, &data);
        // The extra 16 bytes are only a starting capacity; the buffer grows as cutLongNames()
        // appends to it.
        rewritten = fz_new_buffer(c, size + 16);
        if (cutLongNames(c, data, size, rewritten)) {
            raw = pdf_load_raw_stream(c, stream);
            Kept kept;
            kept.num = num;
            kept.raw = raw;
            kept.filter = pdf_keep_obj(c, pdf_dict_get(c, stream, PDF_NAME(Filter)));
            kept.parms = pdf_keep_obj(c, pdf_dict_get(c, stream, PDF_NAME(DecodeParms)));
            m_kept.push_back(kept);
            // The kept entry now owns the raw buffer, so it must not be dropped in fz_always.
            raw = nullptr;
            // The last argument 0 stores the bytes unfiltered, which is why the Filter and
            // DecodeParms are kept for restore().
            pdf_update_stream(c, m_doc, stream, rewritten, 0);
        }
    }
    fz_always(c)
    {
        fz_drop_buffer(c, decoded);
        fz_drop_buffer(c, rewritten);
        fz_drop_buffer(c, raw);
    }
    fz_catch(c) { fz_rethrow(c); }
}

int LongNames::cut(fz_context* c, pdf_document* doc)
{
    m_ctx = c;
    m_doc = doc;
    int count = 0;
    if (!guarded(c, [&] { count = pdf_xref_len(c, doc); }))
        return 0;
    // Object 0 heads the free list and is never a content holder.
    for (int num = 1; num < count; ++num) {
        pdf_obj* obj = nullptr;
        pdf_obj* ref = nullptr;
        guarded(c, [&] {
            pdf_xref_entry* entry = pdf_get_xref_entry(c, doc, num);
            if (!entry || entry->type == 0 || entry->type == 'f')
                return;
            obj = pdf_load_object(c, doc, num);
            const bool stream = pdf_obj_num_is_stream(c, doc, num);
            if (!pdf_is_dict(c, obj) || !isContentHolder(c, obj, stream))
                return;
            // A page may inherit Resources from its page-tree parents; a form or pattern stream
            // carries its own.
            pdf_obj* resources = stream ? pdf_dict_get(c, obj, PDF_NAME(Resources))
                                        : pdf_dict_get_inheritable(c, obj, PDF_NAME(Resources));
            if (!holdsCutName(c, resources))
                return;
            if (stream) {
                // cutStream() needs an indirect object both for its number and for
                // pdf_update_stream().
                ref = pdf_new_indirect(c, doc, num, 0);
                cutStream(ref);
                return;
            }
            pdf_obj* contents = pdf_dict_get(c, obj, PDF_NAME(Contents));
            if (pdf_is_array(c, contents)) {
                for (int i = 0, n = pdf_array_len(c, contents); i < n; ++i)
                    if (pdf_is_stream(c, pdf_array_get(c, contents, i)))
                        cutStream(pdf_array_get(c, contents, i));
            } else if (pdf_is_stream(c, contents)) {
                cutStream(contents);
            }
        });
        // Dropping outside the guard releases the objects even when the guarded step threw.
        pdf_drop_obj(c, ref);
        pdf_drop_obj(c, obj);
    }
    // m_kept is only emptied by restore(), so this counts every stream changed since the last
    // restore().
    return int(m_kept.size());
}

void LongNames::restore()
{
    fz_context* c = m_ctx;
    for (Kept& k : m_kept) {
        pdf_obj* ref = nullptr;
        guarded(c, [&] {
            ref = pdf_new_indirect(c, m_doc, k.num, 0);
            // The 1 marks the kept bytes as still filtered; the kept Filter and DecodeParms are
            // then put back to describe them.
            pdf_update_stream(c, m_doc, ref, k.raw, 1);
            if (k.filter)
                pdf_dict_put(c, ref, PDF_NAME(Filter), k.filter);
            if (k.parms)
                pdf_dict_put(c, ref, PDF_NAME(DecodeParms), k.parms);
        });
        pdf_drop_obj(c, ref);
        fz_drop_buffer(c, k.raw);
        pdf_drop_obj(c, k.filter);
        pdf_drop_obj(c, k.parms);
    }
    // Clearing makes a second restore(), such as the destructor's after an explicit call, do
    // nothing.
    m_kept.clear();
}

} // namespace vmk::pdf::detail

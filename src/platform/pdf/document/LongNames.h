#pragma once

// Names longer than 127 bytes. The engine keeps the first 127 bytes of any name it reads, in objects and
// in content alike, so such a file shows as it should here. A written file, though, gets its dictionaries
// as the engine holds them (the names cut) and its content streams as the file had them (the names whole):
// other readers would then look for a font or a picture under a name its resources no longer hold, and draw
// no text. For one write, the content of the pages and forms whose resources hold a cut name has its long
// names cut the same way, so that resources and content agree and no name goes past what readers take.

#include "platform/pdf/engine/Fz.h"

#include <vector>

namespace vmk::pdf::detail {

class LongNames {
public:
    LongNames() = default;
    LongNames(const LongNames&) = delete;
    LongNames& operator=(const LongNames&) = delete;
    ~LongNames();

    // Cuts the long names of the content streams concerned. Call outside guarded(): every object is
    // looked at under its own guard. Returns how many streams changed.
    int cut(fz_context* c, pdf_document* doc);
    // Gives the streams their own bytes back. Call outside guarded().
    void restore();

private:
    struct Kept {
        int num = 0;
        fz_buffer* raw = nullptr;    // as stored, filters applied
        pdf_obj* filter = nullptr;   // the stream's /Filter and /DecodeParms, or null
        pdf_obj* parms = nullptr;
    };
    void cutStream(pdf_obj* stream);
    fz_context* m_ctx = nullptr;
    pdf_document* m_doc = nullptr;
    std::vector<Kept> m_kept;
};

// `content` with each name longer than 127 bytes (once #xx escapes are read) cut to its first 127 bytes,
// appended to `out`; strings, comments and inline pictures are copied as they are. Returns whether any name
// was cut. Throws MuPDF errors.
bool cutLongNames(fz_context* c, const unsigned char* content, size_t size, fz_buffer* out);

} // namespace vmk::pdf::detail

/*
 * Builds small PDF files in memory for tests. Objects live in a map from number to body text.
 * add() and reserve() hand out rising numbers from one shared counter, while set() fills or
 * replaces any number and moves the counter past it. write() lays the map out in number order,
 * noting each object's byte offset for a text cross-reference table and trailer.
 * pdfWithADamagedObject assembles its file by hand instead, using an object stream and a binary
 * cross-reference stream in place of that table.
 */
#include "support/PdfBuilder.h"

#include <algorithm>

namespace vmk::test {

PdfBuilder::PdfBuilder(const QList<QByteArray>& objects)
{
    for (const QByteArray& body : objects)
        add(body);
}

int PdfBuilder::add(const QByteArray& body)
{
    const int num = reserve();
    m_objects.insert(num, body);
    return num;
}

int PdfBuilder::addStream(const QByteArray& dict, const QByteArray& data)
{
    return add(pdfStream(dict, data));
}

// Post-increment hands out the current counter and advances it, so the first number is 1; a number
// reserved but never given a body comes out of write() as a free entry.
int PdfBuilder::reserve()
{
    return m_next++;
}

void PdfBuilder::set(int num, const QByteArray& body)
{
    m_objects.insert(num, body);
    // Keeps later add() or reserve() calls from reusing num: with the counter at 3, set(7, …)
    // makes the next number 8, while set(2, …) leaves it at 3.
    m_next = std::max(m_next, num + 1);
}

void PdfBuilder::setStream(int num, const QByteArray& dict, const QByteArray& data)
{
    set(num, pdfStream(dict, data));
}

int PdfBuilder::nextNumber() const
{
    return m_next;
}

QByteArray PdfBuilder::write(int root, const QByteArray& trailerExtra) const
{
    // The second line's high bytes tell tools the file is binary.
    QByteArray out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    // The table and /Size cover 0..m_next-1: with bodies for 1, 2 and 4 and the counter at 5,
    // /Size is 5 and entry 3 is free.
    const int size = m_next;
    QList<qsizetype> offsets(size, -1);
    // QMap iterates in ascending key order, which lays the objects out by number while recording
    // where each one starts.
    for (auto it = m_objects.begin(); it != m_objects.end(); ++it) {
        offsets[it.key()] = out.size();
        out += QByteArray::number(it.key()) + " 0 obj\n" + it.value() + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(size) + "\n0000000000 65535 f \n";
    // Each entry is 20 bytes, so an object at offset 15 gets "0000000015 00000 n \n"; numbers
    // still at -1 get a free entry.
    for (int num = 1; num < size; ++num)
        out += offsets[num] < 0 ? QByteArray("0000000000 65535 f \n")
                                : QByteArray::number(offsets[num]).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(size) + " /Root " + ref(root);
    if (!trailerExtra.isEmpty())
        out += ' ' + trailerExtra;
    return out + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
}

QByteArray ref(int num)
{
    return QByteArray::number(num) + " 0 R";
}

// With an empty dictionary and data "abc" this gives "<< /Length 3 >>\nstream\nabc\nendstream";
// the newline before endstream is not counted in /Length.
QByteArray pdfStream(const QByteArray& dict, const QByteArray& data)
{
    QByteArray head = "<< ";
    if (!dict.isEmpty())
        head += dict + ' ';
    return head + "/Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

QByteArray winAnsiLiteral(const QString& text)
{
    QByteArray out = "(";
    for (QChar c : text) {
        const char byte = c.unicode() == 0x20AC ? char(0x80) : char(c.toLatin1());
        // Escaping these keeps the parentheses balanced: "a(b" becomes "(a\(b)".
        if (byte == '(' || byte == ')' || byte == '\\')
            out += '\\';
        out += byte;
    }
    return out + ")";
}

QByteArray assemblePdf(const QList<QByteArray>& objects, int root, const QByteArray& trailerExtra)
{
    return PdfBuilder(objects).write(root, trailerExtra);
}

QByteArray pdfWithADamagedObject()
{
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << "
                            "/Helvetica << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>";
    const QList<QByteArray> plain{"<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R >>",
                                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page, pdfStream({}, "BT /Helvetica 24 Tf 72 700 Td (Still here) Tj ET")};
    const QList<QByteArray> packed{"<< /Title (Kept title) /Author (Someone) >>",
                                   "<< /Type /Outlines /First 9 0 R /Count 1 /Bad ]"};
    QByteArray header, body;
    // Offsets count from the first packed object, so the header is "6 0 7 44 " (the first body is
    // 43 bytes plus its newline), and its 9 bytes become /First.
    for (int i = 0; i < packed.size(); ++i) {
        header += QByteArray::number(6 + i) + " " + QByteArray::number(body.size()) + " ";
        body += packed[i] + "\n";
    }
    QByteArray pdf = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < plain.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + plain[i] + "\nendobj\n";
    }
    offsets.append(pdf.size());
    pdf += "5 0 obj\n" + pdfStream("/Type /ObjStm /N 2 /First " + QByteArray::number(header.size()), header + body)
           + "\nendobj\n";
    const qsizetype xrefOffset = pdf.size();
    QByteArray table;
    // Six bytes per entry, matching /W [1 4 1]: a type byte, a four-byte big-endian field, and one
    // byte for the second field.
    auto entry = [&table](int type, quint32 field, int second) {
        table += char(type);
        for (int shift = 24; shift >= 0; shift -= 8)
            table += char((field >> shift) & 0xff);
        table += char(second);
    };
    entry(0, 0, 0);
    for (qsizetype offset : offsets)
        entry(1, quint32(offset), 0);
    // Type 2 entries place objects 6 and 7 in object stream 5 at indices 0 and 1.
    entry(2, 5, 0);
    entry(2, 5, 1);
    // Entry 8 points at the cross-reference stream itself, which /Size 9 needs so that numbers
    // 0..8 all have entries.
    entry(1, quint32(xrefOffset), 0);
    pdf += "8 0 obj\n" + pdfStream("/Type /XRef /Size 9 /W [1 4 1] /Root 1 0 R /Info 6 0 R", table) + "\nendobj\n";
    return pdf + "startxref\n" + QByteArray::number(xrefOffset) + "\n%%EOF\n";
}

} // namespace vmk::test

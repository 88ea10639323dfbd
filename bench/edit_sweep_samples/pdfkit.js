// The edit sweep's sample pages through PDFKit: standard fonts, justified text, a drawn table.
const PDFDocument = require('pdfkit');
const fs = require('fs');
const pages = JSON.parse(fs.readFileSync(process.argv[2]));
const doc = new PDFDocument({ size: 'A4', margin: 72, autoFirstPage: false });
doc.pipe(fs.createWriteStream(process.argv[3]));
for (const p of pages) {
  doc.addPage();
  doc.font('Helvetica-Bold').fontSize(16).text(p.title, { align: 'center' });
  doc.font('Times-Roman').fontSize(11).text(p.date, { align: 'right' }).moveDown();
  for (const para of p.paras) doc.text(para, { align: 'justify' }).moveDown(0.5);
  if (p.table) {
    let y = doc.y + 6;
    for (const row of p.table) {
      [[72, 150], [222, 80], [302, 150]].forEach(([x, w], i) => {
        doc.rect(x, y, w, 17).stroke();
        doc.text(row[i], x + 4, y + 4, { width: w - 8, align: i === 1 ? 'right' : 'left', lineBreak: false });
      });
      y += 17;
    }
  }
}
doc.end();

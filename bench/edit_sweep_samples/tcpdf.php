<?php
// The edit sweep's sample pages through TCPDF's HTML writer: an embedded TrueType subset, a table.
require_once('/usr/share/php/tcpdf/tcpdf.php');
$pages = json_decode(file_get_contents($argv[1]), true);
$pdf = new TCPDF('P', 'pt', 'A4', true, 'UTF-8', false);
$pdf->setPrintHeader(false);
$pdf->setPrintFooter(false);
$pdf->SetMargins(72, 72, 72);
$pdf->SetFont('dejavuserif', '', 11);
foreach ($pages as $p) {
    $pdf->AddPage();
    $html = '<h1 style="text-align:center;font-size:16pt">' . $p['title'] . '</h1>'
          . '<p style="text-align:right">' . $p['date'] . '</p>';
    foreach ($p['paras'] as $para)
        $html .= '<p style="text-align:justify">' . $para . '</p>';
    if ($p['table']) {
        $html .= '<table border="1" cellpadding="3">';
        foreach ($p['table'] as $row)
            $html .= '<tr><td>' . $row[0] . '</td><td align="right">' . $row[1] . '</td><td>' . $row[2] . '</td></tr>';
        $html .= '</table>';
    }
    $pdf->writeHTML($html, true, false, true, false, '');
}
$pdf->Output($argv[2], 'F');

#!/usr/bin/env python3
"""Writes the fuzzing seeds of the .xlsx reader: tiny workbooks with their parts stored, not
deflated, so that mutations of the XML still reach the XML parser. Run from this folder."""

import zipfile

MAIN = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
PKG = 'http://schemas.openxmlformats.org/package/2006/relationships'


def rels(items, prefix=''):
    p = prefix + ':' if prefix else ''
    ns = ' xmlns' + (':' + prefix if prefix else '') + '="' + PKG + '"'
    body = ''.join(f'<{p}Relationship Id="{i}" Type="{REL}/{t}" Target="{target}"/>' for i, t, target in items)
    return f'<{p}Relationships{ns}>{body}</{p}Relationships>'


def write(name, parts):
    with zipfile.ZipFile(name, 'w', zipfile.ZIP_STORED) as archive:
        for part, content in parts.items():
            info = zipfile.ZipInfo(part, date_time=(1980, 1, 1, 0, 0, 0))
            archive.writestr(info, content.encode('utf-8'))


write('seed_types.xlsx', {
    '_rels/.rels': rels([('rId1', 'officeDocument', 'xl/workbook.xml')]),
    'xl/workbook.xml': f'<workbook xmlns="{MAIN}" xmlns:r="{REL}"><workbookPr/><bookViews><workbookView activeTab="0"/>'
                       '</bookViews><sheets><sheet name="台帳" sheetId="1" r:id="rId1"/>'
                       '<sheet name="Hidden" sheetId="2" state="hidden" r:id="rId4"/></sheets></workbook>',
    'xl/_rels/workbook.xml.rels': rels([('rId1', 'worksheet', 'worksheets/sheet1.xml'),
                                        ('rId4', 'worksheet', '/xl/worksheets/sheet2.xml'),
                                        ('rId2', 'sharedStrings', 'sharedStrings.xml'),
                                        ('rId3', 'styles', 'styles.xml')]),
    'xl/sharedStrings.xml': f'<sst xmlns="{MAIN}" count="3" uniqueCount="3"><si><t>機器番号</t>'
                            '<rPh sb="0" eb="2"><t>キキ</t></rPh><phoneticPr fontId="1"/></si>'
                            '<si><r><t>PC-</t></r><r><rPr><b/></rPr><t xml:space="preserve">0001 </t></r></si>'
                            '<si><t>_x005F_x0041_ _x0009_</t></si></sst>',
    'xl/styles.xml': f'<styleSheet xmlns="{MAIN}"><numFmts count="2"><numFmt numFmtId="164" formatCode="yyyy/mm/dd"/>'
                     '<numFmt numFmtId="165" formatCode="[Red]0.00;&quot;neg&quot;"/></numFmts>'
                     '<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/>'
                     '</cellXfs></styleSheet>',
    'xl/worksheets/sheet1.xml': f'<worksheet xmlns="{MAIN}"><dimension ref="A1:F4"/><sheetData>'
                                '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>2</v></c></row>'
                                '<row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2" s="1"><v>45383</v></c>'
                                '<c r="C2" t="d"><v>2024-04-01T09:30:00</v></c><c r="D2" t="b"><v>1</v></c>'
                                '<c r="E2" t="e"><v>#N/A</v></c><c r="F2" t="str"><f>"a"</f><v>a</v></c></row>'
                                '<row><c t="inlineStr"><is><t>PC-0002</t></is></c><c s="3"><v>-1.5E+2</v></c>'
                                '<c s="2"/><c><f>NOW()</f></c></row></sheetData></worksheet>',
    'xl/worksheets/sheet2.xml': f'<worksheet xmlns="{MAIN}"><sheetData/></worksheet>',
})

write('seed_prefixed.xlsx', {
    '_rels/.rels': rels([('rId1', 'officeDocument', '/book/wb.xml')], 'p'),
    'book/wb.xml': f'<x:workbook xmlns:x="{MAIN}" xmlns:r="{REL}"><x:workbookPr date1904="1"/><x:bookViews>'
                   '<x:workbookView activeTab="1"/></x:bookViews><x:sheets><x:sheet name="A" sheetId="1" r:id="rId1"/>'
                   '<x:sheet name="B" sheetId="2" r:id="rId2"/></x:sheets></x:workbook>',
    'book/_rels/wb.xml.rels': rels([('rId1', 'worksheet', 'a.xml'), ('rId2', 'worksheet', '../sheets/b.xml')], 'p'),
    'book/a.xml': f'<x:worksheet xmlns:x="{MAIN}"><x:sheetData/></x:worksheet>',
    'sheets/b.xml': f'<x:worksheet xmlns:x="{MAIN}"><x:sheetData><x:row x:r="3"><x:c x:r="B3" x:t="inlineStr">'
                    '<x:is><x:r><x:t>ID</x:t></x:r></x:is></x:c><x:c x:t="d"><x:v>1904-01-02</x:v></x:c></x:row>'
                    '</x:sheetData></x:worksheet>',
})

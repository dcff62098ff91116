# Makes the workbooks of this folder as a spreadsheet program writes them:
# openpyxl (styles.xml with numFmts and cellXfs, dates as numbers in a date
# style, merged title rows), then the text moved to the shared strings part as
# Excel and WPS keep it. With a folder of the program's own templates (as the
# "下载模板" button writes them) as its argument it also fills those in.
#   /usr/bin/python3 make_workbooks.py [templates-folder]
import datetime as dt
import glob
import sys
import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904

HEAD = ["序号", "执法证编号", "单位名称", "姓名", "性别", "编制性质", "职务", "单位电话",
        "执法类别", "执法类别1", "执法类型", "有效期限", "组长"]

def inspectors():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "执法人员"
    ws["A1"] = "2024年度执法人员名单"
    ws.merge_cells("A1:M1")
    ws.append(HEAD)
    rows = [
        (1, "44010001", "甲局", "张一", "男", 13800000001, dt.date(2030, 12, 31), "yyyy/m/d", "是"),
        (2, "44010002", "甲局", "李二", "女", 13800000002, dt.date(2024, 6, 30), 'yyyy"年"m"月"d"日"', "√"),
        (3, "44010003", "乙局", "王三", "男", "020-1", "长期", None, " y "),
        (4, "44010004", "乙局", "赵四", "男", "020-2", dt.date(2026, 1, 5), "mm-dd-yy", "否"),
        (5, "44010005", "乙局", "孙五", "女", "020-3", dt.datetime(2027, 3, 1, 9, 30), "yyyy-mm-dd hh:mm", "组长"),
        (6, None, "丙局", None, None, None, None, None, None),
        (7, "44010007", "丙局", "周七", "男", "020-4", "2029-09-09", None, True),
    ]
    for seq, num, dept, name, gender, phone, validity, fmt, leader in rows:
        ws.append([seq, num, dept, name, gender, "行政编制", "科员", phone, "市场监管", None, "行政执法",
                   validity, leader])
        if fmt:
            ws.cell(row=ws.max_row, column=12).number_format = fmt
    wb.save("inspectors_title_dates_leaders.xlsx")

def inspectors_1904():
    wb = openpyxl.Workbook()
    wb.epoch = CALENDAR_MAC_1904
    ws = wb.active
    ws.append(["姓名", "执法证件编号", "有效期"])
    ws.append(["张一", "44010001", dt.date(2030, 12, 31)])
    ws.cell(row=2, column=3).number_format = "yyyy-mm-dd"
    ws.append(["李二", "44010002", dt.date(1904, 1, 1)])
    ws.cell(row=3, column=3).number_format = "yyyy-mm-dd"
    wb.save("inspectors_1904.xlsx")

def merchants():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "市场主体"
    ws["A1"] = "市场主体名录"
    ws.merge_cells("A1:G1")
    ws.append(["序号", "所属地区", "统一社会信用代码", "企业名称", "法人姓名", "具体地址", "联系电话"])
    ws.append([1, "东区", "91440101MA5C000001", "甲贸易有限公司", "陈一", "东路1号", 13900000001])
    ws.append([2, "西区", "91440101MA5C000002", "乙商行", "陈二", "西路2号", "020-2"])
    ws.append([3, "西区", "91440101MA5C000003", None, "陈三", "西路3号", None])
    wb.save("merchants_title_page_labels.xlsx")

inspectors()
inspectors_1904()
merchants()

# openpyxl writes text as inline strings; Excel and WPS keep it in the shared
# strings part. Move it there, as they do.
import re
import zipfile

def to_shared_strings(path):
    with zipfile.ZipFile(path) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    strings, index = [], {}
    def repl(m):
        attrs, text = m.group(1) + m.group(2), m.group(3)
        if text not in index:
            index[text] = len(strings)
            strings.append(text)
        return '<c%s t="s"><v>%d</v></c>' % (attrs, index[text])
    for name in list(parts):
        if name.startswith("xl/worksheets/sheet"):
            xml = parts[name].decode()
            xml = re.sub(r'<c([^>]*?) t="inlineStr"([^>]*)><is><t[^>]*>(.*?)</t></is></c>', repl, xml)
            parts[name] = xml.encode()
    sst = ('<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" uniqueCount="%d">'
           % (len(strings), len(strings)) + "".join('<si><t xml:space="preserve">%s</t></si>' % s for s in strings) + "</sst>")
    parts["xl/sharedStrings.xml"] = sst.encode()
    ct = parts["[Content_Types].xml"].decode()
    ct = ct.replace("</Types>", '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
    parts["[Content_Types].xml"] = ct.encode()
    rels = parts["xl/_rels/workbook.xml.rels"].decode()
    rels = rels.replace("</Relationships>", '<Relationship Id="rIdSst" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>')
    parts["xl/_rels/workbook.xml.rels"] = rels.encode()
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for n, b in parts.items():
            z.writestr(n, b)

WRITTEN = ["inspectors_title_dates_leaders.xlsx", "inspectors_1904.xlsx", "merchants_title_page_labels.xlsx"]
for f in WRITTEN:
    to_shared_strings(f)


def fill_templates(templates):
    ins = openpyxl.load_workbook(glob.glob(templates + "/执法人员模板_*.xlsx")[0])
    ws = ins.worksheets[0]
    for row, fmt in [
        ([1, "44010101", "某局", "钱一", "男", "行政编制", "科员", "020-1", "市场监管", None, "行政执法", dt.date(2031, 5, 20), "是"], "yyyy/m/d"),
        ([2, "44010102", "某局", "钱二", "女", "行政编制", "科员", "020-2", "市场监管", None, "行政执法", dt.date(2022, 1, 1), "否"], 'yyyy"年"m"月"d"日"'),
        ([3, "44010103", "某局", "钱三", "男", "行政编制", "科员", "020-3", "市场监管", None, "行政执法", "长期", None], None),
    ]:
        ws.append(row)
        if fmt:
            ws.cell(row=ws.max_row, column=12).number_format = fmt
    ins.save("inspector_template_filled.xlsx")

    mc = openpyxl.load_workbook(glob.glob(templates + "/市场主体模板_*.xlsx")[0])
    ws = mc.worksheets[0]
    ws.append([1, "东区", "91440101MA5C100001", "丁贸易有限公司", "赵一", "东路9号", 13700000001])
    ws.append([2, "西区", "91440101MA5C100002", "戊商行", "赵二", "西路9号", "020-9"])
    mc.save("merchant_template_filled.xlsx")
    for f in ["inspector_template_filled.xlsx", "merchant_template_filled.xlsx"]:
        to_shared_strings(f)


if len(sys.argv) > 1:
    fill_templates(sys.argv[1])

#!/usr/bin/python3
"""Reference for the register export: openpyxl in write-only mode writes the
live merchants of a core.dll with the same header and text cells.
    write_openpyxl.py CORE_DLL OUT_XLSX"""
import sqlite3
import sys

from openpyxl import Workbook


def main():
    db = sqlite3.connect(sys.argv[1])
    wb = Workbook(write_only=True)
    ws = wb.create_sheet("市场主体")
    ws.append(["序号", "所属地区", "组织机构代码", "名称", "法人", "地址", "电话"])
    rows = db.execute(
        "SELECT seq, area, number, name, legal_person, address, phone FROM merchants "
        "WHERE deleted_at IS NULL ORDER BY id")
    for r in rows:
        ws.append([v or None for v in r])
    wb.save(sys.argv[2])


if __name__ == "__main__":
    main()

import { test } from 'node:test'
import assert from 'node:assert/strict'
import { importDetail } from '../src/views/registers/import_detail.js'

test('importDetail reads the counts and notes of an import answer', () => {
  const cases = [
    // [data, detail]
    [{ Added: 3, Replaced: 297, Skipped: 0, Notes: [] }, { counts: '新增3条，替换297条', notes: [] }],
    [{ Added: 0, Replaced: 0, Skipped: 2, Notes: ['第2行：姓名为空，未导入', '第3行：姓名为空，未导入'] },
      { counts: '新增0条，替换0条，跳过2行', notes: ['第2行：姓名为空，未导入', '第3行：姓名为空，未导入'] }],
    // members missing or of another type count as nothing
    [{ Notes: 'x' }, { counts: '新增0条，替换0条', notes: [] }],
    // an answer without detail (an older service, a refused upload)
    [null, null],
    [undefined, null],
    [7, null],
    [[1, 2], null]
  ]
  for (const [data, want] of cases) {
    assert.deepEqual(importDetail(data), want, JSON.stringify(data))
  }
})

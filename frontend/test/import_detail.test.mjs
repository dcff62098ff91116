import { test } from 'node:test'
import assert from 'node:assert/strict'
import { importDetail } from '../src/views/registers/import_detail.js'

test('importDetail reads the counts and notes of an import answer', () => {
  const cases = [
    // [data, detail]
    [{ Added: 3, Replaced: 297, Skipped: 0, Notes: [] }, { counts: '新增3条，替换297条', notes: [], missing: null }],
    [{ Added: 0, Replaced: 0, Skipped: 2, Notes: ['第2行：姓名为空，未导入', '第3行：姓名为空，未导入'] },
      { counts: '新增0条，替换0条，跳过2行', notes: ['第2行：姓名为空，未导入', '第3行：姓名为空，未导入'], missing: null }],
    // members missing or of another type count as nothing
    [{ Notes: 'x' }, { counts: '新增0条，替换0条', notes: [], missing: null }],
    // records matched by their code: updated (with the fields changed) and
    // unchanged; Replaced only sums what the service matched, never shown
    [{ Added: 2, Replaced: 0, Updated: 5, FieldsChanged: 7, Unchanged: 90, Skipped: 1, Notes: ['第9行：名称为空，未导入'] },
      { counts: '新增2条，更新5条（7项改动），未变90条，跳过1行', notes: ['第9行：名称为空，未导入'], missing: null }],
    [{ Added: 0, Replaced: 4, Updated: 0, FieldsChanged: 0, Unchanged: 3 },
      { counts: '新增0条，更新0条，未变3条', notes: [], missing: null }],
    // an update whose change count is not given
    [{ Added: 1, Updated: 2, Unchanged: 0 }, { counts: '新增1条，更新2条，未变0条', notes: [], missing: null }],
    // live records the file did not hold, with the list of those it names
    [{ Added: 0, Updated: 0, Unchanged: 1, Missing: 2, MissingList: [{ ID: 7, Name: '甲店', Number: '91A' }, { ID: 9, Name: '乙店', Number: '' }] },
      { counts: '新增0条，更新0条，未变1条', notes: [], missing: { count: 2, list: [{ ID: 7, Name: '甲店', Number: '91A' }, { ID: 9, Name: '乙店', Number: '' }] } }],
    // more missing than listed (the list stops at 1000); entries without an id left out
    [{ Updated: 0, Missing: 1500, MissingList: [{ ID: 3, Name: '丙', Number: 5 }, { Name: '无号' }, null, 'x'] },
      { counts: '新增0条，更新0条', notes: [], missing: { count: 1500, list: [{ ID: 3, Name: '丙', Number: '5' }] } }],
    // a count of none, or a list without the count, shows nothing missing
    [{ Updated: 0, Missing: 0, MissingList: [{ ID: 3, Name: '丙', Number: '5' }] }, { counts: '新增0条，更新0条', notes: [], missing: null }],
    [{ Updated: 0, MissingList: [{ ID: 3, Name: '丙', Number: '5' }] }, { counts: '新增0条，更新0条', notes: [], missing: null }],
    // a count without its list
    [{ Updated: 0, Missing: 4 }, { counts: '新增0条，更新0条', notes: [], missing: { count: 4, list: [] } }],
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

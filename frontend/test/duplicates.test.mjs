import { test } from 'node:test'
import assert from 'node:assert/strict'
import { duplicateGroups, newestId, mergeParams } from '../src/views/registers/duplicates.js'

const rec = (ID, extra) => Object.assign({ ID, Name: '甲店', Number: '91A', CreatedAt: '2026-01-02T03:04:05Z', AssignCount: 0 }, extra)

test('duplicateGroups keeps the groups of two records or more, fields as texts', () => {
  const cases = [
    // [data, groups]
    [[{ Key: '91A', Records: [rec(3), rec(8, { AssignCount: 2 })] }],
      [{ Key: '91A', Records: [rec(3), rec(8, { AssignCount: 2 })] }]],
    // a group left with one record (the others without an id) is no duplicate
    [[{ Key: '91A', Records: [rec(3), { Name: 'x' }, null] }], []],
    // missing fields read as empty, a draw count of another type as 0
    [[{ Key: 5, Records: [{ ID: 1 }, { ID: 2, Name: null, Number: 5, AssignCount: '4' }] }],
      [{ Key: '5', Records: [
        { ID: 1, Name: '', Number: '', CreatedAt: '', AssignCount: 0 },
        { ID: 2, Name: '', Number: '5', CreatedAt: '', AssignCount: 0 }] }]],
    // groups without records, and answers that hold no list
    [[{ Key: '91A' }, null, 'x'], []],
    [null, []],
    [undefined, []],
    [{ Key: '91A', Records: [rec(1), rec(2)] }, []]
  ]
  for (const [data, want] of cases) {
    assert.deepEqual(duplicateGroups(data), want, JSON.stringify(data))
  }
})

test('a merge keeps the newest record unless another is picked, and names the others', () => {
  const group = { Key: '91A', Records: [rec(12), rec(40), rec(7)] }
  assert.equal(newestId(group), 40)
  const cases = [
    // [register, keep, parameters]
    ['mc', 40, { register: 'mc', keep: 40, ids: '12,7' }],
    ['ins', 7, { register: 'ins', keep: 7, ids: '12,40' }],
    // a record not in the group is no choice
    ['mc', 99, null]
  ]
  for (const [register, keep, want] of cases) {
    assert.deepEqual(mergeParams(register, group, keep), want, register + ' ' + keep)
  }
})

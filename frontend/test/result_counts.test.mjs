// The 检查结果 page's due line, counts by kind and draw labels; the days of
// the date pickers.
import test from 'node:test'
import assert from 'node:assert/strict'
import { dueParts, kindCounts, drawLabel } from '../src/views/results/result_counts.js'
import { formatDate } from '../src/utils/date.js'
import { dayText, dayOf } from '../src/utils/day.js'

test('dueParts: each count with the filter its link sets', () => {
  assert.deepEqual(dueParts({ Pending: 3, DueSoon: 1, Overdue: 0 }).map((p) => p.status + ':' + p.text), [
    '待检查:待录入 3 户', '即将到期:1 户 5 个工作日内到期', '逾期:已逾期 0 户'
  ])
  assert.equal(dueParts(null)[0].text, '待录入 0 户')
})

test('kindCounts: in the kinds order, other kinds after, rows without a result last', () => {
  const rows = [{ Kind: 'B' }, { Kind: '' }, { Kind: 'A' }, { Kind: 'B' }, { Kind: 'Z' }]
  assert.deepEqual(kindCounts(rows, ['A', 'B', 'C']), [
    { kind: 'A', count: 1 }, { kind: 'B', count: 2 }, { kind: 'Z', count: 1 }, { kind: '未录入', count: 1 }
  ])
  assert.deepEqual(kindCounts([], ['A']), [])
})

test('drawLabel: the draw by time and task with its open counts', () => {
  const d = { DrawTime: '2026-03-05T09:30:00+08:00', Name: '第一批', Total: 10, Pending: 4, Overdue: 0, Published: 6 }
  assert.match(drawLabel(d, formatDate), /^2026-03-0\d \d\d:30 第一批（共 10 户，待录入 4，已公示 6）$/)
})

test('dayText and dayOf: local days both ways', () => {
  const cases = [
    // [text, round trip]
    ['2026-03-05', '2026-03-05'],
    ['2026-12-31', '2026-12-31'],
    ['', ''],
    ['2026/3/5', ''] // not the service's form
  ]
  for (const [text, want] of cases) assert.equal(dayText(dayOf(text)), want, text)
  assert.equal(dayOf('2026-03-05').getDate(), 5) // local, not UTC midnight
  assert.equal(dayText(null), '')
})

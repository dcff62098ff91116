// formatDate: the patterns the pages use and the run-length rules.
import test from 'node:test'
import assert from 'node:assert/strict'
import { formatDate, instantText } from '../src/utils/date.js'

test('formatDate patterns', () => {
  const d = new Date(2019, 2, 5, 9, 7, 33) // 5 March 2019 09:07:33 local
  const cases = [
    ['yyyy-MM-dd hh:mm', '2019-03-05 09:07'],       // draw and print dialogs
    ['yyyy-MM-dd hh:mm:ss', '2019-03-05 09:07:33'], // history table
    ['yy/M/d h:m:s', '19/3/5 9:7:33'],              // short runs: no padding
    ['yyyyy', '2019'],                              // longer year run: whole year
    ['hh:mm yyyy', '09:07 2019'],                   // order in the pattern is free
    ['no tokens here?', 'no tokens here?'.replace('h', '9').replace('s', '33')]
  ]
  for (const [fmt, want] of cases) assert.equal(formatDate(d, fmt), want, fmt)
})

test('formatDate two-digit values are not padded further', () => {
  assert.equal(formatDate(new Date(2020, 11, 31, 23, 59, 58), 'yyyy-MM-dd hh:mm:ss'), '2020-12-31 23:59:58')
})

test('formatDate invalid date writes NaN everywhere', () => {
  assert.equal(formatDate(new Date('not a date'), 'yyyy-MM-dd hh:mm:ss'), 'NaN-NaN-NaN NaN:NaN:NaN')
  assert.equal(formatDate(new Date(NaN), 'yy M'), 'NaN NaN')
})

test('instantText shows a UTC instant in local time and leaves other texts alone', () => {
  const local = (ms) => formatDate(new Date(ms), 'yyyy-MM-dd hh:mm:ss')
  const cases = [
    ['2026-12-18T07:17:57.625293815Z', local(Date.UTC(2026, 11, 18, 7, 17, 57))], // nine digits, as stored
    ['2026-12-31T23:59:59Z', local(Date.UTC(2026, 11, 31, 23, 59, 59))],          // no fraction; a year end
    ['2026-12-18T15:17:57+08:00', local(Date.UTC(2026, 11, 18, 7, 17, 57))],      // an offset east
    ['2026-12-17T23:17:57-08:00', local(Date.UTC(2026, 11, 18, 7, 17, 57))],      // and west
    ['2026-12-18 15:17:57', '2026-12-18 15:17:57'],                                // not an instant
    ['', '']
  ]
  for (const [text, want] of cases) assert.equal(instantText(text), want, text)
  assert.equal(instantText(undefined), '')
})

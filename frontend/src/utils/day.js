// Calendar days as the service writes them ("2026-03-05") and as the date
// pickers hold them (a Date at local midnight).
import { formatDate } from './date.js'

// "yyyy-MM-dd" of a picked date; '' for none.
export function dayText(date) {
  if (!(date instanceof Date) || isNaN(date.getTime())) return ''
  return formatDate(date, 'yyyy-MM-dd')
}

// The local date of "yyyy-MM-dd" (not new Date(text), which reads it as UTC);
// null for anything else.
export function dayOf(text) {
  var m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text || '')
  if (!m) return null
  return new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]))
}

// The detail of an import's answer as the register page shows it under the
// message: a line of counts and the notes on single rows. Pure, so that it
// can be tested without a browser.

function count(v) {
  return typeof v === 'number' && isFinite(v) ? v : 0
}

// data: the answer's data, { Added, Replaced, Skipped, Notes }. Gives
// { counts, notes }, or null when the answer carries no detail.
export function importDetail(data) {
  if (!data || typeof data !== 'object' || Array.isArray(data)) return null
  const parts = ['新增' + count(data.Added) + '条', '替换' + count(data.Replaced) + '条']
  if (count(data.Skipped) > 0) parts.push('跳过' + count(data.Skipped) + '行')
  const notes = Array.isArray(data.Notes) ? data.Notes.map(String) : []
  return { counts: parts.join('，'), notes: notes }
}

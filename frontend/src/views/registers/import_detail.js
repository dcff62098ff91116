// The detail of an import's answer as the register page shows it under the
// message: a line of counts, the notes on single rows, and the live records
// the file did not hold. Pure, so that it can be tested without a browser.

function isCount(v) {
  return typeof v === 'number' && isFinite(v)
}

function count(v) {
  return isCount(v) ? v : 0
}

// The entries of MissingList the page can act on: those with an id.
function missingList(list) {
  if (!Array.isArray(list)) return []
  return list.filter(function (r) {
    return r !== null && typeof r === 'object' && isCount(r.ID) && r.ID > 0
  }).map(function (r) {
    return { ID: r.ID, Name: r.Name === undefined || r.Name === null ? '' : String(r.Name), Number: r.Number === undefined || r.Number === null ? '' : String(r.Number) }
  })
}

// data: the answer's data: { Added, Replaced, Skipped, Notes } and, from a
// service that matches records by their code, { Updated, FieldsChanged,
// Unchanged, Missing, MissingList }; a member left out is taken as absent
// (an older service). Gives { counts, notes, missing }, missing being
// { count, list: [{ ID, Name, Number }] } when the register holds live
// records the file did not (null otherwise), or null when the answer carries
// no detail.
export function importDetail(data) {
  if (!data || typeof data !== 'object' || Array.isArray(data)) return null
  const parts = ['新增' + count(data.Added) + '条']
  const matched = isCount(data.Updated)
  if (matched) {
    const fields = count(data.FieldsChanged)
    parts.push('更新' + data.Updated + '条' + (data.Updated > 0 && fields > 0 ? '（' + fields + '项改动）' : ''))
  }
  if (isCount(data.Unchanged)) parts.push('未变' + data.Unchanged + '条')
  // Replacing is what an older service did with every record it knew; a
  // newer one updates them, and its Replaced only sums the counts above.
  if (!matched) parts.push('替换' + count(data.Replaced) + '条')
  if (count(data.Skipped) > 0) parts.push('跳过' + count(data.Skipped) + '行')
  const notes = Array.isArray(data.Notes) ? data.Notes.map(String) : []
  const missing = count(data.Missing) > 0 ? { count: data.Missing, list: missingList(data.MissingList) } : null
  return { counts: parts.join('，'), notes: notes, missing: missing }
}

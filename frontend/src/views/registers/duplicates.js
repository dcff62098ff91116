// The register page's 重复记录: the groups of live records that share a code,
// as "/duplicates" answers them, and the request that merges one group into
// the record kept. Pure, so that it can be tested without a browser.

function isId(v) {
  return typeof v === 'number' && isFinite(v) && v > 0
}

function text(v) {
  return v === undefined || v === null ? '' : String(v)
}

// data: the answer's data, [{ Key, Records: [{ ID, Name, Number, CreatedAt,
// AssignCount }] }]. Gives the groups that still hold two records or more
// (records without an id left out), each record's fields as texts and its
// draw count as a number; [] for anything else.
export function duplicateGroups(data) {
  if (!Array.isArray(data)) return []
  const groups = []
  data.forEach(function (g) {
    if (!g || typeof g !== 'object' || !Array.isArray(g.Records)) return
    const records = g.Records.filter(function (r) {
      return r && typeof r === 'object' && isId(r.ID)
    }).map(function (r) {
      return {
        ID: r.ID,
        Name: text(r.Name),
        Number: text(r.Number),
        CreatedAt: text(r.CreatedAt),
        AssignCount: typeof r.AssignCount === 'number' && isFinite(r.AssignCount) ? r.AssignCount : 0
      }
    })
    if (records.length > 1) groups.push({ Key: text(g.Key), Records: records })
  })
  return groups
}

// The record a merge keeps unless the user picks another: the newest, i.e.
// the one with the highest id.
export function newestId(group) {
  let best = 0
  group.Records.forEach(function (r) {
    if (r.ID > best) best = r.ID
  })
  return best
}

// The parameters of "/mergeDuplicates" that keep `keep` of `group` and merge
// the others of the register `register` ("mc" or "ins") into it; null when
// `keep` is not one of the group's records.
export function mergeParams(register, group, keep) {
  const others = group.Records.filter(function (r) {
    return r.ID !== keep
  }).map(function (r) {
    return r.ID
  })
  if (others.length === group.Records.length || others.length === 0) return null
  return { register: register, keep: keep, ids: others.join(',') }
}

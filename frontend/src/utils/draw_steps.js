// Helpers of the draw page's animation: the counts it runs with and the shape
// of one displayed group.

export function emptyGroup() {
  return { Leader: {}, Inspactors: [], Merchants: [] }
}

export function normalizeGroup(g) {
  g = g || {}
  return {
    Leader: g.Leader || {},
    Inspactors: g.Inspactors || [],
    Merchants: g.Merchants || []
  }
}

function whole(v) {
  const n = parseInt(v, 10)
  return isNaN(n) || n < 0 ? 0 : n
}

// G, K and M of the animation. The answer describes what was drawn, so its
// group list and per-group counts win over the (possibly unsaved) form; the
// form is the fallback when the answer lacks them.
export function drawCounts(result, cfg) {
  result = result || {}
  cfg = cfg || {}
  const groups = result.Groups || []
  return {
    G: groups.length,
    K: result.GpInspactorCount !== undefined ? whole(result.GpInspactorCount) : whole(cfg.INSPACTOR_COUNT),
    M: result.GpMerchantCount !== undefined ? whole(result.GpMerchantCount) : whole(cfg.MAERCHENT_COUNT)
  }
}

// One 100 ms step of the draw animation over `anim`:
//   { cur: {group, leader, inspector, merchant}, groups: [displayed groups] }
// with the registers' lists `lists` ({leaders, inspectors, merchants}), the
// counts `c` ({G, K, M}) and `stored()` giving untouched copies of the drawn
// groups. `set(array, index, value)` writes into displayed arrays (the page
// passes Vue's $set). The current group shows the registers' names running
// past and ends, showing its drawn members, when the merchant cursor completes
// a pass over the merchant list. Returns true when the animation is over.
export function animationStep(anim, lists, c, stored, set) {
  const cur = anim.cur
  if (cur.group >= c.G) return true
  if (!anim.groups[cur.group]) set(anim.groups, cur.group, emptyGroup())
  const group = anim.groups[cur.group]
  if (cur.leader >= lists.leaders.length) cur.leader = 0
  group.Leader = lists.leaders[cur.leader] || {}
  cur.leader++
  for (let i = 0; i < c.K; i++) {
    if (cur.inspector >= lists.inspectors.length) cur.inspector = 0
    set(group.Inspactors, i, lists.inspectors[cur.inspector] || {})
    cur.inspector++
  }
  const endGroup = () => {
    const groups = stored()
    cur.group++
    for (let i = 0; i <= cur.group && i < c.G; i++) set(anim.groups, i, groups[i] || emptyGroup())
    cur.merchant = 0
  }
  // An empty merchant list (or no merchants per group) ends a group at once.
  if (lists.merchants.length === 0 || c.M < 1) {
    endGroup()
    return false
  }
  for (let j = 0; j < c.M; j++) {
    set(group.Merchants, j, lists.merchants[cur.merchant] || {})
    cur.merchant++
    if (cur.merchant >= lists.merchants.length) {
      endGroup()
      break
    }
  }
  return false
}

// The displayed groups at the finish: exactly the G drawn groups.
export function finalGroups(stored, c) {
  const shown = []
  for (let i = 0; i < c.G; i++) shown.push(stored[i] || emptyGroup())
  return shown
}

// The proof line printed under a draw that has a proof record (the same
// words as at the end of the result document): what identifies the record,
// and what the reader does to check it.
export function proofLine(his, format) {
  if (!his || !his.ProofHash) return ''
  return '抽取凭证：抽取时间 ' + format(new Date(his.InspactTime), 'yyyy-MM-dd hh:mm:ss') + '，记录序号 ' +
    his.ProofSeq + '，记录指纹 ' + his.ProofHash + '；复核：在“历史记录查询”中按“复核”核对'
}

function listOrAll(values) {
  return values && values.length ? values.join('、') : '不限'
}

// The lines of the printout that say what the draw was made with: its
// counts, and (for a draw whose rules and scope were kept: Terms.Known) the
// rules and which register each scope limited; a draw by ratio names each
// class's ratio instead of the entities per group. `his`: a draw answer.
export function termsLines(his) {
  if (!his || !his.ID) return []
  const t = his.Terms
  const people = '分组数量 ' + (his.GroupCount || 0) + ' 组，每组检查人员 ' + (his.GpInspactorCount || 0) + ' 名（另加组长 1 名），'
  if (t && t.Known && t.Mode === 'ratio') {
    let total = 0
    const parts = (t.Classes || []).map(function (c) {
      total += c.Draw || 0
      return (c.Class ? c.Class + '类' : '未分类') + ' ' + c.Ratio + '%（' + c.Pool + ' 户中抽 ' + c.Draw + ' 户）'
    })
    return [people + '按比例抽取市场主体 ' + total + ' 户：' + parts.join('、')].concat(ruleLines(t))
  }
  const lines = [people + '每组抽检单位 ' + (his.GpMerchantCount || 0) + ' 户']
  if (!t || !t.Known) return lines
  return lines.concat(ruleLines(t))
}

function ruleLines(t) {
  const rules = []
  if (t.Validity) rules.push('证件过期的执法人员不抽')
  if (t.RestDays > 0) rules.push('近 ' + t.RestDays + ' 天内已抽的市场主体不抽')
  if (t.YearLimit > 0) rules.push('本年已抽满 ' + t.YearLimit + ' 次的市场主体不抽')
  return ['抽取规则：' + (rules.length ? rules.join('；') : '不限'),
    '抽取范围：市场主体的所属地区 ' + listOrAll(t.Areas) + '；执法人员（含组长）的单位名称 ' +
    listOrAll(t.Depts) + '、执法类别 ' + listOrAll(t.Categories)]
}

// The members of a finished draw one can recuse, for the recusal dialog.
export function recusable(his) {
  const out = []
  const groups = (his && his.Groups) || []
  groups.forEach(function (g, gi) {
    const n = '第' + (gi + 1) + '组 '
    const gone = (r) => (r.Deleted ? '（已删除）' : '')
    if (g.Leader && g.Leader.ID) out.push({ key: 'i' + g.Leader.ID, id: g.Leader.ID, kind: 'inspector', label: n + '组长 ' + g.Leader.Name + gone(g.Leader) })
    ;(g.Inspactors || []).forEach(function (p) {
      out.push({ key: 'i' + p.ID, id: p.ID, kind: 'inspector', label: n + '执法人员 ' + p.Name + gone(p) })
    })
    ;(g.Merchants || []).forEach(function (m) {
      out.push({ key: 'm' + m.ID, id: m.ID, kind: 'merchant', label: n + '被抽检单位 ' + m.Name + gone(m) })
    })
  })
  return out
}

const recusedKinds = { leader: '组长', inspector: '执法人员', merchant: '被抽检单位' }

function who(name, number) {
  return number ? name + '(' + number + ')' : (name || '')
}

// One line of the 回避记录, in the words of the result document.
export function recusalLine(r, format) {
  r = r || {}
  return '第' + r.Group + '组 ' + (recusedKinds[r.Kind] || '执法人员') + ' ' + who(r.MemberName, r.MemberNumber) +
    ' 回避，理由：' + (r.Reason || '') + '；替补：' + who(r.ReplacementName, r.ReplacementNumber) +
    '；回避时间 ' + format(new Date(r.Time), 'yyyy-MM-dd hh:mm:ss')
}

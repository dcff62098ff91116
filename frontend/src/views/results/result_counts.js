// Pure helpers of the 检查结果 page: the due line's text parts, the counts by
// result kind, and the draw list's labels.

// The three parts of "待录入 N 户；N 户 5 个工作日内到期；已逾期 N 户", each
// with the status filter its link sets.
export function dueParts(due) {
  var d = due || {}
  return [
    { status: '待检查', text: '待录入 ' + (d.Pending || 0) + ' 户' },
    { status: '即将到期', text: (d.DueSoon || 0) + ' 户 5 个工作日内到期' },
    { status: '逾期', text: '已逾期 ' + (d.Overdue || 0) + ' 户' }
  ]
}

// [{ kind, count }] of the rows with a result, in the order the kinds come
// in `kinds` (names), then any other kind; "未录入" last for rows without.
export function kindCounts(rows, kinds) {
  var counts = {}
  var order = (kinds || []).slice()
  var none = 0
  ;(rows || []).forEach(function (r) {
    if (!r.Kind) {
      none++
      return
    }
    if (!(r.Kind in counts)) {
      counts[r.Kind] = 0
      if (order.indexOf(r.Kind) < 0) order.push(r.Kind)
    }
    counts[r.Kind]++
  })
  var out = []
  order.forEach(function (k) {
    if (counts[k]) out.push({ kind: k, count: counts[k] })
  })
  if (none) out.push({ kind: '未录入', count: none })
  return out
}

// "2026-03-05 09:30 双随机抽查2026-03-05（共 10 户，逾期 2）".
export function drawLabel(d, formatDate) {
  var when = formatDate(new Date(d.DrawTime), 'yyyy-MM-dd hh:mm')
  var parts = ['共 ' + d.Total + ' 户']
  if (d.Pending) parts.push('待录入 ' + d.Pending)
  if (d.Overdue) parts.push('逾期 ' + d.Overdue)
  if (d.Published) parts.push('已公示 ' + d.Published)
  return when + ' ' + d.Name + '（' + parts.join('，') + '）'
}

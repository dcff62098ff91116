// Date formatting with a pattern: a run of "y" takes the year's last digits,
// then M (month), d (day), h (24-hour clock), m (minute) and s (second); one
// letter gives the plain number, a longer run pads to two digits.
// An invalid date writes "NaN" in every place.

function pad2(text) {
  return text.length >= 2 ? text : ('00' + text).substr(text.length)
}

export function formatDate(date, fmt) {
  var invalid = !(date instanceof Date) || isNaN(date.getTime())
  var year = /(y+)/.exec(fmt)
  if (year) {
    var y = invalid ? 'NaN' : String(date.getFullYear()).slice(-year[1].length)
    fmt = fmt.replace(year[1], y)
  }
  var parts = [
    ['M', invalid ? NaN : date.getMonth() + 1],
    ['d', invalid ? NaN : date.getDate()],
    ['h', invalid ? NaN : date.getHours()],
    ['m', invalid ? NaN : date.getMinutes()],
    ['s', invalid ? NaN : date.getSeconds()]
  ]
  parts.forEach(function (p) {
    var run = new RegExp('(' + p[0] + '+)').exec(fmt)
    if (!run) return
    var text = String(p[1])
    fmt = fmt.replace(run[1], run[1].length === 1 ? text : pad2(text))
  })
  return fmt
}

// An instant as the service writes it ("2026-12-18T07:17:57.625293815Z", any
// number of fractional digits, or with an offset: "…+08:00") shown as local
// "yyyy-MM-dd hh:mm:ss"; any other text as it is. Parsed by hand: IE 11 takes
// no more than three fractional digits.
export function instantText(text) {
  var m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(\.\d+)?(Z|([+-])(\d{2}):(\d{2}))$/.exec(text || '')
  if (!m) return text || ''
  var offset = m[8] === 'Z' ? 0 : (m[9] === '-' ? -1 : 1) * (Number(m[10]) * 60 + Number(m[11]))
  var ms = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(m[4]), Number(m[5]), Number(m[6]))
  return formatDate(new Date(ms - offset * 60000), 'yyyy-MM-dd hh:mm:ss')
}

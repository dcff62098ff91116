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

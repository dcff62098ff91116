// Query-string serialisation of the API module: one parameter per member, in
// the object's order. null/undefined members are left out, objects (records,
// the paging block) travel as JSON text, arrays as repeated "key[]" members.
// Keys and values are URI-component encoded, but "@ : $ , [ ]" stay as they
// are and a space becomes "+".

export function encodeParam(text) {
  return encodeURIComponent(text)
    .replace(/%40/gi, '@')
    .replace(/%3A/gi, ':')
    .replace(/%24/g, '$')
    .replace(/%2C/gi, ',')
    .replace(/%20/g, '+')
    .replace(/%5B/gi, '[')
    .replace(/%5D/gi, ']')
}

function isObject(v) {
  return v !== null && typeof v === 'object'
}

export function serializeParams(params) {
  var parts = []
  if (!params) return ''
  Object.keys(params).forEach(function (key) {
    var val = params[key]
    if (val === null || typeof val === 'undefined') return
    var name = key
    var values = [val]
    if (Array.isArray(val)) {
      name = key + '[]'
      values = val
    }
    values.forEach(function (v) {
      if (v instanceof Date) v = v.toISOString()
      else if (isObject(v)) v = JSON.stringify(v)
      parts.push(encodeParam(name) + '=' + encodeParam(v))
    })
  })
  return parts.join('&')
}

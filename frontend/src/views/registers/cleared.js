// The edit dialogs send what the user sees: a text field that held a value
// when the dialog opened and is empty now is named in the request's "clear"
// list, so that the service empties it instead of keeping the stored value.

function isEmpty(v) {
  return v === '' || v === null || v === undefined
}

// Names among `fields` that are non-empty in `before` and empty in `after`,
// joined by ","; null when there are none (the parameter is then left out).
export function clearedFields(before, after, fields) {
  const names = fields.filter(function (f) {
    return !isEmpty(before[f]) && isEmpty(after[f])
  })
  return names.length ? names.join(',') : null
}
